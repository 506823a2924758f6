#pragma once
// One media file or URL before it becomes a "res" element. Numbers start at 0 and
// texts empty.
#include "platform/com/ComPtr.h"
#include "platform/com/HResult.h"
#include "platform/com/Stream.h"

#include <cstdint>
#include <string>

struct ResourceInfo {
    // Local path or URL.
    std::wstring path;
    // An in-memory picture (embedded cover art), or null.
    ComPtr<IStream> pictureStream;
    // The media file type code of the file-type table (0 none).
    DWORD kind = 0;
    std::wstring mimeType;
    std::wstring protocolInfo;
    std::uint64_t size = 0;
    // In 100-ns units.
    std::int64_t duration = 0;
    // Bits per second; the "bitrate" attribute is this divided by 8.
    DWORD bitrate = 0;
    DWORD sampleFrequency = 0;
    DWORD bitsPerSample = 0;
    DWORD audioChannels = 0;
    DWORD width = 0;
    DWORD height = 0;
    DWORD colorDepth = 0;
    std::wstring writeTime;
    // Set once the type and size have been resolved.
    BOOL resolved = FALSE;
    // The picture is an image-cache entry, not a file.
    BOOL inImageCache = FALSE;

    // Once per record: kind, MIME type and protocolInfo from the path's extension (the
    // file-type table, else the picture types) and, unless it is a playlist, the
    // file's size (0 when it cannot be read).
    void ResolveTypeAndSize();
    // The same from the file-type table alone, without the size.
    void ResolveType();
};
