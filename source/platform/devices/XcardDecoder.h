#pragma once
// The simulated Xcard decoder filter ("SigmaDesigns Hardware Decoder"): video and
// audio renderer at once, with the input pins "Video In" and "Audio In".
//
// "Video In" takes MPEG-1/2 video, MPEG-4 Visual (the AVI splitter's) and "RMP4" (the
// picture encoder's); its pictures are decoded with FFmpeg, so what reaches the board
// is checked by a real decoder, and the last one answers GetCurrentImage. "Audio In"
// takes the PCM Swapper's byte-swapped PCM, MPEG audio, AC3 and DTS; the board plays
// it, the simulation keeps what arrived.
//
// Samples play at their time on the graph's clock, as a renderer's do: held while
// paused, released at start time + sample time while running, at once without a
// clock or time; a flush or stop ends every wait. The filter is a reference clock of
// its own (the process's current clock) and reports EC_COMPLETE once every connected
// pin has had its end of stream while running. For each pin it keeps the type, the
// sample count, the start times and the stream's first bytes.
//
// Its output, audio and picture controls are answered by XcardDecoderControls.
#include "platform/devices/XcardDecoderControls.h"
#include "platform/devices/XcardDecoderInterfaces.h"
#include "platform/devices/XcardDecoderPin.h"
#include "platform/devices/XcardPictureDecoder.h"
#include "platform/dshow/core/BaseFilter.h"
#include "platform/dshow/core/MediaType.h"
#include "platform/dshow/core/PosPassThru.h"
#include "platform/dshow/core/VideoInterfaces.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

class CSystemClock;

// What reached one pin since it was connected (or last flushed).
struct XcardStreamRecord {
    CMediaType type;
    int samples = 0;
    std::vector<REFERENCE_TIME> starts;
    // The stream's first kRecordedBytes bytes.
    std::vector<BYTE> firstBytes;
    bool ended = false;
};

