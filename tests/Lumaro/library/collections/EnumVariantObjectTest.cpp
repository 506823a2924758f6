// The collections' enumerator over a small list: both faces, Skip, Clone, a failing
// Item, and a script's Enumerator that sees an item added during its walk.
#include "Lumaro/library/collections/EnumVariantObject.h"
#include "platform/script/ScriptTestHelpers.h"

#include <gtest/gtest.h>

namespace {

// A small collection in the shape scripts expect, with Count, Item and _NewEnum, plus Add so that
// a script can make it grow while it is being walked.
struct ITestList : IDispatch {
    static constexpr GUID Iid = MakeGuid("A4E1C0D2-5B7F-4E61-9C3A-2F8D7B6E0A15");

    virtual HRESULT get_Count(LONG* count) = 0;
    virtual HRESULT Item(LONG index, IDispatch** item) = 0;
    virtual HRESULT get__NewEnum(IUnknown** enumerator) = 0;
    virtual HRESULT Add(LONG value) = 0;
};

// The two predefined ids matter: DISPID_NEWENUM is what a script's Enumerator asks for to get the
// enumerator, and DISPID_VALUE makes Item the default member.
inline constexpr DispatchEntry TestListDispatch[] = {
    DispatchPropertyGet<&ITestList::get_Count>(L"Count", 0x64),
    DispatchMethod<&ITestList::Item>(L"Item", DISPID_VALUE),
    DispatchPropertyGet<&ITestList::get__NewEnum>(L"_NewEnum", DISPID_NEWENUM),
    DispatchMethod<&ITestList::Add>(L"Add", 0x65),
};

// Items are test objects whose Value is the number added; Item fails at failAt.
class TestList final : public ComObject<DispatchImpl<ITestList, TestListDispatch>> {
public:
    HRESULT get_Count(LONG* count) override
    {
        *count = static_cast<LONG>(items.size());
        return S_OK;
    }
    HRESULT Item(LONG index, IDispatch** item) override
    {
        // Indexes count from 0. The negative test comes first because the cast would turn -1 into
        // a huge unsigned number.
        if (index < 0 || static_cast<std::size_t>(index) >= items.size())
            return E_INVALIDARG;
        // Negative indexes have already been refused, so the default failAt of -1 matches nothing.
        if (index == failAt)
            return E_OUTOFMEMORY;
        // QueryInterface adds the reference that the caller receives and has to release.
        return items[static_cast<std::size_t>(index)]->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(item));
    }
    HRESULT get__NewEnum(IUnknown** enumerator) override
    {
        return EnumVariantObject::Create(static_cast<ITestList*>(this), enumerator);
    }
    HRESULT Add(LONG value) override
    {
        ComPtr<TestComObject> item = MakeComObject<TestComObject>();
        item->value = value;
        items.push_back(item);
        return S_OK;
    }

    std::vector<ComPtr<TestComObject>> items;
    LONG failAt = -1;
};

// Fills the list with 1 to count, so the item at index i has the Value i + 1.
ComPtr<TestList> MakeList(int count)
{
    ComPtr<TestList> list = MakeComObject<TestList>();
    for (LONG value = 1; value <= count; ++value)
        list->Add(value);
    return list;
}

// Gets the enumerator the way a client does, as IUnknown from the list, and then asks it for the
// face under test. The returned face holds its own reference, so the object outlives the first
// pointer.
template <class Face>
ComPtr<Face> Enumerate(TestList& list)
{
    ComPtr<IUnknown> enumerator;
    EXPECT_EQ(S_OK, list.get__NewEnum(enumerator.GetAddressOf()));
    ComPtr<Face> face;
    EXPECT_EQ(S_OK, enumerator->QueryInterface(Face::Iid, reinterpret_cast<void**>(face.GetAddressOf())));
    return face;
}

// The Values of what one Next of up to `count` fetched, with its result.
struct Fetched {
    HRESULT hr;
    std::vector<LONG> values;
};

// Answers -1 for a null pointer or an object that is no test object; the lists here hold positive
// values, so the two cannot be confused.
LONG ValueOf(IUnknown* item)
{
    ComPtr<ITestObject> object;
    LONG value = -1;
    if (item && SUCCEEDED(item->QueryInterface(ITestObject::Iid, reinterpret_cast<void**>(object.GetAddressOf()))))
        object->get_Value(&value);
    return value;
}

// Fetches into variants and collects the Values. Without countFetched the enumerator gets a null
// count and every slot is read, so a test may ask that way only when at least `count` items are
// left.
Fetched Next(IEnumVARIANT& enumerator, ULONG count, bool countFetched = true)
{
    std::vector<Variant> slots(count);
    ULONG fetched = 99;
    Fetched result{enumerator.Next(count, slots.data(), countFetched ? &fetched : nullptr), {}};
    for (ULONG i = 0; i < (countFetched ? fetched : count); ++i) {
        EXPECT_EQ(VT_DISPATCH, slots[i].vt);
        result.values.push_back(ValueOf(slots[i].pdispVal));
    }
    return result;
}

