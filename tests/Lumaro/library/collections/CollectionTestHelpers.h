#pragma once
// What the collections' suites share: a list sink that reads each row the way a list
// control does, and BSTR arguments.
#include "idl/ListDataSource.h"
#include "platform/com/ComObject.h"

#include <string>
#include <vector>

namespace collections_test {

// Search criteria for every audio item.
inline constexpr wchar_t AudioCriteria[] = L"upnp:class derivedfrom \"object.item.audioItem\"";

// A second interface of the sink object, for unadvising through another pointer.
struct ISinkSecondFace : IUnknown {
    static constexpr GUID Iid = MakeGuid("6B0D2E3F-1A47-4C2B-9E85-3F7A1C9D2B40");
};

// Records every notification as "inserted 3 Title" (the title read from the source at
// that index at once, as a control reads a new row; "-" when there is none).
class RecordingListSink final : public ComObject<IItemData, ISinkSecondFace> {
public:
    explicit RecordingListSink(IListDataSource* source) : source_(source) {}

    HRESULT ItemRemoved(LONG index) override { return Record("removed", index); }
    HRESULT ItemInserted(LONG index) override { return Record("inserted", index); }
    HRESULT ItemChanged(LONG index) override { return Record("changed", index); }
    HRESULT ItemMovedUp(LONG index) override { return Record("up", index); }
    HRESULT ItemMovedDown(LONG index) override { return Record("down", index); }

    std::vector<std::wstring> calls;

private:
    HRESULT Record(const char* what, LONG index);

    IListDataSource* source_;
};

// The rows' titles as the list source gives them.
std::vector<std::wstring> SourceTitles(IListDataSource* source);

}
