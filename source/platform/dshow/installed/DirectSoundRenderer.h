#pragma once
// The DirectSound audio renderer ("Default DirectSound Device"): plays PCM of 8 or 16
// bits or 32-bit float, 1 to 8 channels, through a streaming buffer of the sound
// layer on the default device (stereo), and is the graph's reference clock
// (AudioRendererClock.h: the play position while it runs).
//
// Samples are handed to the device RenderLead() ahead of their time, so the device
// never runs dry between them; EndOfStream waits until what was written has played
// before EC_COMPLETE. Without a device (no driver, or it does not open) the renderer
// plays nothing and takes each sample at its time, its clock then following the
// process's clock, so a graph without sound still runs at its pace and completes when
// the clock passes the last sample's stop time.
//
// IBasicAudio: volume in hundredths of a decibel (-10000 silence to 0), balance
// -10000 (left only) to 10000 (right only), each applied as a linear gain.
#include "platform/dshow/core/BaseRenderer.h"
#include "platform/dshow/core/VideoInterfaces.h"
#include "platform/dshow/installed/AudioRendererClock.h"
#include "platform/dshow/installed/PcmFormat.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class DirectSoundRenderer : public WithInterfaces<CBaseRenderer, IBasicAudio> {
public:
    static constexpr CLSID Clsid = MakeGuid("79376820-07D0-11CF-A24D-0020AFD79767");

    DirectSoundRenderer();
    ~DirectSoundRenderer() override;

    // IReferenceClock is the renderer's clock object.
    HRESULT QueryInterface(REFIID riid, void** object) override;

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT DoRenderSample(IMediaSample* sample) override;
    REFERENCE_TIME RenderLead() override;
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;

    HRESULT GetTypeInfoCount(UINT* count) override;
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
    HRESULT put_Volume(LONG volume) override;
    HRESULT get_Volume(LONG* volume) override;
    HRESULT put_Balance(LONG balance) override;
    HRESULT get_Balance(LONG* balance) override;

    // Whether a device plays the stream (false while silent).
    bool HasDevice();

private:
    std::shared_ptr<SoundStream> Stream();
    void OpenDevice();
    void ApplyGains();
    void WaitForSilentEnd(unsigned interruptions);

    ComPtr<AudioRendererClock> audioClock_;
    std::mutex streamLock_;
    std::optional<PcmLayout> layout_;
    std::shared_ptr<SoundStream> stream_;
    LONG volume_ = 0;
    LONG balance_ = 0;
    std::atomic<REFERENCE_TIME> lastStop_{0};
    // Counts stops and flushes: an end-of-stream wait ends when it changes.
    std::atomic<unsigned> interruptions_{0};
};
