/*
 * Decides which kind of network share holds a path and mounts it or tells whether it is missing.
 * Both public functions first refuse relative paths and dot components, then try the GVfs folder,
 * then the system's table. GVfs shares go to MountThroughGio, which runs an asynchronous gio mount
 * to its end on a private main context, and table shares go to MountThroughProgram unless the
 * mount table already lists them. Both ways of mounting are bounded by the limit in the sources
 * and report an HRESULT.
 */
#include "platform/shell/NetworkReconnect.h"

#include "platform/fs/MountTable.h"
#include "platform/kernel/LastError.h"
#include "platform/shell/GvfsMountName.h"
#include "platform/shell/ShellProcess.h"
#include "platform/shell/StartedProcess.h"

#include <gio/gio.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string_view>
#include <sys/stat.h>

namespace {

// No "." or ".." component can move an absolute path out from under a mount point.
bool HasNoDotComponents(std::string_view path)
{
    // Goes through the parts between slashes: "/a/../b" gives an empty part, "a" and then "..",
    // which fails. Empty parts pass, so a leading or doubled slash does no harm.
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        if (part == "." || part == "..")
            return false;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return true;
}

HRESULT FromGioError(const GError* error)
{
    // Error codes have a meaning only within their domain, so the switch must not see another
    // domain's numbers.
    if (error->domain != G_IO_ERROR)
        return E_FAIL;
    switch (error->code) {
    case G_IO_ERROR_ALREADY_MOUNTED:
        return S_OK;
    case G_IO_ERROR_NOT_SUPPORTED:
        return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    // Only CancelMount, run by the timer, cancels the operation, so a cancelled mount means that
    // the limit passed.
    case G_IO_ERROR_CANCELLED:
    case G_IO_ERROR_TIMED_OUT:
        return HRESULT_FROM_WIN32(ERROR_TIMEOUT);
    case G_IO_ERROR_PERMISSION_DENIED:
        return E_ACCESSDENIED;
    case G_IO_ERROR_HOST_NOT_FOUND:
    case G_IO_ERROR_HOST_UNREACHABLE:
    case G_IO_ERROR_NETWORK_UNREACHABLE:
        return HRESULT_FROM_WIN32(ERROR_BAD_NETPATH);
    default:
        return E_FAIL;
    }
}

// Lives on the stack of MountThroughGio, which does not return before done is set, so the pointer
// given to MountDone stays valid.
struct MountWait {
    bool done = false;
    HRESULT hr = S_OK;
};

void MountDone(GObject* file, GAsyncResult* result, gpointer data)
{
    auto* wait = static_cast<MountWait*>(data);
    GError* error = nullptr;
    if (!g_file_mount_enclosing_volume_finish(G_FILE(file), result, &error)) {
        wait->hr = FromGioError(error);
        g_error_free(error);
    }
    wait->done = true;
}

gboolean CancelMount(gpointer cancellable)
{
    g_cancellable_cancel(G_CANCELLABLE(cancellable));
    return G_SOURCE_REMOVE;
}

// Mounts the share at the address unless gio knows it mounted, waiting on a main context
// of this call's own, so that the caller's thread needs no main loop.
HRESULT MountThroughGio(const std::string& address, std::chrono::milliseconds limit)
{
    GMainContext* context = g_main_context_new();
    // Must come before the mount starts: gio delivers the callback on the context that is the
    // thread's default at that moment, and the loop below runs only this one.
    g_main_context_push_thread_default(context);
    GFile* file = g_file_new_for_uri(address.c_str());
    MountWait wait;
    // An enclosing mount means there is nothing to do, and wait.hr keeps its S_OK.
    if (GMount* mount = g_file_find_enclosing_mount(file, nullptr, nullptr)) {
        g_object_unref(mount);
    } else {
        GCancellable* cancellable = g_cancellable_new();
        GSource* timer = g_timeout_source_new(static_cast<guint>(limit.count()));
        g_source_set_callback(timer, CancelMount, cancellable, nullptr);
        // On the same context as the mount, so that one loop serves both the timer and the
        // callback.
        g_source_attach(timer, context);
        g_file_mount_enclosing_volume(file, G_MOUNT_MOUNT_NONE, nullptr, cancellable, MountDone, &wait);
        // The loop does not leave when the time is up: the timer only cancels, gio then ends the
        // operation, and MountDone sets done. Leaving earlier would let the callback write to a
        // dead MountWait.
        while (!wait.done)
            g_main_context_iteration(context, TRUE);
        // The timer holds the cancellable without a reference of its own, so it is destroyed
        // before the cancellable is released.
        g_source_destroy(timer);
        g_source_unref(timer);
        g_object_unref(cancellable);
    }
    g_object_unref(file);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return wait.hr;
}

bool IsMounted(const std::string& mountPoint, const std::string& mountTable)
{
    const std::vector<MountEntry> mounts = ReadMountTable(mountTable);
    return std::any_of(mounts.begin(), mounts.end(),
                       [&](const MountEntry& mount) { return mount.mountPoint == mountPoint; });
}

HRESULT MountThroughProgram(const std::string& mountPoint, std::chrono::milliseconds limit)
{
    const std::string program = FindOnPath("mount");
    if (program.empty())
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    std::unique_ptr<StartedProcess> mount =
        StartedProcess::Start({program, mountPoint}, StartedProcess::Streams::Quiet);
    if (!mount)
        return HRESULT_FROM_WIN32(Win32ErrorFromErrno(errno));
    const int exitCode = mount->Wait(limit);
    // A negative code is taken to mean that the limit passed with the program still running.
    if (exitCode < 0) {
        // The program may still succeed; it is left to finish.
        StartedProcess::ReapWhenEnded(std::move(mount));
        return HRESULT_FROM_WIN32(ERROR_TIMEOUT);
    }
    return exitCode == 0 ? S_OK : E_FAIL;
}

// The GVfs folder with its "/".
std::string GvfsFolderOf(const NetworkReconnectSources& sources)
{
    // The slash keeps a sibling such as "/g/gvfs-old" from counting as below "/g/gvfs".
    return (sources.gvfsFolder.empty() ? SessionGvfsFolder() : sources.gvfsFolder) + "/";
}

// The name of the share's folder for a path below the GVfs folder.
std::string_view GvfsShareName(std::string_view path, const std::string& gvfsFolder)
{
    // The path must already be known to start with gvfsFolder. "/g/gvfs/name/dir" with "/g/gvfs/"
    // leaves "name/dir" and yields "name"; a path without a further slash yields all that is left.
    const std::string_view below = path.substr(gvfsFolder.size());
    return below.substr(0, below.find('/'));
}

// The share of the table that holds path when users may mount it, or null.
const FileSystemTableEntry* MountableShare(const std::vector<FileSystemTableEntry>& table, const std::string& path)
{
    const FileSystemTableEntry* share = FindUserMountableShare(table, path);
    // The mount point comes from the table, not from the checked path, so its components are
    // checked as well. Callers keep the table alive while they use the result.
    return share && HasNoDotComponents(share->mountPoint) ? share : nullptr;
}

} // namespace

