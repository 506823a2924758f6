/*
 * Gives one group read and write access to a folder tree. GrantGroupFolderAccess handles the top
 * folder, then walks the tree and calls GrantEntry for what it finds. GrantEntry changes the owner
 * group, the setgid bit and the access ACL in that order, and for a folder the default ACL as
 * well. GrantInAcl edits an ACL in memory only; nothing reaches the disk until acl_set_file.
 * Errors travel upward as errno values and become Windows numbers at the end.
 */
#include "platform/fs/FolderAccess.h"

#include "platform/kernel/LastError.h"

#include <cerrno>
#include <filesystem>

#include <acl/libacl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

DWORD ErrorOf(int error)
{
    return error == ENOTDIR ? ERROR_DIRECTORY : Win32ErrorFromErrno(error);
}

// Frees the ACL it holds, which the calls below may replace.
struct AclHolder {
    explicit AclHolder(acl_t held) : acl(held) {}
    AclHolder(const AclHolder&) = delete;
    AclHolder& operator=(const AclHolder&) = delete;
    ~AclHolder()
    {
        if (acl != nullptr)
            acl_free(acl);
    }
    acl_t acl;
};

// The entry for the group in `acl`, made when it has none.
bool FindOrAddGroupEntry(acl_t* acl, gid_t group, acl_entry_t* entry)
{
    acl_entry_t current = nullptr;
    for (int which = ACL_FIRST_ENTRY; acl_get_entry(*acl, which, &current) == 1; which = ACL_NEXT_ENTRY) {
        acl_tag_t tag = ACL_UNDEFINED_TAG;
        acl_get_tag_type(current, &tag);
        // Only named group entries count; the owner group's entry has the tag ACL_GROUP_OBJ and is
        // passed over.
        if (tag != ACL_GROUP)
            continue;
        auto* qualifier = static_cast<gid_t*>(acl_get_qualifier(current));
        const bool same = qualifier != nullptr && *qualifier == group;
        // acl_get_qualifier returns an allocated copy, which must be freed on every round, match
        // or not.
        acl_free(qualifier);
        if (same) {
            *entry = current;
            return true;
        }
    }
    // Adding an entry may move the ACL to new memory. That is why the functions here take a
    // pointer to the handle, so that AclHolder frees the current one.
    return acl_create_entry(acl, entry) == 0 && acl_set_tag_type(*entry, ACL_GROUP) == 0
        && acl_set_qualifier(*entry, &group) == 0;
}

// Adds read, write and (when wanted) execute for the group, takes write away from
// "other" and makes the mask cover the group entries.
bool GrantInAcl(acl_t* acl, gid_t group, bool execute)
{
    acl_entry_t entry = nullptr;
    acl_permset_t permissions = nullptr;
    if (!FindOrAddGroupEntry(acl, group, &entry) || acl_get_permset(entry, &permissions) != 0)
        return false;
    // Permissions are only added, so an execute right the entry already had survives when execute
    // is false.
    acl_add_perm(permissions, ACL_READ);
    acl_add_perm(permissions, ACL_WRITE);
    if (execute)
        acl_add_perm(permissions, ACL_EXECUTE);
    if (acl_set_permset(entry, permissions) != 0)
        return false;
    acl_entry_t current = nullptr;
    for (int which = ACL_FIRST_ENTRY; acl_get_entry(*acl, which, &current) == 1; which = ACL_NEXT_ENTRY) {
        acl_tag_t tag = ACL_UNDEFINED_TAG;
        acl_get_tag_type(current, &tag);
        if (tag == ACL_OTHER && acl_get_permset(current, &permissions) == 0) {
            acl_delete_perm(permissions, ACL_WRITE);
            acl_set_permset(current, permissions);
        }
    }
    // The mask caps named entries: rw- under a mask of r-- would allow reading only. It is
    // recalculated as the union of the group entries, so r-x and rw- give rwx.
    return acl_calc_mask(acl) == 0 && acl_valid(*acl) == 0;
}

// 0 or the errno of the failed step.
int GrantEntry(const std::string& path, gid_t group)
{
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0)
        return errno;
    // Links are left here because chmod and acl_set_file follow them and would change the target,
    // which may lie outside the folder.
    if (S_ISLNK(status.st_mode))
        return 0;
    const bool folder = S_ISDIR(status.st_mode);
    // The uid -1 leaves the owner as it is.
    if (lchown(path.c_str(), static_cast<uid_t>(-1), group) != 0)
        return errno;
    // Setgid makes new entries take the folder's group instead of their creator's, so 0755 becomes
    // 02755.
    if (folder && chmod(path.c_str(), (status.st_mode & 07777) | S_ISGID) != 0)
        return errno;

    AclHolder access(acl_get_file(path.c_str(), ACL_TYPE_ACCESS));
    if (access.acl == nullptr)
        return errno;
    // Execute for one class is enough: a file of mode 0744 gets rwx for the group, one of 0640
    // gets rw-.
    const bool execute = folder || (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
    if (!GrantInAcl(&access.acl, group, execute))
        return EINVAL;
    if (acl_set_file(path.c_str(), ACL_TYPE_ACCESS, access.acl) != 0)
        return errno;
    if (!folder)
        return 0;

    // Without a default ACL the new one starts from the access ACL, as setfacl does.
    AclHolder inherited(acl_get_file(path.c_str(), ACL_TYPE_DEFAULT));
    if (inherited.acl != nullptr && acl_entries(inherited.acl) == 0) {
        acl_free(inherited.acl);
        inherited.acl = acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
    }
    if (inherited.acl == nullptr)
        return errno;
    // Execute is included for the sake of new subfolders; a new file still gets no more than the
    // mode its creator asks for.
    if (!GrantInAcl(&inherited.acl, group, true))
        return EINVAL;
    return acl_set_file(path.c_str(), ACL_TYPE_DEFAULT, inherited.acl) != 0 ? errno : 0;
}

}

DWORD GrantGroupFolderAccess(const std::string& folder, gid_t group,
                             const std::function<bool(const std::string& name)>& skip)
{
    struct stat status {};
    if (stat(folder.c_str(), &status) != 0)
        return ErrorOf(errno);
    if (!S_ISDIR(status.st_mode))
        return ERROR_DIRECTORY;
    int first = GrantEntry(folder, group);
    std::error_code error;
    fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied, error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        if (skip && skip(walk->path().filename().string())) {
            // Skipping a folder also keeps the walk out of it, so its whole content stays
            // unchanged.
            walk.disable_recursion_pending();
            continue;
        }
        const int result = GrantEntry(walk->path().string(), group);
        if (first == 0)
            first = result;
    }
    // An error of the walk itself ends the loop, unlike a failed entry, and is reported only when
    // no entry failed before it.
    if (first == 0 && error)
        first = error.value();
    return first == 0 ? ERROR_SUCCESS : ErrorOf(first);
}
