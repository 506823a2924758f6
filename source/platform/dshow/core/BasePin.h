#pragma once
// The pin base. A pin is no COM object of its own: its AddRef and Release go to its
// filter, and its IUnknown is its IPin face.
//
// Connect on an output pin: with a full media type only that type is tried; with none
// or a partial one, the output pin's own types first, then the input pin's, and the
// first that both accept (the partial type covering it) wins. Each attempt calls
// CheckMediaType here, ReceiveConnection on the input pin, then CompleteConnect; a
// failed attempt leaves both pins unconnected. Connecting and disconnecting need the
// filter stopped (VFW_E_NOT_STOPPED).
#include "platform/com/ComPtr.h"
#include "platform/dshow/core/FilterInterfaces.h"
#include "platform/dshow/core/MediaType.h"
#include "platform/kernel/CriticalSection.h"

#include <string>

class CBaseFilter;

class CBasePin : public IPin, public IQualityControl {
public:
    CBasePin(CBaseFilter& filter, CriticalSection& lock, std::wstring name, PIN_DIRECTION direction);
    CBasePin(const CBasePin&) = delete;
    CBasePin& operator=(const CBasePin&) = delete;
    virtual ~CBasePin();

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
    HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
    HRESULT Disconnect() override;
    HRESULT ConnectedTo(IPin** pin) override;
    HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) override;
    HRESULT QueryPinInfo(PIN_INFO* info) override;
    HRESULT QueryDirection(PIN_DIRECTION* direction) override;
    HRESULT QueryId(LPWSTR* id) override;
    HRESULT QueryAccept(const AM_MEDIA_TYPE* type) override;
    HRESULT EnumMediaTypes(IEnumMediaTypes** types) override;
    HRESULT QueryInternalConnections(IPin** pins, ULONG* count) override;
    // Records the segment; derived pins pass it on.
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    // Passes the report to the sink set with SetSink; E_NOTIMPL without one.
    HRESULT Notify(IBaseFilter* self, Quality quality) override;
    HRESULT SetSink(IQualityControl* sink) override;

    // S_OK when the pin takes the type.
    virtual HRESULT CheckMediaType(const CMediaType* type) = 0;
    // The pin's preferred types from position 0; VFW_S_NO_MORE_ITEMS past the last.
    virtual HRESULT GetMediaType(int position, CMediaType* type);
    virtual HRESULT SetMediaType(const CMediaType* type);
    // VFW_E_INVALID_DIRECTION for a pin of the same direction.
    virtual HRESULT CheckConnect(IPin* pin);
    virtual HRESULT CompleteConnect(IPin* receivePin);
    virtual HRESULT BreakConnect();
    // Called on connected pins when the filter leaves and enters Stopped.
    virtual HRESULT Active();
    virtual HRESULT Inactive();
    virtual HRESULT Run(REFERENCE_TIME start);

    bool IsConnected() const { return connected_.Get() != nullptr; }
    IPin* GetConnected() const { return connected_.Get(); }
    const CMediaType& CurrentMediaType() const { return mt_; }
    const std::wstring& Name() const { return name_; }
    CBaseFilter& Filter() const { return filter_; }
    REFERENCE_TIME CurrentStartTime() const { return segmentStart_; }
    REFERENCE_TIME CurrentStopTime() const { return segmentStop_; }
    double CurrentRate() const { return segmentRate_; }

protected:
    CBaseFilter& filter_;
    CriticalSection& lock_;
    const std::wstring name_;
    const PIN_DIRECTION direction_;
    ComPtr<IPin> connected_;
    CMediaType mt_;
    REFERENCE_TIME segmentStart_ = 0;
    REFERENCE_TIME segmentStop_ = 0x7FFFFFFFFFFFFFFF;
    double segmentRate_ = 1.0;
    IQualityControl* qualitySink_ = nullptr;

private:
    HRESULT AttemptConnection(IPin* receivePin, const CMediaType& type);
    // Tries each type of the enumerator that the partial type covers.
    HRESULT TryMediaTypes(IPin* receivePin, const CMediaType* partial, IEnumMediaTypes* types);
    void ClearConnection();
};
