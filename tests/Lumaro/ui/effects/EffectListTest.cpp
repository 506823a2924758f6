#include "Lumaro/ui/effects/EffectList.h"
#include "Lumaro/ui/skin/EffectGroup.h"
#include "Lumaro/ui/skin/Theme.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A clock the effects of one test share, in ticks.
struct TestClock {
    int now = 0;
    std::vector<std::string> log;
};

// Runs for its duration from Start; its transform translates x by offset or scales x.
class TimedEffect final : public ComObject<IEffect> {
public:
    TimedEffect(TestClock& clock, std::string name, int duration, float offset, float scale)
            : clock_(clock),
              name_(std::move(name)),
              duration_(duration),
              offset_(offset),
              scale_(scale)
    {}

    HRESULT Clone(IEffect** effect) override
    {
        *effect = MakeComObject<TimedEffect>(clock_, name_ + "'", duration_, offset_, scale_).Detach();
        return S_OK;
    }
    HRESULT SetTarget(IControlElement*) override { return Record("target"); }
    HRESULT ReleaseTarget() override { return S_OK; }
    HRESULT DescribeParameters(IUnknown*) override { return S_OK; }
    HRESULT LoadParameters(IXMLDOMElement*, ResourceResolver*, ResourceResolver*) override { return S_OK; }
    HRESULT Start(LONG kind) override
    {
        start_ = clock_.now;
        return Record("start " + std::to_string(kind));
    }
    HRESULT Stop() override
    {
        start_ = -1000;
        return S_OK;
    }
    HRESULT IsRunning(LONG* running) override
    {
        *running = start_ >= 0 && clock_.now < start_ + duration_ ? 1 : 0;
        return S_OK;
    }
    HRESULT SuppressCascade() override { return S_OK; }
    HRESULT ApplyTransform(float* matrix) override
    {
        matrix[0] = scale_;
        matrix[12] = offset_;
        return S_OK;
    }
    HRESULT ApplyProjection(float*, LONG*) override { return S_OK; }
    HRESULT ApplyColorOffset(float*, float*, float*) override { return S_OK; }
    HRESULT ApplyColorScale(float*, float*, float*, float*) override { return S_OK; }
    HRESULT ApplyCrossfade(float*, float*, float*, float*) override { return S_OK; }
    HRESULT ApplyAlpha(float*, float*, float*, float* alpha) override
    {
        *alpha *= 0.5f;
        return Record("alpha");
    }
    HRESULT ApplyHighlight(float*, float*, float*, float*, ImageTexture**) override { return S_OK; }
    HRESULT ReservedStage() override { return S_OK; }
    HRESULT ApplyScroll(float, float, float*) override { return S_OK; }
    HRESULT SetDelay(LONG) override { return S_OK; }

private:
    HRESULT Record(const std::string& what)
    {
        clock_.log.push_back(name_ + " " + what);
        return S_OK;
    }

    TestClock& clock_;
    std::string name_;
    int duration_;
    float offset_;
    float scale_;
    int start_ = -1000;
};

class EffectListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Define(L"a", "a", 2, 10.0f, 1.0f);
        Define(L"b", "b", 3, 0.0f, 2.0f);
    }
    void Define(const wchar_t* id, const std::string& name, int duration, float offset, float scale)
    {
        ThemeEffectEntry* entry = theme.AddEffect(L"timed", L"urn:test", id);
        entry->effect = MakeComObject<TimedEffect>(clock, name, duration, offset, scale);
    }
    LONG Running(IEffect* effect)
    {
        LONG running = -1;
        effect->IsRunning(&running);
        return running;
    }
    float Alpha(IEffect* effect)
    {
        float r = 1, g = 1, b = 1, alpha = 1;
        effect->ApplyAlpha(&r, &g, &b, &alpha);
        return alpha;
    }

    TestClock clock;
    Theme theme;
};

