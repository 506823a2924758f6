#pragma once
// The process-wide table that decides, by file extension, which files are media and
// of which kind, with their MIME type and protocolInfo. It is read from two
// "Suffixes.xml" files: the install folder's, then the data folder's, whose entries
// add to, replace or remove those of the first.
//
// Entry elements carry the attributes "name" (the extension, with or without one
// leading dot, any case), "type" (one of the words below, exactly in lower case;
// anything else means no type), "mime", "prot" and "delete". An element with a
// "delete" attribute whose value is anything but "true" removes its extension.
#include "platform/com/HResult.h"

#include <string>
#include <string_view>

enum SuffixType : DWORD {
    stypeNil = 0,
    stypeAudio = 1,
    stypeVideo = 2,
    stypeCDImg = 3,
    stypePlaylist = 4,
    stypePicture = 5,
    stypeSubtitle = 6,
    stypeMetaData = 7,
    stypeOther = 8,
};

struct MediaFileType {
    SuffixType type = stypeNil;
    std::string mime;
    // The protocolInfo text of "res" elements.
    std::string prot;
};

// The two services that follow the main program's reloads, each through its own
// machine-wide auto-reset event.
enum class SuffixChangeConsumer { FileChangeMonitor, MediaServer };

class MediaFileTypes {
public:
    // Loads both files into an empty table, once at start-up. Signals nothing.
    static void Init(std::wstring_view path1, std::wstring_view path2);
    // Loads both files again and signals both change events.
    static void Reload();
    // When the consumer's event was signalled since its last call, loads both files
    // again and answers true.
    static bool RefreshIfChanged(SuffixChangeConsumer consumer);
    // The extension's type, stypeNil when unknown. One leading dot is skipped and
    // case is ignored, as for every lookup.
    static SuffixType Lookup(std::wstring_view extension);
    static bool LookupEntry(std::wstring_view extension, MediaFileType* entry);
    // "." and the extension of the first entry, in load order, whose MIME type equals
    // mime exactly.
    static bool ExtensionForMimeType(std::wstring_view mime, std::wstring* extension);
};
