/*
 * Tests how attribute texts become typed values, by loading small elements through property tables
 * into a struct with a field for each type code. The fields start with values that no tested input
 * produces by accident, so a check can tell a stored value from one left alone. Numbers, keywords,
 * fonts and plain strings need no resolver. The image and sound tests pass two, the skin's first
 * and the default theme's second, to show which one wins and what happens when neither has the
 * file.
 */
#include "Lumaro/ui/skin/StyleParser.h"
#include "Lumaro/ui/skin/SkinTestHelpers.h"
#include "platform/com/TaskMem.h"
#include "support/DecimalCommaLocale.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <limits>

namespace skin_test {
namespace {

// One field of every type code.
struct AllTypes {
    // The parser stores strings in task memory, so they are freed here, and a null is allowed. Do
    // not copy this struct: both copies would free the same strings.
    ~AllTypes()
    {
        for (wchar_t* text :
             {string, imageSource, soundFile, icon.name, font.name, image.name, sound.name, effect.effectText, event})
            CoTaskMemFree(text);
    }

    LONG integer = -1;
    LONG position[2] = {-1, -1};
    LONG vector[3] = {-1, -1, -1};
    float real = -1;
    float triple[3] = {-1, -1, -1};
    // 7 is neither false nor true, so a boolean that was not loaded stands out. The direction
    // below uses the same value.
    BYTE boolean = 7;
    SkinMargin margin = {-1, -1, -1, -1, 0};
    wchar_t* string = nullptr;
    wchar_t* imageSource = nullptr;
    wchar_t* soundFile = nullptr;
    NamedHandle icon = {};
    NamedHandle font = {};
    NamedHandle image = {};
    NamedHandle sound = {};
    EffectReference effect = {};
    wchar_t* event = nullptr;
    LONG alignment = -1;
    LONG reference = -1;
    SkinFontStyle fontStyle;
    LONG trimming = -1;
    LONG resize = -1;
    BYTE direction = 7;
};

// The cast is needed because a record keeps its offset as a LONG.
#define FIELD(member) static_cast<LONG>(offsetof(AllTypes, member))
// The last record matters: whether 'dir' is present decides between S_OK and S_FALSE, and a test
// below relies on that.
const PropertyTable kAllRecords[] = {
    {L"i", ptInteger, FIELD(integer)},
    {L"pos", ptPosition, FIELD(position)},
    {L"vec", ptVector, FIELD(vector)},
    {L"f", ptFloat, FIELD(real)},
    {L"f3", ptFloatTriple, FIELD(triple)},
    {L"b", ptBoolean, FIELD(boolean)},
    {L"margin", ptMargin, FIELD(margin)},
    {L"s", ptString, FIELD(string)},
    {L"src", ptImageSource, FIELD(imageSource)},
    {L"sndfile", ptSoundFile, FIELD(soundFile)},
    {L"icon", ptIcon, FIELD(icon)},
    {L"font", ptFont, FIELD(font)},
    {L"image", ptImage, FIELD(image)},
    {L"sound", ptSound, FIELD(sound)},
    {L"effect", ptEffect, FIELD(effect)},
    {L"event", ptEvent, FIELD(event)},
    {L"align", ptAlignment, FIELD(alignment)},
    {L"refpos", ptReferencePosition, FIELD(reference)},
    {L"style", ptFontStyle, FIELD(fontStyle)},
    {L"trimming", ptTrimming, FIELD(trimming)},
    {L"resize", ptResize, FIELD(resize)},
    {L"dir", ptDirection, FIELD(direction)},
};
// A record without a name reads the text inside the element instead of an attribute.
const PropertyTable kTextRecord[] = {{nullptr, ptInteger, FIELD(integer)}};
#undef FIELD
const ChildPropertyTable kAllTypes = {nullptr, kAllRecords, LONG(std::size(kAllRecords)), 0};

std::wstring Element(const std::wstring& attributes)
{
    return L"<e " + attributes + L"/>";
}

// Returns S_FALSE whenever 'dir' is missing, so callers test for at least S_OK. Without resolvers,
// names are looked up nowhere.
HRESULT Load(AllTypes& target, const std::wstring& attributes, ResourceResolver* a = nullptr,
             ResourceResolver* b = nullptr)
{
    ComPtr<IXMLDOMElement> element = ParseElement(Element(attributes));
    return element ? PropertyTable::LoadFromXml(&kAllTypes, element.Get(), a, b, &target) : E_FAIL;
}

// An empty part or a blank attribute leaves its field alone, while text without digits, such as
// 'abc', stores 0. Numbers stop at the first character that does not fit, and too large ones are
// held at the limits of LONG.
TEST(StyleParserTest, NumbersAndMultiPartValues)
{
    struct Case {
        const wchar_t* attributes;
        std::vector<LONG> expected; // integer, position, vector, margin with its mask
    };
    // In ',7' the first part is empty and stays -1 while the second becomes 7. A star marks a
    // margin side as relative, with bits 1, 2, 4 and 8 for left, right, top and bottom, so
    // '1,*2,*3,*4' gives 2 + 4 + 8 = 14.
    const Case cases[] = {
        {L"pos=' 3 , 4 '", {-1, 3, 4, -1, -1, -1, -1, -1, -1, -1, 0}},
        {L"pos=',7'", {-1, -1, 7, -1, -1, -1, -1, -1, -1, -1, 0}},
        {L"vec='1,,3'", {-1, -1, -1, 1, -1, 3, -1, -1, -1, -1, 0}},
        {L"vec='1,2,3,4'", {-1, -1, -1, 1, 2, 3, -1, -1, -1, -1, 0}},
        {L"i='99999999999'", {2147483647, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0}},
        {L"i='-99999999999'", {std::numeric_limits<LONG>::min(), -1, -1, -1, -1, -1, -1, -1, -1, -1, 0}},
        {L"i=' 12px'", {12, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0}},
        {L"i='abc'", {0, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0}},
        {L"i='' pos='  '", {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0}},
        {L"margin='*10,5,0,0'", {-1, -1, -1, -1, -1, -1, 10, 5, 0, 0, 1}},
        {L"margin='1,*2,*3,*4'", {-1, -1, -1, -1, -1, -1, 1, 2, 3, 4, 14}},
    };
    for (const Case& c : cases) {
        AllTypes target;
        ASSERT_GE(Load(target, c.attributes), S_OK) << c.attributes;
        const std::vector<LONG> got = {target.integer,       target.position[0],         target.position[1],
                                       target.vector[0],     target.vector[1],           target.vector[2],
                                       target.margin.left,   target.margin.right,        target.margin.top,
                                       target.margin.bottom, target.margin.relativeSides};
        EXPECT_EQ(got, c.expected) << c.attributes;
    }
}

// The text ',,9' has two empty parts and no fourth, so left, right and bottom keep 10, 5 and 0 and
// just the top changes. The mark for the relative left side survives as well.
TEST(StyleParserTest, AMarginReloadChangesOnlyTheSidesItGives)
{
    AllTypes both;
    ComPtr<IXMLDOMElement> first = ParseElement(Element(L"margin='*10,5,0,0'"));
    ComPtr<IXMLDOMElement> second = ParseElement(Element(L"margin=',,9'"));
    ASSERT_GE(PropertyTable::LoadFromXml(&kAllTypes, first.Get(), nullptr, nullptr, &both), S_OK);
    ASSERT_GE(PropertyTable::LoadFromXml(&kAllTypes, second.Get(), nullptr, nullptr, &both), S_OK);
    EXPECT_EQ(both.margin.left, 10);
    EXPECT_EQ(both.margin.right, 5);
    EXPECT_EQ(both.margin.top, 9);
    EXPECT_EQ(both.margin.bottom, 0);
    EXPECT_EQ(both.margin.relativeSides, kMarginLeftRelative);
}

// With a decimal comma in force, a conversion that follows the locale would stop at the point and
// read '1.5' as 1. The same check therefore runs before and after the switch.
TEST(StyleParserTest, FloatsReadTheCLocaleWhateverTheProcessLocale)
{
    const auto check = [] {
        AllTypes target;
        ASSERT_GE(Load(target, L"f=' 1.5 ' f3='0.25, -2 ,1,5'"), S_OK);
        EXPECT_FLOAT_EQ(target.real, 1.5f);
        EXPECT_FLOAT_EQ(target.triple[0], 0.25f);
        EXPECT_FLOAT_EQ(target.triple[1], -2.0f);
        // The rest after the second comma is the third part: "1,5" reads 1.
        EXPECT_FLOAT_EQ(target.triple[2], 1.0f);
    };
    check();
    test_support::DecimalCommaLocale locale;
    check();
}

// Blanks around a keyword are dropped, but its case counts: 'True' is not known and gives 0, and
// so does 'Far'. An empty text changes nothing, so the boolean stays 7.
TEST(StyleParserTest, Keywords)
{
    struct Case {
        const wchar_t* attributes;
        std::vector<LONG> expected; // boolean, alignment, reference, trimming, resize, direction
    };
    // The reference positions use the numbers of the site's anchors: 8 is the centre, 5 the middle
    // of the bottom edge and 7 the middle of the left edge.
    const Case cases[] = {
        {L"b='True'", {0, -1, -1, -1, -1, 7}},
        {L"b=' yes '", {1, -1, -1, -1, -1, 7}},
        {L"b='1'", {1, -1, -1, -1, -1, 7}},
        {L"b=''", {7, -1, -1, -1, -1, 7}},
        {L"align='far'", {7, 1, -1, -1, -1, 7}},
        {L"align='center'", {7, 2, -1, -1, -1, 7}},
        {L"align='Far'", {7, 0, -1, -1, -1, 7}},
        {L"refpos='center'", {7, -1, 8, -1, -1, 7}},
        {L"refpos=''", {7, -1, -1, -1, -1, 7}},
        {L"refpos='lower-center'", {7, -1, 5, -1, -1, 7}},
        {L"refpos='center-left'", {7, -1, 7, -1, -1, 7}},
        {L"trimming='fade'", {7, -1, -1, 2, -1, 7}},
        {L"trimming='none'", {7, -1, -1, 0, -1, 7}},
        {L"resize='both'", {7, -1, -1, -1, 3, 7}},
        {L"resize='hor'", {7, -1, -1, -1, 2, 7}},
        {L"dir=' ver '", {7, -1, -1, -1, -1, 1}},
        {L"dir='hor'", {7, -1, -1, -1, -1, 0}},
    };
    for (const Case& c : cases) {
        AllTypes target;
        ASSERT_GE(Load(target, c.attributes), S_OK) << c.attributes;
        const std::vector<LONG> got = {target.boolean,  target.alignment, target.reference,
                                       target.trimming, target.resize,    target.direction};
        EXPECT_EQ(got, c.expected) << c.attributes;
    }
}

// The parts are face, italic, weight, decoration, outline, size and two colours. Unlike the
// keywords above, the words in a font style may be written in either case.
TEST(StyleParserTest, FontStylesAndColours)
{
    for (const wchar_t* text : {L"Arial,italic,700,underline,shadow,24,#FF0000,#000000",
                                L"Arial,ITALIC,700,UnderLine,SHADOW,24,#FF0000,#000000"}) {
        AllTypes target;
        // The text has no part for the width, so this shows that loading a style sets it back to
        // 0.
        target.fontStyle.width = 5;
        ASSERT_GE(Load(target, L"style='" + std::wstring(text) + L"'"), S_OK);
        EXPECT_EQ(target.fontStyle.faceName, L"Arial");
        EXPECT_EQ(target.fontStyle.italic, 1);
        EXPECT_EQ(target.fontStyle.weight, 700);
        EXPECT_EQ(target.fontStyle.decoration, 2);
        EXPECT_EQ(target.fontStyle.outline, 2);
        EXPECT_EQ(target.fontStyle.size, 24);
        // Red ends up in the lowest byte, as in a COLORREF, so #FF0000 is stored as 0xFF.
        EXPECT_EQ(target.fontStyle.colour, 0xFFu);
        EXPECT_EQ(target.fontStyle.secondColour, 0u);
        EXPECT_EQ(target.fontStyle.width, 0);
    }

    struct Case {
        const wchar_t* text;
        DWORD colour;
    };
    // After the digits are read, red and blue trade places: '#12G456' reads 0x120456 and becomes
    // 0x560412. Of '#123456789' the last eight digits remain, 0x23456789, which becomes
    // 0x23896745. With its first character gone, 'FF0000' reads 0x0F0000 and becomes 0x0F.
    const Case colours[] = {
        {L"FF0000", 0x0Fu}, // the first digit is skipped
        {L"#12G456", 0x560412u}, // G counts as 0
        {L"#80FF0000", 0x800000FFu}, // alpha stays on top
        {L"#00ff00", 0x00FF00u},     {L"#123456789", 0x23896745u}, // wraps at 32 bits
    };
    for (const Case& c : colours)
        EXPECT_EQ(StyleParser::ParseColour(c.text), c.colour) << c.text;

    AllTypes target;
    // Blanks belong to the face name and are kept, unlike those around numbers and keywords.
    ASSERT_GE(Load(target, L"style=' Arial Black ,,,,,,,'"), S_OK);
    EXPECT_EQ(target.fontStyle.faceName, L" Arial Black ");
    // An empty first part keeps the face name from the load before, while the second part is
    // applied.
    ASSERT_GE(Load(target, L"style=',italic'"), S_OK);
    EXPECT_EQ(target.fontStyle.faceName, L" Arial Black ");
    EXPECT_EQ(target.fontStyle.italic, 1);
}

// Unlike a number, a string with an empty attribute is replaced, by an empty string and not by
// null. The event is absent from the second element and so keeps its text.
TEST(StyleParserTest, StringsAreKeptAsWrittenAndReloadedWithoutLeaks)
{
    AllTypes target;
    ASSERT_GE(Load(target, L"s=' a b ' font=' Big ' effect='+fade;slide' event='x()'"), S_OK);
    EXPECT_EQ(TextOf(target.string), L" a b ");
    EXPECT_EQ(TextOf(target.font.name), L" Big ");
    EXPECT_EQ(TextOf(target.effect.effectText), L"+fade;slide");
    EXPECT_EQ(TextOf(target.event), L"x()");
    ComPtr<IXMLDOMElement> empty = ParseElement(Element(L"s='' font='' effect=''"));
    ASSERT_GE(PropertyTable::LoadFromXml(&kAllTypes, empty.Get(), nullptr, nullptr, &target), S_OK);
    EXPECT_EQ(TextOf(target.string), L"");
    EXPECT_EQ(TextOf(target.font.name), L"");
    EXPECT_EQ(TextOf(target.effect.effectText), L"");
    EXPECT_EQ(TextOf(target.event), L"x()");
}

TEST(StyleParserTest, ImagesResolveThroughTheSkinThenTheDefaultTheme)
{
    // Both tables know a.png, so the first case shows that the skin is asked before the default
    // theme.
    auto a = MakeComObject<TableResolver>(L"/skin/",
                                          std::map<std::wstring, std::wstring>{{L"a.png", L"/skin/images/a.png"}});
    auto b = MakeComObject<TableResolver>(L"/default/",
                                          std::map<std::wstring, std::wstring>{{L"a.png", L"/default/images/a.png"},
                                                                               {L"b.png", L"/default/images/b.png"}});
    auto remote = MakeComObject<TableResolver>(L"http://host/skin/", std::map<std::wstring, std::wstring>{});
    struct Case {
        ResourceResolver* a;
        const wchar_t* name;
        const wchar_t* expected;
    };
    // A name that neither resolver knows stays null for a skin on disk. For a skin at a web
    // address it becomes an address below that skin's images folder, with backslashes turned into
    // slashes, but the default theme is still asked first.
    const Case cases[] = {
        {a.Get(), L"a.png", L"/skin/images/a.png"},
        {a.Get(), L"b.png", L"/default/images/b.png"},
        {a.Get(), L"c.png", L"(null)"},
        {remote.Get(), L"a.png", L"/default/images/a.png"},
        {remote.Get(), L"c.png", L"http://host/skin/images/c.png"},
        {remote.Get(), L"sub\\c.png", L"http://host/skin/images/sub/c.png"},
    };
    for (const Case& c : cases) {
        AllTypes target;
        const std::wstring name = c.name;
        ASSERT_GE(Load(target, L"src='" + name + L"' icon='" + name + L"' image='" + name + L"'", c.a, b.Get()), S_OK);
        EXPECT_EQ(TextOf(target.imageSource), c.expected) << c.name;
        EXPECT_EQ(TextOf(target.icon.name), c.expected) << c.name;
        EXPECT_EQ(TextOf(target.image.name), c.expected) << c.name;
    }
    AllTypes target;
    // A name without a file extension is kept as the name of an image definition, although neither
    // resolver knows it.
    ASSERT_GE(Load(target, L"image='button-back'", a.Get(), b.Get()), S_OK);
    EXPECT_EQ(TextOf(target.image.name), L"button-back");
}

// The resolvers' tables are empty and real files are made instead, because sound files are looked
// for on disk below each base.
TEST(StyleParserTest, SoundsJoinTheSoundsFolder)
{
    test_support::TemporaryFolder skin;
    test_support::TemporaryFolder theme;
    std::filesystem::create_directories(skin.File("sounds"));
    std::filesystem::create_directories(theme.File("sounds"));
    // This file exists in both folders, so a result from the skin shows that the skin is
    // preferred.
    std::ofstream(skin.File("sounds/own.wav")) << "x";
    std::ofstream(theme.File("sounds/own.wav")) << "x";
    std::ofstream(theme.File("sounds/Shared.WAV")) << "x";
    const std::wstring skinBase = std::filesystem::path(skin.Path() + "/").wstring();
    const std::wstring themeBase = std::filesystem::path(theme.Path() + "/").wstring();
    auto a = MakeComObject<TableResolver>(skinBase, std::map<std::wstring, std::wstring>{});
    auto b = MakeComObject<TableResolver>(themeBase, std::map<std::wstring, std::wstring>{});
    auto remote = MakeComObject<TableResolver>(L"https://host/skin/", std::map<std::wstring, std::wstring>{});
    struct Case {
        ResourceResolver* a;
        const wchar_t* name;
        std::wstring soundFile;
        std::wstring sound;
    };
    // A sound file is looked for in the skin and then in the theme, whatever its case, so
    // 'shared.wav' finds 'Shared.WAV'. If it is in neither, a local skin ends with the theme's
    // path and a remote one with its own address. A sound is joined to the skin's base without
    // looking, and a bare name such as 'click' stays a name.
    const Case cases[] = {
        {a.Get(), L"own.wav", skinBase + L"sounds/own.wav", skinBase + L"sounds/own.wav"},
        {a.Get(), L"shared.wav", themeBase + L"sounds/Shared.WAV", skinBase + L"sounds/shared.wav"},
        {a.Get(), L"none.wav", themeBase + L"sounds/none.wav", skinBase + L"sounds/none.wav"},
        {remote.Get(), L"own.wav", themeBase + L"sounds/own.wav", L"https://host/skin/sounds/own.wav"},
        {remote.Get(), L"x\\y.wav", L"https://host/skin/sounds/x/y.wav", L"https://host/skin/sounds/x/y.wav"},
        {a.Get(), L"click", themeBase + L"sounds/click", L"click"},
    };
    for (const Case& c : cases) {
        AllTypes target;
        const std::wstring name = c.name;
        ASSERT_GE(Load(target, L"sndfile='" + name + L"' sound='" + name + L"'", c.a, b.Get()), S_OK);
        EXPECT_EQ(TextOf(target.soundFile), c.soundFile) << c.name;
        EXPECT_EQ(TextOf(target.sound.name), c.sound) << c.name;
    }
}

// A load goes through its records in order and returns the result of the last one. An unknown type
// code ends it at once, and the values stored before that point remain.
TEST(StyleParserTest, TheTableLoadReportsItsLastRecordAndRefusesUnknownTypes)
{
    AllTypes target;
    EXPECT_EQ(Load(target, L"dir='ver'"), S_OK);
    EXPECT_EQ(Load(target, L"i='1'"), S_FALSE); // the last record's attribute is absent

    // Type 22 is not known. The position's offset of 4 bytes is the second LONG of the array, so a
    // load that went on would change fields[1] from -1 to 6.
    const PropertyTable badRecords[] = {{L"i", ptInteger, 0}, {L"x", 22, 0}, {L"pos", ptPosition, 4}};
    const ChildPropertyTable bad = {nullptr, badRecords, 3, 0};
    LONG fields[3] = {-1, -1, -1};
    ComPtr<IXMLDOMElement> element = ParseElement(L"<e i='5' x='1' pos='6,7'/>");
    EXPECT_EQ(PropertyTable::LoadFromXml(&bad, element.Get(), nullptr, nullptr, fields), E_INVALIDARG);
    EXPECT_EQ(fields[0], 5);
    EXPECT_EQ(fields[1], -1); // the load ended before the position
    // A negative type code is refused as well when a value is parsed directly.
    EXPECT_EQ(StyleParser::ParseValue(L"1", -1, nullptr, nullptr, fields), E_INVALIDARG);

    const ChildPropertyTable text = {nullptr, kTextRecord, 1, 0};
    ComPtr<IXMLDOMElement> withText = ParseElement(L"<e> 42 </e>");
    EXPECT_EQ(PropertyTable::LoadFromXml(&text, withText.Get(), nullptr, nullptr, &target), S_OK);
    // The integer held 1 from the load above, so 42 must come from the element's text, with the
    // blanks around it ignored.
    EXPECT_EQ(target.integer, 42);
}

} // namespace
} // namespace skin_test
