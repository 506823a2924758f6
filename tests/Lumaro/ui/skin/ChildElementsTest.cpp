/*
 * Loads small XML lists into a control and its owner through property tables and checks the
 * outcome. LoadChildElements walks the children of an element: a plain child fills fields of the
 * owner, while a repeated one is looked up by id through IControlChildren, added if absent, and
 * then filled, moved or removed. The tables reach the fields by offset, so the pointers handed
 * over must be those of the very structs the tables describe. ListControl records the calls it
 * gets, which lets the tests check their order as well as the resulting list.
 */
#include "Lumaro/ui/skin/ChildElements.h"
#include "Lumaro/ui/skin/SkinTestHelpers.h"
#include "idl/ControlChildren.h"
#include "platform/com/TaskMem.h"
#include "platform/text/Utf.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <list>

namespace skin_test {
namespace {

// The loader stores a task memory string in label through its offset, and the item frees it. An
// Item must not be copied, as both copies would free the same label.
struct Item {
    ~Item() { CoTaskMemFree(label); }
    std::wstring id;
    wchar_t* label = nullptr;
    LONG width = 0;
};

struct Owner {
    ~Owner() { CoTaskMemFree(title); }
    wchar_t* title = nullptr;
    LONG height = 0;
};

// The type in each record must fit the field at its offset, since the loader writes through an
// untyped pointer.
const PropertyTable kOwnerRecords[] = {{L"title", ptString, LONG(offsetof(Owner, title))}};
const PropertyTable kHeaderRecords[] = {{L"height", ptInteger, LONG(offsetof(Owner, height))}};
const PropertyTable kItemRecords[] = {{L"label", ptString, LONG(offsetof(Item, label))},
                                      {L"width", ptInteger, LONG(offsetof(Item, width))}};
// The third column is the number of records in the table beside it and has to change with it. The
// entry without a name covers the attributes of the element itself, here title. The last column is
// 1 for children that repeat and go through IControlChildren; header has 0 and writes to the
// Owner.
const ChildPropertyTable kEntries[] = {
    {L"header", kHeaderRecords, 1, 0},
    {nullptr, kOwnerRecords, 1, 0},
    {L"item", kItemRecords, 2, 1},
};

// A control whose "item" children are kept in order; adding fails for the id "broken".
class ListControl final : public ComObject<IControlChildren> {
public:
    HRESULT AddChild(BSTR, BSTR id, void** item) override
    {
        calls.push_back(L"add " + std::wstring(BstrView(id)));
        if (BstrView(id) == L"broken")
            return E_FAIL;
        // Built in place, and in a std::list, so the pointer handed out stays valid while other
        // items are added or moved.
        items.emplace_back().id = BstrView(id);
        *item = &items.back();
        return S_OK;
    }
    HRESULT FindChild(BSTR, BSTR id, void** item) override
    {
        // An unknown id is no failure: the call returns S_OK with a null item, which leads the
        // loader to AddChild.
        calls.push_back(L"find " + std::wstring(BstrView(id)));
        const auto found = Find(BstrView(id));
        *item = found == items.end() ? nullptr : &*found;
        return S_OK;
    }
    HRESULT RemoveChild(BSTR, BSTR id) override
    {
        calls.push_back(L"remove " + std::wstring(BstrView(id)));
        items.erase(Find(BstrView(id)));
        return S_OK;
    }
    HRESULT MoveChild(BSTR, BSTR id, BSTR otherId, BOOL before) override
    {
        calls.push_back(L"move " + std::wstring(BstrView(id)) + (before ? L" before " : L" after ")
                        + std::wstring(BstrView(otherId)));
        auto moving = Find(BstrView(id));
        auto other = Find(BstrView(otherId));
        if (other == items.end())
            return E_INVALIDARG;
        // splice relinks the node without copying the item. It inserts in front of a position, so
        // moving behind the other item needs the position after it.
        items.splice(before ? other : std::next(other), items, moving);
        return S_OK;
    }
    HRESULT GetChildArray(BSTR, LONG*, void**, LONG*) override { return E_NOTIMPL; }

    std::vector<std::wstring> Ids() const
    {
        std::vector<std::wstring> ids;
        for (const Item& item : items)
            ids.push_back(item.id + L"=" + TextOf(item.label));
        return ids;
    }

