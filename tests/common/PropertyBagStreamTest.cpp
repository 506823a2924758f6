/*
 * Checks the byte form in which a property bag is saved to a stream, and what a load makes of
 * whole, cut and altered copies of it. The form is little-endian: an entry count, then for an
 * entry a name length, the name in UTF-16, a type and the value, with numbers as text and a nested
 * bag in the same form again. SavedBytes and LoadedBag are the two halves of a round trip, and
 * both hand back the result code beside the data, because a failed save still leaves bytes and a
 * failed load still gives a bag. AllTypesBag has to match the fixture file in names, values and
 * order.
 */
#include "common/PropertyBag.h"

#include "platform/com/Bstr.h"
#include "platform/com/MemoryStream.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using BagBytes = std::vector<BYTE>;

BagBytes BagFixture()
{
    return test_support::ReadBytes(LUMARO_FIXTURE_DIR "/bags/AllTypes.bag");
}

BagBytes SavedBytes(ILumaroPropertyBag* bag, HRESULT* result = nullptr)
{
    ComPtr<IStream> stream;
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    const HRESULT hr = PropertyBag::SaveToStream(stream.Get(), bag);
    if (result)
        *result = hr;
    STATSTG status{};
    // Stat gives the size of what was written, and STATFLAG_NONAME keeps it from allocating a name
    // that would have to be freed.
    stream->Stat(&status, STATFLAG_NONAME);
    // Saving leaves the position behind the last byte, so without this the Read would return
    // nothing.
    stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
    BagBytes bytes(status.cbSize.QuadPart);
    ULONG read = 0;
    stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
    return bytes;
}

// The bag comes back even when the load fails, with the entries read up to then. The stream
// carries no name for the outermost bag, so the caller supplies it.
ComPtr<ILumaroPropertyBag> LoadedBag(const BagBytes& bytes, HRESULT* result, const wchar_t* name = L"Loaded")
{
    ComPtr<IStream> stream;
    EXPECT_EQ(MemoryStream::Create(std::span<const BYTE>(bytes), &stream), S_OK);
    ComPtr<ILumaroPropertyBag> bag;
    *result = PropertyBag::LoadFromStream(stream.Get(), name, &bag);
    return bag;
}

ComPtr<ILumaroPropertyBag> NewBag()
{
    ComPtr<ILumaroPropertyBag> bag;
    EXPECT_EQ(PropertyBag::CreateInstance(&bag), S_OK);
    return bag;
}

void AddValue(ILumaroPropertyBag* bag, const wchar_t* name, const VARIANT& value)
{
    EXPECT_EQ(bag->AddProperty(Bstr(name).Get(), value), S_OK);
}

Variant EntryValue(ILumaroPropertyBag* bag, LONG index)
{
    Variant value;
    EXPECT_EQ(bag->GetProperty(index, &value), S_OK);
    return value;
}

LONG EntryCount(ILumaroPropertyBag* bag)
{
    // No test expects -1, so a Count that writes nothing cannot pass for an empty bag.
    LONG count = -1;
    bag->Count(&count);
    return count;
}

// The bag of the fixture, made through the interface as a script would make it.
ComPtr<ILumaroPropertyBag> AllTypesBag()
{
    ComPtr<ILumaroPropertyBag> bag = NewBag();
    AddValue(bag.Get(), L"s", Variant(L"A\U0001F600"));
    AddValue(bag.Get(), L"i", Variant(LONG{42}));
    AddValue(bag.Get(), L"b", Variant(true));
    Variant date;
    date.vt = VT_DATE;
    date.date = 39146.0; // 2007-03-05
    AddValue(bag.Get(), L"d", date);
    AddValue(bag.Get(), L"r", Variant(2.5));
    AddValue(bag.Get(), L"e", Variant());
    Variant null;
    null.vt = VT_NULL;
    AddValue(bag.Get(), L"n", null);
    ComPtr<ILumaroPropertyBag> nested = NewBag();
    AddValue(nested.Get(), L"x", Variant(LONG{7}));
    // Passed as IDispatch, the value gets VT_DISPATCH, the type under which a nested bag is
    // written.
    AddValue(bag.Get(), L"bag", Variant(static_cast<IDispatch*>(nested.Get())));
    ComPtr<IStream> notABag;
    MemoryStream::Create(&notABag);
    // An object that is no bag is written just as a VT_NULL entry is, so a load cannot bring it
    // back.
    AddValue(bag.Get(), L"o", Variant(static_cast<IUnknown*>(notABag.Get())));
    return bag;
}

