// The scroll animation of a move in the list, the thumbnail grid, the selector strip and
// the menu starts from the position the last frame drew, also when the running scroll
// effect has gone on since that frame.
#include "LumaroControls/ControlsTestHelpers.h"
#include "LumaroControls/List.h"
#include "LumaroControls/grid/Selector.h"
#include "LumaroControls/grid/Thumbnail.h"
#include "LumaroControls/menu/Menu.h"
#include "idl/Vmsg.h"
#include "platform/com/Bstr.h"

#include <gtest/gtest.h>

#include <functional>

using namespace controls_test;

namespace {

struct ScrollStartCase {
    const char* name;
    const wchar_t* typeName;
    const wchar_t* skin;
    LONG width;
    LONG height;
    // Adds the items the skin does not declare.
    std::function<void(IControlElement&)> addItems;
    MoveDir arrive;
    // A key that scrolls the view.
    std::function<HRESULT(IControlInput&)> scroll;
    std::function<const SkinEffect&(IControlElement&)> scrollEffect;
    // What the effect answers at the frame drawn, and later, before the next key.
    float drawn;
    float later;
};

// Adds count items through a control's own AddItem.
template <typename AddOne>
void AddItems(int count, AddOne add)
{
    Variant none;
    for (int index = 0; index < count; ++index) {
        Bstr text(L"item " + std::to_wstring(index));
        LONG added = -1;
        ASSERT_EQ(S_OK, add(text.Get(), none, &added));
    }
}

const ScrollStartCase kScrollStartCases[] = {
    {"list", L"list", L"<list rowheight='10' scroll-effect='glide'/>", 100, 50,
     [](IControlElement& element) {
         AddItems(20, [&](BSTR text, VARIANT data, LONG* index) {
             return static_cast<List&>(element).AddItem(text, nullptr, nullptr, liiNil, VARIANT_FALSE, data, index);
         });
     },
     mdirDown, [](IControlInput& input) { return input.OnCommand(vmsgPageDown); },
     [](IControlElement& element) -> const SkinEffect& {
         return static_cast<List&>(element).SkinValues().scrollEffect;
     },
     2.5f, 4.0f},
    {"thumbnail", L"thumbnail", L"<thumbnail cellwidth='40' cellheight='30' scroll-effect='glide'/>", 130, 60,
     [](IControlElement& element) {
         AddItems(30, [&](BSTR text, VARIANT data, LONG* index) {
             return static_cast<Thumbnail&>(element).AddItem(text, nullptr, nullptr, liiNil, VARIANT_FALSE, data,
                                                             index);
         });
     },
     mdirDown, [](IControlInput& input) { return input.OnCommand(vmsgPageDown); },
     [](IControlElement& element) -> const SkinEffect& {
         return static_cast<Thumbnail&>(element).SkinValues().scrollEffect;
     },
     20.0f, 45.0f},
    {"selector", L"selector", L"<selector cellwidth='20' cellwidth-sel='30' cellpadmin='4' scroll-effect='glide'/>",
     100, 30,
     [](IControlElement& element) {
         AddItems(20, [&](BSTR text, VARIANT data, LONG* index) {
             return static_cast<Selector&>(element).AddItem(text, data, index);
         });
     },
     mdirRight, [](IControlInput& input) { return input.OnCommand(vmsgPageDown); },
     [](IControlElement& element) -> const SkinEffect& {
         return static_cast<Selector&>(element).SkinValues().scrollEffect;
     },
     1.5f, 2.5f},
    {"menu", L"menu",
     L"<menu rowheight='10' scroll-effect='glide'><item id='a'>A</item><item id='b'>B</item><item id='c'>C</item>"
     L"<item id='d'>D</item><item id='e'>E</item><item id='f'>F</item><item id='g'>G</item></menu>",
     100, 30, [](IControlElement&) {}, mdirDown, [](IControlInput& input) { return input.OnInput(-120); },
     [](IControlElement& element) -> const SkinEffect& {
         return static_cast<Menu&>(element).SkinValues().scrollEffect;
     },
     0.5f, 0.75f},
};

TEST(DrawnScrollStartTest, AMoveStartsTheScrollFromThePositionLastDrawn)
{
    for (const ScrollStartCase& c : kScrollStartCases) {
        SCOPED_TRACE(c.name);
        PlacedControl placed(c.typeName, c.skin);
        placed.site->width = c.width;
        placed.site->height = c.height;
        c.addItems(*placed.element.Get());
        ASSERT_EQ(S_OK, placed.input->Activate(c.arrive, 0, 0));
        ASSERT_EQ(S_OK, placed.element->Draw());

        // A scroll under way: the frame draws it at one point, and the effect goes on.
        ASSERT_EQ(S_OK, c.scroll(*placed.input.Get()));
        auto* glide = ControlsTestSite::EffectOf(c.scrollEffect(*placed.element.Get()));
        ASSERT_TRUE(glide && glide->running);
        glide->hasScrollValue = true;
        glide->scrollValue = c.drawn;
        ASSERT_EQ(S_OK, placed.element->Draw());
        glide->scrollValue = c.later;

        // The next scroll glides on from where the view was seen.
        ASSERT_EQ(S_OK, c.scroll(*placed.input.Get()));
        ASSERT_TRUE(glide->running);
        ASSERT_EQ(S_OK, placed.element->Draw());
        EXPECT_EQ(c.drawn, glide->lastFrom);
        placed.element->Detach();
    }
}

} // namespace
