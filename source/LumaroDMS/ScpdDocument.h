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

struct ScpdDocumentAction {
    std::string name;
    std::vector<ScpdArgument> arguments;
};

struct ScpdDocumentVariable {
    std::string name;
    std::string dataType;
    bool sendEvents = false;
    std::vector<std::string> allowedValues;
};

struct ScpdDocument {
    std::vector<ScpdDocumentAction> actions;
    std::vector<ScpdDocumentVariable> stateVariables;
};

std::string WriteScpd(const ScpdDocument& document);