// A stream of `depth` bags, each the only entry of the one above.
BagBytes NestedBytes(int depth)
{
    BagBytes bytes;
    auto dword = [&bytes](std::uint32_t value) {
        // Low byte first: VT_DISPATCH, which is 9, becomes 09 00 00 00.
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<BYTE>(value >> shift));
    };
    // A level adds 4 + 4 + 2 + 4 = 14 bytes: the count, the name length, "x" and the type. The
    // closing count of 0 is an empty innermost bag, so depth 100 gives 1404 bytes with 100 bags
    // below the outermost.
    for (int level = 0; level < depth; ++level) {
        dword(1);
        dword(1);
        bytes.insert(bytes.end(), {'x', 0});
        dword(VT_DISPATCH);
    }
    dword(0);
    return bytes;
}

// How many bags hang below the first entry of each level.
int NestingDepth(ILumaroPropertyBag* bag)
{
    int depth = 0;
    // The walk ends at an empty bag or at a first value that is no bag, so an empty outermost bag
    // gives 0. level holds a reference of its own, which keeps the current bag alive once value is
    // released at the end of the pass.
    for (ComPtr<ILumaroPropertyBag> level(bag); EntryCount(level.Get()) > 0; ++depth) {
        Variant value = EntryValue(level.Get(), 0);
        if (value.vt != VT_DISPATCH)
            break;
        ComPtr<ILumaroPropertyBag> next;
        value.pdispVal->QueryInterface(ILumaroPropertyBag::Iid, reinterpret_cast<void**>(&next));
        level = next;
    }
    return depth;
}

TEST(PropertyBagStreamTest, WritesTheFormByteForByte)
{
    const BagBytes fixture = BagFixture();
    ASSERT_FALSE(fixture.empty());
    HRESULT hr = E_FAIL;
    EXPECT_EQ(SavedBytes(AllTypesBag().Get(), &hr), fixture);
    EXPECT_EQ(hr, S_OK);
}

TEST(PropertyBagStreamTest, ReadsEveryTypeBackAsTheFormCarriesIt)
{
    HRESULT hr = E_FAIL;
    ComPtr<ILumaroPropertyBag> bag = LoadedBag(BagFixture(), &hr);
    ASSERT_EQ(hr, S_OK);
    ASSERT_EQ(EntryCount(bag.Get()), 9);
    // Name is read through the class because the load sets it from its argument; the nested bag
    // below has an empty one.
    EXPECT_EQ(static_cast<PropertyBag*>(bag.Get())->Name(), L"Loaded");

    const Variant text = EntryValue(bag.Get(), 0);
    ASSERT_EQ(text.vt, VT_BSTR);
    EXPECT_EQ(BstrView(text.bstrVal), L"A\U0001F600");
    const Variant number = EntryValue(bag.Get(), 1);
    EXPECT_EQ(number.vt, VT_I4);
    EXPECT_EQ(number.lVal, 42);
    const Variant flag = EntryValue(bag.Get(), 2);
    EXPECT_EQ(flag.vt, VT_BOOL);
    EXPECT_EQ(flag.boolVal, VARIANT_TRUE);
    const Variant date = EntryValue(bag.Get(), 3);
    EXPECT_EQ(date.vt, VT_DATE);
    EXPECT_EQ(date.date, 39146.0);
    const Variant real = EntryValue(bag.Get(), 4);
    EXPECT_EQ(real.vt, VT_R8);
    EXPECT_EQ(real.dblVal, 2.5);
    EXPECT_EQ(EntryValue(bag.Get(), 5).vt, VT_EMPTY);
    EXPECT_EQ(EntryValue(bag.Get(), 6).vt, VT_NULL);
    EXPECT_EQ(EntryValue(bag.Get(), 8).vt, VT_NULL) << "an object that is not a bag";

    const Variant nestedValue = EntryValue(bag.Get(), 7);
    ASSERT_EQ(nestedValue.vt, VT_DISPATCH);
    ComPtr<ILumaroPropertyBag> nested;
    ASSERT_EQ(nestedValue.pdispVal->QueryInterface(ILumaroPropertyBag::Iid, reinterpret_cast<void**>(&nested)), S_OK);
    EXPECT_TRUE(static_cast<PropertyBag*>(nested.Get())->Name().empty());
    ASSERT_EQ(EntryCount(nested.Get()), 1);
    EXPECT_EQ(EntryValue(nested.Get(), 0).lVal, 7);

    EXPECT_EQ(SavedBytes(bag.Get()), BagFixture()) << "saving what was read gives the same bytes";
}

