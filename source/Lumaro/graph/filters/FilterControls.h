#pragma once
// The private control interfaces of the system's own filters, with their identifiers
// and slot orders: the equalizer's gains, the frame grabber of the internal video
// renderer and the audio tap of the internal audio renderer.
#include "platform/com/Stream.h"
#include "platform/com/Unknown.h"

struct IEqualizer : IUnknown {
    static constexpr GUID Iid = MakeGuid("00A3A21F-3B36-4561-BB42-A0866CC625B1");
    // values[0] is the preamplifier, values[1..10] the bands, low band first; 0 is
    // neutral. S_OK.
    virtual HRESULT SetGains(const float* values) = 0;
    // 1 while the connected format is one the equalizer processes, else 0. S_OK.
    virtual HRESULT IsActive(LONG* active) = 0;
};

struct IFrameGrabber : IUnknown {
    static constexpr GUID Iid = MakeGuid("28148B84-1CA3-43D4-B8F1-38C339BF5511");
    // Lets frames - 1 frames pass and takes the next (a non-black one with rejectBlank),
    // copying it only with capture.
    virtual HRESULT Arm(LONG frames, BOOL capture, BOOL rejectBlank) = 0;
    // S_OK once the frame came within the time; E_FAIL after it or at the end of the
    // stream. The graph is paused afterwards in either case.
    virtual HRESULT WaitForFrame(DWORD milliseconds) = 0;
    // The taken frame as a JPEG in a memory stream, reduced to the display aspect:
    // WaitForFrame's failure, E_UNEXPECTED when armed without capture, S_FALSE without
    // a picture, E_FAIL when encoding fails.
    virtual HRESULT SaveJpeg(DWORD reserved, DWORD milliseconds, IStream** stream, LONGLONG* size, LONG* width,
                             LONG* height) = 0;
};

// What the audio tap hands its blocks to; a result of 0 or less stops the tap.
class AudioTapConsumer {
public:
    virtual LONG OnBlock(const BYTE* block, DWORD size) = 0;

protected:
    ~AudioTapConsumer() = default;
};

struct IAudioTap : IUnknown {
    static constexpr GUID Iid = MakeGuid("3C43E87B-7ECC-42EC-8498-9C46C788C96F");
    // Hands the stream to the consumer in blocks of blockSize bytes. E_OUTOFMEMORY.
    virtual HRESULT Start(DWORD blockSize, AudioTapConsumer* consumer) = 0;
    // The consumer's last result once it stopped the tap; E_FAIL after 30 s or at the
    // end of the stream.
    virtual HRESULT Wait() = 0;
};
