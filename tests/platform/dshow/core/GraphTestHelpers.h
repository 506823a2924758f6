#pragma once
// Small filters for the graph tests and the graph benchmark: a push source of numbered
// samples (with seeking and rate), an in-place transform, a converting transform and a
// null renderer that records what it renders. Each can write its state changes to a
// shared journal.
#include "platform/com/ClassFactory.h"
#include "platform/dshow/core/BaseRenderer.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/InstalledFilters.h"
#include "platform/dshow/core/Source.h"
#include "platform/dshow/core/SourceInterfaces.h"
#include "platform/dshow/core/SourceSeeking.h"
#include "platform/dshow/core/TransformFilter.h"
#include "platform/dshow/core/VideoInterfaces.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace graph_test {

inline constexpr GUID kSubtypeA = SubtypeFromCode(MakeFourcc("TSTA"));
inline constexpr GUID kSubtypeB = SubtypeFromCode(MakeFourcc("TSTB"));
inline constexpr GUID kSubtypeC = SubtypeFromCode(MakeFourcc("TSTC"));
// One sample every 10 ms of media time.
inline constexpr REFERENCE_TIME kFrame = 100000;

// "name:Pause" and so on, in call order.
class Journal {
public:
    void Add(const std::wstring& entry);
    std::vector<std::wstring> Entries();

private:
    std::mutex lock_;
    std::vector<std::wstring> entries_;
};

CMediaType VideoType(const GUID& subtype);

class NumberedSource;

class NumberedPin : public CSourceStream, public CSourceSeeking {
public:
    NumberedPin(NumberedSource& source, std::vector<GUID> subtypes, int count, LONG sampleSize);

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return CSourceStream::AddRef(); }
    ULONG Release() override { return CSourceStream::Release(); }

    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT FillBuffer(IMediaSample* sample) override;
    HRESULT OnThreadStartPlay() override;
    HRESULT Inactive() override;
    // Records the lateness reported from downstream.
    HRESULT Notify(IBaseFilter* self, Quality quality) override;

    // From now on one sample is filled per Release call.
    void HoldSamples();
    void ReleaseSamples(int count);
    void RefuseRates() { refuseRates_ = true; }
    std::vector<REFERENCE_TIME> Lateness();

protected:
    HRESULT ChangeStart() override;
    HRESULT ChangeStop() override { return S_OK; }
    HRESULT ChangeRate() override;

private:
    void Restart();

    // Its own: the streaming thread must not wait for the filter's state lock.
    CriticalSection seekingSection_;
    const std::vector<GUID> subtypes_;
    const int count_;
    const LONG sampleSize_;
    int next_ = 0;
    bool discontinuity_ = true;
    bool refuseRates_ = false;
    std::mutex gateLock_;
    std::condition_variable gateChanged_;
    bool held_ = false;
    bool interrupted_ = false;
    int released_ = 0;
    std::vector<REFERENCE_TIME> lateness_;
};

class NumberedSource : public CSource {
public:
    NumberedSource(std::wstring name, std::vector<GUID> subtypes, int count, Journal* journal = nullptr,
                   LONG sampleSize = 4096);
    NumberedPin& Pin() { return *pin_; }
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;

private:
    const std::wstring name_;
    Journal* journal_;
    NumberedPin* pin_;
};

struct RenderedSample {
    int number;
    REFERENCE_TIME start;
    REFERENCE_TIME stop;
    bool discontinuity;
    bool preroll;
    // The segment start the input pin had when the sample came.
    REFERENCE_TIME segmentStart;
};

class NullRenderer : public CBaseRenderer {
public:
    static constexpr CLSID Clsid = MakeGuid("5A0F0003-7E61-4C5B-9C1D-3B2A1F0E0D03");

    // Accepts video of the subtypes; offers them in the order given.
    explicit NullRenderer(std::vector<GUID> subtypes, std::wstring name = L"Null Renderer", Journal* journal = nullptr);
    NullRenderer() : NullRenderer(std::vector<GUID>{kSubtypeA}) {}

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DoRenderSample(IMediaSample* sample) override;
    HRESULT BeginFlush() override;
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;

    std::vector<RenderedSample> Samples();
    int Flushes();
    // Waits (at most the limit) until the condition on the samples holds.
    bool WaitFor(const std::function<bool(const std::vector<RenderedSample>&)>& condition,
                 std::chrono::seconds limit = std::chrono::seconds(20));

private:
    const std::vector<GUID> subtypes_;
    const std::wstring name_;
    Journal* journal_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<RenderedSample> samples_;
    int flushes_ = 0;
};

