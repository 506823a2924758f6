#pragma once
// Media types: copying and freeing AM_MEDIA_TYPE with its format block, CMediaType
// (an AM_MEDIA_TYPE that owns its block), and the checked views of format blocks.
//
// A format block comes from another filter and, through it, from a file: every view
// below answers null unless the block is of its format type and holds every byte that
// the record and the lengths inside it claim.
#include "platform/dshow/core/Formats.h"
#include "platform/dshow/core/Types.h"

// Frees the format block and the pUnk reference, leaving the type's other fields.
void FreeMediaType(AM_MEDIA_TYPE& type);
// A deep copy (format block and pUnk reference); E_OUTOFMEMORY leaves target without
// a format block.
HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source);
// A copy in task memory (an empty type for null), as enumerators hand them out; null
// when memory runs out.
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source);
// Frees what CreateMediaType made; null is allowed.
void DeleteMediaType(AM_MEDIA_TYPE* type);

class CMediaType : public AM_MEDIA_TYPE {
public:
    CMediaType();
    // A type with only the major type set.
    explicit CMediaType(const GUID& majorType);
    CMediaType(const AM_MEDIA_TYPE& type);
    CMediaType(const CMediaType& type);
    CMediaType& operator=(const AM_MEDIA_TYPE& type);
    CMediaType& operator=(const CMediaType& type);
    ~CMediaType();

    // Same major type, subtype and format type and an equal format block.
    bool operator==(const CMediaType& other) const;
    bool operator!=(const CMediaType& other) const { return !(*this == other); }

    void SetType(const GUID& majorType) { majortype = majorType; }
    void SetSubtype(const GUID& subType) { subtype = subType; }
    void SetFormatType(const GUID& formatType) { formattype = formatType; }
    void SetSampleSize(ULONG size);
    void SetVariableSize() { bFixedSizeSamples = FALSE; }
    void SetTemporalCompression(BOOL compressed) { bTemporalCompression = compressed; }

    // Replaces the format block with a copy of the bytes; false when memory runs out.
    bool SetFormat(const BYTE* format, ULONG length);
    // Replaces the format block with length zeroed bytes; null when memory runs out.
    BYTE* AllocFormatBuffer(ULONG length);
    void ResetFormatBuffer();
    BYTE* Format() const { return pbFormat; }
    ULONG FormatLength() const { return cbFormat; }

    // Whether the major type is set.
    bool IsValid() const;
    // Whether a major type, subtype or format type is GUID_NULL (a wildcard).
    bool IsPartiallySpecified() const;
    // Whether this type, whose GUID_NULL fields are wildcards, covers the other type.
    bool MatchesPartial(const CMediaType* other) const;

private:
    void Assign(const AM_MEDIA_TYPE& type);
};

const VIDEOINFOHEADER* VideoInfoOf(const AM_MEDIA_TYPE& type);
const VIDEOINFOHEADER2* VideoInfo2Of(const AM_MEDIA_TYPE& type);
// The sequence header's bytes are checked too (MPEG-1's may end the block before the
// record's padding).
const MPEG1VIDEOINFO* Mpeg1VideoInfoOf(const AM_MEDIA_TYPE& type);
const MPEG2VIDEOINFO* Mpeg2VideoInfoOf(const AM_MEDIA_TYPE& type);
// The bitmap header of any of the video formats (MPEG-1 and MPEG-2 included).
const BITMAPINFOHEADER* BitmapHeaderOf(const AM_MEDIA_TYPE& type);
// cbSize extra bytes are checked too.
const WAVEFORMATEX* WaveFormatOf(const AM_MEDIA_TYPE& type);
// Only for the extensible tag with its 22 extra bytes.
const WAVEFORMATEXTENSIBLE* WaveFormatExtensibleOf(const AM_MEDIA_TYPE& type);
