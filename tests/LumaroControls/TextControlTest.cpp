// The Text control: its markup in both grammars, expansion by language strings and
// scripts, sliding, the multiline layouts' scrolling, scroll bar and page keys, the
// ReplaceText slide, link navigation and right-to-left rows, measured and drawn through
// recording text objects.
#include "LumaroControls/ControlsTestHelpers.h"
#include "LumaroControls/TextObjectTestHelpers.h"
#include "LumaroControls/text/Text.h"
#include "LumaroControls/text/TextMarkup.h"
#include "idl/Vmsg.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace controls_test;

namespace {

// The cast is unchecked, so the placed element has to be a Text, as it is for a control placed
// under the name "text".
Text& AsText(const PlacedControl& control)
{
    return *static_cast<Text*>(control.element.Get());
}

// A Text of the skin on a site of width x height with a recording drawing context.
struct DrawnText {
    // The site's size and drawing service are set before the first Set or Draw, since the layout
    // measures its runs through that service and wraps and scrolls by that size.
    DrawnText(const std::wstring& xml, LONG width, LONG height)
            : placed(L"text", xml),
              context(MakeComObject<RecordingTextContext>())
    {
        placed.site->width = width;
        placed.site->height = height;
        placed.site->drawService = context;
    }

    Text& text() const { return AsText(placed); }
    ILumaroText& face() const { return *static_cast<ILumaroText*>(&text()); }
    // The Bstr lives only for the call. The result is checked here, so a test that calls Set goes
    // straight on to the effects of the new text.
    void Set(const wchar_t* value) const
    {
        Bstr bstr(value);
        EXPECT_EQ(face().SetText(bstr.Get()), S_OK);
    }
    // The log is emptied first and so holds the lines of the last draw alone. The context's list
    // of made text objects is not emptied and keeps growing from one text to the next.
    void Draw() const
    {
        context->log.clear();
        EXPECT_EQ(placed.element->Draw(), S_OK);
    }
    // The whole line has to match, offsets and clip state included; a part of a line is not found.
    bool Logged(const std::string& line) const
    {
        return std::find(context->log.begin(), context->log.end(), line) != context->log.end();
    }

    PlacedControl placed;
    ComPtr<RecordingTextContext> context;
};

// The last line ends in a newline too, but that adds no empty run in the multiline grammar.
// Lines(20) is therefore 20 runs of 20 pixels, 400 in all.
std::wstring Lines(int count)
{
    std::wstring text;
    for (int i = 0; i < count; ++i)
        text += L"line " + std::to_wstring(i) + L"\n";
    return text;
}

} // namespace

