#pragma once
// What an import reads beside a media file rather than from it: the ".mmd" side-car,
// a picture of the file's own name and, for audio, the folder's "folder.jpg". An
// Import of a file that is unchanged on disk may be skipped only when none of these
// could make the library differ from what the last import left.
#include "platform/com/HResult.h"

#include <string>

// True when the file has a side-car (its decode and aspect values reach the library
// only on an import after the first, so its presence alone counts), or when a picture
// that the reader could take as the file's art was written after storedWriteTime (the
// write-time text the library holds for the file): one of its name (".jpg", ".gif",
// ".bmp") for audio, video, disc images and playlists, the folder's "folder.jpg" for
// audio. artFromArtFolder tells that the file is audio whose stored art lies in the
// art folder, which wins over pictures beside it. Names match without regard to case,
// and every such name counts, so no file that the reader might take is missed.
bool CompanionsMayChangeImport(const std::wstring& mediaPath, DWORD suffixType, bool artFromArtFolder,
                               const std::wstring& storedWriteTime);
