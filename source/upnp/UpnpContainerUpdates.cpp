/*
 * Turns the evented comma list into id pairs, reporting memory exhaustion as an HRESULT.
 */
#include "upnp/UpnpContainerUpdates.h"

#include "avvocab/UpnpCsv.h"
#include "common/UpnpValue.h"

#include <new>

namespace UpnpContainerUpdates {

HRESULT Parse(std::wstring_view text, std::vector<ContainerUpdatePair>& pairs)
{
    pairs.clear();
    if (text.empty())
        return S_OK;
    try {
        const std::vector<std::wstring> entries = UpnpCsv::Split(text);
        // Testing i + 1 keeps both reads in range: five entries give two pairs, and the fifth is
        // dropped.
        for (size_t i = 0; i + 1 < entries.size(); i += 2) {
            ContainerUpdatePair pair;
            pair.containerId.SetText(entries[i]);
            pair.updateId = static_cast<DWORD>(UpnpValue::ParseLong(entries[i + 1]));
            pairs.push_back(std::move(pair));
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        // Discards pairs already added, so failure leaves no partial list.
        pairs.clear();
        return E_OUTOFMEMORY;
    }
}

}
