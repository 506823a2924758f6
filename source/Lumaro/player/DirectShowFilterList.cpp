// The fill walks the device enumerator's category and reads each filter's
// registration data through the filter mapper's parser, which checks the untrusted
// blob; data that does not parse keeps the filter as its role allows.
#include "Lumaro/player/DirectShowFilterList.h"

#include "Lumaro/graph/MediaGraph.h"
#include "common/playback/FilterPrefs.h"
#include "platform/com/Bstr.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/SafeArray.h"
#include "platform/com/TaskMem.h"
#include "platform/dshow/core/DeviceInterfaces.h"
#include "platform/dshow/core/FilterData.h"

#include <algorithm>
#include <cstdio>
#include <cwctype>

namespace {

// A source that Fill lists by itself, without asking the device enumerator for it.
struct OwnSource {
    const wchar_t* name;
    CLSID clsid;
};

constexpr OwnSource kOwnSources[] = {
    {L"Lumaro HTTP Source", MakeGuid("C5C29AFA-7273-4B1C-BBC3-667907113E3B")},
    {L"Lumaro QuickTime Source", MakeGuid("B8C35209-00FF-48B6-A514-D87B118BBC80")},
    {L"Lumaro Xcard DTS/AC3 Source", MakeGuid("3D9A16BD-73B2-4898-A1D0-156AA0F59A76")},
};

// What a filter's registration data says about its pins.
struct PinSummary {
    // Stays false when the data is missing, unreadable or of an unknown version. Keeps needs this
    // to tell "no pins" from "pins not known", since the counts are 0 in both cases.
    bool parsed = false;
    int inputs = 0;
    int outputs = 0;
    bool inputTakesType = false;
};

// Returns a copy of the filter's "FilterData" bytes. Any failure, another variant type or an empty
// array gives an empty vector, which SummarisePins reports as not parsed.
std::vector<BYTE> ReadFilterData(IMoniker* moniker)
{
    std::vector<BYTE> bytes;
    ComPtr<IPropertyBag> bag;
    if (FAILED(
            moniker->BindToStorage(nullptr, nullptr, IPropertyBag::Iid, reinterpret_cast<void**>(bag.GetAddressOf()))))
        return bytes;
    VARIANT value;
    VariantInit(&value);
    LONG upper = -1;
    void* data = nullptr;
    // The tests run from left to right and each relies on the one before: the type is checked
    // before parray is used, and the array is locked last, so only the success branch has to
    // unlock it.
    if (SUCCEEDED(bag->Read(L"FilterData", &value, nullptr)) && value.vt == (VT_ARRAY | VT_UI1) && value.parray
        && SUCCEEDED(SafeArrayGetUBound(value.parray, 1, &upper)) && upper >= 0
        && SUCCEEDED(SafeArrayAccessData(value.parray, &data))) {
        const auto* begin = static_cast<const BYTE*>(data);
        // The upper bound is the last index, not the size: a bound of 99 copies 100 bytes.
        bytes.assign(begin, begin + upper + 1);
        SafeArrayUnaccessData(value.parray);
    }
    // Frees the array Read handed over. The unlock has to come first, because a locked safe array
    // can't be destroyed.
    VariantClear(&value);
    return bytes;
}

// Registration data may leave either GUID pointer null; such an entry matches nothing. Both GUIDs
// must be equal, so a pin registered with GUID_NULL as a wildcard does not match a specific type.
bool TypeIs(const REGPINTYPES& type, const GUID& majorType, const GUID& subtype)
{
    return type.clsMajorType && type.clsMinorType && *type.clsMajorType == majorType && *type.clsMinorType == subtype;
}

// Parses the registration blob and counts the pins by direction, noting whether an input pin lists
// the wanted type. The result holds plain values only, so nothing in it depends on the parser's
// memory.
PinSummary SummarisePins(IAMFilterData* parser, std::vector<BYTE>& data, const GUID& majorType, const GUID& subtype)
{
    PinSummary summary;
    BYTE* record = nullptr;
    if (data.empty() || FAILED(parser->ParseFilterData(data.data(), static_cast<ULONG>(data.size()), &record))
        || record == nullptr)
        return summary;
    // The parser's buffer begins with a pointer to the filter description, hence the extra
    // indirection.
    const auto* filter = *reinterpret_cast<REGFILTER2* const*>(record);
    if (filter->dwVersion == 2) {
        summary.parsed = true;
        for (ULONG i = 0; i < filter->cPins2; ++i) {
            const REGFILTERPINS2& pin = filter->rgPins2[i];
            // The flag marks a pin the filter may have no instance of. Such a pin counts for
            // neither direction, so a source whose only input is optional still passes Keeps.
            if (pin.dwFlags & REG_PINFLAG_B_ZERO)
                continue;
            if (pin.dwFlags & REG_PINFLAG_B_OUTPUT) {
                ++summary.outputs;
                continue;
            }
            ++summary.inputs;
            for (UINT t = 0; t < pin.nMediaTypes; ++t)
                summary.inputTakesType = summary.inputTakesType || TypeIs(pin.lpMediaType[t], majorType, subtype);
        }
    } else if (filter->dwVersion == 1) {
        // Version 1 has its own pin array, with a plain direction flag in place of the flag bits.
        // Any other version reaches neither branch and leaves parsed false.
        summary.parsed = true;
        for (ULONG i = 0; i < filter->cPins; ++i) {
            const REGFILTERPINS& pin = filter->rgPins[i];
            if (pin.bOutput) {
                ++summary.outputs;
                continue;
            }
            ++summary.inputs;
            for (UINT t = 0; t < pin.nMediaTypes; ++t)
                summary.inputTakesType = summary.inputTakesType || TypeIs(pin.lpMediaType[t], majorType, subtype);
        }
    }
    // Filter is reached through this buffer, so it is released only after both loops are done with
    // it.
    CoTaskMemFree(record);
    return summary;
}

// Decides from the pins whether a filter suits the role. Unknown pins count in favour of a source
// or DVD navigator but against a transform. A parsed filter with one input and one output is
// refused as a source, and kept as a transform if that input takes the type.
bool Keeps(LONG role, const PinSummary& pins)
{
    switch (role) {
    case fltDVDNavigator:
    case fltSource:
        return !(pins.parsed && pins.inputs > 0);
    case fltTransform:
        return pins.parsed && pins.inputs > 0 && pins.outputs > 0 && pins.inputTakesType;
    default:
        return true;
    }
}

// Compares lower-cased characters, so "abc" comes before "ABD". Names that differ only in case
// rank as equal, and the stable sort in Fill then keeps them in the order they were added.
bool NameBefore(const DirectShowFilterEntry& a, const DirectShowFilterEntry& b)
{
    return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                        [](wchar_t x, wchar_t y) { return std::towlower(x) < std::towlower(y); });
}

