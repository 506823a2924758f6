/*
 * Drives the editing side of a result item and compares the object's elements, and the requests a
 * recording client received, after each step. Edits made on the item or through a property
 * collection wait in a batch: CommitPropertyChanges applies them to the object, passes them to the
 * origin as one UpdateObject and empties the batch, while StartPropertyChanges drops them. The
 * fixture gives each test a new client and item, so recorded updates count from zero. The last
 * tests cover an item without origin and the sinks told of metadata changes.
 */
#include "ItemTestHelpers.h"

#include <gtest/gtest.h>

using namespace item_test;

namespace {

// Three artists give positions 0 to 2, and the role on the first tells attributes from text. The
// class does not appear in the element lists below because the object keeps it in upnpClass.
const std::wstring kTrack = L"<item id=\"12\" parentID=\"7\"><dc:title>Song</dc:title>"
                            L"<upnp:class>object.item.audioItem.musicTrack</upnp:class>"
                            L"<upnp:artist role=\"Composer\">Ann</upnp:artist><upnp:artist>Bob</upnp:artist>"
                            L"<upnp:artist>Cid</upnp:artist><upnp:genre>Rock</upnp:genre>"
                            L"<desc id=\"x\" nameSpace=\"urn:n\">old</desc></item>";

class ResultItemEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        client = MakeComObject<RecordingDirectoryClient>();
        item = ItemFromDidl(kTrack, client.Get());
    }

    // Both Bstr temporaries live until the call has returned, so the raw pointers are valid for as
    // long as the item is called.
    HRESULT Change(const wchar_t* name, const wchar_t* value)
    {
        return item->ChangePropertyStringValue(Bstr(name).Get(), Bstr(value).Get());
    }

    // Uses EXPECT because gtest's ASSERT macros need a function returning void. After a failure
    // the caller may therefore get a null collection.
    ComPtr<ISearchResultProperties> Properties(const wchar_t* name)
    {
        ComPtr<ISearchResultProperties> properties;
        EXPECT_EQ(item->GetProperties(Bstr(name).Get(), properties.GetAddressOf()), S_OK);
        return properties;
    }

    // Reads the item's live object, so pending edits do not show here until they are committed.
    std::wstring Elements() { return DescribeElements(ObjectOf(item.Get())); }

    // Kept by its concrete type so tests can set its answer and read its records; the item has the
    // same object as its origin.
    ComPtr<RecordingDirectoryClient> client;
    ComPtr<ISearchResultItem> item;
};

