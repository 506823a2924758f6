// The media-data lookup over scripted servers: one server at a time, the later
// timestamp wins whichever server holds it, and the play count comes from the first
// server only.
#include "upnp/manager/MediaDataQuery.h"
#include "upnp/manager/ProgressWindow.h"
#include "upnp/manager/ResultListTestHelpers.h"

#include <gtest/gtest.h>

#include <thread>

using namespace manager_test;

namespace {

// A null timestamp means the element gets no timestamp attribute at all.
struct Property {
    const wchar_t* name;
    const wchar_t* value;
    const wchar_t* timestamp;
};

// Gives the record a fixed id and the class the query searches for, then one element per property
// in the given order. Nothing here looks for duplicate names.
std::unique_ptr<MediaObject> DataRecord(const std::vector<Property>& properties)
{
    std::unique_ptr<MediaObject> object = MakeObject({L"d1", L"", L"object.item.mediadata"});
    for (const Property& property : properties) {
        auto element = std::make_unique<MediaElement>();
        element->name.SetText(property.name);
        element->value.SetText(property.value);
        if (property.timestamp)
            element->AddAttribute(L"timestamp", property.timestamp);
        object->AddElement(std::move(element));
    }
    return object;
}

void AnswerWith(ScriptedEntry* server, std::unique_ptr<MediaObject> record)
{
    // The call is copied before the thread starts, because the answer itself can make the query
    // issue further calls.
    const ScriptedClient::Call call = server->Client()->LastCall();
    // The object goes first and OnSearch then closes the answer. The captures by reference hold
    // because the thread is joined before the function returns. The join also means that all the
    // query does inside the two callbacks is done, so the tests check results without pumping
    // messages.
    std::thread([&] {
        call.sink->OnResultObject(server->Client(), std::move(record));
        call.sink->OnSearch(server->Client(), 1, 1, 1);
    }).join();
}

}

TEST(MediaDataQueryTest, CriteriaAskForTheDataItemOfTheMediaId)
{
    const std::vector<SearchCriterion> criteria = MediaDataQuery::BuildCriteria(L"uuid-1:42");
    ASSERT_EQ(3u, criteria.size());
    EXPECT_EQ(L"upnp:class", criteria[0].property);
    EXPECT_EQ(L"object.item.mediadata", criteria[0].value);
    EXPECT_EQ(usoEqual, criteria[0].op);
    EXPECT_EQ(L"upnp:lmrmediaid", criteria[1].property);
    EXPECT_EQ(L"uuid-1:42", criteria[1].value);
    // The third entry compares nothing; it carries the link that joins the two comparisons before
    // it.
    EXPECT_EQ(usoNone, criteria[2].op);
    EXPECT_EQ(uloAnd, criteria[2].link);
}

TEST(MediaDataQueryTest, ServersAreAskedInTurnAndTheLaterTimestampWins)
{
    ProgressWindow::RegisterClass();
    const wchar_t* early = L"2006-01-01T10:00:00";
    const wchar_t* late = L"2006-03-01T09:00:00";
    for (const bool firstIsLater : {true, false}) {
        SCOPED_TRACE(firstIsLater);
        auto core = std::make_shared<ManagerCore>();
        ComPtr<CountingSink> sink = MakeComObject<CountingSink>();
        ComPtr<ScriptedEntry> first = MakeComObject<ScriptedEntry>(L"first");
        ComPtr<ScriptedEntry> second = MakeComObject<ScriptedEntry>(L"second");
        ComPtr<MediaDataQuery> query;
        ASSERT_EQ(S_OK, CreateRequest(query));
        query->Attach(core, usiContentDirectory, sink.Get(), nullptr);
        query->SetCriteria(MediaDataQuery::BuildCriteria(L"m"));
        {
            // The hold ends with this block, before the answers come from another thread that is
            // joined.
            CriticalSectionLock hold(core->Lock());
            query->AddServer(first.Get());
            query->AddServer(second.Get());
        }
        ASSERT_EQ(1u, first->Client()->CallCount());
        EXPECT_EQ(0u, second->Client()->CallCount());

        AnswerWith(first.Get(), DataRecord({{L"dc:title", L"First title", firstIsLater ? late : early}}));
        // The end of the first answer is what asks the second server, and the query is not
        // finished until that one has answered too.
        ASSERT_EQ(1u, second->Client()->CallCount());
        EXPECT_EQ(0, sink->finished);
        // The play count is stamped late in both rounds, so a merge that went by timestamp alone
        // would take over the 7.
        AnswerWith(second.Get(),
                   DataRecord({{L"dc:title", L"Second title", firstIsLater ? early : late},
                               {L"upnp:lmrplaycount", L"7", late}}));
        EXPECT_EQ(1, sink->finished);

        std::unique_ptr<MediaObject> merged;
        ASSERT_EQ(S_OK, query->GetMergedObject(&merged));
        ASSERT_TRUE(merged);
        EXPECT_EQ(firstIsLater ? L"First title" : L"Second title", merged->GetElementValue(L"dc:title", L""));
        // The winning title brings its own timestamp along, which is the late one in either round.
        EXPECT_EQ(std::wstring_view(late), merged->GetElementValue(L"dc:title", L"timestamp"));
        // The first server's record has no play count, and no other server's counts.
        EXPECT_EQ(nullptr, merged->FindElement(L"upnp:lmrplaycount"));
    }
}
