#include "Lumaro/ui/effects/EffectStack.h"
#include "Lumaro/ui/OsdEngineTestHelpers.h"
#include "Lumaro/ui/skin/ControlSite.h"
#include "Lumaro/ui/skin/SkinTestHelpers.h"
#include "Lumaro/ui/skin/Theme.h"

#include <gtest/gtest.h>

namespace {

using Log = std::vector<std::string>;
using skin_test::RecordingEffect;

// A site on a page of an engine whose theme defines "shift" (translates x by 10),
// "grow" (scales x by 2) and the plain effects "yield", "show" and "over".
class EffectStackTest : public osd_test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        Define(L"shift", "shift", 1, 10);
        Define(L"grow", "grow", 2, 0);
        Define(L"yield", "yield", 1, 0);
        Define(L"show", "show", 1, 0);
        Define(L"over", "over", 1, 0);
        engine->Resources().SetCurrentTheme(&theme);
        page = new Page(engine.get());
        site = MakeComObject<ControlSite>(engine.get(), page);
    }

    void TearDown() override
    {
        site = nullptr;
        page->Release();
        theme.RemoveAll();
        EngineTest::TearDown();
    }

    void Define(const wchar_t* id, const char* name, float scale, float offset)
    {
        theme.AddEffect(L"recording", L"urn:test", id)->effect =
            MakeComObject<RecordingEffect>(log, name, scale, offset);
    }

    void Load(const std::wstring& xml)
    {
        ComPtr<IXMLDOMElement> element = skin_test::ParseElement(xml);
        ASSERT_TRUE(SUCCEEDED(site->LoadProperties(element.Get(), nullptr, nullptr, nullptr, nullptr, 0, nullptr)));
        ASSERT_EQ(site->ResolveResources(nullptr), S_OK);
    }

    ComPtr<IEffectStack> Stack(bool overlay)
    {
        ComPtr<IEffectStack> stack;
        EXPECT_EQ(overlay ? site->CreateOverlayEffectStack(&stack) : site->CreateEffectStack(&stack), S_OK);
        return stack;
    }

    // The effects the stack's alpha stage visits, in order.
    Log AlphaVisits(IEffectStack* stack)
    {
        log.clear();
        float r = 1, g = 1, b = 1, alpha = 1;
        stack->ApplyAlpha(&r, &g, &b, &alpha);
        Log visits;
        visits.swap(log);
        return visits;
    }

    LONG Running(IEffect* effect)
    {
        LONG running = -1;
        effect->IsRunning(&running);
        return running;
    }

    Theme theme;
    Log log;
    Page* page = nullptr;
    ComPtr<ControlSite> site;
};