// Writes the GUID without braces: 36 characters and the terminator, which fit the buffer of 40.
// The caller owns the string.
HRESULT GuidText(const GUID& guid, BSTR* text)
{
    wchar_t buffer[40];
    std::swprintf(buffer, 40, L"%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", guid.Data1, guid.Data2, guid.Data3,
                  guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                  guid.Data4[6], guid.Data4[7]);
    *text = SysAllocString(buffer);
    return *text ? S_OK : E_OUTOFMEMORY;
}

} // namespace

HRESULT DirectShowFilterList::Fill(LONG role, const std::wstring& majorType, const std::wstring& subtype)
{
    // Cleared before the role is checked, so a refused or failed call leaves an empty list and not
    // the previous role's filters.
    entries_.clear();
    if (role < fltAll || role > fltTransform)
        return E_INVALIDARG;
    const GUID major = GuidFromText(majorType.c_str());
    const GUID minor = GuidFromText(subtype.c_str());
    ComPtr<ICreateDevEnum> devices;
    ComPtr<IAMFilterData> parser;
    HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC, ICreateDevEnum::Iid,
                                  reinterpret_cast<void**>(devices.GetAddressOf()));
    if (SUCCEEDED(hr))
        hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC, IAMFilterData::Iid,
                              reinterpret_cast<void**>(parser.GetAddressOf()));
    if (FAILED(hr))
        return hr;
    ComPtr<IEnumMoniker> monikers;
    hr = devices->CreateClassEnumerator(role == fltAudioRenderer ? CLSID_AudioRendererCategory
                                                                 : CLSID_LegacyAmFilterCategory,
                                        monikers.GetAddressOf(), 0);
    if (FAILED(hr))
        return hr;
    // An empty category is reported as S_FALSE with a null enumerator, which a FAILED test alone
    // would let through to the loop.
    if (hr == S_FALSE || !monikers)
        return S_OK;
    ComPtr<IMoniker> moniker;
    // The address call releases the previous moniker before Next writes the new one. Any result
    // but S_OK ends the walk, and the entries found so far are kept.
    while (monikers->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        DirectShowFilterEntry entry;
        MediaGraph::ReadFilterMoniker(moniker.Get(), &entry.clsid, &entry.dmoCategory, &entry.name);
        // Without a class id an entry is dropped, except among the audio renderers.
        if (entry.clsid == GUID_NULL && role != fltAudioRenderer)
            continue;
        // Only these roles are judged by pins; the others skip reading and parsing the data. The
        // media type matters to the transform role alone.
        if (role == fltDVDNavigator || role == fltSource || role == fltTransform) {
            std::vector<BYTE> data = ReadFilterData(moniker.Get());
            if (!Keeps(role, SummarisePins(parser.Get(), data, major, minor)))
                continue;
        }
        entries_.push_back(std::move(entry));
    }
    if (role == fltAll || role == fltSource) {
        // These entries go in without a pin check and with GUID_NULL as their category. They are
        // added before the sort, so they end up among the installed filters by name.
        for (const OwnSource& source : kOwnSources)
            entries_.push_back({source.name, GUID_NULL, source.clsid});
    }
    std::stable_sort(entries_.begin(), entries_.end(), NameBefore);
    return S_OK;
}

