// The value controls against the test site: the seek bar, the vertical slider, the scale
// with its bars, the rating and the progress bar; their steps, pointer input,
// notifications and the guards against a track that has no length.
#include "LumaroControls/ControlsTestHelpers.h"
#include "LumaroControls/Progress.h"
#include "LumaroControls/Rating.h"
#include "LumaroControls/Scale.h"
#include "LumaroControls/Slider.h"
#include "LumaroControls/VSlider.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace controls_test;

namespace {

using Events = std::vector<std::string>;

// The cast is static, so nothing checks the type at run time: T has to be the class that the
// control's tag creates, as Slider for L"slider".
template <class T>
T& As(const PlacedControl& control)
{
    return *static_cast<T*>(control.element.Get());
}

float NextOf(const PlacedControl& slider)
{
    // Starts at -1, outside the values the tests expect, so a GetNext that wrote nothing could not
    // pass for a value of 0.
    float next = -1;
    As<Slider>(slider).GetNext(&next);
    return next;
}

} // namespace

// Without a step attribute the key is still handled and reported, but the next value stays at 0.
// Up is not a direction of the horizontal slider and comes back as S_FALSE with no work done.
TEST(SliderTest, KeysStepTheNextValueAndAlwaysNotify)
{
    PlacedControl still(L"slider", L"<slider/>");
    EXPECT_EQ(still.input->Move(mdirRight), S_OK);
    EXPECT_EQ(still.site->TakeEvents(), Events{"notify 3"}) << "step 0 does not move but notifies";
    EXPECT_EQ(NextOf(still), 0.0f);
    EXPECT_EQ(still.input->Move(mdirUp), S_FALSE);

    PlacedControl slider(L"slider", L"<slider step='0.1' move-effect='ease'/>");
    Slider& control = As<Slider>(slider);
    control.SetCurrent(0.5f);
    EXPECT_EQ(slider.input->Activate(0, 0, 0), S_OK);
    EXPECT_EQ(NextOf(slider), 0.5f);
    slider.site->TakeEvents();
    // Two steps of 0.1 from 0.5 give 0.7, compared with a float tolerance because the sum is
    // rounded. The keys touch the next value alone; the current one still reads 0.5 below.
    slider.input->Move(mdirRight);
    slider.input->Move(mdirRight);
    EXPECT_EQ(slider.site->TakeEvents(), (Events{"ease start", "notify 3", "ease start", "notify 3"}));
    EXPECT_FLOAT_EQ(NextOf(slider), 0.7f);
    float current = 0;
    control.GetCurrent(&current);
    EXPECT_EQ(current, 0.5f);
    // Setting the current value stops the running ease and carries the next value along. The key
    // press after it proves this: had the next value stayed at 0.7, the move would have logged
    // another "ease start".
    control.SetCurrent(1.0f);
    EXPECT_EQ(slider.site->TakeEvents(), Events{"ease stop"});
    slider.input->Move(mdirRight);
    EXPECT_EQ(slider.site->TakeEvents(), Events{"notify 3"}) << "at the end: no move, still a notification";
}

// The margins 5 and 15 leave 100 - 5 - 15 = 80 units of track. With the control at x 10, the next
// value 0.25 gives 10 + 80 x 0.25 = 30. Code that uses these positions has to allow for the
// missing left inset.
TEST(SliderTest, PositionsArrays)
{
    PlacedControl slider(L"slider", L"<slider margin='5,15'/>");
    slider.site->x = 10;
    Slider& control = As<Slider>(slider);
    control.SetCurrent(0.5f);
    control.SetNext(0.25f);
    LONG position = 0;
    control.GetCurrentPos(&position);
    EXPECT_EQ(position, 50) << "the left edge plus 80 x 0.5, the inset not added";
    control.GetNextPos(&position);
    EXPECT_EQ(position, 30);

    control.SetOnOffCount(3);
    control.SetOnOffValue(0, 0.2f);
    control.SetOnOffValue(1, 0.4f);
    control.SetOnOffValue(2, 0.9f);
    // Index 3 is one past the end and -1 lies before the start. Both writes are dropped: the count
    // stays 3 and the array does not grow to fit an index.
    control.SetOnOffValue(3, 0.95f);
    control.SetOnOffValue(-1, 0.95f);
    ASSERT_EQ(control.OnOffValues().Count(), 3);
    EXPECT_EQ(control.OnOffValues()[1], 0.4f);
    // A negative count is taken as an empty array, not refused and not used as a size.
    control.SetOnOffCount(-2);
    EXPECT_EQ(control.OnOffValues().Count(), 0);
    EXPECT_EQ(control.SetTickCount(0), S_OK);
}

