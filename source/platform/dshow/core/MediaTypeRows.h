#pragma once
// The "Media Type" key of HKEY_CLASSES_ROOT: how sources type a stream by its file
// extension or its first bytes. Its layout:
//   Media Type\Extensions\<.ext>       "Media Type" and "SubType": braced GUID texts
//   Media Type\{major}\{subtype}       "0", "1", ...: check-byte texts (CheckBytes.h),
//                                      any one of which types the stream
// The layer writes its own rows (the extensions of the files it plays and the check
// bytes of RIFF AVI, WAVE and CDXA, MPEG-1 system and MPEG-2 program packs, the ASF
// header, FLV and ID3/MPEG audio) through HKEY_LOCAL_MACHINE, since HKEY_CLASSES_ROOT
// is read-only; a row that exists is left as it is, so a user's own rows survive.
#include "platform/com/Guid.h"
#include "platform/kernel/LastError.h"
#include "platform/mediafile/CheckBytes.h"

#include <string>
#include <string_view>
#include <vector>

struct MediaTypeRow {
    GUID majorType{};
    GUID subtype{};
    // Without its leading "."; empty for a check-byte row.
    std::wstring extension;
    // A check-byte row's sets, one rule per value.
    std::vector<CheckByteRule> checkBytes;
};

// Writes the missing rows: ERROR_SUCCESS, or the first failure, ERROR_ACCESS_DENIED
// when the machine hive belongs to another account.
LONG WriteMediaTypeRows();

// The first graph of a process writes the missing rows; a refused write is logged
// once and fails nothing.
void EnsureMediaTypeRows();

// Reads a GUID text of the rows: a key name or a "Media Type" or "SubType" value.
using MediaTypeGuidReader = GUID (*)(const wchar_t* text);

// The rows under HKEY_CLASSES_ROOT "Media Type" (none when it is missing), subkeys in
// enumeration order: for "Extensions" one row per extension subkey whose "Media Type"
// is a GUID other than GUID_NULL; for any other subkey named by a major type other
// than GUID_NULL, one row per subtype subkey (GUID_NULL skipped) with the string
// values "0", "1", ... read in that order until one is missing. A value that is not a
// string, or longer than the limit (64 characters for a GUID, 256 for check bytes), is
// skipped. GUID texts are read by parseGuid; without one, a text that is not a whole
// braced GUID is GUID_NULL.
std::vector<MediaTypeRow> ReadMediaTypeRows(MediaTypeGuidReader parseGuid = nullptr);

// The row that types a stream: the extension row of the extension (without its ".",
// compared without regard to ASCII case) when it names a subtype, else the first
// check-byte row one of whose sets matches the stream's first bytes. A set matches
// when it has groups and every group lies within the bytes (offset >= 0) and the bytes
// there, ANDed with its mask, equal its value. Null when no row types it.
const MediaTypeRow* FindMediaTypeRow(const std::vector<MediaTypeRow>& rows, std::wstring_view extension,
                                     const BYTE* bytes, size_t size);

// The row that types a local file: the extension of the path's last name, and the
// file's first 256 bytes read from the open descriptor at offset 0. Null when no row
// types it.
const MediaTypeRow* FindFileMediaTypeRow(const std::vector<MediaTypeRow>& rows, std::wstring_view path, int descriptor);
