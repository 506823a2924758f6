#pragma once
// What the application object's suites share: the priority of the threads it starts and
// libxml2's reading of the XPath literals it quotes.
#include <optional>
#include <string>

// The nice value of a thread of this process ("/proc/self/task/<id>"), from its stat line.
int ThreadNice(const std::string& taskFolder);

// What libxml2's XPath evaluator makes of the expression, or nothing when it fails.
std::optional<std::wstring> EvaluateXPath(const std::wstring& expression);
