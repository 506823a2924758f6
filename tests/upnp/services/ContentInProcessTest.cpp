// The content actions in the in-process role: objects go to the sink on the calling
// thread, then the counts.
#include "medialib/store/ImportTestHelpers.h"
#include "upnp/services/ContentLibraryHelpers.h"
#include "upnp/soap/CdsActions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

using namespace services_test;

namespace {

// Answers cancelled once the sink has received that many objects.
class CancelAfterObjects final : public ComObject<ICancelToken> {
public:
    CancelAfterObjects(RecordingSink& sink, std::size_t limit) : sink_(sink), limit_(limit) {}
    // Counts the sink's titles afresh on each call, so the answer turns TRUE as soon as the limit
    // is reached and stays so. S_OK means only that the question was answered.
    HRESULT IsCancelled(BOOL* cancelled) override
    {
        *cancelled = sink_.Titles().size() >= limit_ ? TRUE : FALSE;
        return S_OK;
    }

private:
    // Held by reference, so the sink must outlive the token.
    RecordingSink& sink_;
    std::size_t limit_;
};

}

TEST(ContentInProcessTest, BrowseAndSearchDeliverEveryObjectBeforeTheCounts)
{
    ContentLibrary& library = ContentLibrary::Get();
    const InProcessAnswer browse = RunInProcess(uaiBrowse, [&](UpnpAction& action) {
        auto& request = static_cast<CdsBrowseAction&>(action);
        request.objectId = std::to_wstring(library.Id(L"Songs"));
        request.browseFlag = ubfBrowseDirectChildren;
    });
    ASSERT_EQ(S_OK, browse.hr);
    // The in-process caller sees the unshared track too.
    ASSERT_EQ(13u, browse.calls.size());
    // Stops one short of the end, because the last call carries the counts and is checked
    // separately.
    for (std::size_t i = 0; i + 1 < browse.calls.size(); ++i)
        EXPECT_TRUE(browse.calls[i].starts_with(L"object ")) << browse.calls[i];
    // Nine tracks, two photos and one playlist make 12 children, so this holds only for Songs as
    // the library builder leaves it. The text after the two counts is not compared.
    EXPECT_TRUE(browse.calls.back().starts_with(L"browse 12 12 ")) << browse.calls.back();

    const InProcessAnswer search = RunInProcess(uaiSearch, [](UpnpAction& action) {
        auto& request = static_cast<CdsSearchAction&>(action);
        // The container id cannot be read as a number, yet the search still succeeds and finds the
        // album's tracks: the container does not narrow it.
        request.containerId = L"not a number";
        request.searchCriteria.push_back({L"upnp:album", L"", L"Nameless", usoEqual, -1});
    });
    ASSERT_EQ(S_OK, search.hr);
    // Quiet, Still and the track with the non-ASCII title are on this album: three objects and one
    // line of counts.
    ASSERT_EQ(4u, search.calls.size());
    EXPECT_TRUE(search.calls.back().starts_with(L"search 3 3 ")) << search.calls.back();
}

TEST(ContentInProcessTest, ACancelledRequesterStopsTheDelivery)
{
    ContentLibrary& library = ContentLibrary::Get();
    ComPtr<RecordingSink> sink = MakeComObject<RecordingSink>();
    // The token watches the same sink that receives the objects, so cancelling depends on what was
    // delivered and not on timing.
    ComPtr<CancelAfterObjects> token = MakeComObject<CancelAfterObjects>(*sink, 2);
    CdsBrowseAction action(nullptr, uaiBrowse, usiContentDirectory, token.Get());
    ASSERT_EQ(S_OK, action.AttachService(library.Directory()));
    ASSERT_EQ(S_OK, action.SetSink(nullptr, sink->Identity()));
    action.objectId = std::to_wstring(library.Id(L"Songs"));
    action.browseFlag = ubfBrowseDirectChildren;
    EXPECT_TRUE(FAILED(action.Invoke()));
    // The bounds are loose because the test does not fix how often the token is asked. At least
    // the two objects that trigger it must arrive, and fewer than the full 12.
    EXPECT_GE(sink->Titles().size(), 2u);
    EXPECT_LT(sink->Titles().size(), 12u);
}

TEST(ContentInProcessTest, WithoutASinkEveryObjectIsRefused)
{
    ContentLibrary& library = ContentLibrary::Get();
    CdsBrowseAction action(nullptr, uaiBrowse, usiContentDirectory, nullptr);
    ASSERT_EQ(S_OK, action.AttachService(library.Directory()));
    action.objectId = std::to_wstring(library.Id(L"Snow"));
    // Neither a responder nor a sink is attached, so the found object has nowhere to go and the
    // browse must fail instead of dropping it silently.
    EXPECT_EQ(E_FAIL, action.Invoke());
    // Asks the receiver directly, to show that the refusal comes from there and not from the
    // lookup.
    EXPECT_EQ(E_FAIL, action.receiver.Take(std::make_unique<MediaObject>()));
}

TEST(ContentInProcessTest, CreateObjectNamesTheNewObjectAndHandsItOver)
{
    ContentLibrary& library = ContentLibrary::Get();
    const InProcessAnswer answer = RunInProcess(uaiCreateObject, [&](UpnpAction& action) {
        auto& create = static_cast<CdsCreateObjectAction&>(action);
        create.containerId = std::to_wstring(library.Id(L"Songs"));
        std::vector<std::unique_ptr<MediaElement>> elements;
        elements.push_back(import_test::MakeElement(L"dc:title", L"Fresh"));
        create.elements.object = import_test::MakeObject(false, L"object.item", std::move(elements));
    });
    ASSERT_EQ(S_OK, answer.hr);
    const Listing created = SearchLibrary(L"dc:title = \"Fresh\"");
    ASSERT_EQ(1u, created.objects.size());
    // One call is expected, and it carries the new id. Unlike Browse, a create sends no separate
    // object line and no counts.
    EXPECT_EQ(std::vector<std::wstring>{L"create " + created.objects[0]->objectId.GetText()}, answer.calls);
}