TEST_F(EffectStackTest, AnEmptyStackGivesTheIdentityAndDoesNotRun)
{
    ComPtr<IEffectStack> stack = Stack(false);
    float matrix[16] = {};
    EXPECT_EQ(stack->ApplyTransform(matrix), S_OK);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(matrix[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    EXPECT_EQ(Running(stack.Get()), 0);
    ImageTexture* image = nullptr;
    float u = 0, v = 0, w = 0, h = 0;
    EXPECT_EQ(stack->ApplyHighlight(&u, &v, &w, &h, &image), S_OK);
    EXPECT_EQ(image, nullptr);
}

TEST_F(EffectStackTest, TransformsMultiplyInVisitingOrder)
{
    Load(L"<c forward-in-effect='grow'/>");
    site->StartEffect(4, nullptr);
    ComPtr<IEffectStack> stack = Stack(false);
    auto shift = MakeComObject<RecordingEffect>(log, "own", 1.0f, 10.0f);
    stack->AddEffect(shift.Get());
    float matrix[16] = {};
    EXPECT_EQ(stack->ApplyTransform(matrix), S_OK);
    // Translate, then scale: the translation is scaled too.
    EXPECT_EQ(matrix[0], 2.0f);
    EXPECT_EQ(matrix[12], 20.0f);
}

TEST_F(EffectStackTest, TheOverlayStackLeavesOutTheYieldEffects)
{
    Load(L"<c yield-on-effect='yield' visibility-on-effect='show' overlay-effect='over'/>");
    site->StartEffect(2, nullptr);
    site->StartEffect(1, nullptr);
    site->SetOverlayEffectState(1);
    auto extraYield = MakeComObject<RecordingEffect>(log, "extra-yield");
    auto extraTransition = MakeComObject<RecordingEffect>(log, "extra-forward");
    site->StartExtraEffect(extraYield.Get(), 3);
    site->StartExtraEffect(extraTransition.Get(), 4);
    auto own = MakeComObject<RecordingEffect>(log, "own");

    ComPtr<IEffectStack> stack = Stack(false);
    ComPtr<IEffectStack> overlay = Stack(true);
    stack->AddEffect(own.Get());
    overlay->AddEffect(own.Get());
    EXPECT_EQ(
        AlphaVisits(stack.Get()),
        (Log{"own alpha", "over alpha", "show alpha", "yield alpha", "extra-yield alpha", "extra-forward alpha"}));
    EXPECT_EQ(AlphaVisits(overlay.Get()), (Log{"own alpha", "over alpha", "show alpha", "extra-forward alpha"}));

    // The overlay effect is visited only while the site's overlay state is on.
    site->SetOverlayEffectState(0);
    EXPECT_EQ(AlphaVisits(overlay.Get()), (Log{"own alpha", "show alpha", "extra-forward alpha"}));

    EXPECT_EQ(stack->ClearEffects(), S_OK);
    EXPECT_EQ(stack->AddEffect(nullptr), S_OK);
    EXPECT_EQ(AlphaVisits(stack.Get()), (Log{"show alpha", "yield alpha", "extra-yield alpha", "extra-forward alpha"}));
}

TEST_F(EffectStackTest, RunningAsksEveryEffectAndTheLastHighlightWins)
{
    Load(L"<c overlay-effect='over'/>");
    ComPtr<IEffectStack> stack = Stack(true);
    EXPECT_EQ(Running(stack.Get()), 0);
    // The overlay effect counts whatever the overlay state.
    site->StartEffect(12, nullptr);
    site->SetOverlayEffectState(0);
    site->StartEffect(12, nullptr);
    EXPECT_EQ(Running(stack.Get()), 1);

    auto first = MakeComObject<RecordingEffect>(log, "first");
    auto second = MakeComObject<RecordingEffect>(log, "second");
    auto none = MakeComObject<RecordingEffect>(log, "none");
    first->highlight = reinterpret_cast<ImageTexture*>(first.Get());
    second->highlight = reinterpret_cast<ImageTexture*>(second.Get());
    stack->AddEffect(first.Get());
    stack->AddEffect(second.Get());
    stack->AddEffect(none.Get());
    ImageTexture* image = nullptr;
    float u = 0, v = 0, w = 0, h = 0;
    stack->ApplyHighlight(&u, &v, &w, &h, &image);
    EXPECT_EQ(image, reinterpret_cast<ImageTexture*>(second.Get()));
}

TEST_F(EffectStackTest, TheStackIsNoEffectOfItsOwn)
{
    ComPtr<IEffectStack> stack = Stack(false);
    ComPtr<IEffect> clone;
    EXPECT_EQ(stack->Clone(&clone), E_NOTIMPL);
    EXPECT_EQ(stack->SetTarget(nullptr), E_NOTIMPL);
    EXPECT_EQ(stack->ReleaseTarget(), E_NOTIMPL);
    EXPECT_EQ(stack->Start(0), E_NOTIMPL);
    EXPECT_EQ(stack->Stop(), E_NOTIMPL);
    EXPECT_EQ(stack->SuppressCascade(), S_OK);
    EXPECT_EQ(stack->SetDelay(5), S_OK);
    ComPtr<IEffect> asEffect;
    EXPECT_EQ(stack->QueryInterface(IEffect::Iid, reinterpret_cast<void**>(&asEffect)), S_OK);
}

} // namespace
