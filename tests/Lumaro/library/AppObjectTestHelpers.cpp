/*
 * Reads a thread's nice value from its stat line and lets libxml2 work out an XPath expression, so
 * tests can compare with a source other than the object.
 */
#include "AppObjectTestHelpers.h"

#include "platform/text/Utf.h"

#include <libxml/xpath.h>

#include <fstream>
#include <iterator>
#include <sstream>

int ThreadNice(const std::string& taskFolder)
{
    std::ifstream file(taskFolder + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The name in parentheses may itself hold spaces or ")", so the fields are counted from the
    // last one; 2 skips it and the space.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    // Field 19 of the line; the state (field 3) comes first after the name.
    for (int at = 3; at <= 19; ++at)
        fields >> field;
    return std::atoi(field.c_str());
}

std::optional<std::wstring> EvaluateXPath(const std::wstring& expression)
{
    const std::string text = WideToUtf8(expression);
    xmlXPathContextPtr context = xmlXPathNewContext(nullptr);
    xmlXPathObjectPtr result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(text.c_str()), context);
    std::optional<std::wstring> value;
    // A number or node set counts as no value.
    if (result && result->type == XPATH_STRING)
        value = Utf8ToWide(reinterpret_cast<const char*>(result->stringval));
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(context);
    return value;
}
