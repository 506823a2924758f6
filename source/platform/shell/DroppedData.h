#pragma once
// What the desktop drops on a window, as a data object in the desktop's own formats:
// files as "text/uri-list" (file: URIs, one a line, RFC 2483) and text as
// "text/plain;charset=utf-8" (NUL-terminated). Each format is offered only when the
// drop carried something of it; every GetData hands out a copy in global memory.
#include "platform/com/ComPtr.h"
#include "platform/shell/DataObject.h"

#include <string>
#include <vector>

inline constexpr wchar_t kUriListFormat[] = L"text/uri-list";
inline constexpr wchar_t kUtf8TextFormat[] = L"text/plain;charset=utf-8";

// files are local paths and texts are text, both UTF-8, in the order dropped; the texts
// are offered as one text, a line each. Null when memory runs out.
ComPtr<IDataObject> CreateDroppedData(const std::vector<std::string>& files, const std::vector<std::string>& texts);

// The local paths of the data's "text/uri-list", in order. Comment lines, URIs of other
// schemes or of another host, and malformed escapes (a NUL among them) are skipped.
// DV_E_FORMATETC (and no paths) when the data offers no such list.
HRESULT GetDroppedFiles(IDataObject* data, std::vector<std::wstring>* paths);
