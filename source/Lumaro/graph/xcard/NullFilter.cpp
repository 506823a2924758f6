/*
 * Extends the flush and the end of the stream passing through this filter to a separately linked
 * picture pin, then lets the base class handle its own side. Without a linked pin only the base
 * class acts.
 */
#include "Lumaro/graph/xcard/NullFilter.h"

#include "Lumaro/graph/filters/FilterCreation.h"

NullFilter::NullFilter() : CTransInPlaceFilter(GUID_NULL, L"In", L"Out")
{}

void NullFilter::LinkPicturePin(PictureSourcePin* pin)
{
    CriticalSectionLock lock(pinLock_);
    picturePin_ = pin;
}

HRESULT NullFilter::BeginFlush()
{
    ComPtr<PictureSourcePin> pin;
    {
        CriticalSectionLock lock(pinLock_);
        // The reference is copied under the lock and used after it, so pinLock_ is not held during
        // calls into the pin.
        pin = picturePin_;
    }
    if (pin)
        pin->RestartClock();
    return CTransInPlaceFilter::BeginFlush();
}

HRESULT NullFilter::EndOfStream()
{
    ComPtr<PictureSourcePin> pin;
    {
        CriticalSectionLock lock(pinLock_);
        pin = picturePin_;
    }
    if (pin) {
        ComPtr<IPin> pictureInput;
        if (SUCCEEDED(pin->ConnectedTo(pictureInput.GetAddressOf())) && pictureInput) {
            // Flushing first discards pictures still queued downstream, so the end of stream does
            // not wait behind them.
            pictureInput->BeginFlush();
            pictureInput->EndFlush();
        }
        pin->DeliverEndOfStream();
    }
    return CTransInPlaceFilter::EndOfStream();
}

ComPtr<NullFilter> CreateNullFilter(IUnknown* outer, HRESULT* hr)
{
    if (!hr)
        return nullptr;
    return CreateOwnFilter<NullFilter>(outer, hr);
}
