/*
 * Joins fixed markup, the caller's three values and two service entries into one string. Only the
 * caller's values go through Escaped; the constants and service names are inserted as they stand,
 * so they must hold no markup characters.
 */
#include "upnp/description/ServedDeviceDescription.h"

#include "common/TextEncoders.h"
#include "platform/text/Utf.h"
#include "upnp/UpnpServiceTable.h"

namespace {

// XmlEscape works on wide text, hence the conversion there and back.
std::string Escaped(std::string_view text)
{
    std::wstring escaped;
    XmlEscape(Utf8ToWide(text), escaped);
    return WideToUtf8(escaped);
}

// The one name builds the service id and all three URLs: "ContentDirectory" gives
// "ContentDirectory/scpd.xml", "ContentDirectory/control" and "ContentDirectory/event". The URLs
// are relative, so a control point resolves them against the address it read the description from.
std::string ServiceElement(UpnpServiceIndex service, const std::string& name)
{
    return "<service><serviceType>" + WideToUtf8(UpnpServiceTable::Type(service))
        + "</serviceType><serviceId>urn:upnp-org:serviceId:" + name + "</serviceId><SCPDURL>" + name
        + "/scpd.xml</SCPDURL><controlURL>" + name + "/control</controlURL><eventSubURL>" + name
        + "/event</eventSubURL></service>";
}

}

std::string MakeDeviceDescription(std::string_view friendlyName, std::string_view udn, std::string_view serialNumber)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\" "
           "configId=\"0\">"
           "<specVersion><major>1</major><minor>1</minor></specVersion><device>"
           "<deviceType>urn:schemas-upnp-org:device:MediaServer:1</deviceType><friendlyName>"
        + Escaped(friendlyName) + "</friendlyName><manufacturer>" + ServerManufacturer
        + "</manufacturer><manufacturerURL>http://www.kelo.com/</manufacturerURL>"
          "<modelDescription>Lumaro Digital Media Server</modelDescription><modelName>"
        + OwnServerModelName + "</modelName><modelNumber>Lumaro</modelNumber><serialNumber>" + Escaped(serialNumber)
        + "</serialNumber><UDN>uuid:" + Escaped(udn) + "</UDN><serviceList>"
        + ServiceElement(usiConnectionManager, "ConnectionManager")
        + ServiceElement(usiContentDirectory, "ContentDirectory") + "</serviceList></device></root>";
}
