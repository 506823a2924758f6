#pragma once
// The Xcard decoder software's classes and the control interfaces the engine drives
// on its decoder object: the TV output (output flags with the frequency, the HDTV mode
// index), the audio (mode, channel), the picture (brightness, saturation, contrast, in
// that order, each also read back), and the audio stream chooser of its AVI splitter.
#include "platform/com/Unknown.h"

inline constexpr CLSID CLSID_XcardDecoder = MakeGuid("4E3ABD41-458E-11D1-917E-00001B4F006F");
inline constexpr CLSID CLSID_XcardMpegSplitter = MakeGuid("BD6FD780-B1DC-11D1-8BE4-00A0768008A8");
inline constexpr CLSID CLSID_XcardAviSplitter = MakeGuid("DFD5043E-B0C1-4406-BF29-3275573EAEEF");
inline constexpr CLSID CLSID_XcardSource = MakeGuid("8AB4D3D0-C812-11D5-BE17-00A0C90AA8A1");
inline constexpr CLSID CLSID_XcardPcmSwapper = MakeGuid("1236F6AF-1A72-4A62-9B2B-C5F7B62C6B1C");

// Output flag bits as the engine uses them.
constexpr DWORD XcardOutputTv = 0x01;
constexpr DWORD XcardOutputPal = 0x02;
constexpr DWORD XcardOutputPal60 = 0x08;
constexpr DWORD XcardOutputAutoFrequency = 0x10;
constexpr DWORD XcardOutputHdtv = 0x20;
// Frequency values: 2 is 50 Hz material (576 lines).
constexpr DWORD XcardFrequency60 = 1;
constexpr DWORD XcardFrequency50 = 2;

struct IXcardOutput : IUnknown {
    static constexpr GUID Iid = MakeGuid("0229D3E0-162E-11D5-9E5F-0090272CFCC9");
    virtual HRESULT GetFrequency(DWORD* frequency) = 0;
    virtual HRESULT GetOutputFlags(DWORD* flags) = 0;
    virtual HRESULT SetOutputFlags(DWORD flags) = 0;
    virtual HRESULT GetHdtvMode(DWORD* index) = 0;
    // E_FAIL for an index the card refuses.
    virtual HRESULT SetHdtvMode(DWORD index) = 0;
};

struct IXcardAudio : IUnknown {
    static constexpr GUID Iid = MakeGuid("AEB23DA0-54BB-11D2-BD98-0080ADB67301");
    virtual HRESULT SetAudioMode(DWORD mode) = 0;
    virtual HRESULT SetAudioChannel(DWORD channel) = 0;
    virtual HRESULT GetAudioMode(DWORD* mode) = 0;
};

struct IXcardPicture : IUnknown {
    static constexpr GUID Iid = MakeGuid("6EB47900-4815-11D2-93DC-0080ADB67301");
    virtual HRESULT SetBrightness(DWORD value) = 0;
    virtual HRESULT SetSaturation(DWORD value) = 0;
    virtual HRESULT SetContrast(DWORD value) = 0;
    virtual HRESULT GetBrightness(DWORD* value) = 0;
    virtual HRESULT GetSaturation(DWORD* value) = 0;
    virtual HRESULT GetContrast(DWORD* value) = 0;
};

struct IXcardAudioStreams : IUnknown {
    static constexpr GUID Iid = MakeGuid("D98B7901-1A83-11D2-8D53-0080ADB66EF4");
    virtual HRESULT GetStreamCount(LONG* count) = 0;
    // E_INVALIDARG for an index outside the streams.
    virtual HRESULT EnableStream(LONG index) = 0;
};
