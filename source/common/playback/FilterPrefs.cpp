/*
 * Holds the filter preferences of two XML files in memory and answers lookups in them. A load
 * clears everything, reads the first file, lets the second amend or extend it, and then builds
 * index vectors. These hold positions in the entry vectors, so each change of the entries needs
 * BuildIndexes before the next lookup. Lookups search or scan under lock_ and copy their result
 * out, so callers keep no pointer into data that a reload replaces. A named event announces
 * changes: Reload can set it, and RefreshIfChanged takes the signal and loads again.
 */
#include "common/playback/FilterPrefs.h"

#include "common/KernelObjects.h"
#include "common/TextEncoders.h"
#include "common/XmlRootChildren.h"
#include "platform/com/Bstr.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Wait.h"
#include "platform/text/HexFields.h"
#include "platform/text/Utf.h"
#include "platform/xml/ElementAttribute.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::wstring_view kChangeEventName = L"LumaroFilterPrefsChange";

wchar_t FoldAscii(wchar_t c)
{
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + (L'a' - L'A')) : c;
}

// Compares by character code after A to Z are folded to a to z.
int CompareFolded(std::wstring_view a, std::wstring_view b)
{
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        const wchar_t x = FoldAscii(a[i]);
        const wchar_t y = FoldAscii(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    // All shared characters are equal, so the shorter text sorts first: mp comes before mp3.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int CompareGuidBytes(const GUID& a, const GUID& b)
{
    // This is the order of the bytes in memory, not of the numbers in the fields. That is enough,
    // because the sort and the search use the same order.
    return std::memcmp(&a, &b, sizeof(GUID));
}

// Orders by the first GUIDs' bytes, then by the second ones'.
int CompareGuidPairs(const GUID& a1, const GUID& a2, const GUID& b1, const GUID& b2)
{
    const int order = CompareGuidBytes(a1, b1);
    return order != 0 ? order : CompareGuidBytes(a2, b2);
}

// Orders a file type by protocol, then extension.
int CompareProtocolKey(const FileTypeEntry& type, std::wstring_view protocol, std::wstring_view extension)
{
    const int order = CompareFolded(type.protocol, protocol);
    return order != 0 ? order : CompareFolded(type.extension, extension);
}

// The base name has no namespace prefix, so p:filter and filter count as the same element. A
// failed call gives an empty name, which matches none of the names looked for.
std::wstring LocalName(IXMLDOMElement* element)
{
    Bstr name;
    if (FAILED(element->get_baseName(&name)))
        return {};
    return std::wstring(name.view());
}

void ForEachChildNamed(IXMLDOMElement* element, std::wstring_view name,
                       const std::function<void(IXMLDOMElement*)>& visit)
{
    ForEachChildElement(element, [&](IXMLDOMElement* child) {
        if (LocalName(child) == name)
            visit(child);
    });
}

// Overwrites name and both ids, unlike SetIfPresent: an attribute missing from the element clears
// its field instead of keeping the earlier value.
void LoadFilterEntry(IXMLDOMElement* element, graph::FilterEntry& entry)
{
    entry.name = ElementAttributeText(element, L"name").value_or(L"");
    const std::optional<std::wstring> clsid = ElementAttributeText(element, L"clsid");
    const std::optional<std::wstring> category = ElementAttributeText(element, L"dmocat");
    entry.clsid = GuidFromText(clsid ? clsid->c_str() : nullptr);
    entry.dmoCategory = GuidFromText(category ? category->c_str() : nullptr);
    // Ids without a name are dropped, so an unnamed entry has only zero GUIDs.
    if (entry.name.empty())
        entry.clsid = entry.dmoCategory = GUID{};
}

// An absent attribute keeps the earlier value. If the first file gives a type mime and ext and the
// second only mime, the ext of the first stays.
void SetIfPresent(IXMLDOMElement* element, const wchar_t* name, std::wstring& field)
{
    if (std::optional<std::wstring> value = ElementAttributeText(element, name))
        field = std::move(*value);
}

// Reads exactly size bytes at position; false on a short read or an error.
bool ReadAt(int fd, off_t position, BYTE* bytes, size_t size)
{
    while (size > 0) {
        // pread may deliver fewer bytes than asked for, so the loop goes on behind the part it
        // got. The position is passed each time, so the descriptor's own offset plays no role.
        const ssize_t read = pread(fd, bytes, size, position);
        if (read <= 0)
            return false;
        bytes += read;
        size -= static_cast<size_t>(read);
        position += read;
    }
    return true;
}

bool GroupMatches(int fd, off_t fileSize, CheckByteGroup& group)
{
    // A negative offset counts from the end of the file: -128 in a file of 1000 bytes means
    // position 872. In a file of 100 bytes it gives -28, and the group does not match.
    const off_t position = group.offset >= 0 ? group.offset : fileSize + group.offset;
    if (position < 0 || !ReadAt(fd, position, group.read.data(), group.read.size()))
        return false;
    for (size_t i = 0; i < group.read.size(); ++i) {
        // Only the bits set in the mask count. With mask F0 and value 40 a byte 47 matches, as
        // does 4A. A value with bits outside its mask can match no byte.
        if ((group.read[i] & group.mask[i]) != group.value[i])
            return false;
    }
    return true;
}

// The first entry of that exact name, or a new one at the end, named.
template <typename Entry>
Entry& FindOrAppendByName(std::vector<Entry>& entries, const std::wstring& name)
{
    auto found =
        std::find_if(entries.begin(), entries.end(), [&name](const Entry& entry) { return entry.name == name; });
    // The reference holds only until the next append to the same vector, which may move the
    // entries.
    Entry& entry = found != entries.end() ? *found : entries.emplace_back();
    entry.name = name;
    return entry;
}

// Binary search of an index sorted by compare, which orders an entry's position
// against the key (<0, 0, >0). The position found, or nothing.
template <typename Compare>
std::optional<size_t> FindInIndex(const std::vector<size_t>& index, Compare compare)
{
    // The key is inside compare, so the 0 passed to lower_bound is a placeholder that the lambda
    // ignores. The index must be sorted by the same order that compare uses, or entries are
    // missed.
    const auto found =
        std::lower_bound(index.begin(), index.end(), 0, [&compare](size_t i, int) { return compare(i) < 0; });
    // lower_bound stops at the first entry not below the key, which can be a greater one. Among
    // avi, mkv and mp4 a search for mp3 stops at mp4, and this test turns it into nothing found.
    if (found == index.end() || compare(*found) != 0)
        return std::nullopt;
    return *found;
}

} // namespace

FilterPrefs::FilterPrefs()
{
    SecurityAttributes shared;
    // As in CreateEvent, the two FALSE values ask for an auto-reset event that starts unsignalled.
    // A successful wait therefore takes the signal back, and the same signal does not cause a
    // second reload.
    changeEvent_.Reset(CreateGlobalEvent(shared.Get(), FALSE, FALSE, kChangeEventName));
}

void FilterPrefs::LoadFiles(std::wstring_view firstPath, std::wstring_view secondPath)
{
    // The paths are kept so that Reload can read the same files again. Their order matters, as the
    // second file amends the first.
    firstPath_ = firstPath;
    secondPath_ = secondPath;
    Clear();
    Load(firstPath_);
    Load(secondPath_);
    BuildIndexes();
}

void FilterPrefs::Reload(bool signal)
{
    // Held over the whole rebuild, so that no lookup meets cleared lists or positions that belong
    // to the old entries.
    std::lock_guard hold(lock_);
    Clear();
    Load(firstPath_);
    Load(secondPath_);
    BuildIndexes();
    // Set after the new data is in place, and only when the event could be created.
    if (signal && changeEvent_)
        SetEvent(changeEvent_.Get());
}

bool FilterPrefs::RefreshIfChanged()
{
    // A timeout of 0 only asks for the state, so the call does not wait for a change.
    if (!changeEvent_ || WaitForSingleObject(changeEvent_.Get(), 0) != WAIT_OBJECT_0)
        return false;
    // Passing true here would set the event just taken, and each refresh would bring about another
    // one.
    Reload(false);
    return true;
}

// Drops all that came from the files but keeps the paths and the event, which Reload still needs.
// The two single filters are reset too, or one removed from the files would live on.
void FilterPrefs::Clear()
{
    mimeIndex_.clear();
    protocolIndex_.clear();
    extensionIndex_.clear();
    contentList_.clear();
    mediaTypeIndex_.clear();
    blacklistIndex_.clear();
    fileTypes_.clear();
    mediaTypes_.clear();
    blacklist_.clear();
    preferredList_.clear();
    audioPostProcessors_.clear();
    videoPostProcessors_.clear();
    audioRenderer_ = {};
    dvdNavigator_ = {};
}

void FilterPrefs::Load(std::wstring_view path)
{
    // An empty path stands for a file that is not used.
    if (path.empty())
        return;
    // Elements with other names are skipped. The same element may come several times, and what
    // that does depends on its kind: types are amended, single filters replaced, post processors
    // added.
    ForEachRootChildElement(path, [this](IXMLDOMElement* element) {
        const std::wstring name = LocalName(element);
        if (name == L"filetype")
            LoadFileType(element);
        else if (name == L"mediatype")
            LoadMediaType(element);
        else if (name == L"audiorenderer")
            LoadLastFilter(element, audioRenderer_);
        else if (name == L"dvdnavigator")
            LoadLastFilter(element, dvdNavigator_);
        else if (name == L"blacklist")
            LoadNamedList(element, blacklist_);
        else if (name == L"preferredlist")
            LoadNamedList(element, preferredList_);
        else if (name == L"audiopostprocessor")
            LoadPostProcessors(element, true);
        else if (name == L"videopostprocessor")
            LoadPostProcessors(element, false);
    });
}

void FilterPrefs::LoadFileType(IXMLDOMElement* element)
{
    // Entries are joined by name, so a type in the second file changes the one from the first.
    // Types without a name attribute all share the entry with the empty name.
    FileTypeEntry& type = FindOrAppendByName(fileTypes_, ElementAttributeText(element, L"name").value_or(L""));
    SetIfPresent(element, L"mime", type.mime);
    SetIfPresent(element, L"protocol", type.protocol);
    SetIfPresent(element, L"ext", type.extension);
    SetIfPresent(element, L"url", type.url);
    ForEachChildElement(element, [&type](IXMLDOMElement* child) {
        const std::wstring childName = LocalName(child);
        if (childName == L"filter") {
            LoadFilterEntry(child, type.filter);
        } else if (childName == L"checkbyte") {
            Bstr text;
            // Rules are added, not replaced, so those of a later element with the same name join
            // the earlier ones. A file needs to fit only one of them.
            CheckByteRule& rule = type.rules.emplace_back();
            if (SUCCEEDED(child->get_text(&text)))
                ParseCheckBytes(text.view(), &rule);
        }
    });
}

void FilterPrefs::LoadMediaType(IXMLDOMElement* element)
{
    MediaTypeEntry& type = FindOrAppendByName(mediaTypes_, ElementAttributeText(element, L"name").value_or(L""));
    // Tested for presence first, because GuidFromText turns a null text into a zero GUID, which
    // would wipe out the value of an earlier element.
    if (const std::optional<std::wstring> major = ElementAttributeText(element, L"major"))
        type.majorType = GuidFromText(major->c_str());
    if (const std::optional<std::wstring> sub = ElementAttributeText(element, L"sub"))
        type.subtype = GuidFromText(sub->c_str());
    SetIfPresent(element, L"url", type.url);
    ForEachChildNamed(element, L"filter", [&type](IXMLDOMElement* child) { LoadFilterEntry(child, type.filter); });
}

// Each filter child overwrites entry, so the last one counts, also across both files. An element
// without such a child leaves the earlier choice alone.
void FilterPrefs::LoadLastFilter(IXMLDOMElement* element, graph::FilterEntry& entry)
{
    ForEachChildNamed(element, L"filter", [&entry](IXMLDOMElement* child) { LoadFilterEntry(child, entry); });
}

void FilterPrefs::LoadNamedList(IXMLDOMElement* element, std::vector<graph::FilterEntry>& list)
{
    ForEachChildNamed(element, L"filter", [&list](IXMLDOMElement* child) {
        const std::wstring name = ElementAttributeText(child, L"name").value_or(L"");
        // Only the exact text true removes an entry. If the first file lists A and B and the
        // second has A with delete set to true and a new C, the list becomes B, C. Removing an
        // unknown name does nothing, and a changed entry keeps its place.
        const bool remove = ElementAttributeText(child, L"delete").value_or(L"") == L"true";
        auto found = std::find_if(list.begin(), list.end(),
                                  [&name](const graph::FilterEntry& entry) { return entry.name == name; });
        if (found != list.end() && remove)
            list.erase(found);
        else if (found != list.end())
            LoadFilterEntry(child, *found);
        else if (!remove)
            LoadFilterEntry(child, list.emplace_back());
    });
}

void FilterPrefs::LoadPostProcessors(IXMLDOMElement* element, bool audio)
{
    std::vector<graph::FilterEntry>& list = audio ? audioPostProcessors_ : videoPostProcessors_;
    // Appends without comparing names, so a filter named in both files is in the list twice.
    ForEachChildNamed(element, L"filter",
                      [&list](IXMLDOMElement* child) { LoadFilterEntry(child, list.emplace_back()); });
}

void FilterPrefs::BuildIndexes()
{
    mimeIndex_.clear();
    protocolIndex_.clear();
    extensionIndex_.clear();
    contentList_.clear();
    for (size_t i = 0; i < fileTypes_.size(); ++i) {
        const FileTypeEntry& type = fileTypes_[i];
        if (!type.mime.empty())
            mimeIndex_.push_back(i);
        // A type with a protocol goes into the protocol index only. With protocol mms and
        // extension asf it is found by that pair, but not by a lookup of asf alone.
        if (!type.protocol.empty())
            protocolIndex_.push_back(i);
        else if (!type.extension.empty())
            extensionIndex_.push_back(i);
        // Left unsorted on purpose of its use: FindFileTypeByContent tries the types in the order
        // they were loaded, and the first match wins.
        if (!type.rules.empty())
            contentList_.push_back(i);
    }
    // Makes a comparison on one text field. The returned lambda holds its own copy of the member
    // pointer, so it stays valid after byField has returned.
    const auto byField = [this](std::wstring FileTypeEntry::*field) {
        return
            [this, field](size_t a, size_t b) { return CompareFolded(fileTypes_[a].*field, fileTypes_[b].*field) < 0; };
    };
    std::sort(mimeIndex_.begin(), mimeIndex_.end(), byField(&FileTypeEntry::mime));
    std::sort(extensionIndex_.begin(), extensionIndex_.end(), byField(&FileTypeEntry::extension));
    // Uses the function that FindFileTypeByProtocol searches with; a change to the order has to go
    // into that function so that both follow it.
    std::sort(protocolIndex_.begin(), protocolIndex_.end(), [this](size_t a, size_t b) {
        return CompareProtocolKey(fileTypes_[a], fileTypes_[b].protocol, fileTypes_[b].extension) < 0;
    });

    // Unlike the file type indexes, this one and the blacklist index take in all entries, also
    // those with zero GUIDs.
    mediaTypeIndex_.resize(mediaTypes_.size());
    for (size_t i = 0; i < mediaTypes_.size(); ++i)
        mediaTypeIndex_[i] = i;
    std::sort(mediaTypeIndex_.begin(), mediaTypeIndex_.end(), [this](size_t a, size_t b) {
        const MediaTypeEntry& x = mediaTypes_[a];
        const MediaTypeEntry& y = mediaTypes_[b];
        return CompareGuidPairs(x.majorType, x.subtype, y.majorType, y.subtype) < 0;
    });
    blacklistIndex_.resize(blacklist_.size());
    for (size_t i = 0; i < blacklist_.size(); ++i)
        blacklistIndex_[i] = i;
    std::sort(blacklistIndex_.begin(), blacklistIndex_.end(), [this](size_t a, size_t b) {
        const graph::FilterEntry& x = blacklist_[a];
        const graph::FilterEntry& y = blacklist_[b];
        return CompareGuidPairs(x.clsid, x.dmoCategory, y.clsid, y.dmoCategory) < 0;
    });
}

// Leaves out the rules, so entry keeps whatever rules it had before.
void FilterPrefs::CopyFound(const FileTypeEntry& found, FileTypeEntry* entry)
{
    entry->name = found.name;
    entry->mime = found.mime;
    entry->protocol = found.protocol;
    entry->extension = found.extension;
    entry->url = found.url;
    entry->filter = found.filter;
}

// Gives 1 when found and 0 when not; without a match entry stays as it was. The other file type
// lookups that fill an entry do the same.
int FilterPrefs::FindFileTypeByMime(std::wstring_view mime, FileTypeEntry* entry)
{
    std::lock_guard hold(lock_);
    const auto found = FindInIndex(mimeIndex_, [&](size_t i) { return CompareFolded(fileTypes_[i].mime, mime); });
    if (!found)
        return 0;
    CopyFound(fileTypes_[*found], entry);
    return 1;
}

// Both parts must match. A type with a protocol but no extension is found only with an empty
// extension.
int FilterPrefs::FindFileTypeByProtocol(std::wstring_view protocol, std::wstring_view extension, FileTypeEntry* entry)
{
    std::lock_guard hold(lock_);
    const auto found =
        FindInIndex(protocolIndex_, [&](size_t i) { return CompareProtocolKey(fileTypes_[i], protocol, extension); });
    if (!found)
        return 0;
    CopyFound(fileTypes_[*found], entry);
    return 1;
}

// Takes no lock itself: the caller must hold lock_ for the call and for as long as it uses the
// pointer, since a reload replaces the entries.
FileTypeEntry* FilterPrefs::FindExtension(std::wstring_view extension)
{
    const auto found =
        FindInIndex(extensionIndex_, [&](size_t i) { return CompareFolded(fileTypes_[i].extension, extension); });
    return found ? &fileTypes_[*found] : nullptr;
}

int FilterPrefs::FindFileTypeByExtension(std::wstring_view extension, FileTypeEntry* entry)
{
    std::lock_guard hold(lock_);
    const FileTypeEntry* found = FindExtension(extension);
    if (!found)
        return 0;
    CopyFound(*found, entry);
    return 1;
}

// Gives 1 when a rule fits, 0 when none does, and -1 when the path cannot be opened or is no
// regular file. The caller must hold lock_, because GroupMatches reads the file's bytes into
// buffers inside the rules.
int FilterPrefs::MatchCheckBytes(std::wstring_view path, FileTypeEntry& type)
{
    // Non-blocking, and regular files only: a FIFO named like a media file must not
    // stall the caller's thread.
    const int fd = open(WideToUtf8(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat status {};
    int result = -1;
    // Checks the opened descriptor, not the path, so that the type and size belong to the very
    // file that is read.
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        result = 0;
        for (CheckByteRule& rule : type.rules) {
            // Within a rule all groups must match; between rules one is enough, hence the break.
            const bool matches = std::all_of(rule.groups.begin(), rule.groups.end(), [&](CheckByteGroup& group) {
                return GroupMatches(fd, status.st_size, group);
            });
            if (matches) {
                result = 1;
                break;
            }
        }
    }
    close(fd);
    return result;
}

int FilterPrefs::FindFileTypeByContent(std::wstring_view path, FileTypeEntry* entry)
{
    std::lock_guard hold(lock_);
    for (size_t i : contentList_) {
        const int match = MatchCheckBytes(path, fileTypes_[i]);
        // The failure lies with the file, not with this type, so trying the remaining types would
        // be of no use.
        if (match < 0)
            return 0;
        if (match > 0) {
            CopyFound(fileTypes_[i], entry);
            return 1;
        }
    }
    return 0;
}

// Gives 0 only when the extension has check rules and the content fits none of them. No extension,
// an unknown one, a type without rules and a path that cannot be read as a regular file all give
// 1.
int FilterPrefs::FindFileType(std::wstring_view path)
{
    std::wstring extension;
    GetUrlExtension(path, extension);
    if (extension.empty())
        return 1;
    std::lock_guard hold(lock_);
    // The index holds extensions without the dot, so the first character is cut off. The return
    // for an empty extension must stay ahead of this, because substr(1) throws on an empty view.
    FileTypeEntry* found = FindExtension(std::wstring_view(extension).substr(1));
    if (!found || found->rules.empty())
        return 1;
    return MatchCheckBytes(path, *found) == 0 ? 0 : 1;
}

// Both GUIDs must be equal; a zero subtype in the preferences is no wildcard. The whole entry is
// copied.
int FilterPrefs::FindMediaType(REFGUID majorType, REFGUID subtype, MediaTypeEntry* entry)
{
    std::lock_guard hold(lock_);
    const auto found = FindInIndex(mediaTypeIndex_, [&](size_t i) {
        return CompareGuidPairs(mediaTypes_[i].majorType, mediaTypes_[i].subtype, majorType, subtype);
    });
    if (!found)
        return 0;
    *entry = mediaTypes_[*found];
    return 1;
}

// The category is part of the key: a filter listed without one is not found by a lookup that
// passes a category.
int FilterPrefs::IsBlacklisted(REFGUID clsid, REFGUID dmoCategory)
{
    std::lock_guard hold(lock_);
    const auto found = FindInIndex(blacklistIndex_, [&](size_t i) {
        return CompareGuidPairs(blacklist_[i].clsid, blacklist_[i].dmoCategory, clsid, dmoCategory);
    });
    return found ? 1 : 0;
}

int FilterPrefs::CopySingle(const graph::FilterEntry& single, graph::FilterEntry* entry)
{
    // single refers to a member that a reload changes, so it is read only under the lock.
    std::lock_guard hold(lock_);
    entry->name = single.name;
    entry->dmoCategory = single.dmoCategory;
    entry->clsid = single.clsid;
    // Also 1 when the files name no such filter; the caller then gets an empty name and zero
    // GUIDs. The filter pointer in entry is not touched.
    return 1;
}

int FilterPrefs::GetAudioRenderer(graph::FilterEntry* entry)
{
    return CopySingle(audioRenderer_, entry);
}

int FilterPrefs::GetDvdNavigator(graph::FilterEntry* entry)
{
    return CopySingle(dvdNavigator_, entry);
}

void FilterPrefs::GetPreferredList(std::vector<graph::FilterEntry>* list)
{
    std::lock_guard hold(lock_);
    // Adds to what the caller's list already holds, whereas GetPostProcessors replaces its
    // content.
    list->insert(list->end(), preferredList_.begin(), preferredList_.end());
}

void FilterPrefs::GetPostProcessors(bool audio, std::vector<graph::FilterEntry>* list)
{
    std::lock_guard hold(lock_);
    *list = audio ? audioPostProcessors_ : videoPostProcessors_;
}

// Reads the form 8-4-4-4-12 in hex digits, without braces. Reading stops at the first misfit and
// the fields read so far are kept: 12345678-9ABC gives Data1 and Data2 and leaves the rest zero.
// Text behind the last digit is not looked at.
GUID GuidFromText(const wchar_t* text)
{
    GUID guid{};
    if (!text)
        return guid;
    std::wstring_view rest(text);
    std::uint32_t value = 0;
    // Takes one dash off the front of rest, or leaves rest as it is and gives false.
    const auto dash = [&rest] {
        if (rest.empty() || rest.front() != L'-')
            return false;
        rest.remove_prefix(1);
        return true;
    };
    if (!ReadHexField(rest, 8, &value))
        return guid;
    guid.Data1 = value;
    if (!dash() || !ReadHexField(rest, 4, &value))
        return guid;
    guid.Data2 = static_cast<std::uint16_t>(value);
    if (!dash() || !ReadHexField(rest, 4, &value))
        return guid;
    guid.Data3 = static_cast<std::uint16_t>(value);
    if (!dash())
        return guid;
    for (int i = 0; i < 8; ++i) {
        // Data4 covers the last two groups, 4 and 12 digits long, so the dash between them comes
        // before its third byte.
        if ((i == 2 && !dash()) || !ReadHexField(rest, 2, &value))
            return guid;
        guid.Data4[i] = static_cast<std::uint8_t>(value);
    }
    return guid;
}
