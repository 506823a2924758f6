#pragma once
// Bringing back the network share that holds a folder, as a user may without root: a
// GVfs share (a folder below the session's GVfs folder) is mounted again through gio,
// without asking anyone for a password (gio uses what the keyring holds), and a share
// that the system's table lets users mount ("user" or "users") through the "mount"
// program found on PATH, started without a shell with the table's mount point as its
// one argument.
#include "platform/com/HResult.h"

#include <chrono>
#include <string>

// Where RestoreNetworkConnection looks; tests give their own.
struct NetworkReconnectSources {
    std::string fileSystemTable = "/etc/fstab";
    std::string mountTable = "/proc/self/mountinfo";
    // Empty: the session's GVfs folder.
    std::string gvfsFolder;
    // How long a mount may take before it is given up.
    std::chrono::milliseconds limit{std::chrono::seconds(30)};
};

// Mounts the share that holds path (absolute, without "." or ".." components) when it is
// not mounted. S_OK when it was mounted or already is; S_FALSE when path lies on no share
// that can be mounted from here (nothing is touched); E_INVALIDARG for any other path;
// else why the mount failed: HRESULT_FROM_WIN32 of ERROR_NOT_SUPPORTED (gio cannot mount
// such shares, as without GVfs, or a GVfs folder of a type it does not know),
// ERROR_BAD_NETPATH (the host is not found or cannot be reached), ERROR_TIMEOUT (the limit
// passed), ERROR_FILE_NOT_FOUND (no "mount" program), E_ACCESSDENIED, or E_FAIL (any other
// error, and a mount program that reports failure).
HRESULT RestoreNetworkConnection(const std::string& path, const NetworkReconnectSources& sources = {});

// Whether path lies on a share that RestoreNetworkConnection would mount and that is not
// mounted: a GVfs share gio can mount whose folder is missing, or a share of the system's
// table that users may mount with nothing mounted at its mount point. False for any other
// path, a share that is mounted but does not answer included.
bool IsOnUnmountedShare(const std::string& path, const NetworkReconnectSources& sources = {});
