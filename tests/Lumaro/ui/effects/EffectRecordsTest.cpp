#include "Lumaro/ui/OsdEngineTestHelpers.h"
#include "Lumaro/ui/skin/SkinTestHelpers.h"
#include "Lumaro/ui/skin/Theme.h"
#include "platform/text/Utf.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>

namespace {

// The attribute fields of a control: four effect records of its own and one of a
// repeated sub-item entry.
struct EffectFields {
    EffectReference plain;
    EffectReference additive;
    EffectReference unknown;
    EffectReference unset;
    EffectReference item;
};

constexpr LONG Offset(std::size_t offset)
{
    return static_cast<LONG>(offset);
}

const PropertyTable kOwnRecords[] = {
    {L"plain-effect", ptEffect, Offset(offsetof(EffectFields, plain))},
    {L"added-effect", ptEffect, Offset(offsetof(EffectFields, additive))},
    {L"unknown-effect", ptEffect, Offset(offsetof(EffectFields, unknown))},
    {L"unset-effect", ptEffect, Offset(offsetof(EffectFields, unset))},
};
const PropertyTable kItemRecords[] = {
    {L"item-effect", ptEffect, Offset(offsetof(EffectFields, item))},
};
const ChildPropertyTable kTables[] = {
    {nullptr, kOwnRecords, 4, 0},
    {L"item", kItemRecords, 1, 1},
};

// An engine whose current theme defines "fade" and "slide", without effect plug-ins
// until a test loads the test plug-in.
class EffectRecordsTest : public osd_test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        theme.AddEffect(L"recording", L"urn:test", L"fade")->effect =
            MakeComObject<skin_test::RecordingEffect>(log, "fade");
        theme.AddEffect(L"recording", L"urn:test", L"slide")->effect =
            MakeComObject<skin_test::RecordingEffect>(log, "slide");
        engine->Resources().SetCurrentTheme(&theme);
        fields.plain.effectText = const_cast<wchar_t*>(L"fade");
        fields.additive.effectText = const_cast<wchar_t*>(L"+slide;fade");
        fields.unknown.effectText = const_cast<wchar_t*>(L"none");
        fields.unset.state = 7;
        fields.item.effectText = const_cast<wchar_t*>(L"fade");
    }

    void TearDown() override
    {
        for (EffectReference* reference :
             {&fields.plain, &fields.additive, &fields.unknown, &fields.unset, &fields.item})
            if (reference->effect)
                reference->effect->Release();
        theme.RemoveAll();
        EngineTest::TearDown();
    }

    HRESULT CreateEffects()
    {
        PropertyTableList list{&fields, 2, kTables};
        return static_cast<IOsdEffectService*>(&engine->Plugins())->CreateEffects(&list);
    }

    Theme theme;
    std::vector<std::string> log;
    EffectFields fields = {};
    test_support::TemporaryFolder root;
};

TEST_F(EffectRecordsTest, TheControlsOwnSetRecordsGetTheirEffectsOnceAnEffectPlugInIsLoaded)
{
    ASSERT_EQ(CreateEffects(), S_OK);
    EXPECT_EQ(fields.plain.effect, nullptr) << "no effect plug-in yet";

    std::filesystem::create_directories(root.Path() + "/Effects");
    std::filesystem::copy_file(LUMARO_TEST_PLUGIN, root.Path() + "/Effects/effects.so");
    ASSERT_EQ(engine->Plugins().LoadExtensions(Utf8ToWide(root.Path() + "/"), Utf8ToWide(root.Path() + "/")), S_OK);
    // A second pass replaces the effects of the first (the sanitizer sees a leak).
    ASSERT_EQ(CreateEffects(), S_OK);
    ASSERT_EQ(CreateEffects(), S_OK);
    EXPECT_EQ(static_cast<IOsdEffectService*>(&engine->Plugins())->CreateEffects(nullptr), E_POINTER);

    ASSERT_NE(fields.plain.effect, nullptr);
    EXPECT_EQ(fields.plain.state, 0);
    ASSERT_NE(fields.additive.effect, nullptr);
    EXPECT_EQ(fields.additive.state, 1);
    EXPECT_EQ(fields.unknown.effect, nullptr);
    EXPECT_EQ(fields.unset.effect, nullptr);
    EXPECT_EQ(fields.unset.state, 7) << "an unset record is left alone";
    EXPECT_EQ(fields.item.effect, nullptr) << "a sub-item's records are not the control's";

    // Each is the sequence of its text: the additive one starts with "slide".
    log.clear();
    fields.plain.effect->Start(4);
    fields.additive.effect->Start(5);
    EXPECT_EQ(log, (std::vector<std::string>{"fade start 4", "slide start 5"}));
}

} // namespace
