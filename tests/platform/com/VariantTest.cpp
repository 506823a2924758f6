/*
 * Checks conversion, copying and clearing of VARIANT values and the Variant holder that owns one.
 * Conversions run mainly from a table whose rows state source, target type, flags and expected
 * outcome, with Show turning each result into text so that type and value are compared together.
 * Separate tests cover what the table cannot express: converting in place, reading through a
 * reference, and object pointers. Ownership is checked with a counter in Plain, and for text by
 * comparing pointers or by the leak checker.
 */
#include "platform/com/Variant.h"
#include "platform/com/ComObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace {
// On 64-bit Linux a plain `long` has 8 bytes, so LONG must be some other type for the layouts and
// overflow limits tested here to hold.
static_assert(sizeof(LONG) == 4, "LONG keeps the 32 bits of Windows");
// True has all bits set. This is why the expected results below read "BOOL -1" and "I4 -1" and not
// 1.
static_assert(VARIANT_TRUE == -1);

// A readable form of a variant for comparisons: "I4 42", "BSTR '1.5'", "DATE 39146.877881944".
std::string Show(const VARIANT& value)
{
    char buffer[64];
    switch (value.vt) {
    case VT_EMPTY:
        return "EMPTY";
    case VT_NULL:
        return "NULL";
    case VT_I2:
        return "I2 " + std::to_string(value.iVal);
    case VT_I4:
        return "I4 " + std::to_string(value.lVal);
    case VT_I8:
        return "I8 " + std::to_string(value.llVal);
    case VT_UI1:
        return "UI1 " + std::to_string(value.bVal);
    case VT_UI4:
        return "UI4 " + std::to_string(value.ulVal);
    case VT_UI8:
        return "UI8 " + std::to_string(value.ullVal);
    // Nine significant digits are enough to tell any two floats apart, and the 17 used for VT_R8
    // do the same for doubles, so a result that is off by one bit still differs as text.
    case VT_R4:
        std::snprintf(buffer, sizeof buffer, "R4 %.9g", value.fltVal);
        return buffer;
    case VT_R8:
        std::snprintf(buffer, sizeof buffer, "R8 %.17g", value.dblVal);
        return buffer;
    case VT_DATE:
        std::snprintf(buffer, sizeof buffer, "DATE %.9f", value.date);
        return buffer;
    case VT_BOOL:
        return "BOOL " + std::to_string(value.boolVal);
    case VT_ERROR:
        return "ERROR " + std::to_string(value.scode);
    // Walks the stored length and not to a terminator, so an embedded zero would show up as a
    // difference. Each character is cut to one byte, which keeps only ASCII text readable.
    case VT_BSTR: {
        std::string text = "BSTR '";
        for (UINT i = 0; i < SysStringLen(value.bstrVal); ++i)
            text += static_cast<char>(value.bstrVal[i]);
        return text + "'";
    }
    // Types without a case, such as objects, show only their number, so their values have to be
    // compared directly.
    default:
        return "vt " + std::to_string(value.vt);
    }
}

// Sets the type and the matching union member by hand. A type without a case here gets its value
// stored as a double, so a new integer type needs its own case or its member would read the bits
// of a double.
Variant Typed(VARTYPE type, double value)
{
    Variant result;
    result.vt = type;
    switch (type) {
    case VT_R4:
        result.fltVal = static_cast<float>(value);
        break;
    case VT_DATE:
        result.date = value;
        break;
    case VT_I2:
        result.iVal = static_cast<SHORT>(value);
        break;
    case VT_I8:
        result.llVal = static_cast<LONGLONG>(value);
        break;
    default:
        result.dblVal = value;
        break;
    }
    return result;
}

// Takes the integer itself, since a double as used by Typed cannot hold every 64-bit value: ~0ull
// would be rounded up to 2 to the power of 64.
Variant Unsigned64(ULONGLONG value)
{
    Variant result;
    result.vt = VT_UI8;
    result.ullVal = value;
    return result;
}

Variant Null()
{
    Variant result;
    result.vt = VT_NULL;
    return result;
}

Variant Error(SCODE code)
{
    Variant result;
    result.vt = VT_ERROR;
    result.scode = code;
    return result;
}

// One conversion to try. For a row that is expected to fail the result text is empty and is not
// compared.
struct ChangeCase {
    Variant source;
    VARTYPE type;
    USHORT flags;
    HRESULT expected;
    std::string result; // Show() of the result when the conversion succeeds
};

