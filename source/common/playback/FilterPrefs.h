#pragma once
// The filter preferences: what two XML files (the install folder's, then the data
// folder's) say about the playback graph's filters. Which source filter reads a file
// type (found by MIME type, by protocol and extension, by extension alone, or by the
// file's bytes), which filter handles a media type, the audio renderer and DVD
// navigator, the blacklisted and preferred filters and the post-processors. The
// second file adds to the first: types and media types merge by exact name, blacklist
// and preferred entries are replaced or deleted by name.
//
// Every look-up takes the lock (file reads included), copies what it finds into the
// caller's record and answers 1 when found, 0 when not. LoadFiles takes no lock: it
// runs before any other thread sees the object. The machine-wide auto-reset event
// "LumaroFilterPrefsChange" tells other processes that the files changed.
#include "common/playback/FilterEntry.h"
#include "platform/com/Guid.h"
#include "platform/com/HResult.h"
#include "platform/kernel/Handle.h"
#include "platform/mediafile/CheckBytes.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct IXMLDOMElement;

struct FileTypeEntry {
    std::wstring name;
    std::wstring mime;
    std::wstring protocol;
    // Without the dot.
    std::wstring extension;
    std::wstring url;
    // Alternatives: the type matches when any rule matches. Look-ups copy no rules.
    std::vector<CheckByteRule> rules;
    graph::FilterEntry filter;
};

struct MediaTypeEntry {
    std::wstring name;
    GUID majorType{};
    GUID subtype{};
    std::wstring url;
    graph::FilterEntry filter;
};

class FilterPrefs {
public:
    // Opens the change event ("LumaroFilterPrefsChange", auto reset, shared with the data group).
    FilterPrefs();
    FilterPrefs(const FilterPrefs&) = delete;
    FilterPrefs& operator=(const FilterPrefs&) = delete;

    // Keeps both paths, clears, loads the first file, then the second, and builds
    // the indexes. Takes no lock.
    void LoadFiles(std::wstring_view firstPath, std::wstring_view secondPath);
    // The same with the kept paths under the lock; with signal, sets the change event.
    void Reload(bool signal);
    // When the change event was set since the last call (tested without waiting),
    // reloads without signalling and answers true.
    bool RefreshIfChanged();

    // Empties every list and index; the renderer and navigator get an empty name.
    void Clear();
    // Adds one file to the lists; a missing or malformed file adds nothing.
    void Load(std::wstring_view path);
    void BuildIndexes();

    // MIME types, protocols and extensions compare with A to Z folded to a to z.
    int FindFileTypeByMime(std::wstring_view mime, FileTypeEntry* entry);
    // An empty extension finds the protocol's entry that has none.
    int FindFileTypeByProtocol(std::wstring_view protocol, std::wstring_view extension, FileTypeEntry* entry);
    // Only types without a protocol take part; the extension comes without its dot.
    int FindFileTypeByExtension(std::wstring_view extension, FileTypeEntry* entry);
    // The first type, in file order, one of whose rules matches the file's bytes; 0
    // when none does or the file cannot be opened.
    int FindFileTypeByContent(std::wstring_view path, FileTypeEntry* entry);
    // 0 only when the extension's type has rules, the file can be opened and none of
    // the rules matches: the file's content contradicts its extension. 1 otherwise.
    int FindFileType(std::wstring_view path);
    int FindMediaType(REFGUID majorType, REFGUID subtype, MediaTypeEntry* entry);
    // Whether a blacklist entry has this CLSID and DMO category (zero for no DMO).
    int IsBlacklisted(REFGUID clsid, REFGUID dmoCategory);
    // Name, category and CLSID of the one entry; an empty name when the files name none.
    int GetAudioRenderer(graph::FilterEntry* entry);
    int GetDvdNavigator(graph::FilterEntry* entry);
    // Appends the preferred filters in file order.
    void GetPreferredList(std::vector<graph::FilterEntry>* list);
    // Replaces the list with the audio (true) or video post-processors, in file order.
    void GetPostProcessors(bool audio, std::vector<graph::FilterEntry>* list);

private:
    void LoadFileType(IXMLDOMElement* element);
    void LoadMediaType(IXMLDOMElement* element);
    void LoadNamedList(IXMLDOMElement* element, std::vector<graph::FilterEntry>& list);
    void LoadPostProcessors(IXMLDOMElement* element, bool audio);
    void LoadLastFilter(IXMLDOMElement* element, graph::FilterEntry& entry);
    // The file type's rules against the file: 1 match, 0 no match, -1 when the file
    // cannot be opened (anything but a regular file counts as that).
    int MatchCheckBytes(std::wstring_view path, FileTypeEntry& type);
    FileTypeEntry* FindExtension(std::wstring_view extension);
    static void CopyFound(const FileTypeEntry& found, FileTypeEntry* entry);
    // Name, category and CLSID of the audio renderer or DVD navigator, under the lock.
    int CopySingle(const graph::FilterEntry& single, graph::FilterEntry* entry);

    std::mutex lock_;
    UniqueHandle changeEvent_;
    std::wstring firstPath_;
    std::wstring secondPath_;
    std::vector<FileTypeEntry> fileTypes_;
    // Positions in fileTypes_, sorted as the look-ups search them.
    std::vector<size_t> mimeIndex_;
    std::vector<size_t> protocolIndex_;
    std::vector<size_t> extensionIndex_;
    std::vector<size_t> contentList_;
    std::vector<MediaTypeEntry> mediaTypes_;
    std::vector<size_t> mediaTypeIndex_;
    std::vector<graph::FilterEntry> blacklist_;
    std::vector<size_t> blacklistIndex_;
    std::vector<graph::FilterEntry> preferredList_;
    graph::FilterEntry audioRenderer_;
    graph::FilterEntry dvdNavigator_;
    std::vector<graph::FilterEntry> audioPostProcessors_;
    std::vector<graph::FilterEntry> videoPostProcessors_;
};

// Reads "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X"; stops at the first field
// or dash that does not match, leaving the rest zero (a braced text gives zero). Null
// gives zero.
GUID GuidFromText(const wchar_t* text);
