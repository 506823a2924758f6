/*
 * Loads XML elements through the host's property tables and checks which field of the value
 * structs each attribute reaches. The first test runs two tables over one element, and each picks
 * out the attributes it knows. The second covers the table for layout groups.
 */
#include "Lumaro/ui/skin/HostPropertyTables.h"
#include "Lumaro/ui/skin/SkinTestHelpers.h"
#include "Lumaro/ui/skin/SkinValues.h"

#include <gtest/gtest.h>

namespace skin_test {
namespace {

TEST(HostPropertyTablesTest, SiteValuesLandInTheirKinds)
{
    ComPtr<IXMLDOMElement> element =
        ParseElement(L"<c id='ok' pos='10,20' size='30,40' resize='both' visible='no' disabled='yes'"
                     L" visibility-off-effect='hide' visibility-on-effect='show' yield-off-effect='y3'"
                     L" enable-effect='e11' overlay-effect='+o12' focus-sound='tick.wav' page-out-sound='out'"
                     L" tooltip='Tip'/>");
    ControlBaseValues base;
    ControlEffectValues effects;
    // Success is tested with GE because a load returns S_FALSE when the attribute of the table's
    // last record is absent, which is no error.
    ASSERT_GE(PropertyTable::LoadFromXml(&kControlBaseTable, element.Get(), nullptr, nullptr, &base), S_OK);
    ASSERT_GE(PropertyTable::LoadFromXml(&kControlEffectsTable, element.Get(), nullptr, nullptr, &effects), S_OK);
    EXPECT_EQ(TextOf(base.id), L"ok");
    EXPECT_EQ(base.position[1], 20);
    EXPECT_EQ(base.size[0], 30);
    EXPECT_EQ(base.resize, 3);
    EXPECT_EQ(base.visible, 0);
    EXPECT_EQ(base.disabled, 1);

    // The slot comes from the table, not from the order in the XML. Slots 0 and 1 are on and off,
    // the reverse of the kinds that StartEffect takes, where 1 shows and 0 hides.
    EXPECT_EQ(TextOf(effects.effects[0].effectText), L"show");
    EXPECT_EQ(TextOf(effects.effects[1].effectText), L"hide");
    // No attribute fills this slot, so its text stays null.
    EXPECT_EQ(TextOf(effects.effects[2].effectText), L"(null)");
    EXPECT_EQ(TextOf(effects.effects[3].effectText), L"y3");
    EXPECT_EQ(TextOf(effects.effects[11].effectText), L"e11");
    EXPECT_EQ(TextOf(effects.effects[12].effectText), L"+o12");
    // A name with a file extension is joined to the sounds folder, and without a resolver there is
    // no base in front of it. The bare name 'out' is kept as it is.
    EXPECT_EQ(TextOf(effects.sounds[0].name), L"sounds/tick.wav");
    EXPECT_EQ(TextOf(effects.sounds[5].name), L"out");
    EXPECT_EQ(TextOf(effects.tooltip), L"Tip");
}

TEST(HostPropertyTablesTest, LayoutGroupsReadEveryAttribute)
{
    ComPtr<IXMLDOMElement> element =
        ParseElement(L"<group dir='ver' id='g' image='panel' collapsed='true' collapseeffecttime='250' clip='1'"
                     L" refposid='r' refpos='lower-right' refwid='w' refhid='h' sizemin='5,6' control1='0.25'"
                     L" control2='0.75'/>");
    LayoutGroupValues group;
    ASSERT_GE(PropertyTable::LoadFromXml(&kLayoutGroupTable, element.Get(), nullptr, nullptr, &group), S_OK);
    EXPECT_EQ(group.vertical, 1);
    EXPECT_EQ(TextOf(group.id), L"g");
    EXPECT_EQ(TextOf(group.image.name), L"panel");
    EXPECT_EQ(group.collapsed, 1);
    EXPECT_EQ(group.collapseEffectTime, 250);
    EXPECT_EQ(group.clip, 1);
    EXPECT_EQ(TextOf(group.referencePositionId), L"r");
    // The same number as the lower right anchor of GetAnchorPoint.
    EXPECT_EQ(group.referencePosition, 4);
    EXPECT_EQ(TextOf(group.referenceWidthId), L"w");
    EXPECT_EQ(TextOf(group.referenceHeightId), L"h");
    EXPECT_EQ(group.minimumSize[1], 6);
    EXPECT_FLOAT_EQ(group.controlPoint1, 0.25f);
    EXPECT_FLOAT_EQ(group.controlPoint2, 0.75f);
}

} // namespace
} // namespace skin_test