// Runs every row even when one fails, since the checks in the loop are EXPECT and not ASSERT.
TEST(VariantChangeType, Table)
{
    // NaN lies in no integer range and compares false with every limit, so a plain "too small or
    // too large" test would let it through; its row expects an overflow.
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    // Several rows sit right at a limit. 2147483647.5 rounds half to even to 2147483648, which no
    // longer fits, while -2147483648.5 rounds to -2147483648, which does. The year 67543 and the
    // month 65537 are 65536 more than 2007 and 1, so a parser that cut them to 16 bits would
    // accept them. In the date -1.25 the whole part goes back one day from 12/30/1899 but the
    // fraction still counts forward, which gives 6 AM on 12/29. A two-digit year 30 is 1930, day
    // 10959.
    const ChangeCase cases[] = {
        // Integers and text.
        {Variant(LONG(42)), VT_BSTR, 0, S_OK, "BSTR '42'"},
        {Variant(LONG(-7)), VT_BSTR, 0, S_OK, "BSTR '-7'"},
        {Variant(L"42"), VT_I4, 0, S_OK, "I4 42"},
        {Variant(L" 42 "), VT_I4, 0, S_OK, "I4 42"},
        {Variant(L"-1,234"), VT_I4, 0, S_OK, "I4 -1234"},
        {Variant(L"abc"), VT_I4, 0, DISP_E_TYPEMISMATCH, ""},
        {Variant(L""), VT_I4, 0, DISP_E_TYPEMISMATCH, ""},
        {Variant(L"12abc"), VT_I4, 0, DISP_E_TYPEMISMATCH, ""},
        {Variant(L"2.5"), VT_I4, 0, S_OK, "I4 2"},
        {Variant(L"2147483647"), VT_I4, 0, S_OK, "I4 2147483647"},
        {Variant(L"-2147483648"), VT_I4, 0, S_OK, "I4 -2147483648"},
        {Variant(L"2147483648"), VT_I4, 0, DISP_E_OVERFLOW, ""},
        {Variant(L"9223372036854775807"), VT_I8, 0, S_OK, "I8 9223372036854775807"},
        // Reals and text, en-US forms.
        {Variant(1.5), VT_BSTR, 0, S_OK, "BSTR '1.5'"},
        {Variant(0.1), VT_BSTR, 0, S_OK, "BSTR '0.1'"},
        {Variant(1.0 / 3.0), VT_BSTR, 0, S_OK, "BSTR '0.333333333333333'"},
        {Variant(1e20), VT_BSTR, 0, S_OK, "BSTR '1E+20'"},
        {Variant(-0.00001), VT_BSTR, 0, S_OK, "BSTR '-1E-05'"},
        {Typed(VT_R4, 0.1), VT_BSTR, 0, S_OK, "BSTR '0.1'"},
        {Variant(L"1.5"), VT_R8, 0, S_OK, "R8 1.5"},
        {Variant(L"-2.5e3"), VT_R8, 0, S_OK, "R8 -2500"},
        {Variant(L"1e999"), VT_R8, 0, DISP_E_OVERFLOW, ""},
        // Floating to integer rounds half to even; out of range overflows.
        {Variant(2.5), VT_I4, 0, S_OK, "I4 2"},
        {Variant(3.5), VT_I4, 0, S_OK, "I4 4"},
        {Variant(-2.5), VT_I4, 0, S_OK, "I4 -2"},
        {Variant(-3.5), VT_I4, 0, S_OK, "I4 -4"},
        {Variant(2.500001), VT_I4, 0, S_OK, "I4 3"},
        {Variant(2147483647.4), VT_I4, 0, S_OK, "I4 2147483647"},
        {Variant(2147483647.5), VT_I4, 0, DISP_E_OVERFLOW, ""},
        {Variant(-2147483648.5), VT_I4, 0, S_OK, "I4 -2147483648"},
        {Variant(NaN), VT_I4, 0, DISP_E_OVERFLOW, ""},
        {Variant(1e300), VT_R4, 0, DISP_E_OVERFLOW, ""},
        {Variant(LONG(70000)), VT_I2, 0, DISP_E_OVERFLOW, ""},
        {Variant(LONG(-32768)), VT_I2, 0, S_OK, "I2 -32768"},
        {Variant(LONG(255)), VT_UI1, 0, S_OK, "UI1 255"},
        {Variant(LONG(256)), VT_UI1, 0, DISP_E_OVERFLOW, ""},
        {Variant(LONG(-1)), VT_UI4, 0, DISP_E_OVERFLOW, ""},
        {Variant(LONGLONG(1) << 40), VT_I4, 0, DISP_E_OVERFLOW, ""},
        {Unsigned64(~0ull), VT_I8, 0, DISP_E_OVERFLOW, ""},
        {Unsigned64(~0ull), VT_BSTR, 0, S_OK, "BSTR '18446744073709551615'"},
        // Booleans: true is -1, any non-zero is true.
        {Variant(true), VT_I4, 0, S_OK, "I4 -1"},
        {Variant(true), VT_R8, 0, S_OK, "R8 -1"},
        {Variant(true), VT_BSTR, 0, S_OK, "BSTR '-1'"},
        {Variant(false), VT_BSTR, 0, S_OK, "BSTR '0'"},
        {Variant(true), VT_BSTR, VARIANT_ALPHABOOL, S_OK, "BSTR 'True'"},
        {Variant(false), VT_BSTR, VARIANT_ALPHABOOL, S_OK, "BSTR 'False'"},
        {Variant(LONG(5)), VT_BOOL, 0, S_OK, "BOOL -1"},
        {Variant(LONG(0)), VT_BOOL, 0, S_OK, "BOOL 0"},
        {Variant(0.25), VT_BOOL, 0, S_OK, "BOOL -1"},
        {Variant(L"True"), VT_BOOL, 0, S_OK, "BOOL -1"},
        {Variant(L"fALSE"), VT_BOOL, 0, S_OK, "BOOL 0"},
        {Variant(L"-1"), VT_BOOL, 0, S_OK, "BOOL -1"},
        {Variant(L"7"), VT_BOOL, 0, S_OK, "BOOL -1"},
        {Variant(L"0"), VT_BOOL, 0, S_OK, "BOOL 0"},
        {Variant(L"yes"), VT_BOOL, 0, DISP_E_TYPEMISMATCH, ""},
        // Empty and null.
        {Variant(), VT_BSTR, 0, S_OK, "BSTR ''"},
        {Variant(), VT_I4, 0, S_OK, "I4 0"},
        {Variant(), VT_BOOL, 0, S_OK, "BOOL 0"},
        {Variant(), VT_NULL, 0, S_OK, "NULL"},
        {Variant(LONG(3)), VT_EMPTY, 0, S_OK, "EMPTY"},
        {Null(), VT_I4, 0, DISP_E_TYPEMISMATCH, ""},
        {Null(), VT_BSTR, 0, DISP_E_TYPEMISMATCH, ""},
        {Null(), VT_EMPTY, 0, DISP_E_TYPEMISMATCH, ""},
        // Errors convert only to themselves.
        {Error(E_FAIL), VT_I4, 0, DISP_E_TYPEMISMATCH, ""},
        {Error(E_FAIL), VT_ERROR, 0, S_OK, "ERROR " + std::to_string(E_FAIL)},
        {Variant(LONG(1)), VT_ERROR, 0, DISP_E_TYPEMISMATCH, ""},
        // Dates and text.
        {Typed(VT_DATE, 39146.0 + (21 * 3600 + 4 * 60 + 9) / 86400.0), VT_BSTR, 0, S_OK, "BSTR '3/5/2007 9:04:09 PM'"},
        {Typed(VT_DATE, 39146.0), VT_BSTR, 0, S_OK, "BSTR '3/5/2007'"},
        {Typed(VT_DATE, 0.5), VT_BSTR, 0, S_OK, "BSTR '12:00:00 PM'"},
        {Typed(VT_DATE, 0.0), VT_BSTR, 0, S_OK, "BSTR '12:00:00 AM'"},
        {Typed(VT_DATE, -1.25), VT_BSTR, 0, S_OK, "BSTR '12/29/1899 6:00:00 AM'"},
        {Variant(L"3/5/2007 9:04:09 PM"), VT_DATE, 0, S_OK, "DATE 39146.877881944"},
        {Variant(L"2007-03-05"), VT_DATE, 0, S_OK, "DATE 39146.000000000"},
        {Variant(L"21:04:09"), VT_DATE, 0, S_OK, "DATE 0.877881944"},
        {Variant(L"12:00 am"), VT_DATE, 0, S_OK, "DATE 0.000000000"},
        {Variant(L"1/1/30"), VT_DATE, 0, S_OK, "DATE 10959.000000000"},
        {Variant(L"13/5/2007"), VT_DATE, 0, DISP_E_TYPEMISMATCH, ""},
        {Variant(L"2/29/2007"), VT_DATE, 0, DISP_E_TYPEMISMATCH, ""},
        {Variant(L"soon"), VT_DATE, 0, DISP_E_TYPEMISMATCH, ""},
        {Variant(L"1/1/67543"), VT_DATE, 0, DISP_E_TYPEMISMATCH, ""},
        {Variant(L"65537/1/2000"), VT_DATE, 0, DISP_E_TYPEMISMATCH, ""},
        {Typed(VT_DATE, 39146.75), VT_I4, 0, S_OK, "I4 39147"},
        {Variant(LONG(2)), VT_DATE, 0, S_OK, "DATE 2.000000000"},
        {Variant(1e7), VT_DATE, 0, DISP_E_OVERFLOW, ""},
    };
    for (const ChangeCase& test : cases) {
        // Adds the source and target type to any failure message, since all rows share the same
        // check lines.
        SCOPED_TRACE(Show(test.source) + " -> vt " + std::to_string(test.type));
        // A new empty target for each row: finding it still empty after a failure shows that the
        // call wrote nothing into it.
        Variant result;
        // The call takes the flags before the type, the reverse of their order in ChangeCase. Both
        // are 16-bit integers, so swapping them would compile.
        HRESULT hr = VariantChangeType(&result, &test.source, test.flags, test.type);
        EXPECT_EQ(test.expected, hr);
        // Goes by the actual outcome and not the expected one, so an unexpected success also shows
        // the value it produced.
        if (SUCCEEDED(hr))
            EXPECT_EQ(test.result, Show(result));
        else
            EXPECT_EQ(VT_EMPTY, result.vt);
    }
}

