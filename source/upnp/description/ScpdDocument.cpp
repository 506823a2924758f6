/*
 * Serialises a service description into one XML string without whitespace between elements.
 * WriteScpd lays down the fixed frame and calls one helper for each action and each state
 * variable; all of them append to the same string, so the output keeps the order of the document's
 * vectors.
 */
#include "upnp/description/ScpdDocument.h"

namespace {

// Copies value in unchanged, so it must already be valid XML character data.
void AppendElement(std::string& text, const char* name, const std::string& value)
{
    text += "<";
    text += name;
    text += ">";
    text += value;
    text += "</";
    text += name;
    text += ">";
}

void AppendAction(std::string& text, const ScpdAction& action)
{
    text += "<action>";
    AppendElement(text, "name", action.name);
    // An action without arguments gets no argumentList at all, rather than an empty one.
    if (!action.arguments.empty()) {
        text += "<argumentList>";
        for (const ScpdArgument& argument : action.arguments) {
            text += "<argument>";
            AppendElement(text, "name", argument.name);
            AppendElement(text, "direction", argument.in ? "in" : "out");
            AppendElement(text, "relatedStateVariable", argument.relatedStateVariable);
            text += "</argument>";
        }
        text += "</argumentList>";
    }
    text += "</action>";
}

void AppendStateVariable(std::string& text, const ScpdStateVariable& variable)
{
    // The attribute is written in both cases because UPnP takes a missing sendEvents as "yes".
    text += variable.sendEvents ? "<stateVariable sendEvents=\"yes\">" : "<stateVariable sendEvents=\"no\">";
    AppendElement(text, "name", variable.name);
    AppendElement(text, "dataType", variable.dataType);
    // An empty vector means the values are unrestricted, so the list element is left out.
    if (!variable.allowedValues.empty()) {
        text += "<allowedValueList>";
        for (const std::string& value : variable.allowedValues)
            AppendElement(text, "allowedValue", value);
        text += "</allowedValueList>";
    }
    text += "</stateVariable>";
}

}

std::string WriteScpd(const ScpdDocument& document)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?><scpd xmlns=\"urn:schemas-upnp-org:service-1-0\">"
                       "<specVersion><major>1</major><minor>1</minor></specVersion><actionList>";
    for (const ScpdAction& action : document.actions)
        AppendAction(text, action);
    text += "</actionList><serviceStateTable>";
    for (const ScpdStateVariable& variable : document.stateVariables)
        AppendStateVariable(text, variable);
    text += "</serviceStateTable></scpd>";
    return text;
}