TEST(TextControlTest, TheMarkupGivesRunsOfKindFontSizeStepAndText)
{
    struct Run {
        TextRunKind kind;
        int font;
        LONG delta;
        std::wstring text;
    };
    // The two grammars differ on the same tags. In the multiline one a font tag also reaches back
    // to the text before it on its line, so "word <f2>word" is two runs of font 2, and link tags
    // vanish without splitting the run. In the other one a font tag changes only what follows, and
    // a lower-case link tag opens a link that a newline ends. In both, an unclosed tag at the end
    // is dropped with its text.
    const struct {
        bool multiline;
        const wchar_t* markup;
        std::vector<Run> runs;
    } cases[] = {
        {true, L"<f2+4>Title<br><f1>Body", {{TextRunKind::Plain, 2, 4, L"Title"}, {TextRunKind::Plain, 1, 0, L"Body"}}},
        {true, L"word <f2>word", {{TextRunKind::Plain, 2, 0, L"word"}, {TextRunKind::Plain, 2, 0, L"word"}}},
        {true, L"<p>word", {{TextRunKind::Plain, 1, 0, L"word"}}},
        {true,
         L"one<p><p>two",
         {{TextRunKind::Plain, 1, 0, L"one"}, {TextRunKind::Plain, 1, 0, L""}, {TextRunKind::Plain, 1, 0, L"two"}}},
        {true, L"one\n\ntwo", {{TextRunKind::Plain, 1, 0, L"one"}, {TextRunKind::Plain, 1, 0, L"two"}}},
        {true, L"<br><BR>", {{TextRunKind::Plain, 1, 0, L""}, {TextRunKind::Plain, 1, 0, L""}}},
        {true,
         L"a<hr>b",
         {{TextRunKind::Plain, 1, 0, L"a"}, {TextRunKind::Separator, 0, 0, L""}, {TextRunKind::Plain, 1, 0, L"b"}}},
        {true, L"shown <f2>cut<b", {{TextRunKind::Plain, 2, 0, L"shown"}, {TextRunKind::Plain, 2, 0, L"cut"}}},
        {true, L"&lt;b&gt;", {{TextRunKind::Plain, 1, 0, L"<b>"}}},
        {true, L"x<a>y</a>z<F2>w", {{TextRunKind::Plain, 1, 0, L"xyzw"}}},
        {true,
         L"<f3-3>small<f4x>plain<f5+>none",
         {{TextRunKind::Plain, 4, 0, L"small"},
          {TextRunKind::Plain, 5, 0, L"plain"},
          {TextRunKind::Plain, 5, 0, L"none"}}},
        {true, L"  line\r\n next \r\n", {{TextRunKind::Plain, 1, 0, L"line"}, {TextRunKind::Plain, 1, 0, L"next"}}},
        {false,
         L"word <a>link</a> tail",
         {{TextRunKind::Plain, 1, 0, L"word "},
          {TextRunKind::Link, 1, 0, L"link"},
          {TextRunKind::Plain, 1, 0, L" tail"}}},
        {false, L"<a>one\ntwo", {{TextRunKind::Link, 1, 0, L"one"}, {TextRunKind::Plain, 1, 0, L"two"}}},
        {false, L"<A>upper", {{TextRunKind::Plain, 1, 0, L"upper"}}},
        {false, L"<f2+4>big<f1>small", {{TextRunKind::Plain, 2, 4, L"big"}, {TextRunKind::Plain, 1, 0, L"small"}}},
        {false, L"<a>x<f2>y", {{TextRunKind::Link, 1, 0, L"x"}, {TextRunKind::Plain, 2, 0, L"y"}}},
        {false, L"kept<a>dropped", {{TextRunKind::Plain, 1, 0, L"kept"}, {TextRunKind::Link, 1, 0, L"dropped"}}},
        {false, L"before<after", {{TextRunKind::Plain, 1, 0, L"before"}}},
        {false,
         L"a & b &#; &#1114112; &#x41;",
         {{TextRunKind::Plain, 1, 0, std::wstring(L"a & b   ") + L"\uFFFD" + L" A"}}},
        {false, L"<f9>not a font", {{TextRunKind::Plain, 1, 0, L"not a font"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.markup));
        const std::vector<TextRun> runs = ParseFormattedText(c.markup, c.multiline);
        // The count is asserted, not just expected, because the loop below indexes both lists by
        // the same i.
        ASSERT_EQ(runs.size(), c.runs.size());
        for (std::size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].kind, c.runs[i].kind) << i;
            EXPECT_EQ(runs[i].font, c.runs[i].font) << i;
            EXPECT_EQ(runs[i].sizeDelta, c.runs[i].delta) << i;
            EXPECT_EQ(runs[i].text, c.runs[i].text) << i;
        }
    }
}

