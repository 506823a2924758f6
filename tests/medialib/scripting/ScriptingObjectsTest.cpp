/*
 * Calls the scripting objects directly through their COM interfaces, without a script engine, to
 * pin down what a script cannot easily show: who owns an element or attribute, how long a detached
 * one lives, and which arguments are refused. The database acts as the factory for objects,
 * elements, attributes and lists, which arrive mostly as IDispatch and are queried for their typed
 * interface. Further tests cover update and share arguments, browsing a folder by its path, and
 * opening a database without being handed a store.
 */
#include "medialib/scripting/LumaroDatabase.h"

#include "common/MediaFileTypes.h"
#include "idl/SourceType.h"
#include "medialib/store/LookupTestHelpers.h"
#include "platform/script/ScriptTestHelpers.h"
#include "platform/text/Utf.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class ScriptingObjectsTest : public lookup_test::LibraryTest {
protected:
    void SetUp() override
    {
        // The base sets up the store that Open is given next, so it has to run first.
        LibraryTest::SetUp();
        ASSERT_EQ(LumaroDatabase::Open(L"", store.get(), &database), S_OK);
    }

    // The factory hands out a plain IDispatch; the typed pointer returned here holds its own
    // reference, so the object outlives the local one.
    ComPtr<ILumaroDBObject> NewObject()
    {
        ComPtr<IDispatch> made;
        EXPECT_EQ(database->NewObject(&made), S_OK);
        ComPtr<ILumaroDBObject> object;
        made->QueryInterface(ILumaroDBObject::Iid, reinterpret_cast<void**>(&object));
        return object;
    }

    // The new element belongs to no object yet, which is what lets a test pass it to AddElement
    // once.
    ComPtr<ILumaroDBElement> NewElement(const wchar_t* name, const wchar_t* text)
    {
        ComPtr<IDispatch> made;
        EXPECT_EQ(database->NewElement(&made), S_OK);
        ComPtr<ILumaroDBElement> element;
        made->QueryInterface(ILumaroDBElement::Iid, reinterpret_cast<void**>(&element));
        element->put_name(Bstr(name).Get());
        element->put_text(Bstr(text).Get());
        return element;
    }

    static std::wstring Text(ILumaroDBElement* element)
    {
        Bstr text;
        EXPECT_EQ(element->get_text(&text), S_OK);
        return std::wstring(text.view());
    }

    // This reference is the test's own and stays until the fixture is destroyed, after the local
    // wrappers of a test body have gone.
    ComPtr<ILumaroDatabase> database;
};

// The reference taken here is an extra one and is dropped with the returned pointer, so a
// temporary use does not prolong the element's life.
ComPtr<ILumaroDBElement> AsElement(IDispatch* dispatch)
{
    ComPtr<ILumaroDBElement> element;
    dispatch->QueryInterface(ILumaroDBElement::Iid, reinterpret_cast<void**>(&element));
    return element;
}

// Two wrappers share one element. After its removal and the end of its object, the element must
// survive the loss of one wrapper, whichever goes first, and still take writes through the other.
TEST_F(ScriptingObjectsTest, RemovedElementsLiveUntilTheirLastWrapperGoesInEitherOrder)
{
    for (bool firstGoesFirst : {true, false}) {
        ComPtr<ILumaroDBObject> object = NewObject();
        ASSERT_EQ(object->AddElement(NewElement(L"dc:title", L"Shown").Get()), S_OK);
        ComPtr<IDispatch> first;
        ComPtr<IDispatch> second;
        ASSERT_EQ(object->GetElement(0, &first), S_OK);
        ASSERT_EQ(object->GetElement(0, &second), S_OK);
        EXPECT_NE(first.Get(), second.Get()) << "a new wrapper at every call";
        // Removal only detaches: the count falls to 0 while both wrappers still refer to the
        // element.
        ASSERT_EQ(object->RemoveElementAt(0), S_OK);
        LONG count = -1;
        ASSERT_EQ(object->GetElementCount(&count), S_OK);
        EXPECT_EQ(count, 0);
        // Dropping the object as well leaves the two wrappers as the only holders known to the
        // test.
        object.Reset();
        // A reference to the smart pointer, not a copy, so that kept.Reset() below releases the
        // last wrapper instead of one of two references to it.
        ComPtr<IDispatch>& kept = firstGoesFirst ? second : first;
        (firstGoesFirst ? first : second).Reset();
        EXPECT_EQ(Text(AsElement(kept.Get()).Get()), L"Shown") << "the detached element is still readable";
        ASSERT_EQ(AsElement(kept.Get())->put_text(Bstr(L"Changed").Get()), S_OK);
        kept.Reset();
    }
}

