/*
 * Pins down how description documents become device and service records, and how SOAP faults
 * become error codes. Small builders wrap fragments into a complete document, and Read parses it
 * with a fixed source, so each test spells out only the elements it is about. Lists come out in
 * reverse document order throughout, which the index checks and the service lookup rely on.
 * Nothing here touches the network.
 */
#include "upnp/control/DeviceDescriptionReader.h"
#include "upnp/control/UpnpControlPoint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <arpa/inet.h>

namespace {

// Port 5000 and the file name matter: they show in every URL resolved against the location, while
// the tests with a URLBase use port 7000.
DescriptionSource Source()
{
    DescriptionSource source;
    source.location = "http://10.0.0.2:5000/desc.xml";
    source.localAddress = inet_addr("10.0.0.9");
    source.remoteAddress = inet_addr("10.0.0.2");
    source.maxAge = 1800;
    return source;
}

// Only the control URL varies. The SCPD URL is relative and the event URL starts with a slash, so
// both forms are present in every service.
std::string Service(const std::string& type, const std::string& control)
{
    return "<service><serviceType>" + type + "</serviceType><SCPDURL>scpd.xml</SCPDURL><controlURL>" + control
        + "</controlURL><eventSubURL>/evt</eventSubURL></service>";
}

// What is passed as top lands beside the device element, not within it, which is where URLBase
// belongs.
std::string Description(const std::string& top, const std::string& device)
{
    return "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\">" + top + "<device>" + device
        + "</device></root>";
}

// Passes a null control point, which the reader accepts for a record that stands alone.
std::unique_ptr<UpnpDevice> Read(const std::string& body)
{
    return ReadDeviceDescription(body, Source(), nullptr);
}

TEST(DeviceDescriptionTest, ServiceUrlsResolveAgainstTheBase)
{
    const std::string services = "<serviceList>" + Service("urn:x:service:A:1", "ctl")
        + Service("urn:x:service:B:1", "/ctl") + Service("urn:x:service:C:1", "http://10.0.0.3:1/c") + "</serviceList>";
    // A base with and without its closing slash must give the same URLs, so the loop runs the same
    // checks on both.
    for (const char* urlBase :
         {"<URLBase>http://10.0.0.2:7000/base</URLBase>", "<URLBase>http://10.0.0.2:7000/base/</URLBase>"}) {
        SCOPED_TRACE(urlBase);
        auto root = Read(Description(urlBase, "<UDN>uuid:root</UDN>" + services));
        ASSERT_NE(root, nullptr);
        ASSERT_EQ(root->services.size(), 3u);
        // Reverse document order.
        EXPECT_EQ(root->services[0]->controlUrl, "http://10.0.0.3:1/c");
        // A leading slash does not go back to the host's root here: "/ctl" is joined to the base
        // path just like "ctl", giving /base/ctl. An absolute URL, as in the first service,
        // replaces the base altogether.
        EXPECT_EQ(root->services[1]->controlUrl, "http://10.0.0.2:7000/base/ctl");
        EXPECT_EQ(root->services[2]->controlUrl, "http://10.0.0.2:7000/base/ctl");
        EXPECT_EQ(root->services[2]->scpdUrl, "http://10.0.0.2:7000/base/scpd.xml");
        EXPECT_EQ(root->services[2]->eventSubUrl, "http://10.0.0.2:7000/base/evt");
        EXPECT_EQ(root->services[2]->device, root.get());
    }
    auto root = Read(Description("", "<UDN>uuid:root</UDN><presentationURL>/web</presentationURL>" + services));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->services[2]->controlUrl, "http://10.0.0.2:5000/ctl");
    EXPECT_EQ(root->presentationUrl, "http://10.0.0.2:5000/web");
    EXPECT_EQ(root->location, "http://10.0.0.2:5000/desc.xml");
    // The local address is kept as text, the remote one as the number in network byte order that
    // the source carried.
    EXPECT_EQ(root->localAddress, "10.0.0.9");
    EXPECT_EQ(root->remoteAddress, inet_addr("10.0.0.2"));
    EXPECT_EQ(root->maxAge, 1800u);
}