// Covers each kind of edit in a single batch: change, add, delete, desc and class.
TEST_F(ResultItemEditTest, ACommitAppliesTheBatchAndSendsOneUpdate)
{
    ASSERT_EQ(item->StartPropertyChanges(), S_OK);
    ASSERT_EQ(Change(L"dc:title", L"New"), S_OK);
    ASSERT_EQ(Properties(L"upnp:genre")->AddStringValue(Bstr(L"Pop").Get()), S_OK);
    ASSERT_EQ(Properties(L"upnp:artist")->Delete(1), S_OK);
    Bstr ns(L"urn:n");
    // A desc value is passed as a whole desc element, of which the content is stored:
    // "<desc>abc</desc>" becomes "abc". The id x matches an existing desc and replaces its text,
    // while y below has no match and adds an element.
    ASSERT_EQ(item->ChangePropertyDescValue(Bstr(L"x").Get(), nullptr, ns.Get(), Bstr(L"<desc>abc</desc>").Get()),
              S_OK);
    ASSERT_EQ(item->ChangePropertyDescValue(Bstr(L"y").Get(), nullptr, ns.Get(), Bstr(L"<desc/>").Get()), S_OK);
    // Bare text and an unclosed element are both refused. Neither is recorded, as the pairs sent
    // below show nothing of them.
    EXPECT_EQ(item->ChangePropertyDescValue(Bstr(L"x").Get(), nullptr, ns.Get(), Bstr(L"abc").Get()), E_INVALIDARG);
    EXPECT_EQ(item->ChangePropertyDescValue(Bstr(L"x").Get(), nullptr, ns.Get(), Bstr(L"<desc>abc").Get()),
              E_INVALIDARG);
    ASSERT_EQ(Change(L"upnp:class", L"object.item.audioItem"), S_OK);
    // Nothing has been applied yet: the object still has its old values after all of the edits.
    EXPECT_EQ(Elements(),
              L"dc:title=Song | upnp:artist[role=Composer]=Ann | upnp:artist=Bob | upnp:artist=Cid"
              L" | upnp:genre=Rock | desc[id=x nameSpace=urn:n]=old");

    ASSERT_EQ(item->CommitPropertyChanges(), S_OK);
    // Changed elements keep their place, and added ones go to the end in the order of the calls,
    // so Pop follows the desc and not Rock.
    EXPECT_EQ(Elements(),
              L"dc:title=New | upnp:artist[role=Composer]=Ann | upnp:artist=Cid | upnp:genre=Rock"
              L" | desc[id=x nameSpace=urn:n]=abc | upnp:genre=Pop | desc[id=y nameSpace=urn:n]=");
    EXPECT_EQ(ObjectOf(item.Get()).upnpClass.GetText(), L"object.item.audioItem");
    ASSERT_EQ(client->Updates().size(), 1u);
    // The pairs follow the order of the edits, not that of the elements. A dash on the left is an
    // addition, one on the right a removal. The class is sent as a pair like the rest.
    EXPECT_EQ(client->Updates()[0],
              L"12: dc:title=Song -> dc:title=New; - -> upnp:genre=Pop;"
              L" upnp:artist=Bob -> -;"
              L" desc[id=x nameSpace=urn:n]=old -> desc[id=x nameSpace=urn:n]=abc;"
              L" - -> desc[id=y nameSpace=urn:n]=;"
              L" upnp:class=object.item.audioItem.musicTrack -> upnp:class=object.item.audioItem;");

    // The batch is gone: a second commit sends nothing.
    ASSERT_EQ(item->CommitPropertyChanges(), S_OK);
    EXPECT_EQ(client->Updates().size(), 1u);
}

// A request in flight holds its sink until it ends and lets it go on the server's
// thread: the item must not be that sink, or it (and the application object it holds)
// would be released there.
TEST_F(ResultItemEditTest, RequestsInFlightDoNotKeepTheItem)
{
    // Makes one update and one deletion, so that the client is left holding a sink for each.
    ASSERT_EQ(item->StartPropertyChanges(), S_OK);
    ASSERT_EQ(Change(L"dc:title", L"New"), S_OK);
    ASSERT_EQ(item->CommitPropertyChanges(), S_OK);
    ASSERT_EQ(item->Destroy(), S_OK);
    ASSERT_EQ(client->HeldSinks(), 2u);
    // Detach hands over the fixture's reference and leaves the member null, so teardown does not
    // release again. A count of zero proves that neither held sink refers to the item.
    EXPECT_EQ(item.Detach()->Release(), 0u);
}