TEST(SliderTest, PointerStepsTowardThePointAndDragsTheMarker)
{
    // Track from 10 to 90 (length 80); the marker is 10 wide.
    PlacedControl slider(L"slider", L"<slider margin='10,10' marker-width='10' step='0.1'/>");
    Slider& control = As<Slider>(slider);
    EXPECT_EQ(slider.input->PointerDown(2, 5), S_FALSE) << "in the left inset";
    EXPECT_EQ(slider.input->PointerDown(95, 5), S_FALSE) << "beyond the track";
    EXPECT_EQ(slider.input->PointerDown(50, 25), S_FALSE) << "below the control";
    // The point stands for (50 - 10) / 80 = 0.5, but the press moves the value one step from 0, to
    // 0.1.
    EXPECT_EQ(slider.input->PointerDown(50, 5), S_OK);
    EXPECT_FLOAT_EQ(NextOf(slider), 0.1f) << "one step toward the point";
    // Here the point stands for (25 - 10) / 80 = 0.1875. A full step would lead to 0.2 and
    // overshoot, so the value stops at the point.
    EXPECT_EQ(slider.input->PointerDown(25, 5), S_OK);
    EXPECT_FLOAT_EQ(NextOf(slider), 0.1875f) << "no further than the point";
    EXPECT_EQ(slider.site->TakeEvents(), (Events{"notify 3", "notify 3"}));
    EXPECT_FALSE(control.IsDragging());

    // On the marker (centre 25, 10 wide): a drag starts, without notification.
    EXPECT_EQ(slider.input->PointerDown(21, 5), S_OK);
    EXPECT_TRUE(control.IsDragging());
    EXPECT_EQ(slider.site->TakeEvents(), Events{});
    // A move that goes nowhere, with its events thrown away, so that the next move is measured
    // from x 21 and its log holds that move alone.
    slider.input->PointerMove(21, 5);
    slider.site->TakeEvents();
    // The drag adds the distance moved, (37 - 21) / 80 = 0.2, to 0.1875. Placing the marker under
    // the pointer would give (37 - 10) / 80 = 0.3375 instead, and the marker would jump when
    // grabbed off its centre.
    EXPECT_EQ(slider.input->PointerMove(37, 5), S_OK);
    EXPECT_FLOAT_EQ(NextOf(slider), 0.3875f);
    EXPECT_EQ(slider.site->TakeEvents(), Events{"notify 3"});
    EXPECT_EQ(slider.input->PointerUp(37, 5), S_OK);
    // The first release ended the drag, so a second one finds nothing to do and is passed on.
    EXPECT_EQ(slider.input->PointerUp(37, 5), S_FALSE);
}

// The control shrinks during a drag, which is how a track can lose its length while a move still
// has to be turned into a value. Dividing by that length would give an infinity or NaN, and a NaN
// would spread through later sums.
TEST(SliderTest, ATrackWithoutLengthLeavesTheValueAlone)
{
    PlacedControl slider(L"slider", L"<slider margin='10,10' marker-width='10' step='0.1'/>");
    Slider& control = As<Slider>(slider);
    slider.input->PointerMove(10, 5);
    // At value 0 the marker's centre is at 10 and it spans 5 to 15, so this press grabs it. The
    // ASSERTs matter: without a drag the moves below would test nothing.
    ASSERT_EQ(slider.input->PointerDown(10, 5), S_OK);
    ASSERT_TRUE(control.IsDragging());
    // The length is now 20 - 10 - 10 = 0. The move still counts as handled, since the drag goes
    // on, but the value is kept.
    slider.site->width = 20;
    EXPECT_EQ(slider.input->PointerMove(15, 5), S_OK);
    EXPECT_EQ(NextOf(slider), 0.0f);
    // Now the length is 10 - 10 - 10 = -10. A guard against zero alone would let this through and
    // turn the drag's direction round.
    slider.site->width = 10;
    EXPECT_EQ(slider.input->PointerMove(30, 5), S_OK);
    EXPECT_EQ(NextOf(slider), 0.0f);
    EXPECT_EQ(slider.input->PointerDown(5, 5), S_FALSE);
    EXPECT_FALSE(std::isnan(NextOf(slider)));

    PlacedControl vslider(L"vslider", L"<vslider margin='5,5' marker-height='10'/>");
    // The vertical track also loses the marker's height: 20 - 5 - 5 - 10 = 0. A press is then
    // refused and the value stays at 0.
    vslider.site->height = 20;
    EXPECT_EQ(vslider.input->PointerDown(5, 10), S_FALSE);
    float value = -1;
    As<VSlider>(vslider).GetCurrent(&value);
    EXPECT_EQ(value, 0.0f);
}

