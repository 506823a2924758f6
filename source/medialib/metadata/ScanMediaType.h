#pragma once
// Typing files for the folder scanner: the media file-type code of a path, the scan
// type it makes a folder, and whether a picture belongs to another file (a side-car
// cover or "folder.jpg") rather than being a photo of its own.
#include <string_view>

// The file-type code of the path's extension, 0 when the table does not hold it.
int ClassifyFileExtension(std::wstring_view path);

// A MediaScanPathType: music for audio and playlists, movie for video, disc images and
// subtitles, picture for a picture that is no companion; msptNotDetermined for
// anything else and for a known file that the host cannot play.
int GetScanMediaType(std::wstring_view path);

// True for "folder.jpg" (any case) and for a picture beside an audio, video,
// disc-image or playlist file of the same base name (compared without regard to
// ASCII case).
bool IsCompanionPicture(std::wstring_view path);