// Separates three outcomes: an edit that is recorded but finds nothing, calls that are refused and
// not recorded, and edits dropped before a commit.
TEST_F(ResultItemEditTest, RemovalsRefusalsAndArguments)
{
    // An absent element: an update with no pairs, nothing changed.
    const std::wstring before = Elements();
    ASSERT_EQ(item->RemoveProperty(Bstr(L"dc:creator").Get()), S_OK);
    ASSERT_EQ(item->CommitPropertyChanges(), S_OK);
    ASSERT_EQ(client->Updates().size(), 1u);
    // The removal was recorded, so the commit still sends an update, but without pairs: just the
    // id and its colon.
    EXPECT_EQ(client->Updates()[0], L"12:");
    EXPECT_EQ(Elements(), before);

    // The class cannot be removed, names and values must not be null, and a desc needs its
    // namespace. Positions outside 0 to 2 are refused for the three artists. None of these enters
    // the batch, so the commit that follows leaves the update count at 1.
    EXPECT_EQ(item->RemoveProperty(Bstr(L"upnp:class").Get()), E_INVALIDARG);
    EXPECT_EQ(item->ChangePropertyStringValue(nullptr, Bstr(L"v").Get()), E_INVALIDARG);
    EXPECT_EQ(item->ChangePropertyStringValue(Bstr(L"dc:title").Get(), nullptr), E_INVALIDARG);
    EXPECT_EQ(item->RemovePropertyDesc(Bstr(L"x").Get(), nullptr, nullptr), E_INVALIDARG);
    ComPtr<ISearchResultProperties> properties;
    EXPECT_EQ(item->GetProperties(nullptr, properties.GetAddressOf()), E_INVALIDARG);
    ComPtr<ISearchResultProperties> artists = Properties(L"upnp:artist");
    EXPECT_EQ(artists->Delete(3), E_INVALIDARG);
    EXPECT_EQ(artists->ChangeStringValue(-1, Bstr(L"v").Get()), E_INVALIDARG);
    ASSERT_EQ(item->CommitPropertyChanges(), S_OK);
    EXPECT_EQ(client->Updates().size(), 1u);

    // Recorded, then dropped by StartPropertyChanges.
    ASSERT_EQ(Change(L"dc:title", L"Gone"), S_OK);
    ASSERT_EQ(item->StartPropertyChanges(), S_OK);
    ASSERT_EQ(item->CommitPropertyChanges(), S_OK);
    EXPECT_EQ(client->Updates().size(), 1u);
    EXPECT_EQ(Elements(), before);
}

TEST_F(ResultItemEditTest, TwoChangesOfOneElementApplyInTurn)
{
    ASSERT_EQ(Change(L"dc:title", L"A"), S_OK);
    ASSERT_EQ(Change(L"dc:title", L"B"), S_OK);
    ComPtr<ISearchResultProperties> artists = Properties(L"upnp:artist");
    // Position 2 goes on meaning Cid's slot after the deletion. Changing it then finds no element
    // to replace, so Dan is added at the end and the pair has a dash on the left. Position 0
    // likewise stays Ann's slot: the second deletion does not reach Bob and yields no pair.
    ASSERT_EQ(artists->Delete(2), S_OK);
    ASSERT_EQ(artists->ChangeStringValue(2, Bstr(L"Dan").Get()), S_OK);
    ASSERT_EQ(artists->Delete(0), S_OK);
    ASSERT_EQ(artists->Delete(0), S_OK);
    ASSERT_EQ(item->CommitPropertyChanges(), S_OK);
    EXPECT_EQ(Elements(),
              L"dc:title=B | upnp:artist=Bob | upnp:genre=Rock | desc[id=x nameSpace=urn:n]=old"
              L" | upnp:artist=Dan");
    // Each pair starts from the value the edit before it left, so the title goes Song to A and
    // then A to B instead of straight to B.
    EXPECT_EQ(client->Updates()[0],
              L"12: dc:title=Song -> dc:title=A; dc:title=A -> dc:title=B;"
              L" upnp:artist=Cid -> -; - -> upnp:artist=Dan;"
              L" upnp:artist[role=Composer]=Ann -> -;");
}