HRESULT RestoreNetworkConnection(const std::string& path, const NetworkReconnectSources& sources)
{
    if (!path.starts_with('/') || !HasNoDotComponents(path))
        return E_INVALIDARG;

    const std::string gvfsFolder = GvfsFolderOf(sources);
    if (path.starts_with(gvfsFolder)) {
        const std::optional<std::string> address = GvfsShareAddress(GvfsShareName(path, gvfsFolder));
        return address ? MountThroughGio(*address, sources.limit) : HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    }

    const std::vector<FileSystemTableEntry> table = ReadFileSystemTable(sources.fileSystemTable);
    const FileSystemTableEntry* share = MountableShare(table, path);
    if (!share)
        return S_FALSE;
    // A share that is mounted but does not answer cannot be mounted again without being
    // unmounted first; the kernel's client takes it up again when the server is back.
    if (IsMounted(share->mountPoint, sources.mountTable))
        return S_OK;
    return MountThroughProgram(share->mountPoint, sources.limit);
}

bool IsOnUnmountedShare(const std::string& path, const NetworkReconnectSources& sources)
{
    if (!path.starts_with('/') || !HasNoDotComponents(path))
        return false;
    const std::string gvfsFolder = GvfsFolderOf(sources);
    if (path.starts_with(gvfsFolder)) {
        const std::string name(GvfsShareName(path, gvfsFolder));
        struct stat info {};
        // Without an address the share could not be mounted again, so the answer is false without
        // looking at the folder. Otherwise a failure of stat for whatever reason counts as not
        // mounted.
        return GvfsShareAddress(name) && ::stat((gvfsFolder + name).c_str(), &info) != 0;
    }
    const std::vector<FileSystemTableEntry> table = ReadFileSystemTable(sources.fileSystemTable);
    const FileSystemTableEntry* share = MountableShare(table, path);
    return share && !IsMounted(share->mountPoint, sources.mountTable);
}
