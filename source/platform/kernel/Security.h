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

// Generic access rights, which each kind of object maps onto its own.
constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD GENERIC_EXECUTE = 0x20000000;
constexpr DWORD GENERIC_ALL = 0x10000000;

constexpr unsigned int OWNER_ONLY_FILE_MODE = 0600;
constexpr unsigned int EVERY_ACCOUNT_FILE_MODE = 0666;

unsigned int FileModeFromAttributes(const SECURITY_ATTRIBUTES* attributes);