// A collection belongs to the state it was read from. A commit makes its values and edits
// unusable, while the count still answers.
TEST_F(ResultItemEditTest, ACollectionFromBeforeACommitIsStale)
{
    ComPtr<ISearchResultProperties> artists = Properties(L"upnp:artist");
    LONG count = 0;
    ASSERT_EQ(artists->get_Count(&count), S_OK);
    EXPECT_EQ(count, 3);
    BSTR text = nullptr;
    ASSERT_EQ(artists->GetStringValue(0, Bstr(L"role").Get(), &text), S_OK);
    EXPECT_EQ(BstrView(text), L"Composer");
    SysFreeString(text);
    // An absent attribute is no error: the call succeeds with a null string, so there is nothing
    // to free.
    ASSERT_EQ(artists->GetStringValue(1, Bstr(L"role").Get(), &text), S_OK);
    EXPECT_EQ(text, nullptr);
    // A null attribute name asks for the element's own text.
    ASSERT_EQ(artists->GetStringValue(2, nullptr, &text), S_OK);
    EXPECT_EQ(BstrView(text), L"Cid");
    SysFreeString(text);
    LONG number = -1;
    // "Song" has no leading digits and reads as 0, which replaces the -1 set before.
    ASSERT_EQ(Properties(L"dc:title")->GetLongValue(0, nullptr, &number), S_OK);
    EXPECT_EQ(number, 0);
    // Here the name is matched as a plain element name, so the "@role" form finds nothing although
    // an artist has a role.
    ASSERT_EQ(Properties(L"upnp:artist@role")->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);

    ASSERT_EQ(artists->ChangeStringValue(0, Bstr(L"Amy").Get()), S_OK);
    ASSERT_EQ(item->CommitPropertyChanges(), S_OK);
    // Positions may mean other elements after a commit, so old collections answer E_UNEXPECTED for
    // reading, changing and deleting alike. A new one has to be requested.
    EXPECT_EQ(artists->GetStringValue(0, nullptr, &text), E_UNEXPECTED);
    EXPECT_EQ(artists->ChangeStringValue(0, Bstr(L"Eve").Get()), E_UNEXPECTED);
    EXPECT_EQ(artists->Delete(1), E_UNEXPECTED);
    ASSERT_EQ(artists->get_Count(&count), S_OK);
    EXPECT_EQ(count, 3);

    // A fresh collection reads the committed values.
    ASSERT_EQ(Properties(L"upnp:artist")->GetStringValue(0, nullptr, &text), S_OK);
    EXPECT_EQ(BstrView(text), L"Amy");
    SysFreeString(text);
}

// A failed send is returned from the commit, but the change is not undone in the object and the
// batch is not kept for another try.
TEST_F(ResultItemEditTest, AFailingSendIsReportedAndTheObjectKeepsTheChange)
{
    client->answer = E_FAIL;
    ASSERT_EQ(Change(L"dc:title", L"New"), S_OK);
    EXPECT_EQ(item->CommitPropertyChanges(), E_FAIL);
    // "dc:title=New" is exactly 12 characters long, so this compares the first element alone.
    EXPECT_EQ(Elements().substr(0, 12), L"dc:title=New");
    // Unlike the commit, the deletion reports S_OK even though the client answers E_FAIL; the
    // request was still made.
    EXPECT_EQ(item->Destroy(), S_OK);
    EXPECT_EQ(client->Destroys(), std::vector<std::wstring>{L"12"});
    // The batch was emptied in spite of the failure, so this commit has nothing to send.
    ASSERT_EQ(item->CommitPropertyChanges(), S_OK);
    EXPECT_EQ(client->Updates().size(), 1u);
}

// Without an origin there is nowhere to send to: the commit changes the object and succeeds, and
// Destroy and UpdateMetaData succeed as well.
TEST_F(ResultItemEditTest, AnItemWithoutOriginChangesOnlyItsObject)
{
    auto object = std::make_unique<MediaObject>();
    object->objectId.SetText(L"9");
    ComPtr<ISearchResultItem> loose;
    ASSERT_EQ(BrowseItem::CreateForObject(object, loose.GetAddressOf()), S_OK);
    ASSERT_EQ(loose->ChangePropertyLongValue(Bstr(L"upnp:originalTrackNumber").Get(), -4), S_OK);
    // Seconds are written as hours, minutes and seconds: 205 is 3 * 60 + 25, hence 00:03:25. The
    // object has no res element, and the full name, "@duration" included, becomes the name of the
    // new element.
    ASSERT_EQ(loose->ChangePropertyDurationValue(Bstr(L"res@duration").Get(), 205), S_OK);
    ASSERT_EQ(loose->CommitPropertyChanges(), S_OK);
    EXPECT_EQ(DescribeElements(ObjectOf(loose.Get())), L"upnp:originalTrackNumber=-4 | res@duration=00:03:25");
    EXPECT_EQ(loose->Destroy(), S_OK);
    EXPECT_EQ(loose->UpdateMetaData(), S_OK);
}

