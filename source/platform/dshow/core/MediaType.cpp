/*
 * Manages media types that own a format block and a pUnk reference, and reads format blocks
 * through checked casts. The free functions work in task memory, and CMediaType builds its
 * copying, assignment and destruction on them. The views go through BlockAs for format type, size
 * and alignment, then test the lengths stored inside the block. What they return points into the
 * type's own block, so it lasts only until that block is replaced or freed.
 */
#include "platform/dshow/core/MediaType.h"

#include "platform/com/TaskMem.h"
#include "platform/com/Unknown.h"
#include "platform/dshow/core/Guids.h"

#include <cstdint>
#include <cstring>
#include <new>

// Both pointers are cleared after release, so a repeated call releases nothing twice.
void FreeMediaType(AM_MEDIA_TYPE& type)
{
    if (type.pbFormat)
        CoTaskMemFree(type.pbFormat);
    type.pbFormat = nullptr;
    type.cbFormat = 0;
    if (type.pUnk)
        type.pUnk->Release();
    type.pUnk = nullptr;
}

// Overwrites target without freeing what it held, so target must be raw memory or an emptied type.
HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source)
{
    *target = *source;
    target->pbFormat = nullptr;
    target->cbFormat = 0;
    if (source->cbFormat && source->pbFormat) {
        target->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source->cbFormat));
        if (!target->pbFormat) {
            // The assignment above copied this pointer without taking a reference; left in place,
            // a later FreeMediaType would release one that was never added.
            target->pUnk = nullptr;
            return E_OUTOFMEMORY;
        }
        std::memcpy(target->pbFormat, source->pbFormat, source->cbFormat);
        target->cbFormat = source->cbFormat;
    }
    if (target->pUnk)
        target->pUnk->AddRef();
    return S_OK;
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source)
{
    auto* type = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!type)
        return nullptr;
    if (!source) {
        *type = CMediaType();
        return type;
    }
    if (FAILED(CopyMediaType(type, source))) {
        CoTaskMemFree(type);
        return nullptr;
    }
    return type;
}

void DeleteMediaType(AM_MEDIA_TYPE* type)
{
    if (!type)
        return;
    FreeMediaType(*type);
    CoTaskMemFree(type);
}

CMediaType::CMediaType() : AM_MEDIA_TYPE{}
{
    bFixedSizeSamples = TRUE;
    lSampleSize = 1;
}

CMediaType::CMediaType(const GUID& majorType) : CMediaType()
{
    majortype = majorType;
}

CMediaType::CMediaType(const AM_MEDIA_TYPE& type) : AM_MEDIA_TYPE{}
{
    Assign(type);
}

CMediaType::CMediaType(const CMediaType& type) : AM_MEDIA_TYPE{}
{
    Assign(type);
}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& type)
{
    // Assign would overwrite the old block and pUnk without releasing them, hence the free first;
    // the self test keeps that from emptying the source.
    if (&type != this) {
        FreeMediaType(*this);
        Assign(type);
    }
    return *this;
}

CMediaType& CMediaType::operator=(const CMediaType& type)
{
    return *this = static_cast<const AM_MEDIA_TYPE&>(type);
}

CMediaType::~CMediaType()
{
    FreeMediaType(*this);
}

void CMediaType::Assign(const AM_MEDIA_TYPE& type)
{
    // A copy that runs out of memory keeps the GUIDs and loses only the block, which
    // the checked views then refuse.
    CopyMediaType(this, &type);
}

// Sample size, the fixed-size and compression fields and pUnk take no part. Two empty blocks are
// equal without memcmp, as their pointers may be null.
bool CMediaType::operator==(const CMediaType& other) const
{
    return majortype == other.majortype && subtype == other.subtype && formattype == other.formattype
        && cbFormat == other.cbFormat && (cbFormat == 0 || std::memcmp(pbFormat, other.pbFormat, cbFormat) == 0);
}

void CMediaType::SetSampleSize(ULONG size)
{
    // Zero selects variable size; lSampleSize then keeps its earlier value.
    if (size == 0) {
        SetVariableSize();
        return;
    }
    bFixedSizeSamples = TRUE;
    lSampleSize = size;
}

bool CMediaType::SetFormat(const BYTE* format, ULONG length)
{
    BYTE* buffer = AllocFormatBuffer(length);
    // A null buffer is a failure only for a nonzero length; for zero it is the expected empty
    // block.
    if (!buffer && length)
        return false;
    if (length)
        std::memcpy(buffer, format, length);
    return true;
}

BYTE* CMediaType::AllocFormatBuffer(ULONG length)
{
    // The old block is gone even if the allocation fails. cbFormat is set only once there is a new
    // block, so a failure leaves an empty type and not a length without bytes.
    ResetFormatBuffer();
    if (length == 0)
        return nullptr;
    pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (!pbFormat)
        return nullptr;
    std::memset(pbFormat, 0, length);
    cbFormat = length;
    return pbFormat;
}

void CMediaType::ResetFormatBuffer()
{
    if (pbFormat)
        CoTaskMemFree(pbFormat);
    pbFormat = nullptr;
    cbFormat = 0;
}

bool CMediaType::IsValid() const
{
    return majortype != GUID_NULL;
}

bool CMediaType::IsPartiallySpecified() const
{
    return majortype == GUID_NULL || subtype == GUID_NULL || formattype == GUID_NULL;
}

