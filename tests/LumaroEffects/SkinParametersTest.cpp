// Parameters read from skin elements by the engine's attribute reader, through the
// records each effect hands over: every field layout as the reader writes it.
#include "LumaroEffects/EffectTestHelpers.h"

#include "platform/xml/XmlDom.h"

#include <gtest/gtest.h>

namespace {

using SkinParametersTest = EffectTest;

ComPtr<IXMLDOMElement> Element(const wchar_t* xml)
{
    ComPtr<IXMLDOMDocument2> document;
    EXPECT_EQ(CreateDomDocument(&document), S_OK);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    ComPtr<IXMLDOMElement> element;
    if (document && document->loadXML(xml, &loaded) == S_OK && loaded)
        document->get_documentElement(&element);
    EXPECT_TRUE(element) << "the XML parses";
    return element;
}

// A new effect of the type with its parameters read from the element's text.
ComPtr<IEffect> Loaded(TestEffectHost* host, const wchar_t* type, const wchar_t* xml)
{
    ComPtr<IEffect> effect = MakeEffect(type, host);
    ComPtr<IXMLDOMElement> element = Element(xml);
    if (effect && element) {
        // The reader's answer: S_FALSE when the element lacks the last attribute.
        EXPECT_TRUE(SUCCEEDED(effect->LoadParameters(element.Get(), nullptr, nullptr)));
    }
    return effect;
}

} // namespace

TEST_F(SkinParametersTest, TimedValuesAndFlagsLandInTheirFields)
{
    ComPtr<IEffect> fade =
        Loaded(host.Get(), L"fade",
               L"<fade duration='1000' start-alpha='1' stop-alpha='0' control1='0' control2='1' only3d='yes'/>");
    fade->SetTarget(target.Get());
    fade->Start(-1);
    At(250);
    float alpha = 1, unused = 0;
    fade->ApplyAlpha(&unused, &unused, &unused, &alpha);
    EXPECT_FLOAT_EQ(alpha, 1 - 0.15625f);
    host->displayMethod = 0;
    alpha = 1;
    fade->ApplyAlpha(&unused, &unused, &unused, &alpha);
    EXPECT_EQ(alpha, 1) << "only3d was read";

    ComPtr<IEffect> brightness =
        Loaded(host.Get(), L"brightness", L"<brightness duration='100' stop-bright='0.25, 0.5, 0.75' repeat='1'/>");
    host->displayMethod = 1;
    At(0);
    brightness->Start(-1);
    At(100);
    float rgb[3] = {};
    brightness->ApplyColorOffset(&rgb[0], &rgb[1], &rgb[2]);
    EXPECT_FLOAT_EQ(rgb[0], 0.25f);
    EXPECT_FLOAT_EQ(rgb[1], 0.5f);
    EXPECT_FLOAT_EQ(rgb[2], 0.75f);
    LONG running = 0;
    host->animationsDisabled = true;
    brightness->IsRunning(&running);
    EXPECT_EQ(running, 0) << "over; repeat was read, so disabling alone would not stop it";
}

TEST_F(SkinParametersTest, PositionsVectorsReferencesAndStringsLandInTheirFields)
{
    target->site->others[L"other"] = {300, 400, 60, 30};
    ComPtr<IEffect> move = Loaded(host.Get(), L"move",
                                  L"<move duration='100' pos-start='3,4' refposid-stop='nobody' refpos-stop='center'"
                                  L" pos-stop='5,6' z-stop='40'/>");
    // Read again: the reader replaces the string, freeing the one before.
    ComPtr<IXMLDOMElement> again = Element(L"<move refposid-stop='other' refpos-stop='lower-right'/>");
    ASSERT_TRUE(SUCCEEDED(move->LoadParameters(again.Get(), nullptr, nullptr)));
    move->SetTarget(target.Get());
    move->Start(-1);
    At(100);
    Matrix16 matrix = IdentityMatrix();
    move->ApplyTransform(matrix.m);
    float out[3];
    TransformPoint(matrix, 10, 20, 0, out);
    EXPECT_FLOAT_EQ(out[0], 360 + 5);
    EXPECT_FLOAT_EQ(out[1], 430 + 6);
    EXPECT_FLOAT_EQ(out[2], 40);

    ComPtr<IEffect> clone;
    ASSERT_EQ(move->Clone(&clone), S_OK);
    move = nullptr;
    clone->SetTarget(target.Get());
    clone->Start(-1);
    matrix = IdentityMatrix();
    clone->ApplyTransform(matrix.m);
    TransformPoint(matrix, 10, 20, 0, out);
    EXPECT_FLOAT_EQ(out[0], 13) << "the clone's own copy of the id outlives the source";

    ComPtr<IEffect> flip =
        Loaded(host.Get(), L"flip", L"<flip duration='100' stop-angle='180' axis='0,1,0' point='7,8,9' relative='0'/>");
    flip->SetTarget(target.Get());
    At(0);
    flip->Start(-1);
    At(100);
    matrix = IdentityMatrix();
    flip->ApplyTransform(matrix.m);
    TransformPoint(matrix, 17, 8, 9, out);
    EXPECT_NEAR(out[0], -3, 1e-4f);
    EXPECT_NEAR(out[1], 8, 1e-4f);
    EXPECT_NEAR(out[2], 9, 1e-4f);
}

TEST_F(SkinParametersTest, TheCascadeReadsItsEffectText)
{
    ComPtr<IEffect> cascade =
        Loaded(host.Get(), L"cascade", L"<cascade totaltime='600' effect='fade;zoom' forward='no' firstitemlast='1'/>");
    ASSERT_EQ(host->loadTables->records[1].type, ptEffect);
    const auto* field = reinterpret_cast<const EffectReference*>(static_cast<BYTE*>(host->loadTarget)
                                                                 + host->loadTables->records[1].offset);
    ASSERT_NE(field->effectText, nullptr);
    EXPECT_STREQ(field->effectText, L"fade;zoom");
    EXPECT_EQ(field->state, 1);

    ComPtr<TestCascadeElement> group = MakeComObject<TestCascadeElement>();
    cascade->SetTarget(group.Get());
    cascade->Start(2);
    ASSERT_EQ(group->calls.size(), 1u);
    EXPECT_EQ(group->calls[0].totalTime, 600);
    EXPECT_EQ(group->calls[0].forward, 0);
    EXPECT_EQ(group->calls[0].firstItemLast, 1);
    EXPECT_EQ(group->calls[0].kind, 2);
}
