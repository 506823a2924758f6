#pragma once
// Who may open an object. The descriptor carries the permission bits the
// object (or file) gets and the group it is shared with, both set after
// creation so the umask does not mask them; no attributes or no descriptor
// means the owner only. Other accounts never get any access: the bits for
// others are always cleared.
#include "platform/com/HResult.h"

#include <sys/stat.h>
#include <sys/types.h>

constexpr gid_t NO_GROUP = static_cast<gid_t>(-1);

struct SECURITY_DESCRIPTOR {
    unsigned int fileMode;
    // The group whose members share the object: a new object gets it when the
    // mode gives the group access, and an existing object of this group may be
    // used (IsTrustedObject). NO_GROUP: none.
    gid_t group = NO_GROUP;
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
constexpr unsigned int GROUP_SHARED_FILE_MODE = 0660;

// What the attributes ask for: the mode without bits for others (and without
// execute bits), and the group.
struct ObjectAccess {
    unsigned int mode = OWNER_ONLY_FILE_MODE;
    gid_t group = NO_GROUP;
};

ObjectAccess AccessFromAttributes(const SECURITY_ATTRIBUTES* attributes);

// Gives an object (or file) that this process created, open on descriptor, its
// group and then its mode. When the group cannot be given (or none is named)
// the object stays with its owner only, never shared with a group it happened
// to get. False (errno set) when either step failed.
bool ApplyAccess(int descriptor, const ObjectAccess& access);

// Whether an object that this process did not create may be used: one of its
// own; else none that other accounts may write (they could change or shrink it
// under the user's feet); of those, one of root's or one of the group the
// access names (only its members can give an object that group).
bool IsTrustedObject(const struct stat& status, const ObjectAccess& access);

// An object of this process's own that other accounts may open (one an older
// version made for every account) gets the access asked for now; an object of
// another owner, or one that others cannot open, is left as it is.
void RestrictOwnObject(int descriptor, const struct stat& status, const ObjectAccess& access);