// Only this side's GUID_NULL fields are wildcards: a type with just a major type covers a full
// type of that major type, but not the other way round. The block is compared only when the format
// type is set.
bool CMediaType::MatchesPartial(const CMediaType* other) const
{
    if (majortype != GUID_NULL && majortype != other->majortype)
        return false;
    if (subtype != GUID_NULL && subtype != other->subtype)
        return false;
    if (formattype == GUID_NULL)
        return true;
    return formattype == other->formattype && cbFormat == other->cbFormat
        && (cbFormat == 0 || std::memcmp(pbFormat, other->pbFormat, cbFormat) == 0);
}

namespace {
// The block as a T when it is of the format type, holds a whole T and is aligned for it.
template <class T>
const T* BlockAs(const AM_MEDIA_TYPE& type, const GUID& formatType)
{
    if (type.formattype != formatType || !type.pbFormat || type.cbFormat < sizeof(T))
        return nullptr;
    if (reinterpret_cast<std::uintptr_t>(type.pbFormat) % alignof(T) != 0)
        return nullptr;
    return reinterpret_cast<const T*>(type.pbFormat);
}

// Whether the bitmap header at offset holds its own claimed size within the block.
bool BitmapHeaderFits(const AM_MEDIA_TYPE& type, const BITMAPINFOHEADER& header, std::size_t offset)
{
    // BlockAs has shown that the whole record is there, so the subtraction cannot wrap. With the
    // header at offset 48 of an 88-byte block, biSize may be 40 and no more.
    return header.biSize >= sizeof(BITMAPINFOHEADER) && header.biSize <= type.cbFormat - offset;
}
}

const VIDEOINFOHEADER* VideoInfoOf(const AM_MEDIA_TYPE& type)
{
    const auto* info = BlockAs<VIDEOINFOHEADER>(type, FORMAT_VideoInfo);
    if (!info || !BitmapHeaderFits(type, info->bmiHeader, offsetof(VIDEOINFOHEADER, bmiHeader)))
        return nullptr;
    return info;
}

const VIDEOINFOHEADER2* VideoInfo2Of(const AM_MEDIA_TYPE& type)
{
    const auto* info = BlockAs<VIDEOINFOHEADER2>(type, FORMAT_VideoInfo2);
    if (!info || !BitmapHeaderFits(type, info->bmiHeader, offsetof(VIDEOINFOHEADER2, bmiHeader)))
        return nullptr;
    return info;
}

const MPEG1VIDEOINFO* Mpeg1VideoInfoOf(const AM_MEDIA_TYPE& type)
{
    constexpr std::size_t kSequenceHeaderOffset = offsetof(MPEG1VIDEOINFO, bSequenceHeader);
    // Aligned as the record and holding its VIDEOINFOHEADER first.
    if (!BlockAs<VIDEOINFOHEADER>(type, FORMAT_MPEGVideo) || type.cbFormat < kSequenceHeaderOffset)
        return nullptr;
    const auto* info = reinterpret_cast<const MPEG1VIDEOINFO*>(type.pbFormat);
    // The bitmap header is fixed in size here: the sequence header follows the record.
    if (info->hdr.bmiHeader.biSize != sizeof(BITMAPINFOHEADER))
        return nullptr;
    // The size check above keeps the subtraction from wrapping. With 96 bytes ahead of the
    // sequence header, a 100-byte block may claim at most 4.
    if (info->cbSequenceHeader > type.cbFormat - kSequenceHeaderOffset)
        return nullptr;
    return info;
}

const MPEG2VIDEOINFO* Mpeg2VideoInfoOf(const AM_MEDIA_TYPE& type)
{
    const auto* info = BlockAs<MPEG2VIDEOINFO>(type, FORMAT_MPEG2Video);
    if (!info)
        return nullptr;
    // The bitmap header is fixed in size here: the sequence header follows the record.
    if (info->hdr.bmiHeader.biSize != sizeof(BITMAPINFOHEADER))
        return nullptr;
    if (info->cbSequenceHeader > type.cbFormat - offsetof(MPEG2VIDEOINFO, dwSequenceHeader))
        return nullptr;
    return info;
}

const BITMAPINFOHEADER* BitmapHeaderOf(const AM_MEDIA_TYPE& type)
{
    // Each view tests for its own format type, so at most one can answer and the order does not
    // affect the result.
    if (const auto* info = VideoInfoOf(type))
        return &info->bmiHeader;
    if (const auto* info = VideoInfo2Of(type))
        return &info->bmiHeader;
    if (const auto* info = Mpeg2VideoInfoOf(type))
        return &info->hdr.bmiHeader;
    if (const auto* info = Mpeg1VideoInfoOf(type))
        return &info->hdr.bmiHeader;
    return nullptr;
}

const WAVEFORMATEX* WaveFormatOf(const AM_MEDIA_TYPE& type)
{
    const auto* format = BlockAs<WAVEFORMATEX>(type, FORMAT_WaveFormatEx);
    // An 18-byte block must have a cbSize of 0; a 40-byte one may claim up to 22.
    if (!format || format->cbSize > type.cbFormat - sizeof(WAVEFORMATEX))
        return nullptr;
    return format;
}

const WAVEFORMATEXTENSIBLE* WaveFormatExtensibleOf(const AM_MEDIA_TYPE& type)
{
    const WAVEFORMATEX* format = WaveFormatOf(type);
    // WaveFormatOf has held cbSize against the block, so a cbSize that covers the extension proves
    // that the larger record is there.
    if (!format || format->wFormatTag != WAVE_FORMAT_EXTENSIBLE
        || format->cbSize < sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX))
        return nullptr;
    return reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(format);
}
