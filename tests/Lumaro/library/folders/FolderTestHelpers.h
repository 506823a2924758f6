#pragma once
// The application object over a test's own folders, with the drive list a test sets,
// and a list sink that records what a list tells it.
#include "Lumaro/library/AppObject.h"
#include "idl/ListDataSource.h"
#include "platform/text/Utf.h"

#include <string>
#include <utility>
#include <vector>

namespace folder_tests {

// Creates the object on dataFolder (ending with "/") with the given drive list.
HRESULT CreateApp(const std::string& dataFolder, const std::vector<Drive>& drives, ComPtr<ILumaro>& app);

class RecordingSink final : public ComObject<IItemData> {
public:
    enum class Kind { Removed, Inserted, Changed, MovedUp, MovedDown };
    using Call = std::pair<Kind, LONG>;

    HRESULT ItemRemoved(LONG index) override { return Record(Kind::Removed, index); }
    HRESULT ItemInserted(LONG index) override { return Record(Kind::Inserted, index); }
    HRESULT ItemChanged(LONG index) override { return Record(Kind::Changed, index); }
    HRESULT ItemMovedUp(LONG index) override { return Record(Kind::MovedUp, index); }
    HRESULT ItemMovedDown(LONG index) override { return Record(Kind::MovedDown, index); }

    std::vector<Call> calls;

private:
    HRESULT Record(Kind kind, LONG index)
    {
        calls.emplace_back(kind, index);
        return S_OK;
    }
};

// Advises a new recording sink on the list's list-source face.
ComPtr<RecordingSink> AdviseRecorder(IUnknown* list);

// The titles of a list's rows through its list-source face.
std::vector<std::wstring> RowTitles(IUnknown* list);

// The named value of a bag as text ("" when missing).
std::wstring BagText(ILumaroPropertyBag* bag, const wchar_t* name);
// The names of a bag's entries in order.
std::vector<std::wstring> BagNames(ILumaroPropertyBag* bag);

} // namespace folder_tests