    std::list<Item> items;
    std::vector<std::wstring> calls;

private:
    std::list<Item>::iterator Find(std::wstring_view id)
    {
        return std::find_if(items.begin(), items.end(), [&](const Item& item) { return item.id == id; });
    }
};

HRESULT LoadInto(ListControl& control, Owner& owner, const std::wstring& xml)
{
    ComPtr<IXMLDOMElement> element = ParseElement(xml);
    return LoadChildElements(kEntries, LONG(std::size(kEntries)), element.Get(), nullptr, nullptr,
                             static_cast<IControlChildren*>(&control), &owner);
}

TEST(ChildElementsTest, RepeatedChildrenAreFoundAddedMovedAndRemoved)
{
    auto control = MakeComObject<ListControl>();
    Owner owner;
    // S_FALSE means the walk reached the end of the children. The unknown element is skipped, and
    // the item without an id stays last although it names before-id='a'.
    EXPECT_EQ(LoadInto(*control, owner,
                       L"<list title='t'>\n"
                       L"  <header height='30'/>\n"
                       L"  <item id='a' label='A'/>\n"
                       L"  <item id='b' label='B'/>\n"
                       L"  <unknown id='z'/>\n"
                       L"  <item label='anonymous' before-id='a'/>\n"
                       L"</list>"),
              S_FALSE);
    EXPECT_EQ(TextOf(owner.title), L"t");
    EXPECT_EQ(owner.height, 30);
    EXPECT_EQ(control->Ids(), (std::vector<std::wstring>{L"a=A", L"b=B", L"=anonymous"}));

    // A later definition edits what the first one made.
    control->calls.clear();
    // Starting from a, b and the anonymous item: c is added at the end and moved before a, then b
    // is moved behind c, giving c, b, a. Item d is added and removed again. Only delete='yes'
    // removes; a has delete='1' and stays.
    EXPECT_EQ(LoadInto(*control, owner,
                       L"<list>"
                       L"<item id='c' label='C' before-id='a'/>"
                       L"<item id='b' width='7' after-id='c'/>"
                       L"<item id='d' label='D' delete='yes'/>"
                       L"<item id='a' delete='1'/>"
                       L"</list>"),
              S_FALSE);
    EXPECT_EQ(control->Ids(), (std::vector<std::wstring>{L"c=C", L"b=B", L"a=A", L"=anonymous"}));
    EXPECT_EQ(control->items.begin()->width, 0);
    EXPECT_EQ(std::next(control->items.begin())->width, 7);
    // Existing items are found and not added again, and a move comes after the item exists.
    EXPECT_EQ(control->calls,
              (std::vector<std::wstring>{L"find c", L"add c", L"move c before a", L"find b", L"move b after c",
                                         L"find d", L"add d", L"remove d", L"find a"}));
    // The second list has no title attribute, so the earlier value is left alone.
    EXPECT_EQ(TextOf(owner.title), L"t");
}

TEST(ChildElementsTest, ACommentEndsTheVisit)
{
    auto control = MakeComObject<ListControl>();
    Owner owner;
    // S_OK here tells that the walk stopped early, at a node that is not an element; b is never
    // reached. The label of a was not given and remains null.
    EXPECT_EQ(LoadInto(*control, owner, L"<list><item id='a'/><!-- b --><item id='b'/></list>"), S_OK);
    EXPECT_EQ(control->Ids(), (std::vector<std::wstring>{L"a=(null)"}));
    // Kept blanks end it too.
    EXPECT_EQ(LoadInto(*control, owner, L"<list xml:space='preserve'>\n<item id='c'/></list>"), S_OK);
    EXPECT_EQ(control->Ids(), (std::vector<std::wstring>{L"a=(null)"}));
    EXPECT_EQ(LoadInto(*control, owner, L"<list/>"), S_FALSE);
}

TEST(ChildElementsTest, AChildThatCannotBeMadeIsLoggedAndTheNextLoads)
{
    SkinTraceLogText();
    auto control = MakeComObject<ListControl>();
    Owner owner;
    // The result does not show that a child failed: it is S_FALSE, as for a complete walk. The log
    // names the id.
    EXPECT_EQ(LoadInto(*control, owner, L"<list><item id='broken' label='x'/><item id='next' label='N'/></list>"),
              S_FALSE);
    EXPECT_EQ(control->Ids(), (std::vector<std::wstring>{L"next=N"}));
    const std::string log = SkinTraceLogText();
    EXPECT_NE(log.find("Cannot locate or create a sub itme item broken"), std::string::npos) << log;

    // Without the children face, repeated children are ignored and the rest still loads.
    Owner plain;
    ComPtr<IXMLDOMElement> element = ParseElement(L"<list title='p'><item id='a'/><header height='4'/></list>");
    // The header follows the ignored item and still sets the height, so the walk goes on without a
    // children face.
    EXPECT_EQ(LoadChildElements(kEntries, 3, element.Get(), nullptr, nullptr, nullptr, &plain), S_FALSE);
    EXPECT_EQ(TextOf(plain.title), L"p");
    EXPECT_EQ(plain.height, 4);
}

} // namespace
} // namespace skin_test