TEST(DeviceDescriptionTest, DeviceFieldsAndNames)
{
    // The five characters of "uuid:" are cut off, which may leave nothing. Six characters without
    // the prefix stay whole, while a value shorter than the prefix gives an empty name.
    struct {
        const char* udn;
        const char* expected;
    } const udns[] = {{"uuid:", ""}, {"uuid:X", "X"}, {"abcdef", "abcdef"}, {"abc", ""}};
    for (const auto& test : udns) {
        SCOPED_TRACE(test.udn);
        auto root = Read(Description("", std::string("<UDN>") + test.udn + "</UDN>"));
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->udn, test.expected);
    }
    // Both extra elements have the same local name, so only the namespace tells them apart. The
    // prefix plays no part in the key: the value is filed under the namespace URI and then the
    // local name.
    auto root = Read(
        Description("",
                    "<deviceType>urn:schemas-upnp-org:device:MediaServer:1</deviceType><friendlyName>Den</friendlyName>"
                    "<manufacturer>M</manufacturer><modelName>Box</modelName><modelNumber>7</modelNumber>"
                    "<presentationURL>http://10.0.0.5/p</presentationURL>"
                    "<dlna:X_DLNADOC xmlns:dlna=\"urn:schemas-dlna-org:device-1-0\">DMS-1.50</dlna:X_DLNADOC>"
                    "<other:X_DLNADOC xmlns:other=\"urn:example\">ignored</other:X_DLNADOC>"));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->friendlyName, "Den");
    EXPECT_EQ(root->manufacturer, "M");
    EXPECT_EQ(root->modelName, "Box");
    EXPECT_EQ(root->modelNumber, "7");
    EXPECT_EQ(root->presentationUrl, "http://10.0.0.5/p");
    // A single entry shows that the element from urn:example was dropped and not filed under its
    // own namespace.
    ASSERT_EQ(root->extraValues.size(), 1u);
    EXPECT_EQ(root->extraValues["urn:schemas-dlna-org:device-1-0"]["X_DLNADOC"], "DMS-1.50");
}

// The second device comes first in the list, and its parent and Root() both lead to the top
// record.
TEST(DeviceDescriptionTest, EmbeddedDevicesAreKeptInReverseOrder)
{
    auto root = Read(Description(
        "",
        "<UDN>uuid:root</UDN><deviceType>urn:x:device:Box:1</deviceType><deviceList>"
        "<device><UDN>uuid:first</UDN><deviceType>urn:schemas-upnp-org:device:MediaServer:1</deviceType></device>"
        "<device><UDN>uuid:second</UDN><deviceType>urn:schemas-upnp-org:device:MediaServer:1</deviceType>"
        "<serviceList>"
            + Service("urn:x:service:A:1", "a") + "</serviceList></device></deviceList>"));
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->devices.size(), 2u);
    EXPECT_EQ(root->devices[0]->udn, "second");
    EXPECT_EQ(root->devices[1]->udn, "first");
    EXPECT_EQ(root->devices[0]->parent, root.get());
    EXPECT_EQ(root->devices[0]->Root(), root.get());
    // The root has no service of its own, so the one counted belongs to the embedded device: the
    // count goes down the tree.
    EXPECT_EQ(root->CountServices(), 1);
}

TEST(DeviceDescriptionTest, UnusableDocumentsMakeNoRecord)
{
    // The description ahead of these blanks is valid and trailing blanks are legal XML, so only
    // the size limit can refuse the last case.
    const std::string big(MaxDescriptionBytes, ' ');
    const std::string cases[] = {
        "<root><notADevice/></root>",
        "<root><device>",
        "not xml",
        Description("", "<UDN>uuid:root</UDN>") + big,
    };
    // The message is cut to 40 characters, or the oversized case would flood the log.
    for (const std::string& body : cases)
        EXPECT_EQ(Read(body), nullptr) << body.substr(0, 40);
}

// A document type declaration does not make the document unusable, but the entity's text must not
// reach the name. What stands in its place is left open.
TEST(DeviceDescriptionTest, EntitiesExpandNothing)
{
    auto root = Read("<?xml version=\"1.0\"?><!DOCTYPE root [<!ENTITY big \"EXPANDED\">]>"
                     "<root><device><UDN>uuid:root</UDN><friendlyName>a&big;b</friendlyName></device></root>");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->friendlyName.find("EXPANDED"), std::string::npos);
}

// The reversal applies at each level: actions, state variables and the allowed values within a
// variable.
TEST(DeviceDescriptionTest, ServiceDescriptionsKeepReverseOrder)
{
    UpnpDevice device;
    UpnpService service;
    service.device = &device;
    ASSERT_TRUE(ParseScpd("<?xml version=\"1.0\"?><scpd xmlns=\"urn:schemas-upnp-org:service-1-0\"><actionList>"
                          "<action><name>Browse</name><argumentList/></action><action><name>Search</name></action>"
                          "</actionList><serviceStateTable><stateVariable><name>A_ARG_TYPE_BrowseFlag</name>"
                          "<allowedValueList><allowedValue>A</allowedValue><allowedValue>B</allowedValue>"
                          "<allowedValue>C</allowedValue></allowedValueList></stateVariable>"
                          "<stateVariable><name>N</name><allowedValueRange><minimum>1</minimum>"
                          "<maximum>9</maximum><step>2</step></allowedValueRange></stateVariable>"
                          "</serviceStateTable></scpd>",
                          service));
    ASSERT_EQ(service.actions.size(), 2u);
    EXPECT_EQ(service.actions[0].name, "Search");
    EXPECT_EQ(service.actions[1].name, "Browse");
    ASSERT_EQ(service.stateVariables.size(), 2u);
    EXPECT_EQ(service.stateVariables[0].name, "N");
    // The limits of a range stay text, exactly as written, and are not turned into numbers.
    EXPECT_EQ(service.stateVariables[0].minimum, "1");
    EXPECT_EQ(service.stateVariables[0].maximum, "9");
    EXPECT_EQ(service.stateVariables[0].step, "2");
    EXPECT_EQ(service.stateVariables[1].allowedValues, (std::vector<std::string>{"C", "B", "A"}));
    EXPECT_EQ(device.failedMark, 0);

    // The document breaks off, so parsing fails and the device behind the service carries the
    // mark, which was 0 after the good one.
    EXPECT_FALSE(ParseScpd("<scpd><actionList>", service));
    EXPECT_EQ(device.failedMark, 5);
}

