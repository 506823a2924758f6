#pragma once
// The control interface of an MPEG audio decoder. The player reads and sets the
// dual-mono channel mode through it: a stream of two independent mono channels (two
// languages) plays both, the left only or the right only on both speakers.
#include "platform/com/Unknown.h"
#include "platform/dshow/core/Formats.h"

enum : ULONG {
    AM_MPEG_AUDIO_DUAL_MERGE = 0,
    AM_MPEG_AUDIO_DUAL_LEFT = 1,
    AM_MPEG_AUDIO_DUAL_RIGHT = 2,
};

struct IMpegAudioDecoder : IUnknown {
    static constexpr GUID Iid = MakeGuid("B45DD570-3C77-11D1-ABE1-00A0C905F375");
    virtual HRESULT get_FrequencyDivider(ULONG* divider) = 0;
    virtual HRESULT put_FrequencyDivider(ULONG divider) = 0;
    virtual HRESULT get_DecoderAccuracy(ULONG* accuracy) = 0;
    virtual HRESULT put_DecoderAccuracy(ULONG accuracy) = 0;
    virtual HRESULT get_Stereo(ULONG* stereo) = 0;
    virtual HRESULT put_Stereo(ULONG stereo) = 0;
    virtual HRESULT get_DecoderWordSize(ULONG* wordSize) = 0;
    virtual HRESULT put_DecoderWordSize(ULONG wordSize) = 0;
    virtual HRESULT get_IntegerDecode(ULONG* integerDecode) = 0;
    virtual HRESULT put_IntegerDecode(ULONG integerDecode) = 0;
    virtual HRESULT get_DualMode(ULONG* mode) = 0;
    virtual HRESULT put_DualMode(ULONG mode) = 0;
    virtual HRESULT get_AudioFormat(MPEG1WAVEFORMAT* format) = 0;
};