// The same for plain interface pointers. Each one fetched carries a reference that has to be
// released by hand here.
Fetched Next(IEnumUnknown& enumerator, ULONG count, bool countFetched = true)
{
    std::vector<IUnknown*> slots(count, nullptr);
    ULONG fetched = 99;
    Fetched result{enumerator.Next(count, slots.data(), countFetched ? &fetched : nullptr), {}};
    for (ULONG i = 0; i < (countFetched ? fetched : count); ++i) {
        result.values.push_back(ValueOf(slots[i]));
        if (slots[i])
            slots[i]->Release();
    }
    return result;
}

// Holds no state; it exists so that each typed test below runs once per enumerator interface.
template <class Face>
class EnumVariantObjectTest : public ::testing::Test {};
using Faces = ::testing::Types<IEnumVARIANT, IEnumUnknown>;
TYPED_TEST_SUITE(EnumVariantObjectTest, Faces);

using Values = std::vector<LONG>;

}

// Asking for 3 of 2 items gives both with S_FALSE and leaves the position at the end, so the next
// call fetches nothing. S_OK is kept for a request that was met in full.
TYPED_TEST(EnumVariantObjectTest, NextFetchesWhatIsLeftAndSaysWhenItWasLess)
{
    ComPtr<TestList> list = MakeList(2);
    ComPtr<TypeParam> enumerator = Enumerate<TypeParam>(*list);
    Fetched first = Next(*enumerator, 3);
    EXPECT_EQ(S_FALSE, first.hr);
    EXPECT_EQ((Values{1, 2}), first.values);
    Fetched second = Next(*enumerator, 1);
    EXPECT_EQ(S_FALSE, second.hr);
    EXPECT_TRUE(second.values.empty());

    // Without a fetched count the array is still filled.
    EXPECT_EQ(S_OK, enumerator->Reset());
    Fetched uncounted = Next(*enumerator, 2, false);
    EXPECT_EQ(S_OK, uncounted.hr);
    EXPECT_EQ((Values{1, 2}), uncounted.values);
}

// After one Next both the enumerator and its clone stand at index 1. Skip(10) stops at 4, the end,
// while the clone goes on to read 2 and 3. The 5 is then added at index 4, exactly where the
// enumerator waits; a position moved on to 11 would miss it.
TYPED_TEST(EnumVariantObjectTest, SkipStopsAtTheEndAndACloneMovesOnItsOwn)
{
    ComPtr<TestList> list = MakeList(4);
    ComPtr<TypeParam> enumerator = Enumerate<TypeParam>(*list);
    ASSERT_EQ(S_OK, Next(*enumerator, 1).hr);
    ComPtr<TypeParam> clone;
    ASSERT_EQ(S_OK, enumerator->Clone(clone.GetAddressOf()));
    EXPECT_EQ(S_OK, enumerator->Skip(0));
    EXPECT_EQ(S_FALSE, enumerator->Skip(10));
    EXPECT_TRUE(Next(*enumerator, 1).values.empty());
    EXPECT_EQ((Values{2, 3}), Next(*clone, 2).values);
    // Items added behind the position show up.
    list->Add(5);
    EXPECT_EQ((Values{5}), Next(*enumerator, 1).values);
}

// Index 0 is fetched before index 1 fails. The error is returned together with a count of 1, so
// the caller still gets the first item and knows that it has to release it.
TYPED_TEST(EnumVariantObjectTest, AFailingItemEndsNextWithItsError)
{
    ComPtr<TestList> list = MakeList(3);
    list->failAt = 1;
    ComPtr<TypeParam> enumerator = Enumerate<TypeParam>(*list);
    Fetched fetched = Next(*enumerator, 3);
    EXPECT_EQ(E_OUTOFMEMORY, fetched.hr);
    EXPECT_EQ((Values{1}), fetched.values);
}

// The 3 is added while the walk stands on the 1, so it is reached only if the enumerator asks the
// list again as it goes on rather than keeping the count it began with.
TEST(EnumVariantObjectScriptTest, AScriptEnumeratorWalksTheItemsAndSeesOneAddedOnTheWay)
{
    ComPtr<TestList> list = MakeList(2);
    ScriptFixture script;
    // The site has to know the object under the name before the engine can resolve "list" in the
    // script.
    script.site->items[L"list"] = ComPtr<IUnknown>(static_cast<ITestList*>(list.Get()));
    ASSERT_EQ(S_OK, script.engine->AddNamedItem(L"list", SCRIPTITEM_ISVISIBLE));
    ASSERT_EQ(S_OK,
              script.Parse(L"function walk() {\n"
                           L"  var seen = [];\n"
                           L"  for (var e = new Enumerator(list); !e.atEnd(); e.moveNext()) {\n"
                           L"    seen.push(e.item().Value);\n"
                           L"    if (e.item().Value == 1) list.Add(3);\n"
                           L"  }\n"
                           L"  return seen.join(',');\n"
                           L"}\n"));
    ASSERT_EQ(S_OK, script.Start());
    Variant result;
    ASSERT_EQ(S_OK, script.CallGlobal(L"walk", {}, &result));
    ASSERT_EQ(S_OK, result.ChangeType(VT_BSTR));
    EXPECT_EQ(L"1,2,3", std::wstring(BstrView(result.bstrVal)));
}
