// The focused caption's marquee in the thumbnail grid, the selector strip and the menu,
// through text objects that slide as the engine's do: the focused caption too long for
// its 100-pixel box moves tick by tick, holds at its end and comes back; a short or an
// unfocused caption stays; a focus move stops the caption it leaves; the grid's pane
// caption slides in place of the cell's while the pane has the focus.
#include "LumaroControls/ControlsTestHelpers.h"
#include "LumaroControls/grid/Selector.h"
#include "LumaroControls/grid/Thumbnail.h"
#include "platform/com/Bstr.h"

#include <gtest/gtest.h>

#include <functional>

using namespace controls_test;

namespace {

// 160 pixels in the recording text objects: 60 more than the box.
constexpr wchar_t kFirstLong[] = L"abcdefghijklmnop";
constexpr wchar_t kShort[] = L"short";
constexpr wchar_t kSecondLong[] = L"qrstuvwxyzabcdef";

struct SlidingCase {
    const char* name;
    const wchar_t* typeName;
    // Every caption box 100 wide; waits of 100 ms at the start and 200 ms at the end, 100
    // pixels a second.
    const wchar_t* skin;
    // The menu's rows span the control; the cells are 100 wide.
    LONG width;
    // Adds the three captions in order (the skin's items need none).
    std::function<void(IControlElement&)> addCaptions;
    MoveDir arrive;
    MoveDir next;
};

// Adds the three captions in order through a control's own AddItem.
template <typename AddOne>
void AddCaptions(AddOne add)
{
    Variant none;
    for (const wchar_t* caption : {kFirstLong, kShort, kSecondLong}) {
        Bstr text(caption);
        LONG index = -1;
        ASSERT_EQ(S_OK, add(text.Get(), none, &index));
    }
}

void AddThumbnailCaptions(IControlElement& element)
{
    AddCaptions([&](BSTR text, VARIANT data, LONG* index) {
        return static_cast<Thumbnail&>(element).AddItem(text, nullptr, nullptr, liiNil, VARIANT_FALSE, data, index);
    });
}

void AddSelectorCaptions(IControlElement& element)
{
    AddCaptions([&](BSTR text, VARIANT data, LONG* index) {
        return static_cast<Selector&>(element).AddItem(text, data, index);
    });
}

const SlidingCase kSlidingCases[] = {
    {"thumbnail", L"thumbnail",
     L"<thumbnail cellwidth='100' cellheight='30' font-nosel='f-nosel' font-sel='f-sel' font-focus='f-focus' "
     L"sliding-start='100' sliding-stop='200' sliding-step='100'/>",
     300, AddThumbnailCaptions, mdirDown, mdirRight},
    {"selector", L"selector",
     L"<selector cellwidth='100' cellwidth-sel='100' font-nosel='f-nosel' font-sel='f-sel' "
     L"sliding-start='100' sliding-stop='200' sliding-step='100'/>",
     300, AddSelectorCaptions, mdirRight, mdirRight},
    {"menu", L"menu",
     L"<menu rowheight='10' font-nosel='f-nosel' font-sel='f-sel' font-focus='f-focus' "
     L"sliding-start='100' sliding-stop='200' sliding-step='100'>"
     L"<item id='a'>abcdefghijklmnop</item><item id='b'>short</item><item id='c'>qrstuvwxyzabcdef</item></menu>",
     100, [](IControlElement&) {}, mdirDown, mdirDown},
};

// What each tick of 100 ms leaves for the focused long caption: the start wait, six steps
// of 10 pixels to its end, held for 200 ms, back to 0, and again; only a tick that moved
// it asks for another frame.
struct MarqueeStep {
    float offset;
    bool redraw;
};
constexpr MarqueeStep kMarquee[] = {{0, false},  {-10, true},  {-20, true}, {-30, true}, {-40, true}, {-50, true},
                                    {-60, true}, {-60, false}, {0, true},   {0, false},  {-10, true}};

TEST(CaptionSlidingTest, OnlyTheFocusedCaptionTooLongForItsBoxSlidesAndAFocusMoveStopsIt)
{
    for (const SlidingCase& c : kSlidingCases) {
        SCOPED_TRACE(c.name);
        PlacedControl placed(c.typeName, c.skin);
        placed.site->width = c.width;
        placed.site->height = 30;
        RecordingDrawService& drawing = *placed.site->drawing.Get();
        drawing.marquee = true;
        c.addCaptions(*placed.element.Get());
        ASSERT_EQ(S_OK, placed.input->Activate(c.arrive, 0, 0));
        ASSERT_EQ(S_OK, placed.element->Draw());
        const auto tick = [&] {
            BOOL refresh = FALSE;
            EXPECT_EQ(S_OK, placed.element->OnTimeElapsed(100, &refresh));
            EXPECT_EQ(S_OK, placed.element->Draw());
            return refresh != FALSE;
        };

        for (const MarqueeStep& step : kMarquee) {
            EXPECT_EQ(step.redraw, tick());
            EXPECT_EQ(step.offset, drawing.textOffsets[kFirstLong]);
            EXPECT_EQ(0, drawing.textOffsets[kSecondLong]);
        }

        // The focus on the short caption: the long one it left is back at 0 and stays
        // there, the short one fits and never moves.
        ASSERT_EQ(S_OK, placed.input->Move(c.next));
        ASSERT_EQ(S_OK, placed.element->Draw());
        EXPECT_EQ(0, drawing.textOffsets[kFirstLong]);
        for (int step = 0; step < 4; ++step) {
            EXPECT_FALSE(tick());
            EXPECT_EQ(0, drawing.textOffsets[kFirstLong]);
            EXPECT_EQ(0, drawing.textOffsets[kShort]);
        }

        // The next long caption slides from its start.
        ASSERT_EQ(S_OK, placed.input->Move(c.next));
        ASSERT_EQ(S_OK, placed.element->Draw());
        for (const float offset : {0.0f, -10.0f, -20.0f}) {
            tick();
            EXPECT_EQ(offset, drawing.textOffsets[kSecondLong]);
            EXPECT_EQ(0, drawing.textOffsets[kFirstLong]);
        }

        // Leaving the control stops it.
        ASSERT_EQ(S_OK, placed.input->Deactivate());
        ASSERT_EQ(S_OK, placed.element->Draw());
        EXPECT_EQ(0, drawing.textOffsets[kSecondLong]);
        tick();
        EXPECT_EQ(0, drawing.textOffsets[kSecondLong]);
        placed.element->Detach();
    }
}

TEST(CaptionSlidingTest, TheGridsPaneCaptionSlidesWhileThePaneHasTheFocusAndTheCellsCaptionWaits)
{
    PlacedControl placed(
        L"thumbnail",
        L"<thumbnail cellwidth='100' cellheight='30' font-nosel='f-nosel' font-sel='f-sel' "
        L"font-focus='f-focus' sliding-step='100'><pane font='f-pane'/><button id='play'/></thumbnail>");
    placed.site->width = 300;
    placed.site->height = 30;
    RecordingDrawService& drawing = *placed.site->drawing.Get();
    drawing.marquee = true;
    AddThumbnailCaptions(*placed.element.Get());
    Bstr buttons(L"play");
    ASSERT_EQ(S_OK, static_cast<Thumbnail&>(*placed.element.Get()).EnableButtons(buttons.Get()));
    ASSERT_EQ(S_OK, placed.input->Activate(mdirDown, 0, 0));
    ASSERT_EQ(2, placed.input->Select(0, 1, 0));
    // The cell and the pane show the same caption: the frame's first pass draws the
    // cell's, the second the pane's.
    float cell = 0;
    float pane = 0;
    const auto frame = [&] {
        ASSERT_EQ(S_OK, placed.element->Draw());
        cell = drawing.textOffsets[kFirstLong];
        ASSERT_EQ(S_OK, placed.element->DrawOverlay());
        pane = drawing.textOffsets[kFirstLong];
    };
    frame();
    for (const float offset : {0.0f, -10.0f, -20.0f}) {
        placed.element->OnTimeElapsed(100, nullptr);
        frame();
        EXPECT_EQ(0, cell);
        EXPECT_EQ(offset, pane);
    }
    placed.element->Detach();
}

} // namespace