// Gives null for an index outside the list, which the getters turn into E_INVALIDARG. The pointer
// is good only until the next Fill changes entries_.
const DirectShowFilterEntry* DirectShowFilterList::At(LONG index) const
{
    if (index < 0 || static_cast<size_t>(index) >= entries_.size())
        return nullptr;
    return &entries_[static_cast<size_t>(index)];
}

HRESULT DirectShowFilterList::get_Count(LONG* count)
{
    if (!count)
        return E_POINTER;
    *count = static_cast<LONG>(entries_.size());
    return S_OK;
}

HRESULT DirectShowFilterList::GetFilterName(LONG index, BSTR* name)
{
    const DirectShowFilterEntry* entry = At(index);
    // The out pointer is tested before the entry, so a call with both wrong gets E_POINTER.
    if (!name)
        return E_POINTER;
    if (!entry)
        return E_INVALIDARG;
    *name = SysAllocStringLen(entry->name.data(), static_cast<UINT>(entry->name.size()));
    return *name ? S_OK : E_OUTOFMEMORY;
}

HRESULT DirectShowFilterList::GetFilterCLSID(LONG index, BSTR* clsid)
{
    const DirectShowFilterEntry* entry = At(index);
    if (!clsid)
        return E_POINTER;
    return entry ? GuidText(entry->clsid, clsid) : E_INVALIDARG;
}

HRESULT DirectShowFilterList::GetFilterDMOCAT(LONG index, BSTR* category)
{
    const DirectShowFilterEntry* entry = At(index);
    if (!category)
        return E_POINTER;
    // For the sources Fill adds itself this is the text of GUID_NULL, all zeros, and not an error.
    return entry ? GuidText(entry->dmoCategory, category) : E_INVALIDARG;
}