TEST_F(EffectListTest, EffectTextsMakeSequencesAndGroups)
{
    ComPtr<IEffect> effect;
    LONG additive = -1;
    ASSERT_EQ(CreateEffectList(&theme, L"+a", nullptr, &effect, &additive), S_OK);
    EXPECT_EQ(additive, 1);
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(CreateEffectList(&theme, L"a", nullptr, &effect, &additive), S_OK);
    EXPECT_EQ(additive, 0);
    ASSERT_NE(effect, nullptr);

    ComPtr<IEffect> none;
    EXPECT_EQ(CreateEffectList(&theme, L"x; y", nullptr, &none, &additive), S_OK);
    EXPECT_EQ(none, nullptr);

    // One after the other: b starts when a has finished, then the list stays on b.
    ComPtr<IEffect> sequence;
    ASSERT_EQ(CreateEffectList(&theme, L"a ; b", nullptr, &sequence, &additive), S_OK);
    clock.log.clear();
    sequence->Start(4);
    EXPECT_EQ(clock.log, (std::vector<std::string>{"a' start 4"}));
    EXPECT_EQ(Running(sequence.Get()), 1);
    clock.now = 2;
    EXPECT_EQ(Running(sequence.Get()), 1);
    EXPECT_EQ(clock.log, (std::vector<std::string>{"a' start 4", "b' start 4"}));
    clock.now = 5;
    EXPECT_EQ(Running(sequence.Get()), 0);
    clock.log.clear();
    EXPECT_FLOAT_EQ(Alpha(sequence.Get()), 0.5f);
    EXPECT_EQ(clock.log, (std::vector<std::string>{"b' alpha"}));

    // Together: both start at once.
    ComPtr<IEffect> together;
    ASSERT_EQ(CreateEffectList(&theme, L"a,b", nullptr, &together, &additive), S_OK);
    clock.log.clear();
    together->Start(-1);
    EXPECT_EQ(clock.log, (std::vector<std::string>{"a' start -1", "b' start -1"}));
    EXPECT_FLOAT_EQ(Alpha(together.Get()), 0.25f);
    clock.now = 7;
    EXPECT_EQ(Running(together.Get()), 1);
    clock.now = 8;
    EXPECT_EQ(Running(together.Get()), 0);
}

TEST_F(EffectListTest, TheThemeClonesPrototypesAndGroupsSeveralIds)
{
    ComPtr<IEffect> single;
    ASSERT_EQ(theme.CreateEffect(L" a ", &single), S_OK);
    ASSERT_NE(single, nullptr);
    ComPtr<IEffect> prototype;
    ASSERT_EQ(theme.FindEffect(L"a", &prototype), S_OK);
    EXPECT_NE(single, prototype);

    ComPtr<IEffect> halfDefined;
    ASSERT_EQ(theme.CreateEffect(L"a,undefined", &halfDefined), S_OK);
    auto* group = dynamic_cast<EffectGroup*>(halfDefined.Get());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->Children().size(), 1u);

    ComPtr<IEffect> undefined;
    EXPECT_EQ(theme.CreateEffect(L"undefined", &undefined), S_OK);
    EXPECT_EQ(undefined, nullptr);
    EXPECT_EQ(theme.FindEffect(L"undefined", &undefined), S_FALSE);

    // An id is found whatever element and namespace defined it.
    theme.AddEffect(L"other", nullptr, L"c")->effect = MakeComObject<TimedEffect>(clock, "c", 1, 0.0f, 1.0f);
    ComPtr<IEffect> c;
    EXPECT_EQ(theme.FindEffect(L"c", &c), S_OK);

    Theme copy;
    ASSERT_EQ(theme.CopyInto(copy), S_OK);
    ComPtr<IEffect> copied;
    ASSERT_EQ(copy.FindEffect(L"a", &copied), S_OK);
    EXPECT_NE(copied, prototype);
    theme.PurgeUnused();
    EXPECT_TRUE(theme.Effects().empty());
}

TEST_F(EffectListTest, AGroupMultipliesItsChildrenInOrder)
{
    auto group = MakeComObject<EffectGroup>();
    group->AddChild(MakeComObject<TimedEffect>(clock, "move", 1, 10.0f, 1.0f).Get());
    group->AddChild(MakeComObject<TimedEffect>(clock, "scale", 1, 0.0f, 2.0f).Get());
    float matrix[16];
    SetIdentityMatrix(matrix);
    ASSERT_EQ(group->ApplyTransform(matrix), S_OK);
    // Translating then scaling (row vectors): x' = (x + 10) * 2.
    EXPECT_FLOAT_EQ(matrix[0], 2.0f);
    EXPECT_FLOAT_EQ(matrix[12], 20.0f);
    EXPECT_FLOAT_EQ(matrix[15], 1.0f);
    EXPECT_EQ(group->LoadParameters(nullptr, nullptr, nullptr), E_NOTIMPL);

    auto empty = MakeComObject<EffectList>();
    EXPECT_EQ(Running(empty.Get()), 0);
    SetIdentityMatrix(matrix);
    EXPECT_EQ(empty->ApplyTransform(matrix), S_OK);
    EXPECT_FLOAT_EQ(matrix[0], 1.0f);
}

} // namespace
