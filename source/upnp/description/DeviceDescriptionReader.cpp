/*
 * Turns the XML of device and service descriptions into records that own their strings. For a
 * device description, the base URL is settled first and then passed down through the recursive
 * walk of embedded devices, so that every service URL is resolved against the same base. A service
 * description is read in one flat pass over its action list and state table. Unknown elements are
 * skipped and missing texts become empty strings; only unreadable XML or a missing top-level
 * device makes a parse fail.
 */
#include "upnp/description/DeviceDescriptionReader.h"

#include "platform/microstack/TextHelpers.h"
#include "upnp/description/ServerXml.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* DlnaDeviceNamespace = "urn:schemas-dlna-org:device-1-0";
// One more than the five characters of "uuid:", so a UDN consisting of the bare prefix is dropped
// instead of becoming an empty identifier that looks read.
constexpr std::size_t MinimumUdnLength = 6;

std::string ChildText(const xmlNode* parent, const char* name)
{
    const xmlNode* child = FirstChildElement(parent, name);
    return child ? ElementText(child) : std::string();
}

std::string BaseUrl(const xmlNode* top, const std::string& location)
{
    if (const xmlNode* urlBase = FirstChildElement(top, "URLBase")) {
        std::string base = ElementText(urlBase);
        if (base.empty() || base.back() != '/')
            base += '/';
        return base;
    }
    UrlParts parts;
    SplitUrl(location, parts);
    return "http://" + parts.host + ":" + std::to_string(parts.port) + "/";
}

// "uuid:abc" gives "abc" and "abcdef" stays as it is, while "abcde" is below the minimum length
// and gives an empty string.
std::string ReadUdn(const std::string& text)
{
    if (text.size() < MinimumUdnLength)
        return {};
    return text.compare(0, 5, "uuid:") == 0 ? text.substr(5) : text;
}

void ReadServices(const xmlNode* serviceList, const std::string& base, DescribedDevice& device)
{
    for (const xmlNode* child = serviceList->children; child; child = child->next) {
        if (!IsElementNamed(child, "service"))
            continue;
        DescribedService service;
        service.serviceType = ChildText(child, "serviceType");
        service.scpdUrl = ResolveServiceUrl(base, ChildText(child, "SCPDURL"));
        service.controlUrl = ResolveServiceUrl(base, ChildText(child, "controlURL"));
        service.eventSubUrl = ResolveServiceUrl(base, ChildText(child, "eventSubURL"));
        device.services.push_back(std::move(service));
    }
}

// Calls itself for each embedded device with the same base, and each call reverses its own lists
// once, after all children are read. Reversing inside the loop would scramble the order when a
// device has several lists.
DescribedDevice ReadDevice(const xmlNode* element, const std::string& base)
{
    DescribedDevice device;
    // Elements whose text is copied unchanged, each paired with the member that receives it;
    // another such field needs only a row here.
    const std::pair<const char*, std::string DescribedDevice::*> texts[] = {
        {"deviceType", &DescribedDevice::deviceType},
        {"friendlyName", &DescribedDevice::friendlyName},
        {"manufacturer", &DescribedDevice::manufacturer},
        {"manufacturerURL", &DescribedDevice::manufacturerUrl},
        {"modelDescription", &DescribedDevice::modelDescription},
        {"modelName", &DescribedDevice::modelName},
        {"modelNumber", &DescribedDevice::modelNumber},
        {"modelURL", &DescribedDevice::modelUrl},
    };
    for (const xmlNode* child = element->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        if (IsElementNamed(child, "deviceList")) {
            for (const xmlNode* embedded = child->children; embedded; embedded = embedded->next)
                if (IsElementNamed(embedded, "device"))
                    device.devices.push_back(ReadDevice(embedded, base));
        } else if (IsElementNamed(child, "UDN")) {
            // An unusable UDN does not overwrite a good one read earlier from the same device.
            if (std::string udn = ReadUdn(ElementText(child)); !udn.empty())
                device.udn = udn;
        } else if (IsElementNamed(child, "presentationURL")) {
            std::string url = ElementText(child);
            // Anything containing "://" counts as absolute. An empty element yields the base URL
            // itself, whereas a missing element leaves the field empty.
            device.presentationUrl = url.find("://") != std::string::npos
                ? url
                : base + (url.empty() || url[0] != '/' ? url : url.substr(1));
        } else if (IsElementNamed(child, "X_DLNADOC")) {
            // The element counts only in the DLNA namespace, whatever prefix the document uses.
            // The ns pointer is null for an element without a namespace, so it is tested before
            // href is read.
            if (child->ns && child->ns->href
                && std::strcmp(reinterpret_cast<const char*>(child->ns->href), DlnaDeviceNamespace) == 0)
                device.extraValues[DlnaDeviceNamespace]["X_DLNADOC"] = ElementText(child);
        } else if (IsElementNamed(child, "serviceList")) {
            ReadServices(child, base, device);
        } else {
            for (const auto& [name, field] : texts)
                if (IsElementNamed(child, name))
                    device.*field = ElementText(child);
        }
    }
    // Read in document order, kept in reverse.
    std::reverse(device.devices.begin(), device.devices.end());
    std::reverse(device.services.begin(), device.services.end());
    return device;
}