// No step is given, yet a key press moves the value by 0.1, unlike the horizontal slider, whose
// step is 0 when left out.
TEST(VSliderTest, KeysRaiseTheWheelLowersWithoutNotification)
{
    PlacedControl vslider(L"vslider", L"<vslider scroll-sound='tick' focus-in-event='rise' move-effect='ease'/>");
    VSlider& control = As<VSlider>(vslider);
    EXPECT_EQ(vslider.input->OnInput(120), S_FALSE) << "not focused";
    EXPECT_EQ(vslider.input->Activate(mdirUp, 0, 0), S_OK);
    // The effect is stopped before it is started, so a focus that returns while it runs begins it
    // afresh.
    EXPECT_EQ(vslider.site->TakeEvents(), (Events{"rise stop", "rise start", "sound 0"}));
    EXPECT_EQ(vslider.input->Move(mdirUp), S_OK);
    EXPECT_EQ(vslider.site->TakeEvents(), (Events{"ease start", "play tick", "notify 3"}));
    float value = 0;
    control.GetCurrent(&value);
    EXPECT_FLOAT_EQ(value, 0.1f);
    vslider.input->Move(mdirUp);
    vslider.site->TakeEvents();
    // A positive input lowers the value, here from 0.2 back to 0.1. It eases and plays the sound
    // as a key does, but logs no "notify 3", so a listener does not hear of this change.
    EXPECT_EQ(vslider.input->OnInput(120), S_OK);
    EXPECT_EQ(vslider.site->TakeEvents(), (Events{"ease start", "play tick"}));
    control.GetCurrent(&value);
    EXPECT_FLOAT_EQ(value, 0.1f);
    EXPECT_EQ(vslider.input->Move(mdirLeft), S_FALSE);
    EXPECT_EQ(vslider.input->Select(0, 0, 0), S_FALSE);

    // VARIANT_TRUE jumps: the ease stops and its start is set to the new value, leaving nothing to
    // ease. VARIANT_FALSE then sets 0.25 but keeps 0.75 as the start.
    control.SetCurrent(0.75f, VARIANT_TRUE);
    EXPECT_EQ(vslider.site->TakeEvents(), Events{"ease stop"});
    EXPECT_EQ(control.AnimationStart(), 0.75f);
    control.SetCurrent(0.25f, VARIANT_FALSE);
    EXPECT_EQ(control.AnimationStart(), 0.75f) << "eased from what it shows";
}

