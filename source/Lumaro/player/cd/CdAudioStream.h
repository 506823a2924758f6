#pragma once
// One audio CD track as the byte stream of a WAV file: a 44-byte RIFF header followed
// by the track's raw 2352-byte frames, each read from the drive on its own through CD
// access. The stream under the CD source filter.
#include "Lumaro/graph/filters/AsyncStream.h"
#include "platform/devices/cd/CdAccess.h"
#include "platform/kernel/CriticalSection.h"

#include <string>

class CdAudioStream final : public LockedAsyncStream {
public:
    static constexpr int kHeaderSize = 44;

    CdAudioStream();
    // Closes the CD handle.
    ~CdAudioStream() override;

    // Opens the track of a "<drive>/TrackNN.cda" path: the drive's table of contents is
    // read at the first open and kept. False (with the failure logged) when the drive
    // cannot be read, the track is not on the disc or is a data track.
    bool Open(const std::string& path);

    // S_FALSE outside 0..Size().
    HRESULT SetPointer(LONGLONG position) override;
    // Header bytes first, then frames; S_OK with 0 bytes at the end, E_FAIL (the
    // position unchanged) when a frame cannot be read.
    HRESULT Read(BYTE* buffer, DWORD count, BOOL aligned, DWORD* countRead) override;
    LONGLONG Size(LONGLONG* available = nullptr) override;

private:
    void WriteHeader();

    LONGLONG position_ = 0;
    LONGLONG dataLength_ = 0;
    int handle_ = 0;
    BYTE toc_[kCdTocSize] = {};
    int start_ = 0;
    int end_ = 0;
    BYTE header_[kHeaderSize] = {};
};