void ReadStateVariable(const xmlNode* element, ScpdVariableRecord& variable)
{
    for (const xmlNode* child = element->children; child; child = child->next) {
        if (IsElementNamed(child, "name")) {
            variable.name = ElementText(child);
        } else if (IsElementNamed(child, "allowedValueList")) {
            for (const xmlNode* value = child->children; value; value = value->next)
                if (IsElementNamed(value, "allowedValue"))
                    variable.allowedValues.push_back(ElementText(value));
        } else if (IsElementNamed(child, "allowedValueRange")) {
            variable.minimum = ChildText(child, "minimum");
            variable.maximum = ChildText(child, "maximum");
            variable.step = ChildText(child, "step");
        }
    }
    std::reverse(variable.allowedValues.begin(), variable.allowedValues.end());
}

} // namespace

std::string ResolveServiceUrl(const std::string& base, const std::string& url)
{
    if (url.size() > 6 && url.compare(0, 6, "http:/") == 0)
        return url;
    if (!url.empty() && url[0] == '/')
        return base + url.substr(1);
    return base + url;
}

std::optional<DescribedDevice> ParseDeviceDescription(std::string_view body, const std::string& location)
{
    // The nodes belong to this document, which must stay in scope until ReadDevice has copied
    // their texts.
    XmlDocument document = LoadServerXml(body);
    const xmlNode* top = document ? xmlDocGetRootElement(document.get()) : nullptr;
    if (!top)
        return std::nullopt;
    const xmlNode* deviceElement = FirstChildElement(top, "device");
    if (!deviceElement)
        return std::nullopt;
    return ReadDevice(deviceElement, BaseUrl(top, location));
}

// Expects an empty scpd: entries are appended and then the whole vectors are reversed, so earlier
// contents would be reordered too. On false scpd is untouched. A readable document without either
// list still returns true and adds nothing.
bool ParseServiceDescription(std::string_view body, DescribedScpd& scpd)
{
    XmlDocument document = LoadServerXml(body);
    const xmlNode* top = document ? xmlDocGetRootElement(document.get()) : nullptr;
    if (!top)
        return false;
    for (const xmlNode* child = top->children; child; child = child->next) {
        if (IsElementNamed(child, "actionList")) {
            for (const xmlNode* action = child->children; action; action = action->next)
                if (IsElementNamed(action, "action"))
                    scpd.actions.push_back(ScpdActionRecord{ChildText(action, "name")});
        } else if (IsElementNamed(child, "serviceStateTable")) {
            for (const xmlNode* element = child->children; element; element = element->next) {
                if (!IsElementNamed(element, "stateVariable"))
                    continue;
                ScpdVariableRecord variable;
                ReadStateVariable(element, variable);
                scpd.stateVariables.push_back(std::move(variable));
            }
        }
    }
    std::reverse(scpd.actions.begin(), scpd.actions.end());
    std::reverse(scpd.stateVariables.begin(), scpd.stateVariables.end());
    return true;
}
