#pragma once
// The names of a graph's filters, for the media graph tests to check what a render put
// into it.
#include "Lumaro/graph/GraphPins.h"
#include "platform/com/ComPtr.h"
#include "platform/dshow/core/GraphInterfaces.h"

#include <algorithm>
#include <string>
#include <vector>

namespace graph_test {

// The first added first.
inline std::vector<std::wstring> FilterNames(IGraphBuilder* builder)
{
    std::vector<std::wstring> names;
    ComPtr<IEnumFilters> filters;
    if (!builder || FAILED(builder->EnumFilters(filters.GetAddressOf())))
        return names;
    ComPtr<IBaseFilter> filter;
    while (filters->Next(1, filter.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        FILTER_INFO info{};
        filter->QueryFilterInfo(&info);
        if (info.pGraph)
            info.pGraph->Release();
        names.insert(names.begin(), info.achName);
    }
    return names;
}

inline bool HasFilterNamed(const std::vector<std::wstring>& names, const wchar_t* name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The name of the filter at the other end of a pin; empty when it is unconnected.
inline std::wstring PeerFilterName(IPin* pin)
{
    ComPtr<IPin> peer;
    if (!pin || FAILED(pin->ConnectedTo(peer.GetAddressOf())))
        return L"";
    return graph::FilterName(graph::PinOwner(peer.Get()).Get());
}

} // namespace graph_test
