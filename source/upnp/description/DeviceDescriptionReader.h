#pragma once
// The control point's reading of a server's description documents into plain records
// (XML read as ServerXml.h says). Every list ends up in reverse document order, as if
// built by prepending.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Descriptions, service descriptions, NOTIFY bodies and SOAP faults larger than this
// are refused.
constexpr std::size_t MaxDescriptionBytes = 1024 * 1024;

struct ScpdActionRecord {
    std::string name;
};

struct ScpdVariableRecord {
    std::string name;
    std::vector<std::string> allowedValues;
    std::string minimum;
    std::string maximum;
    std::string step;
};

// One service of a device description, its URLs made absolute.
struct DescribedService {
    std::string serviceType;
    std::string scpdUrl;
    std::string controlUrl;
    std::string eventSubUrl;
};

// One device of a device description with its embedded devices and services.
struct DescribedDevice {
    std::string deviceType;
    // Without its "uuid:" prefix; empty when missing or too short.
    std::string udn;
    std::string presentationUrl;
    std::string friendlyName;
    std::string manufacturer;
    std::string manufacturerUrl;
    std::string modelName;
    std::string modelDescription;
    std::string modelNumber;
    std::string modelUrl;
    // Namespace URI -> element name -> text ("X_DLNADOC" of the DLNA namespace).
    std::map<std::string, std::map<std::string, std::string>> extraValues;
    std::vector<DescribedDevice> devices;
    std::vector<DescribedService> services;
};

// What a service description declares.
struct DescribedScpd {
    std::vector<ScpdActionRecord> actions;
    std::vector<ScpdVariableRecord> stateVariables;
};

// The top-level device of a device description fetched from location, every URL made
// absolute against its URLBase (else the location's host and port); none when the XML
// cannot be read or has no top-level "device".
std::optional<DescribedDevice> ParseDeviceDescription(std::string_view body, const std::string& location);

// Fills scpd with the service description's actions and state variables; false when
// the XML cannot be read.
bool ParseServiceDescription(std::string_view body, DescribedScpd& scpd);

// A service URL as the description gives it, made absolute against the base URL
// (which ends in "/").
std::string ResolveServiceUrl(const std::string& base, const std::string& url);
