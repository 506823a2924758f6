// Bookmarks and media-data records beside the media server program on "another
// computer": a page's script bookmarks a film of that computer in the program's own
// library; the media-data record that GetMediaData gives takes the element written later,
// whichever server keeps it; and a bookmark load that the user can't cancel gives up
// after five seconds of the clock while that computer does not answer.
#include "Lumaro/library/items/AsyncWait.h"
#include "Lumaro/library/playlists/OwnLibraryRecords.h"
#include "Lumaro/library/playlists/PlaylistTestHelpers.h"
#include "Lumaro/library/usage/Bookmarks.h"
#include "Lumaro/library/usage/UsageRecords.h"
#include "LumaroDMS/DmsTestHelpers.h"
#include "UsageTestHelpers.h"
#include "platform/kernel/Clock.h"
#include "platform/text/Utf.h"
#include "platform/window/Messages.h"
#include "support/MonitorFolders.h"
#include "support/NetworkNamespace.h"
#include "support/OtherComputer.h"
#include "support/ServerUdns.h"
#include "upnp/ServerIdentity.h"
#include "upnp/services/ContentLibraryHelpers.h"
#include "upnp/transport/UpnpAddressFilter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>

using namespace playlist_test;

namespace {

using test_support::OtherUdn;
using test_support::OwnUdn;

// Runs two servers on the same fixture library: a separate media server program on otherFolders
// and the in-process one on own. The order in SetUp matters, because both get their settings
// through the same calls: what is written before own is made belongs to the other program, what is
// written after it to the host.
class UsagePeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETWORK();
        const std::string library = WideToUtf8(services_test::ContentLibrary::Get().DataFolder());
        ASSERT_TRUE(dms_test::SetMachineString(ServerUdnSetting, OtherUdn));
        ASSERT_TRUE(dms_test::AllowPeers(Utf8ToWide(TestSideAddress)));
        const std::string otherData = otherFolders.DataFolder();
        // The "-wal" file holds SQLite's committed pages that are not yet in the main file, so it
        // goes along when it exists. With the same database both servers know an object by the
        // same id, which lets the cases look up ids in the local library and use them for the
        // other computer.
        for (const char* file : {"MediaLibrary.db", "MediaLibrary.db-wal"}) {
            if (std::filesystem::exists(library + file))
                std::filesystem::copy_file(library + file, otherData + file);
        }
        // Made only now: the UDN and the allowed peers set above stay with otherFolders, and the
        // lines below give the host an identity of its own.
        own = std::make_unique<dms_test::DmsFolders>();
        ASSERT_TRUE(dms_test::SetMachineString(ServerUdnSetting, OwnUdn));
        ASSERT_TRUE(dms_test::AllowPeers(Utf8ToWide(TestSideAddress)));
        GetUpnpAddressFilter().Load();
        // LSAN_OPTIONS makes the program exit with code 23 when the leak check finds something,
        // which tells a leak from other ends.
        ASSERT_TRUE(other.Start(LUMARO_DMS_PROGRAM,
                                {"LUMARO_DATA_DIR=" + otherData, "LUMARO_RUNTIME_DIR=" + otherFolders.RuntimeFolder(),
                                 "LSAN_OPTIONS=exitcode=23"}));
        host = std::make_unique<LibraryHost>();
        ASSERT_EQ(host->CreateResult(), S_OK);
        ASSERT_EQ(host->LocalUdn(), OwnUdn);
        // Discovery takes time, so the host is asked again for up to 40 seconds. Success alone is
        // not enough, the entry must be there too; ReleaseAndGetAddressOf drops what an earlier
        // try left.
        ASSERT_TRUE(host->RunUntil(
            [&] {
                return SUCCEEDED(host->Object()->Manager()->FindServerByUdn(OtherUdn, remote.ReleaseAndGetAddressOf()))
                    && remote;
            },
            std::chrono::seconds(40)));
    }

    void TearDown() override
    {
        // The entry goes before the host that gave it, and the host before the program it talks
        // to.
        remote = nullptr;
        host.reset();
        other.Stop();
    }

    // Creates a record of the media on the other computer's library, its note stamped.
    HRESULT CreateRemoteRecord(const std::wstring& mediaId, const wchar_t* note, const wchar_t* stamp)
    {
        // Stays E_FAIL when one of the steps below returns early, so the caller's check for S_OK
        // fails.
        HRESULT hr = E_FAIL;
        host->Run([&] {
            ComPtr<IUpnpServiceClient> service;
            ComPtr<IContentDirectoryClient> client;
            ComPtr<ChangeSinkEx> sink;
            if (FAILED(remote->GetService(usiContentDirectory, TRUE, service.GetAddressOf())) || !service
                || FAILED(service->QueryInterface(IContentDirectoryClient::Iid,
                                                  reinterpret_cast<void**>(client.GetAddressOf())))
                || FAILED(ChangeSinkEx::Create(sink.GetAddressOf())))
                return;
            auto record = std::make_unique<MediaObject>();
            record->upnpClass.SetText(UsageRecords::kMediaDataClass);
            record->SetContainer(false);
            record->AddTextElement(L"dc:title", mediaId);
            record->AddTextElement(UsageRecords::kMediaId, mediaId);
            auto noted = MakeTextElement(L"upnp:lmrnote", note);
            // The stamp is set by hand instead of taken from the clock, so a case decides whether
            // this element is earlier or later than the local one.
            noted->SetAttribute(UsageRecords::kTimestamp, stamp);
            record->AddElement(std::move(noted));
            // The container's number is read from the local library; it fits the other server
            // because that one runs on a copy of the same database.
            const std::wstring container =
                std::to_wstring(services_test::ContentLibrary::Get().Predefined(PredefinedMediaData));
            hr = client->CreateObject(container, std::move(record), sink.Get());
            // CreateObject's result tells only whether the request was started; the outcome
            // arrives through the sink, and the messages must be pumped until then.
            if (SUCCEEDED(hr))
                hr = AsyncWait::PumpUntilDone(sink.Get());
        });
        return hr;
    }

    std::wstring NoteOf(ISearchResultItem* track)
    {
        // A failed ASSERT leaves only the lambda, so this text is what the caller then compares
        // and sees in the failure message.
        std::wstring note = L"(no record)";
        host->Run([&] {
            ComPtr<ISearchResultItemData> data;
            ASSERT_EQ(host->App()->GetMediaData(track, VARIANT_TRUE, data.GetAddressOf()), S_OK);
            Bstr text;
            data->GetPropertyStringValue(Bstr(L"upnp:lmrnote").Get(), &text);
            note = text.view();
        });
        return note;
    }

    dms_test::DmsFolders otherFolders;
    std::unique_ptr<dms_test::DmsFolders> own;
    OtherComputer other;
    std::unique_ptr<LibraryHost> host;
    ComPtr<IMediaServerEntry> remote;
};