// The attribute is reached through the pointer that made it and through one from GetAttribute.
// Both must outlast its removal and the end of the element that owned it.
TEST_F(ScriptingObjectsTest, AttributesFollowTheSameOwnership)
{
    ComPtr<ILumaroDBElement> element = NewElement(L"res", L"/music/a.mp3");
    ComPtr<IDispatch> attribute;
    ASSERT_EQ(database->NewAttribute(&attribute), S_OK);
    ComPtr<ILumaroDBAttribute> typed;
    attribute->QueryInterface(ILumaroDBAttribute::Iid, reinterpret_cast<void**>(&typed));
    typed->put_name(Bstr(L"size").Get());
    typed->put_value(nullptr);
    ASSERT_EQ(element->AddAttribute(attribute.Get()), S_OK);
    EXPECT_EQ(element->AddAttribute(attribute.Get()), E_INVALIDARG) << "already owned";
    // The attribute is already owned and index 5 lies beyond a list of one, so either reason is
    // enough for the refusal.
    EXPECT_EQ(element->InsertAttributeAt(attribute.Get(), 5), E_INVALIDARG);
    ComPtr<IDispatch> shown;
    ASSERT_EQ(element->GetAttribute(0, &shown), S_OK);
    ASSERT_EQ(element->RemoveAttributeAt(0), S_OK);
    element.Reset();
    // The two kinds of empty text are told apart by the pointer: a text set from null comes back
    // as a non-null BSTR of length 0, while one that was never set comes back as null.
    Bstr value;
    ASSERT_EQ(typed->get_value(&value), S_OK);
    EXPECT_NE(value.Get(), nullptr) << "a null put sets an empty, set text";
    EXPECT_TRUE(value.empty());
    typed.Reset();
    attribute.Reset();
    shown.Reset();

    ComPtr<IDispatch> fresh;
    ASSERT_EQ(database->NewAttribute(&fresh), S_OK);
    ComPtr<ILumaroDBAttribute> unset;
    fresh->QueryInterface(ILumaroDBAttribute::Iid, reinterpret_cast<void**>(&unset));
    ASSERT_EQ(unset->get_name(&value), S_OK);
    EXPECT_EQ(value.Get(), nullptr) << "an unset text is a null BSTR";
}

TEST_F(ScriptingObjectsTest, ElementsHaveOneOwnerAndObjectsAreNeverElements)
{
    ComPtr<ILumaroDBObject> first = NewObject();
    ComPtr<ILumaroDBObject> second = NewObject();
    ComPtr<ILumaroDBElement> element = NewElement(L"dc:title", L"T");
    ComPtr<IDispatch> attribute;
    ASSERT_EQ(database->NewAttribute(&attribute), S_OK);
    ComPtr<TestComObject> foreign = MakeComObject<TestComObject>();
    // The cases run in order and build on each other: the first gives the element to one object,
    // which is why the second object is then refused the same element. An attribute is accepted
    // with S_OK but leaves the list as it was, unlike an object, a foreign object or null.
    struct Case {
        ILumaroDBObject* target;
        IDispatch* argument;
        HRESULT expected;
    } cases[] = {
        {first.Get(), element.Get(), S_OK},        {second.Get(), element.Get(), E_INVALIDARG},
        {first.Get(), second.Get(), E_INVALIDARG}, {first.Get(), foreign.Get(), E_INVALIDARG},
        {first.Get(), nullptr, E_INVALIDARG},      {first.Get(), attribute.Get(), S_OK},
    };
    for (const Case& test : cases)
        EXPECT_EQ(test.target->AddElement(test.argument), test.expected);
    LONG count = 0;
    ASSERT_EQ(first->GetElementCount(&count), S_OK);
    EXPECT_EQ(count, 1) << "the attribute wrapper added nothing";

    LONG sourceType = -1;
    ASSERT_EQ(element->put_SourceType(srctUser), S_OK);
    ASSERT_EQ(element->get_SourceType(&sourceType), S_OK);
    EXPECT_EQ(sourceType, srctUser);

    // 0x10000 has a zero low half, so it reads as false although the whole number is not zero.
    // VARIANT_TRUE is -1, whose low 16 bits are all set, and reads as true.
    ASSERT_EQ(first->SetContainer(0x10000), S_OK);
    VARIANT_BOOL container = VARIANT_TRUE;
    ASSERT_EQ(first->IsContainer(&container), S_OK);
    EXPECT_EQ(container, VARIANT_FALSE) << "only the low 16 bits count";
    ASSERT_EQ(first->SetContainer(VARIANT_TRUE), S_OK);
    ASSERT_EQ(first->IsContainer(&container), S_OK);
    EXPECT_EQ(container, VARIANT_TRUE);
}