class XcardDecoder final : public WithInterfaces<CBaseFilter, IAMFilterMiscFlags, IBasicVideo2, IXcardOutput,
                                                 IXcardAudio, IXcardPicture> {
public:
    static constexpr CLSID Clsid = CLSID_XcardDecoder;
    static constexpr size_t kRecordedBytes = 4096;

    XcardDecoder();
    ~XcardDecoder() override;

    // IReferenceClock is the decoder's clock; IMediaSeeking and IMediaPosition pass
    // through "Video In" when it is connected, else "Audio In".
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG GetMiscFlags() override;

    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int index) override;
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;

    // The pins' calls.
    HRESULT CheckStreamType(XcardStreamKind kind, const CMediaType& type);
    HRESULT StreamConnected(XcardStreamKind kind, const CMediaType& type);
    void StreamDisconnected(XcardStreamKind kind);
    HRESULT ReceiveOn(XcardDecoderPin& pin, IMediaSample* sample);
    HRESULT EndOfStreamOn(XcardStreamKind kind);
    HRESULT BeginFlushOn(XcardStreamKind kind);
    void EndFlushOn(XcardStreamKind kind);

    // IBasicVideo2: the decoded picture's size and aspect, and the last picture as a
    // packed DIB; the positions are the board's and cannot be set.
    HRESULT GetTypeInfoCount(UINT* count) override;
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
    HRESULT get_AvgTimePerFrame(REFTIME* time) override;
    HRESULT get_BitRate(LONG*) override { return E_NOTIMPL; }
    HRESULT get_BitErrorRate(LONG*) override { return E_NOTIMPL; }
    HRESULT get_VideoWidth(LONG* width) override;
    HRESULT get_VideoHeight(LONG* height) override;
    HRESULT put_SourceLeft(LONG) override { return E_NOTIMPL; }
    HRESULT get_SourceLeft(LONG*) override { return E_NOTIMPL; }
    HRESULT put_SourceWidth(LONG) override { return E_NOTIMPL; }
    HRESULT get_SourceWidth(LONG*) override { return E_NOTIMPL; }
    HRESULT put_SourceTop(LONG) override { return E_NOTIMPL; }
    HRESULT get_SourceTop(LONG*) override { return E_NOTIMPL; }
    HRESULT put_SourceHeight(LONG) override { return E_NOTIMPL; }
    HRESULT get_SourceHeight(LONG*) override { return E_NOTIMPL; }
    HRESULT put_DestinationLeft(LONG) override { return E_NOTIMPL; }
    HRESULT get_DestinationLeft(LONG*) override { return E_NOTIMPL; }
    HRESULT put_DestinationWidth(LONG) override { return E_NOTIMPL; }
    HRESULT get_DestinationWidth(LONG*) override { return E_NOTIMPL; }
    HRESULT put_DestinationTop(LONG) override { return E_NOTIMPL; }
    HRESULT get_DestinationTop(LONG*) override { return E_NOTIMPL; }
    HRESULT put_DestinationHeight(LONG) override { return E_NOTIMPL; }
    HRESULT get_DestinationHeight(LONG*) override { return E_NOTIMPL; }
    HRESULT SetSourcePosition(LONG, LONG, LONG, LONG) override { return E_NOTIMPL; }
    HRESULT GetSourcePosition(LONG*, LONG*, LONG*, LONG*) override { return E_NOTIMPL; }
    HRESULT SetDefaultSourcePosition() override { return S_OK; }
    HRESULT SetDestinationPosition(LONG, LONG, LONG, LONG) override { return E_NOTIMPL; }
    HRESULT GetDestinationPosition(LONG*, LONG*, LONG*, LONG*) override { return E_NOTIMPL; }
    HRESULT SetDefaultDestinationPosition() override { return S_OK; }
    HRESULT GetVideoSize(LONG* width, LONG* height) override;
    HRESULT GetVideoPaletteEntries(LONG, LONG, LONG*, LONG*) override { return E_NOTIMPL; }
    // With a null image, the bytes needed; E_OUTOFMEMORY when the buffer is smaller;
    // E_UNEXPECTED before the first picture.
    HRESULT GetCurrentImage(LONG* bufferSize, LONG* image) override;
    HRESULT IsUsingDefaultSource() override { return S_OK; }
    HRESULT IsUsingDefaultDestination() override { return S_OK; }
    HRESULT GetPreferredAspectRatio(LONG* x, LONG* y) override;

    // The output, audio and picture controls.
    HRESULT GetFrequency(DWORD* frequency) override { return controls_.GetFrequency(frequency); }
    HRESULT GetOutputFlags(DWORD* flags) override { return controls_.GetOutputFlags(flags); }
    HRESULT SetOutputFlags(DWORD flags) override { return controls_.SetOutputFlags(flags); }
    HRESULT GetHdtvMode(DWORD* index) override { return controls_.GetHdtvMode(index); }
    HRESULT SetHdtvMode(DWORD index) override { return controls_.SetHdtvMode(index); }
    HRESULT SetAudioMode(DWORD mode) override { return controls_.SetAudioMode(mode); }
    HRESULT SetAudioChannel(DWORD channel) override { return controls_.SetAudioChannel(channel); }
    HRESULT SetBrightness(DWORD value) override { return controls_.SetBrightness(value); }
    HRESULT SetSaturation(DWORD value) override { return controls_.SetSaturation(value); }
    HRESULT SetContrast(DWORD value) override { return controls_.SetContrast(value); }
    HRESULT GetAudioMode(DWORD* mode) override { return controls_.GetAudioMode(mode); }
    HRESULT GetBrightness(DWORD* value) override { return controls_.GetBrightness(value); }
    HRESULT GetSaturation(DWORD* value) override { return controls_.GetSaturation(value); }
    HRESULT GetContrast(DWORD* value) override { return controls_.GetContrast(value); }

    // For tests and for looking at.
    XcardDecoderControls& Controls() { return controls_; }
    XcardStreamRecord Record(XcardStreamKind kind);
    std::vector<BYTE> LastImage();
    int PicturesDecoded();
    // Wait (at most the limit) until the pin's stream ended, or it consumed the samples.
    bool WaitForEnd(XcardStreamKind kind, std::chrono::milliseconds limit);
    bool WaitForSamples(XcardStreamKind kind, int samples, std::chrono::milliseconds limit);

private:
    enum class Wait { Abort, Run, Due, StateChanged };
    Wait WaitFor(HANDLE second, Wait whatSecond, HANDLE third = nullptr);
    // Holds the sample until it is due; false when a flush or stop ended the wait.
    bool WaitUntilDue(XcardDecoderPin& pin, IMediaSample* sample);
    void Consume(XcardStreamKind kind, IMediaSample* sample);
    XcardDecoderPin& PinOf(XcardStreamKind kind) { return kind == XcardStreamKind::Video ? video_ : audio_; }
    XcardStreamRecord& RecordOf(XcardStreamKind kind) { return records_[kind == XcardStreamKind::Video ? 0 : 1]; }
    // Posts EC_COMPLETE once, while running, when every connected pin has ended.
    void SendCompleteIfDue();

    CriticalSection filterLock_;
    XcardDecoderPin video_;
    XcardDecoderPin audio_;
    CPosPassThru videoPosition_;
    CPosPassThru audioPosition_;
    ComPtr<CSystemClock> ownClock_;
    XcardDecoderControls controls_;
    // Manual-reset events: abort (flush or stop), running, left running.
    UniqueHandle abort_;
    UniqueHandle running_;
    UniqueHandle leftRunning_;

    std::mutex recordLock_;
    std::condition_variable recordChanged_;
    XcardStreamRecord records_[2];
    bool completeSent_ = false;
    XcardPictureDecoder pictures_;
};