TEST(VariantChangeType, ConvertsInPlaceAndThroughReferences)
{
    Variant value(L"17");
    // Source and target are the same variant, so the text has to be read before it is freed and
    // replaced by the number.
    ASSERT_EQ(S_OK, VariantChangeType(&value, &value, 0, VT_I4));
    EXPECT_EQ("I4 17", Show(value));

    LONG number = 99;
    // A plain VARIANT is used because a by-reference variant owns nothing: it points at the local
    // `number`, which must stay alive during the conversion and needs no clearing.
    VARIANT reference;
    VariantInit(&reference);
    reference.vt = VT_BYREF | VT_I4;
    reference.plVal = &number;
    Variant text;
    ASSERT_EQ(S_OK, VariantChangeType(&text, &reference, 0, VT_BSTR));
    EXPECT_EQ("BSTR '99'", Show(text));

    // A failed conversion leaves the target as it was.
    Variant kept(L"keep");
    // Not a number, so the conversion has to fail before the old text in the target is freed.
    Variant bad(L"x");
    EXPECT_EQ(DISP_E_TYPEMISMATCH, VariantChangeType(&kept, &bad, 0, VT_I4));
    EXPECT_EQ("BSTR 'keep'", Show(kept));
}

struct IPlain : IUnknown {
    static constexpr GUID Iid = MakeGuid("3C6A1F20-7D4B-4A8E-B1C2-D3E4F5A6B701");
};