TEST(VSliderTest, PointerStepsAndDrags)
{
    // Track from y 10 to 90 less the marker: length 70; current 0 puts the marker at 80.
    PlacedControl vslider(L"vslider", L"<vslider margin='10,10' marker-height='10' step='0.5'/>");
    vslider.site->height = 100;
    VSlider& control = As<VSlider>(vslider);
    float value = 0;
    // The point is 40 below the track's top, and values grow upward, so it stands for 1 - 40 / 70,
    // about 0.43. That is nearer than the step of 0.5, so the value stops there.
    EXPECT_EQ(vslider.input->PointerDown(50, 50), S_OK);
    control.GetCurrent(&value);
    EXPECT_FLOAT_EQ(value, 1.0f - 40.0f / 70.0f) << "up to the point, less than one step away";
    EXPECT_EQ(vslider.input->PointerDown(50, 5), S_FALSE) << "in the top inset";
    EXPECT_EQ(vslider.input->PointerDown(50, 95), S_FALSE) << "in the bottom inset";
    EXPECT_EQ(vslider.input->PointerDown(150, 50), S_FALSE) << "beside the control";

    // The marker's top is at 10 + trunc(70 x 0.5) = 45.
    control.SetCurrent(0.5f, VARIANT_TRUE);
    vslider.input->PointerMove(50, 46);
    vslider.site->TakeEvents();
    // The marker covers 45 to 55, so y 46 grabs it. Moving to y 11 is 35 up, 35 / 70 = 0.5, which
    // takes 0.5 to 1. As in the horizontal slider the distance counts, not the point, which would
    // give 1 - 1 / 70.
    EXPECT_EQ(vslider.input->PointerDown(50, 46), S_OK);
    EXPECT_TRUE(control.IsDragging());
    EXPECT_EQ(vslider.input->PointerMove(50, 11), S_OK);
    control.GetCurrent(&value);
    EXPECT_FLOAT_EQ(value, 1.0f);
    EXPECT_EQ(vslider.site->TakeEvents().back(), "notify 3");
    // A reset ends the drag without a PointerUp, so a control that is put back to its start cannot
    // stay stuck to the pointer.
    vslider.element->ResetState();
    EXPECT_FALSE(control.IsDragging());
}

TEST(ScaleTest, BarsRoundHalfToEvenAndAClickSetsTheValue)
{
    std::wstring xml = L"<scale tick-change-effect='tick'>";
    for (int bar = 0; bar < 10; ++bar)
        xml += L"<bar size='8,20'/>";
    xml += L"</scale>";
    PlacedControl scale(L"scale", xml);
    Scale& control = As<Scale>(scale);
    ASSERT_EQ(control.Bars().size(), 10u) << "each bar without id is added";
    EXPECT_EQ(control.Bars()[9].size[1], 20);
    // Of ten bars 0.25 covers 2.5 and 0.35 covers 3.5. A tie goes to the even count, so the first
    // gives 2 and the second 4; rounding halves up would give 3 for the first.
    EXPECT_EQ(control.BarsOn(0.25f), 2);
    EXPECT_EQ(control.BarsOn(0.35f), 4);

    EXPECT_EQ(scale.input->Activate(0, 0, 0), S_FALSE) << "only the pointer focuses it";
    // The scale has no inset and no marker here: the press sets 30 / 100 = 0.3 directly, and any
    // later movement drags, so 20 more units add 0.2.
    EXPECT_EQ(scale.input->PointerDown(30, 5), S_OK);
    float value = 0;
    control.GetCurrent(&value);
    EXPECT_FLOAT_EQ(value, 0.3f);
    EXPECT_EQ(scale.site->TakeEvents(), (Events{"tick start", "notify 4"}));
    scale.input->PointerMove(30, 5);
    scale.site->TakeEvents();
    EXPECT_EQ(scale.input->PointerMove(50, 5), S_OK);
    control.GetCurrent(&value);
    EXPECT_FLOAT_EQ(value, 0.5f) << "dragged by the pointer's movement over the width";
    EXPECT_FLOAT_EQ(control.Previous(), 0.3f);
    EXPECT_EQ(scale.input->PointerUp(50, 5), S_OK);

    // A jump makes the previous value equal to the new one, which leaves no bar in change for the
    // drawing code.
    control.SetCurrent(0.9f, VARIANT_TRUE);
    EXPECT_EQ(control.Previous(), 0.9f);
    control.SetCurrent(2.0f, VARIANT_FALSE);
    control.GetCurrent(&value);
    EXPECT_EQ(value, 2.0f) << "script values are not clamped";

    // The clone has to bring its bars along, since it is not loaded from the XML again.
    ComPtr<IControlElement> clone;
    ASSERT_EQ(scale.element->Clone(&clone), S_OK);
    EXPECT_EQ(static_cast<Scale*>(clone.Get())->Bars().size(), 10u);
}

