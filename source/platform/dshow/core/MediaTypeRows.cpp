#include "platform/dshow/core/MediaTypeRows.h"

#include "platform/com/AsciiCase.h"
#include "platform/dshow/core/Guids.h"
#include "platform/mediafile/MediaLog.h"
#include "platform/registry/HiveDatabase.h"
#include "platform/registry/RegistryKey.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string_view>

namespace {
constexpr wchar_t kMediaTypeKey[] = L"Media Type";
constexpr DWORD kGuidTextLimit = 64;
constexpr DWORD kCheckBytesLimit = 256;
// How many of a file's first bytes its check bytes are held against.
constexpr size_t kCheckedFileBytes = 256;

struct MediaExtensionRow {
    const wchar_t* extension;
    GUID subtype;
};

// Every extension types a byte stream; GUID_NULL leaves the subtype to the parser.
// ".mpg" and ".mpeg" have no row: their files are MPEG-1 system or MPEG-2 program
// streams alike, which only the pack header tells apart (the check bytes below).
constexpr MediaExtensionRow kExtensionRows[] = {
    {L".avi", MEDIASUBTYPE_Avi},
    {L".dat", MEDIASUBTYPE_MPEG1VideoCD},
    {L".vob", MEDIASUBTYPE_MPEG2_PROGRAM},
    {L".wav", MEDIASUBTYPE_WAVE},
    {L".mp3", MEDIASUBTYPE_MPEG1Audio},
    {L".flv", MEDIASUBTYPE_Flv},
    {L".asf", MEDIASUBTYPE_Asf},
    {L".wmv", MEDIASUBTYPE_Asf},
    {L".wma", MEDIASUBTYPE_Asf},
    {L".mov", GUID_NULL},
    {L".mp4", GUID_NULL},
    {L".mkv", GUID_NULL},
    {L".ogg", GUID_NULL},
    {L".flac", GUID_NULL},
    {L".ac3", MEDIASUBTYPE_DOLBY_AC3},
    {L".dts", GUID_NULL},
};

struct MediaCheckByteRow {
    GUID subtype;
    // The second set is null where a row has one.
    const wchar_t* sets[2];
};

constexpr MediaCheckByteRow kCheckByteRows[] = {
    // "RIFF" with the form type at offset 8.
    {MEDIASUBTYPE_Avi, {L"0,4,,52494646,8,4,,41564920", nullptr}},
    {MEDIASUBTYPE_WAVE, {L"0,4,,52494646,8,4,,57415645", nullptr}},
    {MEDIASUBTYPE_MPEG1VideoCD, {L"0,4,,52494646,8,4,,43445841", nullptr}},
    // A pack start code; the next byte's marker bits tell MPEG-1 ("0010") from MPEG-2 ("01").
    {MEDIASUBTYPE_MPEG1System, {L"0,4,,000001BA,4,1,F1,21", nullptr}},
    {MEDIASUBTYPE_MPEG2_PROGRAM, {L"0,4,,000001BA,4,1,C4,44", nullptr}},
    // The ASF header object's GUID as it lies in the file.
    {MEDIASUBTYPE_Asf, {L"0,16,,3026B2758E66CF11A6D900AA0062CE6C", nullptr}},
    {MEDIASUBTYPE_Flv, {L"0,3,,464C56", nullptr}},
    // An ID3v2 tag, or an MPEG audio frame's 11-bit sync.
    {MEDIASUBTYPE_MPEG1Audio, {L"0,3,,494433", L"0,2,FFE0,FFE0"}},
};

// The row's key in the machine hive; the key of every row for an empty one.
std::wstring MachineRowPath(std::wstring_view row)
{
    const std::wstring rows = std::wstring(kClassesRootPath) + L"\\" + kMediaTypeKey;
    return row.empty() ? rows : rows + L"\\" + std::wstring(row);
}

// A row counts as there once its first value is: a key that a failed write left
// without values is written again.
bool RowExists(const std::wstring& path, const std::wstring& firstValue)
{
    RegistryKey key;
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, key.Put()) == ERROR_SUCCESS
        && RegQueryValueExW(key.Get(), firstValue.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

using RowValues = std::vector<std::pair<std::wstring, std::wstring>>;

// The row as a subkey of the rows to write: its values are texts, the first naming it.
void AddRow(RegistryTree& rows, const std::wstring& name, const RowValues& values)
{
    RegistrySubkey row{name, {}, {}};
    for (const auto& [valueName, text] : values) {
        const auto* bytes = reinterpret_cast<const BYTE*>(text.c_str());
        row.tree.values.push_back(
            {valueName, REG_SZ, std::vector<BYTE>(bytes, bytes + (text.size() + 1) * sizeof(wchar_t))});
    }
    rows.subkeys.push_back(std::move(row));
}

// A group of rows under one key of "Media Type", when it has any.
void AddGroup(RegistryTree& rows, const std::wstring& name, RegistryTree group)
{
    if (!group.subkeys.empty())
        rows.subkeys.push_back({name, {}, std::move(group)});
}

// The string value, or nothing when it is missing (*missing), not a string or too long.
bool ReadText(HKEY key, const wchar_t* name, DWORD limit, std::wstring* text, bool* missing = nullptr)
{
    std::wstring buffer(limit + 1, L'\0');
    DWORD type = REG_NONE;
    DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    LONG result = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
    if (missing)
        *missing = result == ERROR_FILE_NOT_FOUND;
    if (result != ERROR_SUCCESS || type != REG_SZ)
        return false;
    buffer.resize(size / sizeof(wchar_t));
    *text = buffer.substr(0, buffer.find(L'\0'));
    return true;
}

GUID ParsedGuid(const wchar_t* text)
{
    GUID guid = GUID_NULL;
    if (FAILED(GuidFromString(text, &guid)))
        return GUID_NULL;
    return guid;
}

std::vector<std::wstring> SubkeyNames(HKEY key)
{
    std::vector<std::wstring> names;
    wchar_t name[256];
    for (DWORD index = 0;; ++index) {
        DWORD length = 256;
        const LONG result = RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        // A name too long for any row of this key is passed over.
        if (result == ERROR_SUCCESS)
            names.emplace_back(name, length);
        else if (result != ERROR_MORE_DATA)
            return names;
    }
}

void ReadExtensions(HKEY extensions, MediaTypeGuidReader parseGuid, std::vector<MediaTypeRow>* rows)
{
    for (const auto& name : SubkeyNames(extensions)) {
        RegistryKey key;
        if (RegOpenKeyExW(extensions, name.c_str(), 0, KEY_READ, key.Put()) != ERROR_SUCCESS)
            continue;
        std::wstring major;
        std::wstring subtype;
        MediaTypeRow row;
        if (ReadText(key.Get(), L"Media Type", kGuidTextLimit, &major))
            row.majorType = parseGuid(major.c_str());
        if (ReadText(key.Get(), L"SubType", kGuidTextLimit, &subtype))
            row.subtype = parseGuid(subtype.c_str());
        if (row.majorType == GUID_NULL)
            continue;
        row.extension = !name.empty() && name[0] == L'.' ? name.substr(1) : name;
        rows->push_back(std::move(row));
    }
}

void ReadCheckBytes(HKEY majorKey, const GUID& major, MediaTypeGuidReader parseGuid, std::vector<MediaTypeRow>* rows)
{
    for (const auto& name : SubkeyNames(majorKey)) {
        MediaTypeRow row{major, parseGuid(name.c_str()), {}, {}};
        RegistryKey key;
        if (row.subtype == GUID_NULL || RegOpenKeyExW(majorKey, name.c_str(), 0, KEY_READ, key.Put()) != ERROR_SUCCESS)
            continue;
        for (int index = 0;; ++index) {
            const std::wstring valueName = std::to_wstring(index);
            std::wstring text;
            bool missing = false;
            if (ReadText(key.Get(), valueName.c_str(), kCheckBytesLimit, &text, &missing)) {
                CheckByteRule rule;
                ParseCheckBytes(text, &rule);
                row.checkBytes.push_back(std::move(rule));
            } else if (missing) {
                break;
            }
        }
        rows->push_back(std::move(row));
    }
}
}

// The missing rows are written in one transaction of the machine hive: a first start
// waits for one journal sync instead of one for every key and value, and a write cut
// short leaves no row half made. A row that exists is kept as it is; where a failed write
// of an older version left a row's key, its values missing are added and the others kept.
LONG WriteMediaTypeRows()
{
    const std::wstring stream = BracedGuidText(MEDIATYPE_Stream);
    RegistryTree extensions;
    for (const auto& row : kExtensionRows) {
        const std::wstring name = row.extension;
        if (!RowExists(MachineRowPath(L"Extensions\\" + name), L"Media Type"))
            AddRow(extensions, name, {{L"Media Type", stream}, {L"SubType", BracedGuidText(row.subtype)}});
    }
    RegistryTree streamRows;
    for (const auto& row : kCheckByteRows) {
        const std::wstring name = BracedGuidText(row.subtype);
        RowValues values;
        for (const wchar_t* set : row.sets)
            if (set)
                values.emplace_back(std::to_wstring(values.size()), set);
        if (!RowExists(MachineRowPath(stream + L"\\" + name), values.front().first))
            AddRow(streamRows, name, values);
    }
    RegistryTree rows;
    AddGroup(rows, L"Extensions", std::move(extensions));
    AddGroup(rows, stream, std::move(streamRows));
    if (rows.subkeys.empty())
        return ERROR_SUCCESS;
    return RegAddTreeW(HKEY_LOCAL_MACHINE, MachineRowPath(L"").c_str(), rows);
}

void EnsureMediaTypeRows()
{
    static std::once_flag written;
    std::call_once(written, [] {
        const LONG result = WriteMediaTypeRows();
        if (result == ERROR_SUCCESS)
            return;
        char line[96];
        std::snprintf(line, sizeof line, "Failed to write the media type rows, hr=0x%08X",
                      static_cast<unsigned>(HRESULT_FROM_WIN32(static_cast<DWORD>(result))));
        SendToMediaLog(line);
    });
}

std::vector<MediaTypeRow> ReadMediaTypeRows(MediaTypeGuidReader parseGuid)
{
    if (!parseGuid)
        parseGuid = ParsedGuid;
    std::vector<MediaTypeRow> rows;
    RegistryKey mediaTypes;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, kMediaTypeKey, 0, KEY_READ, mediaTypes.Put()) != ERROR_SUCCESS)
        return rows;
    for (const auto& name : SubkeyNames(mediaTypes.Get())) {
        RegistryKey key;
        if (RegOpenKeyExW(mediaTypes.Get(), name.c_str(), 0, KEY_READ, key.Put()) != ERROR_SUCCESS)
            continue;
        if (EqualsIgnoringAsciiCase(std::wstring_view(name), std::wstring_view(L"Extensions"))) {
            ReadExtensions(key.Get(), parseGuid, &rows);
            continue;
        }
        const GUID major = parseGuid(name.c_str());
        if (major != GUID_NULL)
            ReadCheckBytes(key.Get(), major, parseGuid, &rows);
    }
    return rows;
}

