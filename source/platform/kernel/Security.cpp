/*
 * Translates security attributes into a file mode and group, applies them to an open object, and
 * judges by owner, mode and group whether an existing object may be used.
 */
#include "platform/kernel/Security.h"

#include <unistd.h>

namespace {

constexpr mode_t OwnerBits = S_IRWXU;
constexpr mode_t GroupBits = S_IRWXG;
constexpr mode_t OthersBits = S_IRWXO;
constexpr mode_t ReadWriteBits = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP;

}

ObjectAccess AccessFromAttributes(const SECURITY_ATTRIBUTES* attributes)
{
    if (attributes == nullptr || attributes->lpSecurityDescriptor == nullptr)
        return {};
    // A fileMode of 0777 becomes 0660 here.
    return {attributes->lpSecurityDescriptor->fileMode & ReadWriteBits, attributes->lpSecurityDescriptor->group};
}

bool ApplyAccess(int descriptor, const ObjectAccess& access)
{
    mode_t mode = access.mode & ReadWriteBits;
    bool grouped = true;
    if ((mode & GroupBits) != 0) {
        // The group comes before the mode: the other way round, the group the object had at
        // creation would briefly get access. With mode 0660 and NO_GROUP, the mode falls back to
        // 0600 and the result is false.
        grouped = access.group != NO_GROUP && fchown(descriptor, static_cast<uid_t>(-1), access.group) == 0;
        if (!grouped)
            mode &= OwnerBits;
    }
    return fchmod(descriptor, mode) == 0 && grouped;
}

bool IsTrustedObject(const struct stat& status, const ObjectAccess& access)
{
    if (status.st_uid == geteuid())
        return true;
    // Tested before the owner and group below, so even root's object is refused when its mode is
    // 0666.
    if ((status.st_mode & S_IWOTH) != 0)
        return false;
    return status.st_uid == 0 || (access.group != NO_GROUP && status.st_gid == access.group);
}

void RestrictOwnObject(int descriptor, const struct stat& status, const ObjectAccess& access)
{
    if (status.st_uid == geteuid() && (status.st_mode & OthersBits) != 0)
        ApplyAccess(descriptor, access);
}
