#pragma once
// Service registrations in the machine hive, a key per service under
// "SYSTEM\CurrentControlSet\Services" that every account can read: "ImagePath"
// (the program and its arguments as one command line), "DisplayName", "Type",
// "Start", "ErrorControl", "Description", and the failure actions in
// "FailureActions" (reset period in seconds, then each action's type and delay),
// "RebootMessage" and "FailureCommand". Writing needs write access to the
// machine hive; functions return Windows error numbers.
#include "platform/service/ServiceTypes.h"

#include <string>
#include <vector>

struct ServiceFailureActions {
    DWORD resetPeriod = 0;
    std::wstring rebootMessage;
    std::wstring command;
    std::vector<SC_ACTION> actions;
};

// ERROR_SERVICE_EXISTS when the name is registered already.
LONG RegisterService(const std::wstring& name, const std::wstring& displayName, const std::wstring& imagePath,
                     DWORD serviceType, DWORD startType, DWORD errorControl);
LONG UnregisterService(const std::wstring& name);
bool IsServiceRegistered(const std::wstring& name);

// ERROR_SERVICE_DOES_NOT_EXIST without a registration.
LONG ReadServiceImagePath(const std::wstring& name, std::wstring* imagePath);
LONG WriteServiceDescription(const std::wstring& name, const wchar_t* description);
// An empty text when none is set.
LONG ReadServiceDescription(const std::wstring& name, std::wstring* description);
// As the change of configuration does: null texts and a null action list keep what
// is stored; an empty text deletes its value; a list of no actions deletes the
// actions with the reset period.
LONG WriteServiceFailureActions(const std::wstring& name, const SERVICE_FAILURE_ACTIONSW& failureActions);
LONG ReadServiceFailureActions(const std::wstring& name, ServiceFailureActions* failureActions);

// Splits a command line at blanks; double quotes group, and a backslash escapes a
// double quote or a backslash inside them.
std::vector<std::wstring> SplitCommandLine(const std::wstring& commandLine);
