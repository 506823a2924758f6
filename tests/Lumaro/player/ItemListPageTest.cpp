// The player's item list behind a page: the list control of the build's plug-in bound to
// it shows its titles, and when the entries are replaced, as new disc parts replace the
// old ones, every row follows the list's ItemChanged reports.
#include "Lumaro/player/ItemList.h"
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/pages/PageStackEntry.h"
#include "PlayerPageHelpers.h"
#include "idl/LumaroUIControls.h"
#include "platform/com/Bstr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace player_test;

namespace {

const char kPartsPage[] = "<page xmlns:c='urn:schemas-kelo-com:ui:controls' focus-id='parts'>"
                          "<controls><c:list id='parts' pos='0,0' size='160,120' rowheight='20'/></controls>"
                          "<layout><group id='root' root='yes' size='160,120'><controlgroup id='column' "
                          "size='160,120'><control id='parts'/></controlgroup></group></layout></page>\n";

// The rows the list control shows, read through its script face.
std::vector<std::wstring> RowsOf(ILumaroList* control)
{
    std::vector<std::wstring> rows;
    LONG count = 0;
    control->GetCount(&count);
    for (LONG row = 0; row < count; ++row) {
        Bstr text;
        control->GetItemText(row, &text);
        rows.emplace_back(text.view());
    }
    return rows;
}

class ItemListPageTest : public PageTest {};

TEST_F(ItemListPageTest, TheListControlBoundToTheItemListFollowsItsReplacedEntries)
{
    std::vector<ComPtr<ISearchResultItem>> items;
    for (const wchar_t* title : {L"Snow", L"Bells", L"Frost"}) {
        items.push_back(host->Item(title));
        ASSERT_TRUE(items.back()) << title;
    }
    StartPages(kPartsPage);
    host->Run([&] {
        Page* page = engine->Pages().StackEntry(engine->Pages().CurrentIndex())->page;
        ASSERT_NE(page, nullptr);
        ComPtr<ILumaroControl> found;
        ComPtr<ILumaroList> control;
        ASSERT_EQ(page->GetControl(L"parts", &found), S_OK);
        ASSERT_TRUE(found);
        ASSERT_EQ(found->QueryInterface(ILumaroList::Iid, reinterpret_cast<void**>(control.GetAddressOf())), S_OK);

        const ComPtr<ItemList> parts = MakeComObject<ItemList>();
        parts->Append(items[0].Get());
        parts->Append(items[1].Get());
        ASSERT_EQ(control->BindData(static_cast<ISearchResult*>(parts.Get()), VARIANT_FALSE, nullptr), S_OK);
        EXPECT_EQ(RowsOf(control.Get()), (std::vector<std::wstring>{L"Snow", L"Bells"}));

        // Three new parts over two: the rows the list has take the first two.
        parts->ReplaceEntries({items[2], items[0], items[1]});
        EXPECT_EQ(RowsOf(control.Get()), (std::vector<std::wstring>{L"Frost", L"Snow"}));
        EXPECT_EQ(control->UnbindData(), S_OK);
    });
    // The library's items go on the thread that made them, whatever failed above.
    host->Run([&] { items.clear(); });
}

} // namespace