// The bars are handled in document order: a, b and c are added, the second a only changes the top
// of the first, c moves before a to give c, a, b, and the last entry removes b.
TEST(ScaleTest, BarsAreFoundMovedAndRemovedById)
{
    PlacedControl scale(L"scale",
                        L"<scale><bar id='a' top='1'/><bar id='b'/><bar id='c'/>"
                        L"<bar id='a' top='5'/><bar id='c' before-id='a'/><bar id='b' delete='yes'/>"
                        L"</scale>");
    const std::vector<ScaleBar>& bars = As<Scale>(scale).Bars();
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(std::wstring(bars[0].id.Get()), L"c");
    EXPECT_EQ(std::wstring(bars[1].id.Get()), L"a");
    EXPECT_EQ(bars[1].top, 5) << "found again by id";
}

TEST(ScaleTest, BuddiesFollowThePointerFocus)
{
    // Locals are destroyed in reverse order, so the rating declared first outlives the scale that
    // refers to it.
    PlacedControl rating(L"rating", L"<rating count='5'/>");
    PlacedControl scale(L"scale", L"<scale/>");
    scale.site->page[L"stars"] = Face<IBuddyControl>(rating.element.Get());
    ASSERT_TRUE(
        SUCCEEDED(scale.element->LoadProperties(ParseElement(L"<scale buddies='stars'/>").Get(), nullptr, nullptr)));
    scale.element->Attach();
    // The page is emptied before the pointer arrives. The hold below still reaches the rating, so
    // the name must have been looked up by the end of Attach and not when the focus comes.
    scale.site->page.clear();
    scale.input->PointerMove(5, 5);
    EXPECT_TRUE(As<Rating>(rating).IsHeldByBuddy());
    scale.input->Deactivate();
    EXPECT_FALSE(As<Rating>(rating).IsHeldByBuddy());
    scale.element->Detach();
}

// Five stars make ten half stars. At 0.05 the two answers part: GetRating gives 0.1, one half
// star, while HalfStarsLit gives 0. Neither can be worked out from the other, so a change to one
// rounding has to be checked against both.
TEST(RatingTest, HalfStarsAndTheNearestHalfStarRating)
{
    PlacedControl rating(L"rating", L"<rating count='5' tick-change-effect='twinkle'/>");
    Rating& control = As<Rating>(rating);
    const struct {
        float set;
        float answer;
        LONG halfStars;
    } cases[] = {{0.5f, 0.5f, 5}, {0.55f, 0.6f, 6}, {0.4f, 0.4f, 4}, {0.8f, 0.8f, 8}, {0.05f, 0.1f, 0}};
    for (const auto& test : cases) {
        control.SetRating(test.set);
        float answer = 0;
        EXPECT_EQ(control.GetRating(&answer), S_OK);
        EXPECT_FLOAT_EQ(answer, test.answer) << test.set;
        EXPECT_EQ(control.HalfStarsLit(test.set), test.halfStars) << test.set;
    }
    control.SetRating(0.4f);
    control.SetRating(0.8f);
    EXPECT_EQ(control.Previous(), 0.4f);
    EXPECT_EQ(rating.site->TakeEvents().back(), "twinkle start");

    // Without a count there is no half star to round to, and dividing by the number of stars would
    // be dividing by zero. The comparison is exact because the value comes back untouched.
    PlacedControl starless(L"rating", L"<rating/>");
    As<Rating>(starless).SetRating(0.37f);
    float answer = 0;
    EXPECT_EQ(As<Rating>(starless).GetRating(&answer), S_OK);
    EXPECT_EQ(answer, 0.37f) << "no stars: the rating as stored";
}

TEST(RatingTest, AClickSetsTheRatingAndNotifiesOnce)
{
    PlacedControl rating(L"rating", L"<rating count='5'/>");
    Rating& control = As<Rating>(rating);
    EXPECT_EQ(rating.input->Activate(0, 0, 0), S_FALSE);
    EXPECT_EQ(rating.input->Select(0, 0, 0), S_FALSE);
    // The press at 70 of 100 units gives 0.7. There is no tick-change effect, so the log holds the
    // notification alone.
    EXPECT_EQ(rating.input->PointerDown(70, 5), S_OK);
    float value = 0;
    control.GetRating(&value);
    EXPECT_FLOAT_EQ(value, 0.7f);
    EXPECT_EQ(rating.site->TakeEvents(), Events{"notify 5"});
    EXPECT_EQ(rating.input->PointerUp(70, 5), S_OK);
    EXPECT_EQ(rating.input->PointerUp(70, 5), S_FALSE);
    EXPECT_EQ(rating.input->PointerDown(100, 5), S_FALSE) << "the right edge is outside";
    // With no width even the left edge is outside, so the pointer brings neither focus nor an
    // event.
    rating.site->width = 0;
    rating.input->PointerMove(0, 5);
    EXPECT_EQ(rating.site->TakeEvents(), Events{}) << "an empty rectangle holds no point";
}

