#pragma once
// Paths of the live storage view, where any folder of the machine is a browsable
// "object.container.storageFolder" and every drive a storage volume under "0". There
// are no drive letters and no UNC form: drives are mount points and shares are mounts.
#include "common/LexicalPath.h"
#include "platform/com/HResult.h"
#include "platform/fs/Drives.h"

#include <string>
#include <string_view>
#include <vector>

// Points the drive list of the storage view at other sources; tests use their own.
void SetStorageDriveSources(const DriveSources& sources);
// The machine's drives, read fresh from the current sources.
std::vector<Drive> ListStorageDrives();

// The parent id text of a storage path. "/", a text without "/" and every drive's
// mount point are top-level: their parent is "0" and isTop is set. Any other path's
// parent is the text before its last "/" ("/" for "/x"), a trailing "/" removed
// first. isUnc is never set: shares are mounts. isTop and isUnc may be null.
void SplitStorageParent(std::wstring_view path, std::wstring* parent, BOOL* isTop, BOOL* isUnc);

// True when stat succeeds on the path and it is a directory (a link to one counts).
bool IsBrowsableStoragePath(std::wstring_view path);

// Whether a path that cannot be looked at may lie on a network share that is down: by the
// current sources' mount table and the system's table (MayLieOnShareThatIsDown).
bool MayBeOnShareThatIsDown(std::wstring_view path);

// The text a drive or top-level folder is shown with: the mount point, one blank and
// the label (the blank stays when the label is empty).
std::wstring StorageVolumeDisplayName(std::wstring_view mountPoint, std::wstring_view label);

// The local path that a text names: an absolute path as it is, or a "file:" URL whose
// host is empty or "localhost", percent-decoded ("file:///m/a%20b.mp3" gives
// "/m/a b.mp3"). False for any other text, a "file:" URL of another host included.
bool LocalPathOfText(std::wstring_view text, std::wstring* path);