TEST(TextControlTest, TheTextIsALanguageStringOrAScriptEvaluatedWhenTheUpdateEventFires)
{
    DrawnText looked(L"<text/>", 100, 20);
    // The looked-up string is itself parsed as markup: "Hallo " is run 0 and the link "Welt" is
    // run 1.
    looked.placed.site->languageStrings[L"hello"] = L"Hallo <a>Welt</a>";
    looked.Set(L"$hello$");
    looked.Draw();
    ASSERT_EQ(looked.text().Runs().size(), 2u);
    EXPECT_EQ(looked.text().Runs()[1].text, L"Welt");
    // GetText gives back the text as it was set, not its expansion, in a string that the caller
    // has to free.
    BSTR stored = nullptr;
    EXPECT_EQ(looked.face().GetText(&stored), S_OK);
    EXPECT_STREQ(stored, L"$hello$");
    SysFreeString(stored);

    // AddText waits for the next expansion.
    Bstr more(L" more");
    looked.face().AddText(more.Get());
    looked.Draw();
    EXPECT_EQ(looked.text().ExpandedText(), L"Hallo <a>Welt</a>");
    // Without the reset the draw above still shows the old expansion. With it the stored "$hello$
    // more" is expanded anew, and as the text no longer ends in a dollar sign it is shown as it
    // stands and not looked up.
    looked.placed.element->ResetState();
    looked.Draw();
    EXPECT_EQ(looked.text().ExpandedText(), L"$hello$ more");

    DrawnText scripted(L"<text scriptlang=\"JScript\">1 + 1</text>", 100, 20);
    // The site answers every script with this string and logs the language and source it was asked
    // to run, so the events show both when a script ran and which text it had.
    scripted.placed.site->scriptAnswer = L"two";
    scripted.Draw();
    EXPECT_EQ(scripted.text().ExpandedText(), L"two");
    EXPECT_EQ(scripted.placed.site->TakeEvents(), std::vector<std::string>{"script JScript: 1 + 1"});
    scripted.Set(L"2 + 2");
    EXPECT_TRUE(scripted.placed.site->TakeEvents().empty()) << "SetText only marks a script text";
    scripted.placed.site->scriptAnswer = L"four";
    // The update runs the new source at once, before any draw; the draw that follows turns the
    // answer into runs.
    Face<IUpdateListener>(scripted.placed.element.Get())->OnUpdate();
    EXPECT_EQ(scripted.placed.site->TakeEvents(), std::vector<std::string>{"script JScript: 2 + 2"});
    scripted.Draw();
    ASSERT_EQ(scripted.text().Runs().size(), 1u);
    EXPECT_EQ(scripted.text().Runs()[0].text, L"four");
}

TEST(TextControlTest, ALoneRunThatDoesNotFitSlidesUntilALinkStopsSlidingForGood)
{
    DrawnText text(L"<text sliding-step=\"30\" sliding-start=\"100\"/>", 100, 20);
    text.Set(L"a line too long for its box");
    text.Draw();
    ASSERT_EQ(text.context->made.size(), 1u);
    EXPECT_TRUE(text.context->made[0]->sliding);
    EXPECT_EQ(text.context->made[0]->slidingStep, 30);
    BOOL refresh = FALSE;
    // The text has 27 characters and so is 270 pixels wide in a box of 100, which leaves 170 to
    // slide. Half a second at 30 pixels a second gives -15.
    text.placed.element->OnTimeElapsed(500, &refresh);
    EXPECT_TRUE(refresh);
    EXPECT_FLOAT_EQ(text.context->made[0]->slideOffset, -15);
    // A text object logs the offset of its last layout, not its own slide, so this line appears
    // only if the control lays the run out again with the offset that the tick returned.
    text.Draw();
    EXPECT_EQ(text.context->log,
              std::vector<std::string>{"draw a line too long for its box at 0,0 offset -15,0 clip 0"});

    // Two runs side by side do not slide; a link stops sliding for every later text.
    text.Set(L"see <a>this link</a> now");
    text.Draw();
    text.Set(L"another line too long for its box");
    text.Draw();
    // The loop starts at 1 because object 0 belongs to the first text, which did slide.
    for (std::size_t i = 1; i < text.context->made.size(); ++i)
        EXPECT_FALSE(text.context->made[i]->sliding) << i;
    // The step in the control's skin values is now 0, which is why the plain text set after the
    // link stays still although it is too wide.
    EXPECT_EQ(text.text().SkinValues().slidingStep, 0);
}