TEST(ProgressTest, JumpShowsTheValueAtOnceOtherwiseTheEffectEasesIt)
{
    PlacedControl progress(L"progress", L"<progress move-effect='slide'/>");
    Progress& control = As<Progress>(progress);
    EXPECT_FALSE(Face<IControlInput>(progress.element.Get())) << "no input";
    // Without the jump the set value and the shown one differ: the effect has started at 0 and has
    // not yet reported any progress, so 0 is still displayed.
    control.SetCurrent(1.0f, VARIANT_FALSE);
    EXPECT_EQ(progress.site->TakeEvents(), Events{"slide start"});
    EXPECT_EQ(control.AnimationStart(), 0.0f);
    EXPECT_EQ(control.Displayed(), 0.0f);
    control.SetCurrent(0.5f, VARIANT_TRUE);
    EXPECT_EQ(progress.site->TakeEvents(), Events{"slide stop"});
    EXPECT_EQ(control.Displayed(), 0.5f);
    float value = 0;
    control.GetCurrent(&value);
    EXPECT_EQ(value, 0.5f);
}

TEST(SliderTest, DrawLaysTheShadowTicksAndBothMarkersAlongTheTrack)
{
    PlacedControl slider(L"slider",
                         L"<slider image-back='back' image-shadow='shade' margin='10,10' margin-marker='2,3' "
                         L"image-tick='tick' tick-width='4' marker-nosel='mn' marker-focus='mf' "
                         L"marker-width='6' move-effect='move'/>");
    Slider& control = As<Slider>(slider);
    // The track runs from 10 to 90, so 0.5 is at 50 and a marker 6 wide starts at 47. Its own
    // margins 2 and 3 give y 2 and height 20 - 2 - 3 = 15. With no on/off values the shadow covers
    // the whole control.
    control.SetCurrent(0.5f);
    EXPECT_EQ(slider.Drawn(),
              (Events{"L0 clear", "image back/back 0,0 100x20 L0", "image shade/shade 0,0 100x20 L0",
                      "image mn/mn 47,2 6x15 L0", "image mf/mf 47,2 6x15 L0"}));
    // A segment from the track's start reaches the control's left edge; the third value
    // has no partner. The next marker shows where the move effect has got to.
    control.SetOnOffCount(3);
    // The segment ends at 10 + 80 x 0.4 = 42 and is cut out by a clip, so the shadow image is not
    // squeezed. The tick is centred like a marker: 10 + 80 x 0.25 = 30, less half of its width 4,
    // gives 28.
    control.SetOnOffValue(0, 0.0f);
    control.SetOnOffValue(1, 0.4f);
    control.SetOnOffValue(2, 0.9f);
    control.SetTickCount(1);
    control.SetTickValue(0, 0.25f);
    control.SetNext(1.0f);
    TestControlEffect* move = ControlsTestSite::EffectOf(control.SkinValues().moveEffect);
    move->hasScrollValue = true;
    // The effect reports a position, not a share of the way: 0.75 puts the centre at 70 and the
    // marker at 67. Read as a share of the way from 0.5 to 1 it would lead to 0.875.
    move->scrollValue = 0.75f;
    EXPECT_EQ(slider.Drawn(),
              (Events{"L0 clear", "image back/back 0,0 100x20 L0", "image shade/shade 0,0 100x20 clip 0,0 42x20 L0",
                      "image tick/tick 28,0 4x20 L0", "image mn/mn 47,2 6x15 L0", "image mf/mf 67,2 6x15 L0"}));
    // A segment to the track's end reaches the right edge; without effects the marker is
    // at the next value and nothing is cleared.
    control.SetOnOffValue(0, 0.5f);
    control.SetOnOffValue(1, 1.0f);
    control.SetTickCount(0);
    slider.site->xcard = true;
    EXPECT_EQ(slider.Drawn(),
              (Events{"image back/back 0,0 100x20 L0", "image shade/shade 0,0 100x20 clip 50,0 50x20 L0",
                      "image mn/mn 47,2 6x15 L0", "image mf/mf 87,2 6x15 L0"}));
}