// A null renderer with a volume and frame steps of its own.
class AudibleRenderer : public WithInterfaces<NullRenderer, IBasicAudio, IVideoFrameStep> {
public:
    AudibleRenderer() : WithInterfaces(std::vector<GUID>{kSubtypeA}) {}

    HRESULT GetTypeInfoCount(UINT* count) override;
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
    HRESULT put_Volume(LONG volume) override;
    HRESULT get_Volume(LONG* volume) override;
    HRESULT put_Balance(LONG) override { return E_NOTIMPL; }
    HRESULT get_Balance(LONG*) override { return E_NOTIMPL; }
    HRESULT Step(DWORD frames, IUnknown* stepObject) override;
    HRESULT CanStep(LONG, IUnknown*) override { return S_OK; }
    HRESULT CancelStep() override { return S_OK; }

    LONG Volume() const { return volume_; }
    DWORD Steps() const { return steps_; }

private:
    std::atomic<LONG> volume_{0};
    std::atomic<DWORD> steps_{0};
};

// A numbered source that loads files: it keeps the name and type it was loaded with.
class FileSourceStub : public WithInterfaces<NumberedSource, IFileSourceFilter> {
public:
    static constexpr CLSID Clsid = MakeGuid("5A0F0004-7E61-4C5B-9C1D-3B2A1F0E0D04");

    FileSourceStub();
    // E_FAIL for a name containing "refused".
    HRESULT Load(LPCWSTR fileName, const AM_MEDIA_TYPE* type) override;
    HRESULT GetCurFile(LPWSTR* fileName, AM_MEDIA_TYPE* type) override;

private:
    std::wstring file_;
    CMediaType type_;
};

// Counts what passes and changes nothing.
class CountingTransform : public CTransInPlaceFilter {
public:
    explicit CountingTransform(Journal* journal = nullptr);
    HRESULT CheckInputType(const CMediaType* type) override;
    HRESULT Transform(IMediaSample* sample) override;
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;
    int Count() const { return count_; }

private:
    Journal* journal_;
    std::atomic<int> count_{0};
};

// Turns subtype A into subtype B; one class per identifier, for the merit tests.
class ConverterBase : public CTransformFilter {
public:
    explicit ConverterBase(const CLSID& clsid);
    HRESULT CheckInputType(const CMediaType* type) override;
    HRESULT CheckTransform(const CMediaType* input, const CMediaType* output) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT Transform(IMediaSample* input, IMediaSample* output) override;
};

template <unsigned Id>
class Converter : public ConverterBase {
public:
    static constexpr CLSID Clsid = [] {
        GUID guid = MakeGuid("5A0F0010-7E61-4C5B-9C1D-3B2A1F0E0D10");
        guid.Data1 += Id;
        return guid;
    }();
    Converter() : ConverterBase(Clsid) {}
};

// Installs a class for the test's duration.
class InstalledClass {
public:
    template <class T>
    static InstalledClass Of(DWORD merit, std::vector<InstalledPin> pins, std::wstring name,
                             const GUID& category = GUID_NULL, std::vector<std::wstring> protocols = {},
                             std::vector<std::wstring> extensions = {})
    {
        InstalledClass installed;
        auto factory = MakeComObject<ClassFactory<T>>();
        CoRegisterClassObject(T::Clsid, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &installed.cookie_);
        installed.clsid_ = T::Clsid;
        RegisterInstalledFilter(
            {T::Clsid, std::move(name), merit, category, std::move(pins), std::move(protocols), std::move(extensions)});
        return installed;
    }
    InstalledClass(InstalledClass&& other) noexcept : clsid_(other.clsid_), cookie_(std::exchange(other.cookie_, 0)) {}
    ~InstalledClass()
    {
        if (cookie_) {
            CoRevokeClassObject(cookie_);
            UnregisterInstalledFilter(clsid_);
        }
    }

private:
    InstalledClass() = default;
    CLSID clsid_{};
    DWORD cookie_ = 0;
};

// The pin of the filter with the name.
ComPtr<IPin> PinOf(IBaseFilter* filter, const wchar_t* name);

// RGB32 video of the size (VIDEOINFOHEADER, positive height: bottom-up rows).
CMediaType Rgb32Type(LONG width, LONG height);

// A push source of RGB32 pictures held in memory, one untimed sample each (a renderer
// shows each at once while running), then the end of the stream. Its pin will not
// connect straight to a filter of the shunned class, as a decoder that wants help from
// a renderer that cannot give it (GUID_NULL: none is shunned).
class Rgb32PictureSource : public CSource {
public:
    Rgb32PictureSource(LONG width, LONG height, std::vector<std::vector<BYTE>> pictures,
                       const CLSID& shunnedPeer = GUID_NULL);
};

} // namespace graph_test
