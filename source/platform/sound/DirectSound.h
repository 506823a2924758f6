#pragma once
// DirectSound 8 over SDL2 audio: one device object per open audio device, and
// secondary buffers that play once, mixed together into the device. SDL chooses the
// driver (SDL_AUDIODRIVER); the caller chooses the device's channel count, from which
// the speaker configuration follows. Buffers take PCM (8 or 16 bits, 1 or 2 channels)
// and 32-bit IEEE float at any rate; they are never lost.
#include "platform/com/Unknown.h"
#include "platform/sound/WaveFormat.h"
#include "platform/window/WindowTypes.h"

constexpr HRESULT DS_OK = S_OK;
constexpr HRESULT DSERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DSERR_BADFORMAT = MakeHResult(0x88780064);
constexpr HRESULT DSERR_NODRIVER = MakeHResult(0x88780078);
constexpr HRESULT DSERR_BUFFERLOST = MakeHResult(0x88780096);
constexpr HRESULT DSERR_CONTROLUNAVAIL = MakeHResult(0x8878001E);
constexpr HRESULT DSERR_INVALIDCALL = MakeHResult(0x88780032);
constexpr HRESULT DSERR_NOAGGREGATION = MakeHResult(0x80040110);

constexpr DWORD DSSCL_NORMAL = 1;
constexpr DWORD DSSCL_PRIORITY = 2;
constexpr DWORD DSSCL_EXCLUSIVE = 3;
constexpr DWORD DSSCL_WRITEPRIMARY = 4;

constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x00000001;
constexpr DWORD DSBCAPS_CTRLVOLUME = 0x00000080;
constexpr DWORD DSBCAPS_STICKYFOCUS = 0x00004000;
constexpr DWORD DSBCAPS_GLOBALFOCUS = 0x00008000;

constexpr DWORD DSBSTATUS_PLAYING = 0x00000001;
constexpr DWORD DSBSTATUS_BUFFERLOST = 0x00000002;

constexpr DWORD DSBLOCK_FROMWRITECURSOR = 0x00000001;
constexpr DWORD DSBLOCK_ENTIREBUFFER = 0x00000002;

constexpr DWORD DSBPLAY_LOOPING = 0x00000001;

constexpr DWORD DSSPEAKER_MONO = 2;
constexpr DWORD DSSPEAKER_STEREO = 4;
constexpr DWORD DSSPEAKER_SURROUND = 5;
constexpr DWORD DSSPEAKER_5POINT1 = 6;
constexpr DWORD DSSPEAKER_7POINT1 = 7;

constexpr LONG DSBVOLUME_MIN = -10000;
constexpr LONG DSBVOLUME_MAX = 0;

constexpr DWORD DSBSIZE_MIN = 4;
constexpr DWORD DSBSIZE_MAX = 0x0FFFFFFF;

struct DSBUFFERDESC {
    DWORD dwSize; // sizeof(DSBUFFERDESC)
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    LPWAVEFORMATEX lpwfxFormat;
    GUID guid3DAlgorithm;
};

struct IDirectSoundBuffer : IUnknown {
    static constexpr GUID Iid = MakeGuid("279AFA85-4981-11CE-A521-0020AF0BE560");

    // DSBSTATUS_PLAYING while the buffer's samples are still being mixed.
    virtual HRESULT GetStatus(DWORD* status) = 0;
    // The buffer's bytes from offset on (or all of them with DSBLOCK_ENTIREBUFFER), as
    // one part: the second part is always empty. A play takes the samples as they are
    // when it starts.
    virtual HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2,
                         DWORD flags) = 0;
    // Plays the buffer once from its start; DS_OK and no change while it plays. Looping
    // is refused with DSERR_INVALIDPARAM.
    virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
    // DSBVOLUME_MIN to DSBVOLUME_MAX hundredths of a decibel, the linear gain
    // 10^(volume / 2000); needs DSBCAPS_CTRLVOLUME.
    virtual HRESULT SetVolume(LONG volume) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) = 0;
    // Buffers are never lost: DS_OK.
    virtual HRESULT Restore() = 0;
};

struct IDirectSound8 : IUnknown {
    static constexpr GUID Iid = MakeGuid("C50A7E93-F395-4834-9EF6-7FA99DE50966");

    // A secondary buffer of the description's size and format, silent (zero-filled);
    // DSERR_BADFORMAT for a format the layer cannot play.
    virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC* description, IDirectSoundBuffer** buffer,
                                      IUnknown* outer) = 0;
    // Any of the four levels; every level mixes the same way.
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;
    // From the device's channel count: DSSPEAKER_MONO (1), DSSPEAKER_STEREO (2),
    // DSSPEAKER_5POINT1 (6) or DSSPEAKER_7POINT1 (8).
    virtual HRESULT GetSpeakerConfig(DWORD* config) = 0;
};

inline constexpr IID IID_IDirectSound8 = IDirectSound8::Iid;
inline constexpr IID IID_IDirectSoundBuffer = IDirectSoundBuffer::Iid;

// The channel count of the machine's speakers, which the default device opens with
// when the caller names none: the program sets it from its own setting (this layer
// cannot read it); 2 until set. False, and nothing changed, for a count other than 1,
// 2, 6 or 8.
bool SetSpeakerChannels(int channels);
// Stands for the count SetSpeakerChannels set.
inline constexpr int kSpeakerChannels = -1;

// Opens the default audio device (device must be null) with the channel count (1, 2, 6
// or 8, or the speakers' for kSpeakerChannels; DSERR_INVALIDPARAM for another).
// DSERR_NODRIVER when SDL has no audio driver or the device does not open.
HRESULT DirectSoundCreate8(const GUID* device, IDirectSound8** sound, IUnknown* outer, int channels = kSpeakerChannels);