// An object without IDispatch, used to see a conversion to VT_DISPATCH refused. It also counts
// live instances through a borrowed counter, which must outlive it.
class Plain : public ComObject<IPlain> {
public:
    explicit Plain(int* alive) : alive_(alive) { ++*alive_; }
    ~Plain() override { --*alive_; }

private:
    int* alive_;
};

// The least that passes for an automation object. The tests only pass its pointer around and never
// invoke a member, so reporting no type information and E_NOTIMPL is enough.
class Automatable : public ComObject<IDispatch> {
public:
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
};

TEST(VariantChangeType, ObjectsConvertOnlyIntoEachOther)
{
    ComPtr<Automatable> automatable = MakeComObject<Automatable>();
    // The cast picks the variant constructor for IDispatch, so the type tag becomes VT_DISPATCH.
    Variant dispatch(static_cast<IDispatch*>(automatable.Get()));
    Variant unknown;
    ASSERT_EQ(S_OK, VariantChangeType(&unknown, &dispatch, 0, VT_UNKNOWN));
    EXPECT_EQ(VT_UNKNOWN, unknown.vt);
    // Under COM rules the IUnknown of an object is always the same pointer, so the result is
    // compared with the object's identity.
    EXPECT_EQ(automatable->Identity(), unknown.punkVal);

    Variant back;
    ASSERT_EQ(S_OK, VariantChangeType(&back, &unknown, 0, VT_DISPATCH));
    EXPECT_EQ(static_cast<IDispatch*>(automatable.Get()), back.pdispVal);

    // Declared before the variant that holds the object, so it is destroyed after it and the
    // object's destructor still finds the counter.
    int alive = 0;
    // The temporary pointer releases its reference at the end of this statement, and from then on
    // the variant alone keeps the object alive.
    Variant plain(static_cast<IUnknown*>(MakeComObject<Plain>(&alive).Get()));
    Variant none;
    // Shows the two kinds of failure: between object types the object itself is asked and lacks
    // the interface, while a target that is no object type is a mismatch, even for an object that
    // has IDispatch.
    EXPECT_EQ(E_NOINTERFACE, VariantChangeType(&none, &plain, 0, VT_DISPATCH));
    EXPECT_EQ(DISP_E_TYPEMISMATCH, VariantChangeType(&none, &plain, 0, VT_BSTR));
    EXPECT_EQ(DISP_E_TYPEMISMATCH, VariantChangeType(&none, &dispatch, 0, VT_I4));

    // A null object pointer has nothing to query, yet it converts: the type changes and the
    // pointer stays null.
    Variant nullObject(static_cast<IUnknown*>(nullptr));
    ASSERT_EQ(S_OK, VariantChangeType(&none, &nullObject, 0, VT_DISPATCH));
    EXPECT_EQ(VT_DISPATCH, none.vt);
    EXPECT_EQ(nullptr, none.pdispVal);
}

