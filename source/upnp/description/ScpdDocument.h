#pragma once
// A service description (scpd) as data, and its text: the XML declaration, the
// namespace "urn:schemas-upnp-org:service-1-0", specVersion 1.1, the action list
// (each argument's name, direction and related state variable, in the order given)
// and the state table (sendEvents, name, data type, allowed values where given),
// with no whitespace between elements. Names and values are written as given: they
// are fixed texts that need no escaping.
#include <string>
#include <vector>

struct ScpdArgument {
    std::string name;
    bool in = true;
    std::string relatedStateVariable;
};

struct ScpdAction {
    std::string name;
    std::vector<ScpdArgument> arguments;
};

struct ScpdStateVariable {
    std::string name;
    std::string dataType;
    bool sendEvents = false;
    std::vector<std::string> allowedValues;
};

struct ScpdDocument {
    std::vector<ScpdAction> actions;
    std::vector<ScpdStateVariable> stateVariables;
};

std::string WriteScpd(const ScpdDocument& document);