namespace {
bool GroupMatches(const CheckByteGroup& group, const BYTE* bytes, size_t size)
{
    if (group.offset < 0 || static_cast<size_t>(group.offset) > size
        || static_cast<size_t>(group.length) > size - static_cast<size_t>(group.offset))
        return false;
    for (size_t i = 0; i < static_cast<size_t>(group.length); ++i)
        if ((bytes[static_cast<size_t>(group.offset) + i] & group.mask[i]) != group.value[i])
            return false;
    return true;
}

bool SetMatches(const CheckByteRule& set, const BYTE* bytes, size_t size)
{
    return !set.groups.empty() && std::all_of(set.groups.begin(), set.groups.end(), [&](const CheckByteGroup& group) {
        return GroupMatches(group, bytes, size);
    });
}
}

const MediaTypeRow* FindMediaTypeRow(const std::vector<MediaTypeRow>& rows, std::wstring_view extension,
                                     const BYTE* bytes, size_t size)
{
    if (!extension.empty()) {
        for (const auto& row : rows)
            if (row.subtype != GUID_NULL && EqualsIgnoringAsciiCase(std::wstring_view(row.extension), extension))
                return &row;
    }
    for (const auto& row : rows) {
        if (!row.extension.empty())
            continue;
        for (const auto& set : row.checkBytes)
            if (SetMatches(set, bytes, size))
                return &row;
    }
    return nullptr;
}

const MediaTypeRow* FindFileMediaTypeRow(const std::vector<MediaTypeRow>& rows, std::wstring_view path, int descriptor)
{
    BYTE bytes[kCheckedFileBytes];
    const ssize_t read = ::pread(descriptor, bytes, sizeof bytes, 0);
    const size_t name = path.find_last_of(L'/');
    const size_t dot = path.find_last_of(L'.');
    const bool hasExtension = dot != std::wstring_view::npos && (name == std::wstring_view::npos || dot > name);
    return FindMediaTypeRow(rows, hasExtension ? path.substr(dot + 1) : std::wstring_view(), bytes,
                            read > 0 ? static_cast<size_t>(read) : 0);
}
