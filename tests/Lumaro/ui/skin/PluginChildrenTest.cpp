/*
 * Loads child elements into the list control of the test plug-in and reads the items back from the
 * array the control exposes. Successive loads in a test go to the same control, so a later
 * definition can add, move, change or delete what an earlier one left. Besides the items, the
 * tests check the return value and what reaches the trace log.
 */
#include "Lumaro/ui/plugins/ExtensionList.h"
#include "Lumaro/ui/skin/ChildElements.h"
#include "Lumaro/ui/skin/SkinTestHelpers.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>

namespace skin_test {
namespace {

// The test plug-in's "item" record and table, as its list control lays them out.
struct PluginListItem {
    // Offsets from this struct are applied to memory the plug-in owns, so its fields must match
    // the plug-in's in order and type.
    wchar_t* id;
    wchar_t* label;
    LONG width;
};
// There is no record for id, before-id, after-id or delete: they steer how an item is found, made,
// placed or removed and are not loaded through this table.
const PropertyTable kPluginItemRecords[] = {{L"label", ptString, LONG(offsetof(PluginListItem, label))},
                                            {L"width", ptInteger, LONG(offsetof(PluginListItem, width))}};
// The 2 is the number of records above and has to change with them.
const ChildPropertyTable kPluginListTables[] = {{L"item", kPluginItemRecords, 2, 1}};

class PluginChildrenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::copy_file(LUMARO_TEST_PLUGIN, folder.File("controls.so"));
        ASSERT_EQ(extensions.LoadFolder(std::filesystem::path(folder.Path() + "/").wstring()), S_OK);
        ASSERT_EQ(extensions.CreateControl(L"list", L"urn:lumaro-test:controls", &control), S_OK);
        ASSERT_EQ(control->QueryInterface(IControlChildren::Iid, reinterpret_cast<void**>(&children)), S_OK);
    }

    HRESULT Load(const std::wstring& xml)
    {
        ComPtr<IXMLDOMElement> element = ParseElement(xml);
        return LoadChildElements(kPluginListTables, 1, element.Get(), nullptr, nullptr, control.Get(), nullptr);
    }

    // "id=label:width" of every item in order.
    std::vector<std::wstring> Items()
    {
        LONG count = 0, size = 0;
        void* first = nullptr;
        Bstr name(L"item");
        EXPECT_EQ(children->GetChildArray(name.Get(), &count, &first, &size), S_OK);
        std::vector<std::wstring> items;
        for (LONG i = 0; i < count; ++i) {
            // Steps by the item size in bytes that the control reports, not by the size of the
            // struct here.
            const auto* item = reinterpret_cast<const PluginListItem*>(static_cast<const BYTE*>(first) + i * size);
            items.push_back(TextOf(item->id) + L"=" + TextOf(item->label) + L":" + std::to_wstring(item->width));
        }
        return items;
    }

    test_support::TemporaryFolder folder;
    ControlExtensions extensions;
    ComPtr<IControlElement> control;
    ComPtr<IControlChildren> children;
};

TEST_F(PluginChildrenTest, LaterDefinitionsEditTheItemsOfEarlierOnes)
{
    // Line breaks between the items do not stop the load. Item b has no width and keeps 0.
    EXPECT_EQ(Load(L"<list>\n  <item id='a' label='A' width='1'/>\n  <item id='b' label='B'/>\n</list>"), S_FALSE);
    EXPECT_EQ(Items(), (std::vector<std::wstring>{L"a=A:1", L"b=B:0"}));

    EXPECT_EQ(Load(L"<list><item id='c' label='C' before-id='a'/><item id='b' width='7'/>"
                   L"<item id='d' label='D' delete='yes'/><item id='a' after-id='b'/></list>"),
              S_FALSE);
    // Item c goes in front of a, giving c, a, b. Then b gets width 7 and keeps its label, d is not
    // left in the list, and a moves behind b. Item a also keeps its label and width.
    EXPECT_EQ(Items(), (std::vector<std::wstring>{L"c=C:0", L"b=B:7", L"a=A:1"}));

    // The comment node ends the load with S_OK instead of S_FALSE. Item e joins the three already
    // there and f is not read, hence four.
    EXPECT_EQ(Load(L"<list><item id='e'/><!-- the rest is not read --><item id='f'/></list>"), S_OK);
    EXPECT_EQ(Items().size(), 4u);
}

TEST_F(PluginChildrenTest, AnItemThatCannotBeMadeIsLoggedAndTheNextLoads)
{
    // Called for its side effect: the first call in the process starts the trace log, which must
    // run before the load that writes to it.
    SkinTraceLogText();
    EXPECT_EQ(Load(L"<list><item id='broken'/><column id='x'/><item id='next' label='N'/></list>"), S_FALSE);
    // The element 'column' is in no table and adds nothing, and neither it nor the failed item
    // keeps the next one from loading.
    EXPECT_EQ(Items(), (std::vector<std::wstring>{L"next=N:0"}));
    const std::string log = SkinTraceLogText();
    EXPECT_NE(log.find("Cannot locate or create a sub itme item broken"), std::string::npos) << log;
}

} // namespace
} // namespace skin_test