TEST(TextControlTest, MultistringShowsOneRunAtATimeAndMovesOnWhenItsSlideEnds)
{
    DrawnText text(L"<text multistring=\"true\" sliding-step=\"500\"/>", 100, 20);
    text.Set(L"first run of fifteen\nsecond one");
    text.Draw();
    EXPECT_EQ(text.context->log, std::vector<std::string>{"draw first run of fifteen at 0,0 offset 0,0 clip 0"});
    BOOL refresh = FALSE;
    // "first run of fifteen" is 20 characters, 200 pixels in a box of 100, so 100 remain to slide.
    // At 500 pixels a second each tick of 100 milliseconds covers 50.
    text.placed.element->OnTimeElapsed(100, &refresh);
    EXPECT_TRUE(refresh);
    text.Draw();
    EXPECT_EQ(text.context->log, std::vector<std::string>{"draw first run of fifteen at 0,0 offset -50,0 clip 0"});
    // The second tick reaches the full 100, the object reports that it wrapped, and the control
    // goes on to the next run. The refresh pointer may be null.
    text.placed.element->OnTimeElapsed(100, nullptr);
    text.Draw();
    EXPECT_EQ(text.context->log, std::vector<std::string>{"draw second one at 0,0 offset 0,0 clip 0"});
}

TEST(TextControlTest, EmptyParagraphsAndSeparatorsCountAsLinesOfTheContent)
{
    // Three lines of 20 make 60. With a separator it is 20 + 10 + 20 = 50 over three entries, as
    // the separator counts in the divisor too. Empty text gives 0 for both, without a division by
    // zero. The recording object measures an empty string as 0 high, so the 20 of the empty
    // paragraph does not come from its own measure.
    const struct {
        const wchar_t* markup;
        float content;
        float average;
    } cases[] = {
        {L"a<br><br>b", 60, 20},
        {L"a<hr>b", 50, 50.0f / 3},
        {L"", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.markup));
        DrawnText text(L"<text multiline=\"true\" sepheight=\"10\"/>", 100, 100);
        text.Set(c.markup);
        text.Draw();
        EXPECT_FLOAT_EQ(text.text().ContentHeight(), c.content);
        EXPECT_FLOAT_EQ(text.text().AverageLineHeight(), c.average);
    }
}

TEST(TextControlTest, MultilinePageMovesLetTheFocusLeaveOnlyOnAFreshPressAtTheEnd)
{
    DrawnText text(L"<text multiline=\"true\" noscroll=\"false\" scrollwidth=\"10\" scroll-sound=\"tick\"/>", 110, 100);
    text.Set(Lines(20).c_str());
    // 20 lines of 20 pixels in a view of 100: pages of 60 up to the end at 300.
    for (float expected : {60.0f, 120.0f, 240.0f, 300.0f}) {
        // No time passes between these moves, so they count as one held key: the third covers 120
        // instead of 60, and the fourth is cut to the end, 400 of content less 100 of view.
        EXPECT_EQ(text.placed.input->Move(mdirDown), S_OK);
        EXPECT_FLOAT_EQ(text.text().ScrollPosition(), expected);
    }
    EXPECT_EQ(text.placed.input->Move(mdirDown), S_OK) << "a held key at the end keeps the focus";
    // After this pause the next press counts as fresh, and only then does the end of the text give
    // up the focus.
    text.placed.element->OnTimeElapsed(400, nullptr);
    EXPECT_EQ(text.placed.input->Move(mdirDown), S_FALSE) << "a fresh press at the end lets it leave";
    EXPECT_EQ(text.placed.input->Move(mdirRight), S_FALSE);

    // The pause ends the press before, so the page key moves a single page, 300 - 60 = 240.
    text.placed.element->OnTimeElapsed(400, nullptr);
    EXPECT_EQ(text.placed.input->OnCommand(vmsgPageUp), S_OK);
    EXPECT_FLOAT_EQ(text.text().ScrollPosition(), 240);
    EXPECT_EQ(text.text().Overshoot(), -1);
    const auto events = text.placed.site->TakeEvents();
    EXPECT_NE(std::find(events.begin(), events.end(), "play tick"), events.end());

    // Setting a text goes back to the top, even when it equals the old one.
    text.Set(Lines(20).c_str());
    EXPECT_FLOAT_EQ(text.text().ScrollPosition(), 0);
    EXPECT_EQ(text.face().ScrollToEnd(), S_OK);
    EXPECT_FLOAT_EQ(text.text().ScrollPosition(), 300);
    // In a view of 200 the furthest position is 400 - 200 = 200, so the old 300 is pulled back.
    // The control takes up the new height in OnLayoutChanged.
    text.placed.site->height = 200;
    text.placed.element->OnLayoutChanged();
    EXPECT_FLOAT_EQ(text.text().ScrollPosition(), 200);
}