TEST_F(UsagePeerTest, TheLaterWrittenElementWinsWhicheverServerHoldsIt)
{
    const ComPtr<ISearchResultItem> track = host->Item(L"Frost");
    ASSERT_TRUE(track);
    // A media id is the UDN of the server that has the media, a colon and the object's id there.
    // The record on the other computer carries this same id, which is how the two records are
    // matched.
    const std::wstring mediaId =
        std::wstring(OwnUdn) + L":" + std::to_wstring(services_test::ContentLibrary::Get().Id(L"Frost"));
    host->Run([&] {
        ComPtr<ISearchResultItemData> data;
        ASSERT_EQ(host->App()->GetMediaData(track.Get(), VARIANT_FALSE, data.GetAddressOf()), S_OK);
        // This write is stamped with the present time, so it lies between the two remote stamps
        // below: 2001 loses to it and the note stays "local", 2099 beats it and the note becomes
        // "remote".
        EXPECT_EQ(data->SetStringData(Bstr(L"upnp:lmrnote").Get(), Bstr(L"local").Get()), S_OK);
    });
    EXPECT_EQ(NoteOf(track.Get()), L"local");
    ASSERT_EQ(CreateRemoteRecord(mediaId, L"older", L"2001-01-01:10:00:00"), S_OK);
    EXPECT_EQ(NoteOf(track.Get()), L"local");
    ASSERT_EQ(CreateRemoteRecord(mediaId, L"remote", L"2099-01-01:10:00:00"), S_OK);
    EXPECT_EQ(NoteOf(track.Get()), L"remote");
}