// Entries of a list may be null, but a library object that is not an element is refused. Both
// lists end up with two entries, in opposite order: current holds null and the element,
// replacement the element and null.
TEST_F(ScriptingObjectsTest, ElementListsAndUpdateArguments)
{
    ComPtr<ILumaroDBElementList> current;
    ComPtr<ILumaroDBElementList> replacement;
    ASSERT_EQ(database->NewElementList(&current), S_OK);
    ASSERT_EQ(database->NewElementList(&replacement), S_OK);
    Variant empty;
    ASSERT_EQ(current->AddElement(empty), S_OK);
    ComPtr<ILumaroDBElement> entry = NewElement(L"x", L"y");
    // A result of 2 shows that the test holds the only other reference before the element goes
    // into any list.
    ASSERT_EQ(entry->AddRef(), 2u);
    entry->Release();
    // Starts as a non-null pointer so that the null seen afterwards must have been written by
    // get_Item. The pointer owns no reference, so overwriting it leaks nothing.
    ILumaroDBElement* item = entry.Get();
    ASSERT_EQ(current->get_Item(0, &item), S_OK);
    EXPECT_EQ(item, nullptr) << "an empty value is a null entry";
    EXPECT_EQ(current->get_Item(1, &item), E_INVALIDARG);
    EXPECT_EQ(current->get_Item(0, nullptr), S_OK);
    ASSERT_EQ(current->AddElement(Variant(static_cast<IDispatch*>(NewObject().Get()))), E_INVALIDARG);
    ASSERT_EQ(current->AddElement(Variant(static_cast<IDispatch*>(entry.Get()))), S_OK);
    ASSERT_EQ(replacement->AddElement(Variant(static_cast<IDispatch*>(entry.Get()))), S_OK);
    ASSERT_EQ(replacement->AddElement(empty), S_OK);

    std::int64_t song = Item(allMedia, PathOf("a.mp3"));
    Bstr id(std::to_wstring(song));
    const std::string rows = Counts();
    // A count of 3 is more than the two entries of each list. The next call has a valid count but
    // no replacement list; both must fail before anything is written.
    EXPECT_EQ(database->UpdateObject(id.Get(), VARIANT_FALSE, current.Get(), replacement.Get(), 3), E_INVALIDARG);
    EXPECT_EQ(database->UpdateObject(id.Get(), VARIANT_FALSE, current.Get(), nullptr, 2), E_INVALIDARG);

    ComPtr<TestComObject> foreign = MakeComObject<TestComObject>();
    ComPtr<ILumaroDBElementList> withForeign;
    ASSERT_EQ(database->NewElementList(&withForeign), S_OK);
    ASSERT_EQ(withForeign->AddElement(Variant(static_cast<IDispatch*>(foreign.Get()))), S_OK)
        << "an object without the interface is a null entry";

    ComPtr<IDispatch> object;
    ASSERT_EQ(database->NewObject(&object), S_OK);
    // The first three cases have a bad container id: letters, a suffix, or none. The last two have
    // an acceptable id but an argument that is not an object.
    struct Case {
        const wchar_t* container;
        IDispatch* object;
    } refused[] = {
        {L"abc", object.Get()}, {L"12-3", object.Get()}, {nullptr, object.Get()},
        {L"0", entry.Get()},    {L"0", foreign.Get()},
    };
    for (const Case& test : refused) {
        Bstr newId;
        // The temporary Bstr lives to the end of the full expression, so its pointer stays valid
        // during the call.
        EXPECT_EQ(database->CreateObject(test.container ? Bstr(test.container).Get() : nullptr, test.object, &newId),
                  E_INVALIDARG);
        // Even a refused call fills in the id, so a caller can test for "-1" without looking at
        // the result.
        EXPECT_EQ(newId.view(), L"-1");
    }
    EXPECT_EQ(Counts(), rows) << "nothing written";

    VARIANT_BOOL before = VARIANT_FALSE;
    ASSERT_EQ(database->IsObjectShared(id.Get(), &before), S_OK);
    // Starting from the opposite of the present state makes a change visible whatever the default
    // is.
    VARIANT_BOOL opposite = before ? VARIANT_FALSE : VARIANT_TRUE;
    ASSERT_EQ(database->ShareObject(Bstr(std::to_wstring(song) + L"-3-x").Get(), opposite), S_OK);
    // Preset to the value that must not come back, so a call that left it untouched would fail the
    // check.
    VARIANT_BOOL shared = opposite;
    ASSERT_EQ(database->IsObjectShared(id.Get(), &shared), S_OK);
    EXPECT_EQ(shared, before) << "an id with a suffix changes nothing";
    ASSERT_EQ(database->ShareObject(id.Get(), opposite), S_OK);
    ASSERT_EQ(database->IsObjectShared(id.Get(), &shared), S_OK);
    EXPECT_EQ(shared, opposite);
    EXPECT_EQ(database->ShareObject(nullptr, VARIANT_TRUE), E_INVALIDARG);
}

