/*
 * Keeps one table per process that maps a file extension to its media type, MIME type and protocol
 * text. Loading reads two XML files in turn into a fresh table and swaps it in under a lock, which
 * each lookup takes as well. Reload also sets two named events, by which other processes learn
 * that they should read the files again; they poll through RefreshIfChanged. Init must come first,
 * because it sets the paths that later loads use.
 */
#include "common/MediaFileTypes.h"

#include "common/KernelObjects.h"
#include "common/TextEncoders.h"
#include "common/XmlRootChildren.h"
#include "platform/kernel/Handle.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Wait.h"
#include "platform/text/Utf.h"
#include "platform/xml/ElementAttribute.h"

#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>
#include <wctype.h>

namespace {

constexpr std::wstring_view kChangeEvent1 = L"LumaroSuffixChange1";
constexpr std::wstring_view kChangeEvent2 = L"LumaroSuffixChange2";

// The position of a word is its SuffixType number, so the order must match the enumeration:
// "cdimg" at 3 is stypeCDImg.
constexpr std::wstring_view kTypeWords[] = {L"",        L"audio",    L"video",    L"cdimg", L"playlist",
                                            L"picture", L"subtitle", L"metadata", L"other"};

// Entries keyed by lower-case extension, remembering the order in which keys came.
class FileTypeTable {
public:
    void Set(const std::wstring& key, MediaFileType entry)
    {
        // Only a new key joins the order. A replaced entry keeps its old place, while one removed
        // and set again goes to the end.
        if (entries.insert_or_assign(key, std::move(entry)).second)
            order.push_back(key);
    }
    void Remove(const std::wstring& key)
    {
        if (entries.erase(key) != 0)
            std::erase(order, key);
    }
    // The pointer is good only while the table stays unchanged, so callers use it under the lock
    // and copy what they need.
    const MediaFileType* Find(const std::wstring& key) const
    {
        const auto found = entries.find(key);
        return found == entries.end() ? nullptr : &found->second;
    }
    const std::vector<std::wstring>& Keys() const { return order; }

private:
    std::unordered_map<std::wstring, MediaFileType> entries;
    std::vector<std::wstring> order;
};

std::wstring MakeKey(std::wstring_view extension)
{
    if (extension.starts_with(L'.'))
        extension.remove_prefix(1);
    return ToLowerText(extension);
}

SuffixType TypeOfWord(const std::optional<std::wstring>& word)
{
    if (!word)
        return stypeNil;
    // Starting at 1 skips the empty word, so an empty type attribute gives stypeNil like an
    // unknown one.
    for (DWORD code = 1; code < std::size(kTypeWords); ++code) {
        if (*word == kTypeWords[code])
            return static_cast<SuffixType>(code);
    }
    return stypeNil;
}

void LoadFile(std::wstring_view path, FileTypeTable& table)
{
    ForEachRootChildElement(path, [&table](IXMLDOMElement* element) {
        const std::optional<std::wstring> name = ElementAttributeText(element, L"name");
        if (!name)
            return;
        const std::wstring key = MakeKey(*name);
        if (key.empty())
            return;
        // The file format inverts "delete": only "true" keeps the entry.
        const std::optional<std::wstring> removal = ElementAttributeText(element, L"delete");
        if (removal && *removal != L"true") {
            table.Remove(key);
            return;
        }
        const SuffixType type = TypeOfWord(ElementAttributeText(element, L"type"));
        // An element without a usable type changes nothing: if the first file made "mp3" audio and
        // the second says "Audio", the first entry stays.
        if (type == stypeNil)
            return;
        table.Set(key,
                  MediaFileType{type, WideToUtf8(ElementAttributeText(element, L"mime").value_or(L"")),
                                WideToUtf8(ElementAttributeText(element, L"prot").value_or(L""))});
    });
}

class FileTypeState {
public:
    FileTypeState()
    {
        SecurityAttributes shared;
        // Both events are auto-reset and start unsignalled. If one cannot be created, its handle
        // stays null and the signalling and polling below pass over it.
        changeEvent1.Reset(CreateGlobalEvent(shared.Get(), FALSE, FALSE, kChangeEvent1));
        changeEvent2.Reset(CreateGlobalEvent(shared.Get(), FALSE, FALSE, kChangeEvent2));
    }