TEST(TextControlTest, ScrollToEndAndResizeLeaveMultilinelinkAndNoscrollTextsAlone)
{
    for (const wchar_t* skin : {L"<text multilinelink=\"true\" noscroll=\"false\"/>", L"<text multiline=\"true\"/>"}) {
        SCOPED_TRACE(Narrow(skin));
        DrawnText text(skin, 100, 40);
        // These 59 characters are 590 pixels wide and wrap to far more than the 40 pixels of the
        // view. There is room to scroll, so a position of 0 means that the call moved nothing.
        text.Set(L"word word word word word word word word word word word word");
        text.face().ScrollToEnd();
        EXPECT_FLOAT_EQ(text.text().ScrollPosition(), 0);
    }
}

TEST(TextControlTest, TheThumbIsAtLeastSixteenHighAtMostTheViewAndMissingForAnExactFit)
{
    // The thumb's share of the view is view x view / content: 100 x 100 / 400 = 25. For 200 lines
    // that would be 2.5, raised to 16; in a view of 10 the 16 is cut to 10. Five lines fill 100
    // exactly and leave nothing to scroll, hence no thumb.
    const struct {
        int lines;
        LONG height;
        LONG thumbHeight;
    } cases[] = {
        {20, 100, 25},
        {200, 100, 16},
        {5, 100, 0},
        {20, 10, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        DrawnText text(L"<text multiline=\"true\" scrollwidth=\"10\"/>", 110, c.height);
        text.Set(Lines(c.lines).c_str());
        text.Draw();
        const ControlRect thumb = text.text().ThumbRect();
        EXPECT_EQ(thumb.height, c.thumbHeight);
        // The track is drawn only together with a thumb. It stands at 110 - 10 = 100, as high as
        // the view.
        EXPECT_EQ(text.Logged("image 100,0 10x" + std::to_string(c.height)), c.thumbHeight != 0);
    }
}

TEST(TextControlTest, NoscrollRefusesActivateButAHoveringPointerFocusesTheBar)
{
    DrawnText text(L"<text multiline=\"true\" scrollwidth=\"10\"/>", 110, 100);
    text.Set(Lines(20).c_str());
    EXPECT_EQ(text.placed.input->Activate(mdirDown, 0, 0), S_FALSE);
    // The pointer is over the text and not over the bar; hovering anywhere in it is enough, and
    // from then on moves scroll although Activate was refused.
    EXPECT_EQ(text.placed.input->PointerMove(50, 50), S_OK);
    EXPECT_TRUE(text.text().IsBarFocused());
    EXPECT_EQ(text.placed.input->Move(mdirDown), S_OK);
    EXPECT_FLOAT_EQ(text.text().ScrollPosition(), 60);
    text.placed.element->OnTimeElapsed(400, nullptr);
    EXPECT_EQ(text.placed.input->OnCommand(vmsgPageDown), S_OK);
    EXPECT_FLOAT_EQ(text.text().ScrollPosition(), 120);
    // An input of -240 scrolls down by two lines of 20, from 120 to 160.
    EXPECT_EQ(text.placed.input->OnInput(-240), S_OK);
    EXPECT_FLOAT_EQ(text.text().ScrollPosition(), 160);

    // A click on the track above the thumb pages up; a drag moves by the content's scale.
    EXPECT_EQ(text.placed.input->PointerDown(105, 1), S_OK);
    EXPECT_FLOAT_EQ(text.text().ScrollPosition(), 100);
    // The rectangle is read again because the page up has just moved the thumb.
    const ControlRect thumb = text.text().ThumbRect();
    EXPECT_EQ(text.placed.input->PointerDown(105, thumb.y + 1), S_OK);
    // The thumb of 25 has 75 pixels of track to cover 300 of scrolling, 4 for each pixel dragged:
    // 100 + 15 x 4 = 160.
    EXPECT_EQ(text.placed.input->PointerMove(105, thumb.y + 1 + 15), S_OK);
    EXPECT_FLOAT_EQ(text.text().ScrollPosition(), 100 + 15 * 300.0f / 75);
    EXPECT_EQ(text.placed.input->PointerUp(105, thumb.y + 16), S_OK);
}

TEST(TextControlTest, ReplaceTextSlidesTheOldAndNewRunsInEachDirection)
{
    // The new run stands at the effect's value of 5 along the axis of the move. The old one is a
    // whole box away from it: 5 - 20 = -15 for up, 5 + 20 = 25 for down, 5 - 100 = -95 for left
    // and 5 + 100 = 105 for right.
    const struct {
        MoveDir direction;
        const char* newOffset;
        const char* oldOffset;
    } cases[] = {
        {mdirUp, "0,5", "0,-15"},
        {mdirDown, "0,5", "0,25"},
        {mdirLeft, "5,0", "-95,0"},
        {mdirRight, "5,0", "105,0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.direction));
        DrawnText text(L"<text scroll-effect=\"slide\"/>", 100, 20);
        text.Set(L"old");
        text.Draw();
        Bstr next(L"new");
        EXPECT_EQ(text.face().ReplaceText(next.Get(), c.direction), S_OK);
        TestControlEffect* slide = ControlsTestSite::EffectOf(text.text().SkinValues().scrollEffect);
        ASSERT_NE(slide, nullptr);
        EXPECT_TRUE(slide->running);
        // The effect's answer is fixed by hand, so the draw catches the slide at a known point.
        slide->hasScrollValue = true;
        slide->scrollValue = 5;
        text.Draw();
        EXPECT_TRUE(text.Logged(std::string("draw new at 0,0 offset ") + c.newOffset + " clip 0"));
        EXPECT_TRUE(text.Logged(std::string("draw old at 0,0 offset ") + c.oldOffset + " clip 0"));
    }

    DrawnText multiline(L"<text multiline=\"true\" scroll-effect=\"slide\"/>", 100, 60);
    multiline.Set(Lines(10).c_str());
    // Scrolling away from the top first gives the 0 below a meaning. The exact log then shows that
    // a multiline text draws the new run alone, with no old one sliding out.
    multiline.placed.input->OnCommand(vmsgPageDown);
    Bstr replaced(L"replaced");
    multiline.face().ReplaceText(replaced.Get(), mdirUp);
    EXPECT_FLOAT_EQ(multiline.text().ScrollPosition(), 0);
    multiline.Draw();
    EXPECT_EQ(multiline.context->log, std::vector<std::string>{"draw replaced at 0,0 offset 0,0 clip 0"});
}

TEST(TextControlTest, MultilinelinkLinksMoveAlongLinesToTheBarAndToTheNearestLink)
{
    // Lines of at most 100 pixels: aaaa xx bbbb / xx cccc xx / dddd, 20 pixels each.
    DrawnText text(L"<text multilinelink=\"true\" noscroll=\"false\" scrollwidth=\"10\"/>", 110, 40);
    // Links are known by their index among all runs, plain ones included, so the four links are 0,
    // 2, 4 and 6.
    text.Set(L"<a>aaaa</a>xx<a>bbbb</a>xx<a>cccc</a>xx<a>dddd</a>");
    ASSERT_EQ(text.placed.input->Activate(mdirNil, 0, 0), S_OK);
    EXPECT_EQ(text.text().FocusedLink(), 0);
    EXPECT_EQ(text.placed.input->Move(mdirRight), S_OK);
    EXPECT_EQ(text.text().FocusedLink(), 2);
    // "bbbb" is the last link of its line, so the next step to the right goes to the scroll bar;
    // the link is remembered and gets the focus back on the way left.
    EXPECT_EQ(text.placed.input->Move(mdirRight), S_OK);
    EXPECT_TRUE(text.text().IsBarFocused());
    EXPECT_EQ(text.placed.input->Select(0, 0, 0), S_FALSE) << "the bar takes no select";
    EXPECT_EQ(text.placed.input->Move(mdirLeft), S_OK);
    EXPECT_FALSE(text.text().IsBarFocused());
    EXPECT_EQ(text.text().FocusedLink(), 2);

    EXPECT_EQ(text.placed.input->Move(mdirDown), S_OK);
    EXPECT_EQ(text.text().FocusedLink(), 4);
    EXPECT_EQ(text.placed.input->Move(mdirLeft), S_FALSE) << "no link before it on its line";
    EXPECT_EQ(text.placed.input->Move(mdirDown), S_OK);
    EXPECT_EQ(text.text().FocusedLink(), 6);
    // The third line covers 40 to 60, and in a view of 40 the least scroll that shows it whole is
    // 20.
    EXPECT_FLOAT_EQ(text.text().ScrollPosition(), 20) << "the link's line is scrolled into view";
    EXPECT_EQ(text.placed.input->Move(mdirUp), S_OK);
    EXPECT_EQ(text.text().FocusedLink(), 4);
    BSTR selected = nullptr;
    EXPECT_EQ(text.face().GetSelectedText(&selected), S_OK);
    EXPECT_STREQ(selected, L"cccc");
    SysFreeString(selected);
}

TEST(TextControlTest, RowsStartAtTheReadingEdgeAndLinksAreHitWhereTheyAreDrawn)
{
    // The row is 40 pixels wide in a box of 100. Right to left, "ab" starts at 100 - 20 = 80 and
    // "cd" follows at 60. Right alignment moves the row to the opposite edge, which is the left
    // one when the reading order is right to left. Each linkX is 5 pixels inside the link.
    const struct {
        LONG rightToLeft;
        bool rightAlign;
        const char* first;
        const char* link;
        LONG linkX;
    } cases[] = {
        {0, false, "offset 0,0", "offset 20,0", 25},
        {1, false, "offset 80,0", "offset 60,0", 65},
        {0, true, "offset 60,0", "offset 80,0", 85},
        {1, true, "offset 20,0", "offset 0,0", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.linkX);
        DrawnText text(c.rightAlign ? L"<text right-align=\"true\"/>" : L"<text/>", 100, 20);
        // The reading order is set before the text, so that the first layout already uses it.
        text.placed.site->rightToLeft = c.rightToLeft;
        text.Set(L"ab<a>cd</a>");
        text.Draw();
        EXPECT_TRUE(text.Logged(std::string("draw ab at 0,0 ") + c.first + " clip 0"));
        EXPECT_TRUE(text.Logged(std::string("draw cd at 0,0 ") + c.link + " clip 0"));
        EXPECT_EQ(text.placed.input->PointerMove(c.linkX, 5), S_OK);
        EXPECT_EQ(text.text().FocusedLink(), 1);
        EXPECT_EQ(text.placed.input->PointerDown(c.linkX, 5), S_OK);
        EXPECT_EQ(text.placed.input->PointerUp(c.linkX, 5), S_OK);
    }
}

TEST(TextControlTest, WithoutEffectsTheViewDrawsHalfALinePastTheNewPositionForOneTick)
{
    DrawnText text(L"<text multiline=\"true\"/>", 100, 100);
    // With this off the context reports an output without textures, the case in which the view
    // lags instead of sliding by an effect.
    text.context->textures = false;
    text.Set(Lines(20).c_str());
    text.placed.input->OnCommand(vmsgPageDown);
    text.Draw();
    // Drawn at 60 - 10: "line 2" (40 to 60) is 10 pixels into the view.
    EXPECT_TRUE(text.Logged("draw line 2 at 0,0 offset 0,10 clip 1"));
    BOOL refresh = FALSE;
    text.placed.element->OnTimeElapsed(16, &refresh);
    EXPECT_TRUE(refresh);
    text.Draw();
    EXPECT_TRUE(text.Logged("draw line 3 at 0,0 offset 0,0 clip 1"));
}