TEST(PropertyBagStreamTest, EveryScalarTypeComesBackWithItsTypeAndValue)
{
    auto make = [](VARTYPE type, LONGLONG bits) {
        Variant value;
        value.vt = type;
        // Writing through the widest union member fills the low bytes that the narrower types
        // read, so -2 is also -2 as VT_I2. The unsigned samples exceed the signed maximum of their
        // width, such as 60000 over 32767, and would change if read back as signed.
        value.llVal = bits;
        return value;
    };
    Variant single = make(VT_R4, 0);
    single.fltVal = -1.5f;
    const Variant values[] = {
        make(VT_I2, -2),
        make(VT_I1, -3),
        make(VT_UI1, 200),
        make(VT_UI2, 60000),
        make(VT_UI4, 4000000000),
        make(VT_I8, -5000000000),
        make(VT_UI8, 9000000000),
        make(VT_INT, -7),
        make(VT_UINT, 7),
        single,
        Variant(L""),
        Variant(false),
    };
    for (const Variant& value : values) {
        ComPtr<ILumaroPropertyBag> bag = NewBag();
        AddValue(bag.Get(), L"", value); // an empty name too
        HRESULT saved = E_FAIL;
        HRESULT loaded = E_FAIL;
        ComPtr<ILumaroPropertyBag> back = LoadedBag(SavedBytes(bag.Get(), &saved), &loaded);
        EXPECT_EQ(saved, S_OK) << value.vt;
        EXPECT_EQ(loaded, S_OK) << value.vt;
        const Variant copy = EntryValue(back.Get(), 0);
        EXPECT_EQ(copy.vt, value.vt);
        Variant expected;
        Variant actual;
        // Comparing both as text spares a switch over the union members; the type was compared on
        // its own above.
        VariantChangeType(&expected, &value, 0, VT_BSTR);
        VariantChangeType(&actual, &copy, 0, VT_BSTR);
        EXPECT_EQ(BstrView(actual.bstrVal), BstrView(expected.bstrVal)) << value.vt;
    }
}

