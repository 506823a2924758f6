#pragma once
// The enumerators that filters and the graph hand out: pins of a filter (a snapshot
// taken when it is made), the media types of a pin (asked of the pin at each step),
// a list of filters and a list of filter monikers (snapshots).
#include "platform/com/ComObject.h"
#include "platform/dshow/core/DeviceInterfaces.h"
#include "platform/dshow/core/FilterInterfaces.h"

#include <vector>

class CBasePin;

class CEnumPins : public ComObject<IEnumPins> {
public:
    CEnumPins(std::vector<ComPtr<IPin>> pins, size_t position = 0);
    HRESULT Next(ULONG count, IPin** pins, ULONG* fetched) override;
    HRESULT Skip(ULONG count) override;
    HRESULT Reset() override;
    HRESULT Clone(IEnumPins** clone) override;

private:
    const std::vector<ComPtr<IPin>> pins_;
    size_t position_;
};

class CEnumMediaTypes : public ComObject<IEnumMediaTypes> {
public:
    CEnumMediaTypes(CBasePin& pin, int position = 0);
    ~CEnumMediaTypes() override;
    HRESULT Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override;
    HRESULT Skip(ULONG count) override;
    HRESULT Reset() override;
    HRESULT Clone(IEnumMediaTypes** clone) override;

private:
    CBasePin& pin_;
    int position_;
};

class CEnumFilters : public ComObject<IEnumFilters> {
public:
    CEnumFilters(std::vector<ComPtr<IBaseFilter>> filters, size_t position = 0);
    HRESULT Next(ULONG count, IBaseFilter** filters, ULONG* fetched) override;
    HRESULT Skip(ULONG count) override;
    HRESULT Reset() override;
    HRESULT Clone(IEnumFilters** clone) override;

private:
    const std::vector<ComPtr<IBaseFilter>> filters_;
    size_t position_;
};

class CEnumFilterMonikers : public ComObject<IEnumMoniker> {
public:
    CEnumFilterMonikers(std::vector<ComPtr<IMoniker>> monikers, size_t position = 0);
    HRESULT Next(ULONG count, IMoniker** monikers, ULONG* fetched) override;
    HRESULT Skip(ULONG count) override;
    HRESULT Reset() override;
    HRESULT Clone(IEnumMoniker** clone) override;

private:
    const std::vector<ComPtr<IMoniker>> monikers_;
    size_t position_;
};