// Counts its calls; its identity is the object itself.
class CountingDispatch final : public ComObject<IDispatch> {
public:
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    // A sink is called as a function: dispatch id 0 is the default member, and no arguments are
    // passed. The failure returned here must not keep later sinks from being called.
    HRESULT Invoke(DISPID dispId, REFIID, LCID, WORD flags, DISPPARAMS* parameters, VARIANT*, EXCEPINFO*,
                   UINT*) override
    {
        EXPECT_EQ(dispId, 0);
        EXPECT_EQ(flags, DISPATCH_METHOD);
        EXPECT_EQ(parameters->cArgs, 0u);
        ++calls;
        return E_FAIL;
    }
    int calls = 0;
};

// Each advise adds an entry, even for a sink already there, and NotifyChanged calls the entries
// before it returns. The counts can therefore be checked right away.
TEST_F(ResultItemEditTest, MetaDataSinksWithoutOwnerRunAtOnceInAdviseOrder)
{
    ComPtr<CountingDispatch> first = MakeComObject<CountingDispatch>();
    ComPtr<CountingDispatch> second = MakeComObject<CountingDispatch>();
    ASSERT_EQ(item->AdviseMetaDataChange(first.Get()), S_OK);
    ASSERT_EQ(item->AdviseMetaDataChange(first.Get()), S_OK);
    ASSERT_EQ(item->AdviseMetaDataChange(second.Get()), S_OK);
    // A null sink is accepted and adds nothing to call.
    ASSERT_EQ(item->AdviseMetaDataChange(nullptr), S_OK);
    ComPtr<IItemSource> source;
    ASSERT_EQ(item->QueryInterface(IItemSource::Iid, reinterpret_cast<void**>(source.GetAddressOf())), S_OK);
    ASSERT_EQ(source->NotifyChanged(), S_OK);
    EXPECT_EQ(first->calls, 2);
    EXPECT_EQ(second->calls, 1);

    // A sink advised twice is removed once per call; an unknown one is ignored.
    ASSERT_EQ(item->UnadviseMetaDataChange(static_cast<IDispatch*>(first.Get())), S_OK);
    ASSERT_EQ(item->UnadviseMetaDataChange(second.Get()), S_OK);
    ASSERT_EQ(item->UnadviseMetaDataChange(second.Get()), S_OK);
    ASSERT_EQ(source->NotifyChanged(), S_OK);
    // One of the two entries of first is left, so its count goes from 2 to 3. The only entry of
    // second is gone, and its count stays at 1.
    EXPECT_EQ(first->calls, 3);
    EXPECT_EQ(second->calls, 1);

    MediaObject* object = nullptr;
    ComPtr<IUpnpServiceClient> origin;
    ASSERT_EQ(source->GetObject(&object, origin.GetAddressOf()), S_OK);
    // The same object comes back, not a copy, and the item goes on owning it. The origin, in
    // contrast, is received in a ComPtr that releases it.
    EXPECT_EQ(object, &ObjectOf(item.Get()));
    EXPECT_EQ(origin.Get(), static_cast<IUpnpServiceClient*>(client.Get()));
    EXPECT_EQ(source->GetObject(nullptr, nullptr), E_POINTER);
}

}
