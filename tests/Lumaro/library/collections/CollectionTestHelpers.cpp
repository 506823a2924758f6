/*
 * Turns what a list data source holds into plain strings that suites can compare, either one row
 * at the moment its notification arrives or every row in index order.
 */
#include "CollectionTestHelpers.h"

#include "platform/com/Bstr.h"

namespace collections_test {

HRESULT RecordingListSink::Record(const char* what, LONG index)
{
    Bstr title;
    source_->GetItemTitle(index, &title);
    std::wstring call(what, what + std::char_traits<char>::length(what));
    call += L" " + std::to_wstring(index) + L" " + (title.Get() ? std::wstring(title.view()) : L"-");
    calls.push_back(call);
    return S_OK;
}

std::vector<std::wstring> SourceTitles(IListDataSource* source)
{
    std::vector<std::wstring> titles;
    const LONG count = source->GetCount();
    for (LONG i = 0; i < count; ++i) {
        Bstr title;
        source->GetItemTitle(i, &title);
        titles.emplace_back(title.view());
    }
    return titles;
}

}