TEST(VSliderTest, DrawPutsTheMarkerAtTheValueFromTheTopAndBlendsItsLook)
{
    PlacedControl slider(L"vslider",
                         L"<vslider image-back='back' margin='4,6' marker-nosel='mn' marker-focus='mf' "
                         L"marker-height='10' focus-out-effect='fout'/>");
    slider.site->height = 100;
    VSlider& control = As<VSlider>(slider);
    // The marker travels 100 - 4 - 6 - 10 = 80. At 0.25 its top is at 4 + 80 x 0.75 = 64, since
    // the value grows upward.
    control.SetCurrent(0.25f, VARIANT_TRUE);
    EXPECT_EQ(slider.Drawn(),
              (Events{"L0 clear", "L1 clear", "image back/back 0,0 100x100 L0", "image mn/mn 0,64 100x10 L1"}));
    slider.input->Activate(0, 0, 0);
    EXPECT_EQ(slider.Drawn(),
              (Events{"L0 clear", "L1 clear", "image back/back 0,0 100x100 L0", "image mf/mf 0,64 100x10 L1"}));
    // While the focus leaves, the look it goes to comes first in the pair and the one it comes
    // from second, and the effect is put on the marker's layer alone, so the background does not
    // fade.
    slider.input->Deactivate();
    EXPECT_EQ(slider.Drawn(),
              (Events{"L0 clear", "L1 clear", "L1 add fout", "image back/back 0,0 100x100 L0",
                      "image mn/mf 0,64 100x10 L1"}));
}

TEST(ScaleTest, DrawPutsOnlyTheChangingBarsOnTheTickChangeLayer)
{
    std::wstring xml = L"<scale image-on='on' image-on-focus='onf' image-off='off' spacing='2' "
                       L"tick-change-effect='tick'>";
    for (int bar = 0; bar < 4; ++bar)
        xml += L"<bar top='2' size='10,8'/>";
    xml += L"</scale>";
    PlacedControl scale(L"scale", xml);
    Scale& control = As<Scale>(scale);
    // Two of four bars are lit. Bars lie 10 + 2 = 12 apart, which gives x 0, 12, 24 and 36. The
    // jump leaves none in change, so they all go on layer 0.
    control.SetCurrent(0.5f, VARIANT_TRUE);
    EXPECT_EQ(scale.Drawn(),
              (Events{"L0 clear", "L1 clear", "L1 add tick", "image on/on 0,2 10x8 L0", "image on/on 12,2 10x8 L0",
                      "image off/off 24,2 10x8 L0", "image off/off 36,2 10x8 L0"}));
    // The lit count goes from 2 to 4. The first two bars look the same before and after and stay
    // on layer 0; the last two blend from off to on, on the layer that carries the effect.
    control.SetCurrent(1.0f, VARIANT_FALSE);
    EXPECT_EQ(scale.Drawn(),
              (Events{"L0 clear", "L1 clear", "L1 add tick", "image on/on 0,2 10x8 L0", "image on/on 12,2 10x8 L0",
                      "image on/off 24,2 10x8 L1", "image on/off 36,2 10x8 L1"}));
    // Held by a buddy, the lit bars take the focus look.
    ControlsTestSite::EffectOf(control.SkinValues().tickChangeEffect)->running = false;
    Face<IBuddyControl>(scale.element.Get())->AddBuddyRef(1);
    // Three layer entries come before the first bar, hence index 3.
    EXPECT_EQ(scale.Drawn()[3], "image onf/onf 0,2 10x8 L0");
}

TEST(ScaleTest, WhileTheFocusArrivesTheLitBarsBlendFromTheirUnfocusedLook)
{
    PlacedControl scale(L"scale",
                        L"<scale image-on='on' image-on-focus='onf' image-off='off' focus-in-effect='fin'>"
                        L"<bar size='10,8'/><bar size='10,8'/></scale>");
    As<Scale>(scale).SetCurrent(0.5f, VARIANT_TRUE);
    // The pointer brings the focus and starts the effect. One of two bars is lit; it blends from
    // the unfocused look, while the unlit one has a single look and nothing to blend.
    EXPECT_EQ(scale.input->PointerMove(5, 5), S_OK);
    EXPECT_EQ(scale.Drawn(),
              (Events{"L0 clear", "L1 clear", "L0 add fin", "image onf/on 0,0 10x8 L0", "image off/off 10,0 10x8 L0"}));
}

