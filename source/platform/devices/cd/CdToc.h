#pragma once
// The READ TOC format 0 reply (804 bytes): data length (2 bytes, big-endian), first and
// last track, then one 8-byte descriptor per track and one for the lead-out: reserved,
// ADR and control, track number, reserved, and the address (0, minute, second, frame in
// MSF form; a big-endian block address otherwise).
#include "platform/com/HResult.h"

inline constexpr BYTE kCdLeadOutTrack = 0xAA;
// The control bits of a data track.
inline constexpr BYTE kCdDataTrackControl = 0x04;

inline const BYTE* CdTocDescriptor(const BYTE* toc, int index)
{
    return toc + 4 + 8 * index;
}

// The MSF address of descriptor index in frames, lead-in included.
inline int CdTocFrames(const BYTE* toc, int index)
{
    const BYTE* descriptor = CdTocDescriptor(toc, index);
    return descriptor[5] * 4500 + descriptor[6] * 75 + descriptor[7];
}

// Whether the reply may be used: 1 <= first <= last <= 99, the descriptors of every
// track and of the lead-out within the data length, and addresses increasing (MSF
// fields in range when msf).
bool IsValidCdToc(const BYTE* toc, bool msf);