    void SetPaths(std::wstring_view first, std::wstring_view second)
    {
        std::lock_guard hold(lock);
        path1 = first;
        path2 = second;
    }

    // Both files are read into a new table, which then replaces the current one at
    // once: a lookup sees the old table or the new one, never a part.
    void LoadBoth()
    {
        std::wstring first;
        std::wstring second;
        {
            // The paths are copied so that the files can be read without the lock, and lookups
            // need not wait for the disk.
            std::lock_guard hold(lock);
            first = path1;
            second = path2;
        }
        FileTypeTable loaded;
        LoadFile(first, loaded);
        LoadFile(second, loaded);
        std::lock_guard hold(lock);
        table = std::move(loaded);
    }

    void SignalBoth()
    {
        if (changeEvent1)
            SetEvent(changeEvent1.Get());
        if (changeEvent2)
            SetEvent(changeEvent2.Get());
    }

    bool ConsumeChange(SuffixChangeConsumer consumer)
    {
        const UniqueHandle& event = consumer == SuffixChangeConsumer::FileChangeMonitor ? changeEvent1 : changeEvent2;
        // The zero time-out makes this a poll. A successful wait also resets the event, so several
        // signals between two polls cause one reload.
        return event && WaitForSingleObject(event.Get(), 0) == WAIT_OBJECT_0;
    }

    // Runs read with the lock held. It must not call back into this object, since the mutex is not
    // recursive, and must not return a pointer into the table.
    template <typename Read>
    auto WithTable(Read read)
    {
        std::lock_guard hold(lock);
        return read(std::as_const(table));
    }

private:
    std::mutex lock;
    FileTypeTable table;
    std::wstring path1;
    std::wstring path2;
    UniqueHandle changeEvent1;
    UniqueHandle changeEvent2;
};

FileTypeState& State()
{
    // Made at the first call of any function below, which is also when the events are created.
    static FileTypeState state;
    return state;
}

}

void MediaFileTypes::Init(std::wstring_view path1, std::wstring_view path2)
{
    State().SetPaths(path1, path2);
    State().LoadBoth();
}

void MediaFileTypes::Reload()
{
    // Loading comes before signalling, so this process already has the new table when the others
    // are told.
    State().LoadBoth();
    State().SignalBoth();
}

bool MediaFileTypes::RefreshIfChanged(SuffixChangeConsumer consumer)
{
    // The signal is consumed before the files are read, so one that arrives during the load is
    // kept for the next call.
    if (!State().ConsumeChange(consumer))
        return false;
    State().LoadBoth();
    return true;
}

SuffixType MediaFileTypes::Lookup(std::wstring_view extension)
{
    const std::wstring key = MakeKey(extension);
    return State().WithTable([&key](const FileTypeTable& table) {
        const MediaFileType* entry = table.Find(key);
        return entry ? entry->type : stypeNil;
    });
}

bool MediaFileTypes::LookupEntry(std::wstring_view extension, MediaFileType* entry)
{
    const std::wstring key = MakeKey(extension);
    return State().WithTable([&](const FileTypeTable& table) {
        const MediaFileType* found = table.Find(key);
        // The caller's entry is left untouched when the extension is unknown.
        if (found)
            *entry = *found;
        return found != nullptr;
    });
}

bool MediaFileTypes::ExtensionForMimeType(std::wstring_view mime, std::wstring* extension)
{
    const std::string mime8 = WideToUtf8(mime);
    return State().WithTable([&](const FileTypeTable& table) {
        // The map has no useful order, so the walk follows the key list: with "jpg" loaded before
        // "jpeg" under the same MIME type, ".jpg" is the answer.
        for (const std::wstring& key : table.Keys()) {
            if (table.Find(key)->mime == mime8) {
                *extension = L"." + key;
                return true;
            }
        }
        return false;
    });
}
