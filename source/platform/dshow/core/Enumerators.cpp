/*
 * Walks lists of pins, filters and monikers through shared templates, and a pin's media types
 * through calls to the pin itself. The list enumerators hold references to their items, so later
 * changes to the source list do not reach them. A clone starts at the position of its original and
 * then moves independently.
 */
#include "platform/dshow/core/Enumerators.h"

#include "platform/dshow/core/BasePin.h"

namespace {
// Next over a snapshot: hands out references, S_FALSE when fewer than count remain.
template <class T>
HRESULT NextOf(const std::vector<ComPtr<T>>& items, size_t& position, ULONG count, T** out, ULONG* fetched)
{
    // Without `fetched` a caller could not learn how many of several items it got; for one item
    // the result code is enough.
    if (!out || (count > 1 && !fetched))
        return E_POINTER;
    ULONG given = 0;
    while (given < count && position < items.size()) {
        out[given] = items[position].Get();
        // The caller owns this reference and must release it; the list keeps its own.
        out[given]->AddRef();
        ++given;
        ++position;
    }
    if (fetched)
        *fetched = given;
    // With three items and position 2, Next(2) hands out one, sets `fetched` to 1 and returns
    // S_FALSE. A count of 0 returns S_OK even at the end.
    return given == count ? S_OK : S_FALSE;
}

template <class T>
HRESULT SkipOf(const std::vector<ComPtr<T>>& items, size_t& position, ULONG count)
{
    // Comparing with what remains avoids an overflow in position + count. The subtraction cannot
    // wrap while position is at most the list's size, which NextOf and SkipOf preserve.
    if (items.size() - position < count) {
        position = items.size();
        return S_FALSE;
    }
    position += count;
    return S_OK;
}

template <class Enumerator, class Face, class... Args>
HRESULT CloneOf(Face** clone, Args&&... args)
{
    if (!clone)
        return E_POINTER;
    ComPtr<Enumerator> copy = MakeComObject<Enumerator>(std::forward<Args>(args)...);
    if (!copy)
        return E_OUTOFMEMORY;
    *clone = copy.Detach();
    return S_OK;
}
}

CEnumPins::CEnumPins(std::vector<ComPtr<IPin>> pins, size_t position) : pins_(std::move(pins)), position_(position)
{}

HRESULT CEnumPins::Next(ULONG count, IPin** pins, ULONG* fetched)
{
    return NextOf(pins_, position_, count, pins, fetched);
}

HRESULT CEnumPins::Skip(ULONG count)
{
    return SkipOf(pins_, position_, count);
}

HRESULT CEnumPins::Reset()
{
    position_ = 0;
    return S_OK;
}

HRESULT CEnumPins::Clone(IEnumPins** clone)
{
    return CloneOf<CEnumPins>(clone, pins_, position_);
}

CEnumMediaTypes::CEnumMediaTypes(CBasePin& pin, int position) : pin_(pin), position_(position)
{
    // pin_ is a bare reference, so this count is what keeps the pin alive; the destructor gives it
    // back.
    pin_.AddRef();
}

CEnumMediaTypes::~CEnumMediaTypes()
{
    pin_.Release();
}

HRESULT CEnumMediaTypes::Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched)
{
    if (!types || (count > 1 && !fetched))
        return E_POINTER;
    ULONG given = 0;
    while (given < count) {
        CMediaType type;
        // Any answer but S_OK ends the walk, an error just like the end of the list.
        if (pin_.GetMediaType(position_, &type) != S_OK)
            break;
        ++position_;
        // `type` dies with this pass, so the caller receives an allocated copy that it must free.
        types[given] = CreateMediaType(&type);
        if (!types[given])
            break;
        ++given;
    }
    if (fetched)
        *fetched = given;
    return given == count ? S_OK : S_FALSE;
}

HRESULT CEnumMediaTypes::Skip(ULONG count)
{
    for (ULONG i = 0; i < count; ++i) {
        CMediaType type;
        // The number of types is unknown in advance, so skipping has to ask for each one; on
        // S_FALSE the position rests at the first index that gave no type.
        if (pin_.GetMediaType(position_, &type) != S_OK)
            return S_FALSE;
        ++position_;
    }
    return S_OK;
}

HRESULT CEnumMediaTypes::Reset()
{
    position_ = 0;
    return S_OK;
}

HRESULT CEnumMediaTypes::Clone(IEnumMediaTypes** clone)
{
    return CloneOf<CEnumMediaTypes>(clone, pin_, position_);
}

CEnumFilters::CEnumFilters(std::vector<ComPtr<IBaseFilter>> filters, size_t position)
        : filters_(std::move(filters)),
          position_(position)
{}

HRESULT CEnumFilters::Next(ULONG count, IBaseFilter** filters, ULONG* fetched)
{
    return NextOf(filters_, position_, count, filters, fetched);
}

HRESULT CEnumFilters::Skip(ULONG count)
{
    return SkipOf(filters_, position_, count);
}

HRESULT CEnumFilters::Reset()
{
    position_ = 0;
    return S_OK;
}

HRESULT CEnumFilters::Clone(IEnumFilters** clone)
{
    return CloneOf<CEnumFilters>(clone, filters_, position_);
}

CEnumFilterMonikers::CEnumFilterMonikers(std::vector<ComPtr<IMoniker>> monikers, size_t position)
        : monikers_(std::move(monikers)),
          position_(position)
{}

HRESULT CEnumFilterMonikers::Next(ULONG count, IMoniker** monikers, ULONG* fetched)
{
    return NextOf(monikers_, position_, count, monikers, fetched);
}

HRESULT CEnumFilterMonikers::Skip(ULONG count)
{
    return SkipOf(monikers_, position_, count);
}

HRESULT CEnumFilterMonikers::Reset()
{
    position_ = 0;
    return S_OK;
}

HRESULT CEnumFilterMonikers::Clone(IEnumMoniker** clone)
{
    return CloneOf<CEnumFilterMonikers>(clone, monikers_, position_);
}
