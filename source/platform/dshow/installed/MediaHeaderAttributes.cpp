/*
 * Turns an open demuxer's data into a flat list of typed attributes and answers lookups on it. The
 * constructor fills the list through Add, file attributes first and then those of the streams in
 * demuxer order; the lookups leave it unchanged, so an index keeps its meaning between calls. Each
 * lookup scans for the wanted stream, and the two that return a value share CopyValue, which lets
 * a caller ask for the length first and fetch the bytes second.
 */
#include "platform/dshow/installed/MediaHeaderAttributes.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/mediafile/FfmpegLibrary.h"
#include "platform/text/Utf.h"

namespace {

constexpr int kMaxStreamNumber = 63;
// A value's length is a WORD.
constexpr size_t kMaxValueBytes = std::numeric_limits<WORD>::max();

} // namespace

MediaHeaderAttributes::MediaHeaderAttributes(const AVFormatContext& format)
{
    const AVDictionaryEntry* title = Ffmpeg().av_dict_get(format.metadata, "title", nullptr, 0);
    if (title && title->value && *title->value) {
        std::wstring text = Utf8ToWide(title->value);
        // Leaves room for the terminator within a WORD length: at most 65535 / 2 - 1 = 32766
        // characters, stored as 65534 bytes.
        text.resize(std::min(text.size(), kMaxValueBytes / sizeof(wchar_t) - 1));
        Add(0, L"Title", WMT_TYPE_STRING, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    }
    if (format.bit_rate > 0) {
        // A rate beyond 32 bits is reported as 0xFFFFFFFF instead of wrapping to a small number.
        const auto bitrate = static_cast<DWORD>(std::min<std::int64_t>(format.bit_rate, 0xFFFFFFFF));
        Add(0, L"Bitrate", WMT_TYPE_DWORD, &bitrate, sizeof(bitrate));
    }
    if (format.duration > 0) {
        // AV_TIME_BASE is microseconds.
        const QWORD duration = static_cast<QWORD>(format.duration) * 10;
        // Two seconds, 2,000,000 in the demuxer, are stored as 20,000,000.
        Add(0, L"Duration", WMT_TYPE_QWORD, &duration, sizeof(duration));
    }
    const bool asf = format.iformat && format.iformat->name && std::strcmp(format.iformat->name, "asf") == 0;
    for (unsigned index = 0; index < format.nb_streams; ++index) {
        const AVStream& stream = *format.streams[index];
        const int number = asf ? stream.id : static_cast<int>(index) + 1;
        const AVRational aspect =
            stream.sample_aspect_ratio.num > 0 ? stream.sample_aspect_ratio : stream.codecpar->sample_aspect_ratio;
        // FFmpeg marks an unknown ratio with a zero numerator, so such streams get no aspect
        // attributes at all.
        if (number < 1 || number > kMaxStreamNumber || aspect.num <= 0 || aspect.den <= 0)
            continue;
        const auto x = static_cast<DWORD>(aspect.num);
        const auto y = static_cast<DWORD>(aspect.den);
        Add(static_cast<WORD>(number), L"AspectRatioX", WMT_TYPE_DWORD, &x, sizeof(x));
        Add(static_cast<WORD>(number), L"AspectRatioY", WMT_TYPE_DWORD, &y, sizeof(y));
    }
}

void MediaHeaderAttributes::Add(WORD stream, std::wstring name, WMT_ATTR_DATATYPE type, const void* value, size_t size)
{
    const auto* bytes = static_cast<const BYTE*>(value);
    attributes_.push_back({stream, std::move(name), type, std::vector<BYTE>(bytes, bytes + size)});
}

HRESULT MediaHeaderAttributes::CopyValue(const Attribute& attribute, WMT_ATTR_DATATYPE* type, BYTE* value, WORD* length)
{
    if (!length || !type)
        return E_POINTER;
    // The cast loses nothing: the title was cut to fit and the other values take 4 or 8 bytes.
    const auto size = static_cast<WORD>(attribute.value.size());
    *type = attribute.type;
    if (!value) {
        *length = size;
        return S_OK;
    }
    // A short buffer is left untouched, but the caller learns the type and the length to retry
    // with.
    if (*length < size) {
        *length = size;
        return E_INVALIDARG;
    }
    std::memcpy(value, attribute.value.data(), size);
    *length = size;
    return S_OK;
}

HRESULT MediaHeaderAttributes::GetAttributeCount(WORD stream, WORD* attributes) const
{
    if (!attributes)
        return E_POINTER;
    *attributes = static_cast<WORD>(std::count_if(attributes_.begin(), attributes_.end(),
                                                  [stream](const Attribute& a) { return a.stream == stream; }));
    return S_OK;
}

HRESULT MediaHeaderAttributes::GetAttributeByIndex(WORD index, WORD* stream, wchar_t* name, WORD* nameLength,
                                                   WMT_ATTR_DATATYPE* type, BYTE* value, WORD* length) const
{
    if (!stream || !nameLength)
        return E_POINTER;
    WORD seen = 0;
    for (const Attribute& attribute : attributes_) {
        // The order of the tests matters: seen advances only for attributes of the wanted stream,
        // so index 1 on stream 0 is the second file attribute, wherever it stands in the list.
        if (attribute.stream != *stream || seen++ != index)
            continue;
        // Counted in characters with the terminator: "Bitrate" needs 8.
        const auto needed = static_cast<WORD>(attribute.name.size() + 1);
        if (name) {
            if (*nameLength < needed) {
                *nameLength = needed;
                return E_INVALIDARG;
            }
            std::wmemcpy(name, attribute.name.c_str(), needed);
        }
        *nameLength = needed;
        return CopyValue(attribute, type, value, length);
    }
    return E_INVALIDARG;
}

HRESULT MediaHeaderAttributes::GetAttributeByName(WORD* stream, LPCWSTR name, WMT_ATTR_DATATYPE* type, BYTE* value,
                                                  WORD* length) const
{
    if (!stream || !name)
        return E_POINTER;
    for (const Attribute& attribute : attributes_) {
        if (attribute.stream == *stream && attribute.name == name)
            return CopyValue(attribute, type, value, length);
    }
    return E_FAIL;
}