TEST(RatingTest, DrawShowsTheChangedStarsOnTheTickChangeLayer)
{
    PlacedControl rating(L"rating",
                         L"<rating count='5' image-back='bk' image-half-nosel='hn' image-on-nosel='on' "
                         L"image-half-focus='hf' image-on-focus='of' tick-change-effect='twinkle'/>");
    Rating& control = As<Rating>(rating);
    // The two calls set the previous and the current value: 4 half stars, then 8. Stars 0 and 1
    // stay lit on layer 0, 2 and 3 appear on layer 1 with "-" for no earlier image, and 4 has the
    // background alone.
    control.SetRating(0.4f);
    control.SetRating(0.8f);
    const Events changing{"L0 clear",
                          "L1 clear",
                          "L1 add twinkle",
                          "image bk/bk 0,0 20x20 L0",
                          "image on/on 0,0 20x20 L0",
                          "image bk/bk 20,0 20x20 L0",
                          "image on/on 20,0 20x20 L0",
                          "image bk/bk 40,0 20x20 L0",
                          "image on/- 40,0 20x20 L1",
                          "image bk/bk 60,0 20x20 L0",
                          "image on/- 60,0 20x20 L1",
                          "image bk/bk 80,0 20x20 L0"};
    EXPECT_EQ(rating.Drawn(), changing);
    // Settled at 0.5: two full stars and a half one, in the look of the buddy's focus.
    control.SetRating(0.5f);
    ControlsTestSite::EffectOf(control.SkinValues().tickChangeEffect)->running = false;
    Face<IBuddyControl>(rating.element.Get())->AddBuddyRef(1);
    const Events settled = rating.Drawn();
    EXPECT_EQ(Events(settled.begin() + 3, settled.end()),
              (Events{"image bk/bk 0,0 20x20 L0", "image of/of 0,0 20x20 L0", "image bk/bk 20,0 20x20 L0",
                      "image of/of 20,0 20x20 L0", "image bk/bk 40,0 20x20 L0", "image hf/hf 40,0 20x20 L0",
                      "image bk/bk 60,0 20x20 L0", "image bk/bk 80,0 20x20 L0"}));
    // Stars that would be narrower than a pixel are not drawn.
    rating.site->width = 4;
    EXPECT_EQ(rating.Drawn(), Events{});
}

TEST(ProgressTest, DrawFillsTheLeftPartUpToTheShownValue)
{
    PlacedControl progress(L"progress", L"<progress image-back='bk' image-progress='fill' move-effect='slide'/>");
    Progress& control = As<Progress>(progress);
    // The fill is drawn at the full 100 x 20 and clipped to 100 x 0.5 = 50, so its image is
    // uncovered rather than stretched.
    control.SetCurrent(0.5f, VARIANT_TRUE);
    EXPECT_EQ(progress.Drawn(),
              (Events{"L0 clear", "image bk/bk 0,0 100x20 L0", "image fill/fill 0,0 100x20 clip 0,0 50x20 L0"}));
    control.SetCurrent(1.0f, VARIANT_FALSE);
    TestControlEffect* slide = ControlsTestSite::EffectOf(control.SkinValues().moveEffect);
    slide->hasScrollValue = true;
    slide->scrollValue = 0.75f;
    EXPECT_EQ(progress.Drawn()[2], "image fill/fill 0,0 100x20 clip 0,0 75x20 L0");
    // Drawing has taken over the effect's position as the shown value, although the value set is
    // 1.
    EXPECT_EQ(control.Displayed(), 0.75f);
    // Without effects the bar shows the value itself, clamped.
    progress.site->xcard = true;
    // The clamp works on what is drawn: 1.5 would make the clip 150 wide, past the control's right
    // edge.
    control.SetCurrent(1.5f, VARIANT_TRUE);
    EXPECT_EQ(progress.Drawn(), (Events{"image bk/bk 0,0 100x20 L0", "image fill/fill 0,0 100x20 clip 0,0 100x20 L0"}));
}