TEST_F(UsagePeerTest, AScriptBookmarksAFilmOfTheOtherComputerInTheOwnLibrary)
{
    const test_support::TemporaryFolder folder("lumaro-bookmarks");
    const std::wstring picture = usage_test::MakePicture(folder);
    const std::wstring filmId = std::to_wstring(services_test::ContentLibrary::Get().Id(L"Snow"));
    // marks is a global of the script, so listed reads the same collection that mark filled in an
    // earlier call.
    ASSERT_EQ(S_OK,
              host->LoadScript(L"var marks;"
                               L"function mark(deviceId, id, picture) {"
                               L"  var film = lumaro.BrowseItem(deviceId, id, '*');"
                               L"  marks = lumaro.GetBookmarks(film, false);"
                               L"  marks.Add(90, '');"
                               L"  marks.Add(5, picture);"
                               L"  return film.GetDeviceId();"
                               L"}"
                               L"function listed() {"
                               L"  var times = [];"
                               L"  for (var i = 0; i < marks.Count; i++) times.push(marks.GetTime(i));"
                               L"  return times.join(',');"
                               L"}"));
    const Variant device =
        host->CallScript(L"mark", {Variant(OtherUdn), Variant(filmId.c_str()), Variant(picture.c_str())});
    // When the script throws there is no string to compare; the first script error is then shown
    // as the reason.
    ASSERT_EQ(VT_BSTR, device.vt) << (host->ScriptErrors().empty() ? L"" : host->ScriptErrors()[0]);
    EXPECT_EQ(BstrView(device.bstrVal), OtherUdn);
    // The bookmarks are added as 90 and then 5 but must be listed as "5,90", ordered by time. The
    // list is polled because it need not be complete when mark returns.
    EXPECT_TRUE(host->RunUntil([&] {
        const Variant times = host->CallScript(L"listed");
        return times.vt == VT_BSTR && BstrView(times.bstrVal) == L"5,90";
    }));
    // The key names the other computer's UDN, while StoredFor reads the local library: one stored
    // object for each of the two bookmarks.
    const auto stored = usage_test::StoredFor(PredefinedBookmarks, std::wstring(OtherUdn) + L":" + filmId);
    EXPECT_EQ(stored.size(), 2u);
}

// With the other computer silent, each load waits for its answer; with fNoCancel the
// user's cancel does not end the wait (it looks at its cancel after the messages it
// delivers, the calls below among them), five seconds of the clock do.
TEST_F(UsagePeerTest, LoadsTheUserCannotCancelGiveUpAfterFiveSecondsOfTheClock)
{
    const ComPtr<ISearchResultItem> film = host->Item(L"Still");
    ASSERT_TRUE(film);
    const std::pair<const char*, std::function<HRESULT()>> loads[] = {
        {"bookmarks",
         [&] {
             const ComPtr<Bookmarks> bookmarks = Bookmarks::Create(host->Object());
             return bookmarks ? bookmarks->Load(film.Get(), true) : E_OUTOFMEMORY;
         }},
        {"media data",
         [&] {
             ComPtr<ISearchResultItemData> data;
             const HRESULT hr = host->App()->GetMediaData(film.Get(), VARIANT_TRUE, data.GetAddressOf());
             EXPECT_FALSE(data);
             return hr;
         }},
    };
    // The process is halted, not ended, so it stays known to the host but answers nothing.
    other.Signal(SIGSTOP);
    ManualClock clock;
    SetCurrentClock(&clock);
    app_test::RecordingProgressSink& frame = *host->frame->sink;
    int waits = 0;
    for (const auto& [name, load] : loads) {
        SCOPED_TRACE(name);
        std::atomic<bool> advanced{false};
        ++waits;
        std::thread user([&] {
            // BeginWait calls add up over both loads, so the first load is awaited with a count of
            // 1 and the second with 2.
            ASSERT_TRUE(dms_test::WaitUntil([&] { return frame.Count("BeginWait") >= waits; }));
            frame.cancel = true;
            // One millisecond short of the limit of 5000. The clock moves only by Advance, so the
            // empty message is posted to wake the waiting thread and make it look again.
            clock.Advance(4999);
            PostThreadMessageW(host->UiThreadId(), WM_NULL, 0, 0);
            // The first call is delivered by the wait itself, which looks at the cancel
            // afterwards; that the second is delivered too shows that the wait went on despite the
            // cancel.
            host->Run([] {});
            host->Run([] {});
            // Set before the last millisecond passes. The other way round, the load could return
            // before the flag is set and look as if it had ended too early.
            advanced = true;
            clock.Advance(1);
            PostThreadMessageW(host->UiThreadId(), WM_NULL, 0, 0);
        });
        HRESULT hr = S_OK;
        bool endedAfterTheTimeOut = false;
        host->Run([&] {
            hr = load();
            endedAfterTheTimeOut = advanced;
        });
        user.join();
        frame.cancel = false;
        EXPECT_EQ(hr, E_ABORT);
        EXPECT_TRUE(endedAfterTheTimeOut);
    }
    // The clock is a local of this case, so it must be taken out before it is destroyed. The
    // program is let run again because a halted process could not react to TearDown.
    SetCurrentClock(nullptr);
    other.Signal(SIGCONT);
}

}