TEST(PropertyBagStreamTest, DamagedStreamsKeepWhatWasReadAndFail)
{
    const BagBytes fixture = BagFixture();
    const HRESULT shortRead = MakeHResult(0x80070026);
    const HRESULT tooDeep = MakeHResult(0x8007000D);
    BagBytes hugeString(fixture.begin(), fixture.begin() + 14); // the count, the name "s", type 8
    // A length of 0x7FFFFFFF with a single character behind it has to fail as a short read,
    // leaving no entry.
    hugeString.insert(hugeString.end(), {0xFF, 0xFF, 0xFF, 0x7F, 'A', 0});
    BagBytes hugeCount = fixture;
    // The count 9 becomes 0x7F000009. The nine real entries still load, and the failure comes at
    // the tenth.
    hugeCount[3] = 0x7F;
    BagBytes badText = fixture;
    badText[38] = 'x'; // "42" becomes "x2"
    struct Case {
        const char* what;
        BagBytes bytes;
        HRESULT result;
        LONG entries;
    };
    // Where the cuts fall: the first text takes bytes 18 to 23, so 20 is inside it. The second
    // entry ends before byte 42, and 48 lies between the third entry's name and its type, so two
    // entries stay. The cut at 160 leaves a partly read nested bag as the eighth entry.
    const Case cases[] = {
        {"empty stream", {}, shortRead, 0},
        {"cut inside the count", BagBytes(fixture.begin(), fixture.begin() + 3), shortRead, 0},
        {"cut inside the first text", BagBytes(fixture.begin(), fixture.begin() + 20), shortRead, 0},
        {"cut after two entries", BagBytes(fixture.begin(), fixture.begin() + 48), shortRead, 2},
        {"cut inside the nested bag, which stays", BagBytes(fixture.begin(), fixture.begin() + 160), shortRead, 8},
        {"string count beyond the bytes left", hugeString, shortRead, 0},
        {"entry count beyond the bytes left", hugeCount, shortRead, 9},
        {"text that is no number", badText, MakeHResult(0x80020005), 1},
        {"100 nested bags", NestedBytes(100), tooDeep, 1},
    };
    for (const Case& c : cases) {
        HRESULT hr = S_OK;
        ComPtr<ILumaroPropertyBag> bag = LoadedBag(c.bytes, &hr);
        EXPECT_EQ(hr, c.result) << c.what;
        ASSERT_TRUE(bag) << c.what;
        EXPECT_EQ(EntryCount(bag.Get()), c.entries) << c.what;
    }
    HRESULT hr = E_FAIL;
    EXPECT_EQ(NestingDepth(LoadedBag(NestedBytes(100), &hr).Get()), PropertyBag::kMaxNesting);
    // The limit is inclusive: exactly kMaxNesting levels load with S_OK, while the deeper stream
    // above is cut to the same depth and fails.
    EXPECT_EQ(NestingDepth(LoadedBag(NestedBytes(PropertyBag::kMaxNesting), &hr).Get()), PropertyBag::kMaxNesting);
    EXPECT_EQ(hr, S_OK);
}

// The result of a save is that of the last value converted to text, so a later success hides an
// earlier failure, and an empty value, which needs no conversion, leaves the failure standing. In
// all three cases both entries are written and the stream loads.
TEST(PropertyBagStreamTest, OnlyTheLastConversionDecidesTheResult)
{
    Variant currency;
    currency.vt = VT_CY;
    currency.llVal = 25000;
    const Variant number(LONG{1});
    struct Case {
        const char* what;
        std::vector<const Variant*> values;
        bool fails;
    };
    const Case cases[] = {
        {"failed conversion last", {&number, &currency}, true},
        {"failed conversion followed by a good one", {&currency, &number}, false},
        {"failed conversion followed by no conversion", {&currency, nullptr}, true},
    };
    for (const Case& c : cases) {
        ComPtr<ILumaroPropertyBag> bag = NewBag();
        for (const Variant* value : c.values)
            AddValue(bag.Get(), L"v", value ? *value : Variant());
        HRESULT hr = S_OK;
        const BagBytes bytes = SavedBytes(bag.Get(), &hr);
        EXPECT_EQ(FAILED(hr), c.fails) << c.what;
        HRESULT loaded = E_FAIL;
        ComPtr<ILumaroPropertyBag> back = LoadedBag(bytes, &loaded);
        EXPECT_EQ(loaded, S_OK) << c.what;
        ASSERT_EQ(EntryCount(back.Get()), 2) << c.what;
        // The cases hold pointers to the two locals, so comparing addresses finds the currency:
        // index 1 in the first case, 0 in the others.
        const int at = c.values[0] == &currency ? 0 : 1;
        EXPECT_EQ(EntryValue(back.Get(), at).vt, VT_NULL) << c.what << ": what cannot become text";
    }
}

TEST(PropertyBagStreamTest, BagThatHoldsItselfSavesToTheNestingLimit)
{
    ComPtr<ILumaroPropertyBag> bag = NewBag();
    // The bag now holds a reference to itself, and following the entry while saving would never
    // end without the nesting limit.
    AddValue(bag.Get(), L"self", Variant(static_cast<IDispatch*>(bag.Get())));
    const BagBytes bytes = SavedBytes(bag.Get());
    bag->RemoveAll(); // breaks the cycle, so the bag is freed
    HRESULT hr = E_FAIL;
    ComPtr<ILumaroPropertyBag> back = LoadedBag(bytes, &hr);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(NestingDepth(back.Get()), PropertyBag::kMaxNesting);
}

} // namespace
