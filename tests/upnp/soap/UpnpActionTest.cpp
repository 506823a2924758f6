/*
 * Checks that the rows of the action table, the action classes and their sinks and responders fit
 * together. An action is built through its row's factory, then either filled and delivered to a
 * recording sink, failed with an error code, or invoked against a test responder. The sink turns
 * its calls into text lines, so the expectations compare whole call lists. The responder keeps a
 * back pointer to the action and counts releases, so it has to outlive the action.
 */
#include "upnp/UpnpValueTyped.h"
#include "upnp/soap/CdsActions.h"
#include "upnp/soap/CmActions.h"
#include "upnp/soap/SoapTestHelpers.h"
#include "upnp/soap/UpnpActionFactory.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Deletes through the base pointer although the factories build derived actions, so it relies on a
// virtual destructor in UpnpAction.
struct ActionDeleter {
    void operator()(UpnpAction* action) const { delete action; }
};
using ActionPointer = std::unique_ptr<UpnpAction, ActionDeleter>;

// Uses EXPECT and not ASSERT because a gtest ASSERT cannot stand in a function that returns a
// value. After a failed factory the result may therefore be null.
ActionPointer Create(UpnpActionId id, UpnpResponder* responder = nullptr)
{
    const UpnpActionRow& row = UpnpActionTable::Row(id);
    UpnpAction* action = nullptr;
    EXPECT_EQ(S_OK, row.factory(&action, responder, id, static_cast<UpnpServiceIndex>(row.service)));
    return ActionPointer(action);
}

// An action with the recording sink set.
ActionPointer CreateWithSink(UpnpActionId id, RecordingSink& sink)
{
    ActionPointer action = Create(id);
    EXPECT_EQ(S_OK, action->SetSink(nullptr, sink.Identity()));
    return action;
}

}

TEST(UpnpActionTest, EveryFactoryStoresTheBackPointerAndReleaseActionComesOnce)
{
    // Ids start at 1, so row 0 is not tried.
    for (int id = 1; id < UpnpActionTable::Count; ++id) {
        SCOPED_TRACE(id);
        // Declared before the action, so that it is still alive when the action is destroyed, even
        // if an ASSERT leaves the test early.
        TestResponder responder;
        ActionPointer action = Create(static_cast<UpnpActionId>(id), &responder);
        ASSERT_TRUE(action);
        EXPECT_EQ(action.get(), responder.Action());
        EXPECT_EQ(static_cast<UpnpActionId>(id), action->Id());
        EXPECT_EQ(id == uaiBrowse || id == uaiSearch, action->IsStreamed());
        // Destroying the action is what triggers the release: the count goes from 0 to 1 and the
        // back pointer is cleared.
        action.reset();
        EXPECT_EQ(1, responder.releases);
        EXPECT_EQ(nullptr, responder.Action());
    }
}

TEST(UpnpActionTest, EveryArgumentReachesAMemberOfItsType)
{
    for (int id = 1; id < UpnpActionTable::Count; ++id) {
        SCOPED_TRACE(id);
        ActionPointer action = Create(static_cast<UpnpActionId>(id));
        const UpnpActionRow& row = action->Row();
        // Inputs and outputs obey the same rule, so one loop covers both lists.
        for (auto arguments : {row.in, row.out}) {
            for (const UpnpArgument& argument : arguments) {
                SCOPED_TRACE(std::string(argument.name.begin(), argument.name.end()));
                // Has to be an ASSERT, as the next step calls through this pointer.
                ASSERT_NE(nullptr, argument.member);
                UpnpArgRef member = argument.member(*action);
                // Index 0 is the variant alternative that no argument may yield; the others stand
                // for typed members.
                EXPECT_NE(0u, member.index());
                std::wstring text;
                // The streamed Result has a member (its receiver) and no text form.
                if (argument.type == uatStreamedResult) {
                    // std::get throws if the variant holds another alternative, so this also
                    // checks the member's type.
                    EXPECT_NE(nullptr, std::get<UpnpStreamedResult*>(member)->receiver);
                    EXPECT_EQ(E_INVALIDARG, UpnpValue::ParseTyped(L"x", argument.type, member));
                    EXPECT_EQ(E_INVALIDARG, UpnpValue::FormatTyped(argument.type, member, text));
                }
                // Every code with a text form formats its default member.
                if (argument.type != uatStreamedResult && argument.type != uatCreateResult
                    && argument.type != uatSearchCriteria) {
                    EXPECT_EQ(S_OK, UpnpValue::FormatTyped(argument.type, member, text));
                }
            }
        }
    }
}