// The id is a file system path instead of a number. Only direct children count: disk holds sub and
// song.mp3, which makes 2, while inner.mp3 lies one level deeper.
TEST_F(ScriptingObjectsTest, BrowsingAFolderPathGivesItsFolderAndFileObjects)
{
    MediaFileTypes::Init(Utf8ToWide(LUMARO_SOURCE_DIR "/Suffixes.xml"), L"");
    WriteFile(folder.File("disk/sub/inner.mp3"));
    WriteFile(folder.File("disk/song.mp3"));
    ComPtr<ILumaroDBResult> result;
    ASSERT_EQ(database->BrowseObjects(Bstr(PathOf("disk")).Get(), VARIANT_TRUE, Bstr(L"*").Get(), Bstr(L"").Get(), 0, 0,
                                      &result),
              S_OK);
    LONG count = 0;
    LONG returned = 0;
    ASSERT_EQ(result->get_Count(&count), S_OK);
    ASSERT_EQ(result->get_returned(&returned), S_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(returned, count);
    std::vector<std::wstring> classes;
    for (LONG i = 0; i < count; ++i) {
        ComPtr<IDispatch> item;
        ASSERT_EQ(result->get_Item(i, &item), S_OK);
        ComPtr<ILumaroDBObject> object;
        ASSERT_EQ(item->QueryInterface(ILumaroDBObject::Iid, reinterpret_cast<void**>(&object)), S_OK);
        Bstr className;
        ASSERT_EQ(object->get_Class(&className), S_OK);
        classes.emplace_back(className.view());
    }
    // Sorting removes any dependence on the listing order; "object.container" comes before
    // "object.item" because c sorts before i.
    std::sort(classes.begin(), classes.end());
    ASSERT_EQ(classes.size(), 2u);
    EXPECT_EQ(classes[0], L"object.container.storageFolder");
    // rfind with position 0 can match only at the start, so this is a prefix test that leaves the
    // exact item class open.
    EXPECT_EQ(classes[1].rfind(L"object.item", 0), 0u) << classes[1];
    ComPtr<IDispatch> beyond;
    EXPECT_EQ(result->get_Item(count, &beyond), E_INVALIDARG);
    EXPECT_EQ(database->BrowseObjects(nullptr, VARIANT_TRUE, Bstr(L"*").Get(), Bstr(L"").Get(), 0, 0, &result),
              E_INVALIDARG);
}

TEST(ScriptingDatabaseOpenTest, WithoutAStoreItOpensTheLibraryOfTheDataFolder)
{
    store_test::TemporaryFolder folder;
    ComPtr<ILumaroDatabase> database;
    ASSERT_EQ(LumaroDatabase::Open(folder.DataFolder(), nullptr, &database), S_OK);
    // A transaction that begins and rolls back shows that the library is really open and usable.
    ASSERT_EQ(database->BeginTran(), S_OK);
    ASSERT_EQ(database->RollbackTran(), S_OK);
    EXPECT_EQ(folder.List().front(), "MediaLibrary.db");
    EXPECT_EQ(LumaroDatabase::Open(folder.DataFolder(), nullptr, nullptr), E_POINTER);
}

} // namespace
