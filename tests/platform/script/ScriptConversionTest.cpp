/*
 * Checks how values change type between C++ variants and script, in both directions. For values
 * going in, Describe has the script spell out the type and content it sees; for values coming out,
 * Make evaluates an expression and the test inspects the resulting variant. Dates are sent through
 * Identity, which covers both conversions in one call.
 */
#include "ScriptTestHelpers.h"

#include <gtest/gtest.h>

namespace {
class ScriptConversionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A number 12 is described as "number:12". Strings carry their length as well,
        // "string:2:ab", so lost or split characters show up.
        ASSERT_EQ(script.Parse(L"function Describe(v) { return typeof v + ':' + (v === null ? 'null' : "
                               L"typeof v == 'string' ? v.length + ':' + v : String(v)); }\n"
                               L"function Identity(v) { return v; }\n"
                               L"function Make(text) { return eval(text); }"),
                  S_OK);
        ASSERT_EQ(script.Start(), S_OK);
    }

    std::wstring Describe(Variant value)
    {
        Variant result;
        EXPECT_EQ(script.CallGlobal(L"Describe", {std::move(value)}, &result), S_OK);
        return std::wstring(BstrView(result.bstrVal));
    }

    // The text goes through eval, so an object literal needs parentheses: a bare {} would be read
    // as an empty block.
    Variant Make(const std::wstring& expression)
    {
        Variant result;
        EXPECT_EQ(script.CallGlobal(L"Make", {Variant(expression)}, &result), S_OK) << expression;
        return result;
    }

    ScriptFixture script;
};

// Writes the bits through the widest integer member, so narrower integer types read the low bytes
// and pointer types read null when bits is 0. Floating-point, boolean and date values are set by
// the caller through their own member.
VARIANT Typed(VARTYPE type, LONGLONG bits)
{
    VARIANT value;
    VariantInit(&value);
    value.vt = type;
    value.llVal = bits;
    return value;
}

TEST_F(ScriptConversionTest, VariantsIntoScript)
{
    // The variant stores only this local's address, so the local must live until the call is over.
    LONG byReference = 12;
    VARIANT reference;
    VariantInit(&reference);
    reference.vt = VT_BYREF | VT_I4;
    reference.plVal = &byReference;
    // With this code, VT_ERROR is the COM convention for an omitted argument; the script must see
    // undefined.
    VARIANT missing = Typed(VT_ERROR, 0);
    missing.scode = DISP_E_PARAMNOTFOUND;
    // A null BSTR counts as an empty string, hence the length 0 and not null.
    VARIANT nullText = Typed(VT_BSTR, 0);
    VARIANT trueValue = Typed(VT_BOOL, 0);
    trueValue.boolVal = VARIANT_TRUE;
    VARIANT half = Typed(VT_R4, 0);
    half.fltVal = 0.5f;
    // The large values check the ranges: 4000000000 doesn't fit a signed 32-bit integer and must
    // not turn negative, and 1 << 40 must survive as a script number.
    struct Case {
        VARIANT value;
        std::wstring expected;
    } cases[] = {
        {Typed(VT_EMPTY, 0), L"undefined:undefined"},
        {Typed(VT_NULL, 0), L"object:null"},
        {Typed(VT_I1, -5), L"number:-5"},
        {Typed(VT_UI1, 200), L"number:200"},
        {Typed(VT_I2, -300), L"number:-300"},
        {Typed(VT_UI4, 4000000000LL), L"number:4000000000"},
        {Typed(VT_I8, 1LL << 40), L"number:1099511627776"},
        {half, L"number:0.5"},
        {trueValue, L"boolean:true"},
        {nullText, L"string:0:"},
        {missing, L"undefined:undefined"},
        {reference, L"number:12"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(Describe(Variant(test.value)), test.expected) << "vt " << test.value.vt;

    // Lengths are given explicitly because the embedded NUL would otherwise end the string. The
    // four wide characters become five script units; the expected text has nine characters of
    // prefix plus those four.
    Variant text(std::wstring_view(L"a\0b\U0001F600", 4));
    EXPECT_EQ(Describe(text), std::wstring(L"string:5:a\0b\U0001F600", 13)) << "NUL kept, U+1F600 is two units";
    VARIANT array = Typed(VT_ARRAY | VT_I4, 0);
    Variant result;
    EXPECT_EQ(script.CallGlobal(L"Describe", {Variant(array)}, &result), SCRIPT_E_REPORTED) << "arrays refused";
}

TEST_F(ScriptConversionTest, ScriptValuesIntoVariants)
{
    // Whole numbers stay VT_I4 within the signed 32-bit range. -2147483648 is its lowest value,
    // and 2147483648 is one past its highest, so that one becomes VT_R8.
    struct Case {
        const wchar_t* expression;
        VARTYPE type;
    } cases[] = {
        {L"undefined", VT_EMPTY},
        {L"null", VT_NULL},
        {L"7", VT_I4},
        {L"-2147483648", VT_I4},
        {L"2147483648", VT_R8},
        {L"1.5", VT_R8},
        {L"true", VT_BOOL},
        {L"'x'", VT_BSTR},
        {L"({})", VT_DISPATCH},
        {L"(function(){})", VT_DISPATCH},
        {L"new Date(0)", VT_DATE},
    };
    for (const Case& test : cases)
        EXPECT_EQ(Make(test.expression).vt, test.type) << test.expression;
    EXPECT_EQ(Make(L"2147483648").dblVal, 2147483648.0);
    EXPECT_EQ(Make(L"false").boolVal, VARIANT_FALSE);
    // The doubled backslashes leave the escapes for the script to decode, whereas the length test
    // below puts the character itself into the source.
    Variant emoji = Make(L"'\\uD83D\\uDE00'");
    EXPECT_EQ(BstrView(emoji.bstrVal), L"\U0001F600") << "a surrogate pair comes back as one character";
    Variant length = Make(L"'\U0001F600'.length");
    EXPECT_EQ(length.lVal, 2) << "source text is read as UTF-16 units";
}

TEST_F(ScriptConversionTest, DatesRoundTripToTheSecond)
{
    // The third field is the day of the week, which the conversion ignores. The leap day two
    // seconds before midnight makes a small error visible as a different date.
    SYSTEMTIME time{2024, 2, 0, 29, 23, 59, 58, 0};
    DATE date = 0;
    ASSERT_TRUE(SystemTimeToVariantTime(&time, &date));
    VARIANT value = Typed(VT_DATE, 0);
    value.date = date;
    Variant back;
    ASSERT_EQ(script.CallGlobal(L"Identity", {Variant(value)}, &back), S_OK);
    ASSERT_EQ(back.vt, VT_DATE);
    SYSTEMTIME read{};
    ASSERT_TRUE(VariantTimeToSystemTime(back.date, &read));
    EXPECT_EQ(read.wYear, 2024);
    EXPECT_EQ(read.wMonth, 2);
    EXPECT_EQ(read.wDay, 29);
    EXPECT_EQ(read.wHour, 23);
    EXPECT_EQ(read.wMinute, 59);
    EXPECT_EQ(read.wSecond, 58);
    // Month 1 is February in script. The tolerance is half a second, expressed in days as DATE
    // counts them.
    Variant local = Make(L"new Date(2024, 1, 29, 23, 59, 58)");
    EXPECT_NEAR(local.date, date, 0.5 / 86400) << "script dates are local time";
}
}