TEST(Variant, ClearReleasesObjectsAndFreesText)
{
    int alive = 0;
    VARIANT object;
    VariantInit(&object);
    object.vt = VT_UNKNOWN;
    // Detach hands over the only reference without releasing it, so the release in VariantClear is
    // the last one and destroys the object.
    object.punkVal = MakeComObject<Plain>(&alive).Detach();
    EXPECT_EQ(1, alive);
    ASSERT_EQ(S_OK, VariantClear(&object));
    EXPECT_EQ(0, alive);
    EXPECT_EQ(VT_EMPTY, object.vt);

    // Under AddressSanitizer a string that is not freed fails the run.
    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(L"freed by VariantClear");
    ASSERT_EQ(S_OK, VariantClear(&text));
    EXPECT_EQ(VT_EMPTY, text.vt);

    VARIANT invalid;
    VariantInit(&invalid);
    invalid.vt = 15;
    EXPECT_EQ(DISP_E_BADVARTYPE, VariantClear(&invalid));
}

TEST(Variant, CopyIsDeep)
{
    int alive = 0;
    {
        Variant text(L"original");
        Variant copy;
        ASSERT_EQ(S_OK, VariantCopy(&copy, &text));
        ASSERT_EQ(VT_BSTR, copy.vt);
        // Different addresses show a second string; the write to the source below then confirms
        // that the copy does not change with it.
        EXPECT_NE(text.bstrVal, copy.bstrVal);
        text.bstrVal[0] = L'O';
        EXPECT_EQ("BSTR 'original'", Show(copy));

        Variant object(static_cast<IUnknown*>(MakeComObject<Plain>(&alive).Get()));
        Variant objectCopy(object);
        // For objects a deep copy still shares the pointer and adds a reference. This is why
        // clearing the first variant leaves the count at 1.
        EXPECT_EQ(object.punkVal, objectCopy.punkVal);
        object.Clear();
        EXPECT_EQ(1, alive);

        // Copying over a value frees the old one.
        ASSERT_EQ(S_OK, VariantCopy(&objectCopy, &copy));
        EXPECT_EQ(0, alive);
        EXPECT_EQ("BSTR 'original'", Show(objectCopy));
    }
    // Still 0 after all variants are destroyed. A value below that would mean that the object was
    // released twice.
    EXPECT_EQ(0, alive);
}

TEST(Variant, HolderMovesAndDetaches)
{
    Variant text(L"moved");
    Variant moved(std::move(text));
    // The moved-from holder must be empty, or both destructors would free the same string.
    EXPECT_EQ(VT_EMPTY, text.vt);
    EXPECT_EQ("BSTR 'moved'", Show(moved));

    VARIANT out;
    VariantInit(&out);
    // Ownership passes to the plain `out`, which has no destructor to free it. Until Attach takes
    // it over again, nothing would free the string on an early return.
    moved.Detach(&out);
    EXPECT_EQ(VT_EMPTY, moved.vt);
    Variant owner;
    owner.Attach(&out);
    // Attach empties its source, so exactly one variant owns the string at each step.
    EXPECT_EQ(VT_EMPTY, out.vt);
    EXPECT_EQ("BSTR 'moved'", Show(owner));

    Variant number(L"12");
    // Converts the holder's own value: the string is replaced by the number, and the holder
    // remains the owner.
    ASSERT_EQ(S_OK, number.ChangeType(VT_I4));
    EXPECT_EQ("I4 12", Show(number));
}
}