// The expected values carry the code in the low word: 701 is 0x2BD, giving 0x889102BD for Browse
// but 0x889202BD for GetCurrentConnectionIDs. 402 (0x192) and 501 (0x1F5) get the 0x8890 prefix.
// 707 on Browse, 500 and an unreadable response fall back to E_FAIL, 0x80004005.
TEST(UpnpActionTest, FailMapsTheCodeForTheActionsService)
{
    struct Case {
        UpnpActionId id;
        int code;
        const wchar_t* expected;
    } cases[] = {
        {uaiBrowse, 701, L"error 0x889102BD"},
        {uaiDestroyObject, 701, L"error 0x889102BD"},
        {uaiGetCurrentConnectionIDs, 701, L"error 0x889202BD"},
        {uaiBrowse, 707, L"error 0x80004005"},
        {uaiBrowse, UpnpUnreadableResponse, L"error 0x80004005"},
        {uaiGetProtocolInfo, 500, L"error 0x80004005"},
        {uaiBrowse, 402, L"error 0x88900192"},
        {uaiConnectionComplete, 402, L"error 0x88900192"},
        {uaiGetSystemUpdateID, 501, L"error 0x889001F5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // A new sink per case, so that the list compared below holds the calls of this case alone.
        ComPtr<RecordingSink> sink = MakeComObject<RecordingSink>();
        ActionPointer action = CreateWithSink(c.id, *sink);
        action->Fail(c.code);
        EXPECT_EQ(std::vector<std::wstring>{c.expected}, sink->Calls());
    }
}

TEST(UpnpActionTest, CreateObjectDeliverHandsTheResultOver)
{
    ComPtr<RecordingSink> sink = MakeComObject<RecordingSink>();
    ActionPointer action = CreateWithSink(uaiCreateObject, *sink);
    // The cast is unchecked; it holds because the row for uaiCreateObject builds this class.
    auto& create = static_cast<CdsCreateObjectAction&>(*action);
    create.objectId = L"42";
    create.result = std::make_unique<MediaObject>();
    // Taken before Deliver, which empties the unique_ptr. Comparing addresses afterwards shows
    // that the object was moved to the sink and not copied.
    MediaObject* handed = create.result.get();
    action->Deliver();
    EXPECT_EQ(nullptr, create.result);
    EXPECT_EQ(handed, sink->created.get());
    EXPECT_EQ(std::vector<std::wstring>{L"create 42"}, sink->Calls());
}

TEST(UpnpActionTest, DeliverPassesTheMembers)
{
    // All five actions share this sink, so the list below also fixes the order in which they were
    // delivered.
    ComPtr<RecordingSink> sink = MakeComObject<RecordingSink>();
    ActionPointer none = CreateWithSink(uaiGetSearchCapabilities, *sink);
    none->Deliver();
    ActionPointer list = CreateWithSink(uaiGetSortCapabilities, *sink);
    static_cast<CdsGetSortCapabilitiesAction&>(*list).sortCaps = std::vector<std::wstring>{L"dc:title", L"dc:date"};
    list->Deliver();
    ActionPointer protocol = CreateWithSink(uaiGetProtocolInfo, *sink);
    static_cast<CmGetProtocolInfoAction&>(*protocol).source = {L"http-get:*:audio/mpeg:*"};
    protocol->Deliver();
    ActionPointer info = CreateWithSink(uaiGetCurrentConnectionInfo, *sink);
    // Delivered without setting a member, so the expected line shows the defaults.
    info->Deliver();
    ActionPointer progress = CreateWithSink(uaiGetTransferProgress, *sink);
    progress->Deliver();
    EXPECT_EQ((std::vector<std::wstring>{L"search-caps all none", L"sort list array dc:title dc:date",
                                         L"protocol-info source:http-get:*:audio/mpeg:*",
                                         L"connection-info 0 0   0 0 4", L"progress 2 0 0"}),
              sink->Calls());
}

// Invoke itself returns the error, with the code in the low word: 0x1F5 is 501 and 0x2C2 is 706.
// The empty output shows that it writes no answer of its own.
TEST(UpnpActionTest, RefusedBodiesAnswerTheirCodesWithoutAService)
{
    struct Case {
        UpnpActionId id;
        HRESULT expected;
    } cases[] = {
        {uaiPrepareForConnection, MakeHResult(0x889001F5u)}, {uaiCreateReference, MakeHResult(0x889001F5u)},
        {uaiDeleteResource, MakeHResult(0x889001F5u)},       {uaiExportResource, MakeHResult(0x889001F5u)},
        {uaiGetTransferProgress, MakeHResult(0x889001F5u)},  {uaiImportResource, MakeHResult(0x889001F5u)},
        {uaiStopTransferResource, MakeHResult(0x889001F5u)}, {uaiGetCurrentConnectionInfo, MakeHResult(0x889202C2u)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        TestResponder responder;
        ActionPointer action = Create(c.id, &responder);
        EXPECT_EQ(c.expected, action->Invoke());
        EXPECT_EQ("", responder.Output());
    }
}

TEST(UpnpActionTest, BrowseAsksItsCancelTokenAndItsReceiverNeedsASink)
{
    class Token final : public ComObject<ICancelToken> {
    public:
        HRESULT IsCancelled(BOOL* cancelled) override
        {
            *cancelled = flag;
            return S_OK;
        }
        // Public so that the test can flip it between two calls; the changed answer shows that
        // Browse asks the token again and does not keep the first reply.
        BOOL flag = FALSE;
    };
    ComPtr<Token> token = MakeComObject<Token>();
    // Built directly and not through Create, which has no parameter for a token.
    CdsBrowseAction browse(nullptr, uaiBrowse, usiContentDirectory, token.Get());
    EXPECT_FALSE(browse.IsCancelled());
    token->flag = TRUE;
    EXPECT_TRUE(browse.IsCancelled());
    EXPECT_TRUE(browse.cancelProbe.ShouldCancel());
    // No sink was set on this action, so its receiver has nowhere to pass the object and refuses
    // it.
    EXPECT_EQ(E_FAIL, browse.receiver.Take(std::make_unique<MediaObject>()));
    // Without a token the action counts as not cancelled.
    CdsSearchAction search(nullptr, uaiSearch, usiContentDirectory, nullptr);
    EXPECT_FALSE(search.IsCancelled());
}
