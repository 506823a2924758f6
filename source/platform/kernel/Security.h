#pragma once
// Who may open an object. The descriptor carries the permission bits the
// object (or file) gets, set after creation so the umask does not mask them;
// no attributes or no descriptor means the owner only.
#include "platform/com/HResult.h"

struct SECURITY_DESCRIPTOR {
    unsigned int fileMode;
};

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    SECURITY_DESCRIPTOR* lpSecurityDescriptor;
    BOOL bInheritHandle;
};

constexpr unsigned int OWNER_ONLY_FILE_MODE = 0600;
constexpr unsigned int EVERY_ACCOUNT_FILE_MODE = 0666;

unsigned int FileModeFromAttributes(const SECURITY_ATTRIBUTES* attributes);