// The part after the last colon must be a version of 1 or more: 0 and nothing at all are refused.
// The type name must match in full, so MediaServerX fails.
TEST(DeviceDescriptionTest, MediaServerTypesAndServiceLookup)
{
    EXPECT_TRUE(IsMediaServerType("urn:schemas-upnp-org:device:MediaServer:1"));
    EXPECT_TRUE(IsMediaServerType("urn:schemas-upnp-org:device:MediaServer:2"));
    EXPECT_FALSE(IsMediaServerType("urn:schemas-upnp-org:device:MediaServer:0"));
    EXPECT_FALSE(IsMediaServerType("urn:schemas-upnp-org:device:MediaServer:"));
    EXPECT_FALSE(IsMediaServerType("urn:schemas-upnp-org:device:MediaServerX:1"));
    EXPECT_FALSE(IsMediaServerType("urn:schemas-upnp-org:device:MediaRenderer:1"));

    auto root = Read(Description(
        "",
        "<UDN>uuid:root</UDN><serviceList>" + Service("urn:schemas-upnp-org:service:ContentDirectory:1", "one")
            + Service("urn:schemas-upnp-org:service:ContentDirectory:2", "two")
            + Service("urn:schemas-upnp-org:service:ConnectionManager:1", "cm") + "</serviceList>"));
    ASSERT_NE(root, nullptr);
    // The first match in list order: the last one in the document.
    EXPECT_EQ(root->FindService("urn:schemas-upnp-org:service:ContentDirectory:1")->controlUrl,
              "http://10.0.0.2:5000/two");
    // The request names a minimum version. The list holds ConnectionManager:1, ContentDirectory:2
    // and ContentDirectory:1 in that order, so asking for version 1 or 2 stops at the second
    // entry, while 3 finds nothing.
    EXPECT_EQ(root->FindService("urn:schemas-upnp-org:service:ContentDirectory:2")->controlUrl,
              "http://10.0.0.2:5000/two");
    EXPECT_EQ(root->FindService("urn:schemas-upnp-org:service:ContentDirectory:3"), nullptr);
    EXPECT_EQ(root->FindService("urn:schemas-upnp-org:service:AVTransport:1"), nullptr);
}

// Elements are matched by local name: a declared prefix, another prefix, none, or one that was
// never declared all lead to the code.
TEST(DeviceDescriptionTest, SoapFaultsGiveTheirErrorCode)
{
    const std::string fault = "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><s:Fault>"
                              "<faultcode>s:Client</faultcode><detail><e:UPnPError xmlns:e=\"urn:x\">"
                              "<e:errorCode>701</e:errorCode></e:UPnPError></detail></s:Fault></s:Body></s:Envelope>";
    // The number is read leniently: " 402x" gives 402, and 99999999999 is held at 2147483647, the
    // largest int. Where no code can be found, as in an empty or HTML body, the result is 500.
    const struct {
        std::string body;
        int code;
    } cases[] = {
        {fault, 701},
        {"<Envelope><Body><Fault><detail><UPnPError><errorCode> 402x</errorCode></UPnPError></detail></Fault>"
         "</Body></Envelope>",
         402},
        {"<a:Envelope xmlns:a=\"u\"><a:Body><a:Fault><a:detail><a:UPnPError><a:errorCode>718</a:errorCode>"
         "</a:UPnPError></a:detail></a:Fault></a:Body></a:Envelope>",
         718},
        {"<s:Envelope><s:Body><s:Fault><detail><UPnPError><errorCode>501</errorCode></UPnPError></detail>"
         "</s:Fault></s:Body></s:Envelope>",
         501},
        {"<Envelope><Body><Fault><detail/></Fault></Body></Envelope>", 500},
        {"<html><body>Not Found</body></html>", 500},
        {"", 500},
        {"<Envelope><Body><Fault><detail><UPnPError><errorCode>99999999999</errorCode></UPnPError></detail>"
         "</Fault></Body></Envelope>",
         2147483647},
    };
    for (const auto& test : cases)
        EXPECT_EQ(UpnpControlPoint::ParseSoapFault(test.body), test.code) << test.body;
}

} // namespace
