#pragma once
// The header attributes a Windows Media reader reports, read from an open demuxer:
// for the file (stream 0) "Title" (a string, when the container names one),
// "Bitrate" (32-bit, when known) and "Duration" (64-bit, 100-ns units, when known);
// for each stream with a sample aspect ratio "AspectRatioX" and "AspectRatioY"
// (32-bit). Streams are numbered from 1: an ASF file's own stream numbers, else the
// demuxer's index plus one. Strings are wchar_t with their terminator.
#include <string>
#include <vector>

#include "platform/dshow/installed/WindowsMediaInterfaces.h"

struct AVFormatContext;

class MediaHeaderAttributes {
public:
    MediaHeaderAttributes() = default;
    // FFmpeg must be loaded.
    explicit MediaHeaderAttributes(const AVFormatContext& format);

    // As IWMHeaderInfo's methods of the same names.
    HRESULT GetAttributeCount(WORD stream, WORD* attributes) const;
    HRESULT GetAttributeByIndex(WORD index, WORD* stream, wchar_t* name, WORD* nameLength, WMT_ATTR_DATATYPE* type,
                                BYTE* value, WORD* length) const;
    HRESULT GetAttributeByName(WORD* stream, LPCWSTR name, WMT_ATTR_DATATYPE* type, BYTE* value, WORD* length) const;

private:
    struct Attribute {
        WORD stream;
        std::wstring name;
        WMT_ATTR_DATATYPE type;
        std::vector<BYTE> value;
    };

    void Add(WORD stream, std::wstring name, WMT_ATTR_DATATYPE type, const void* value, size_t size);
    static HRESULT CopyValue(const Attribute& attribute, WMT_ATTR_DATATYPE* type, BYTE* value, WORD* length);

    std::vector<Attribute> attributes_;
};
