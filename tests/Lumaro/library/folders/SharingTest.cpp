/*
 * Checks the sharing and media server switches of the application object, both by reading them
 * back and by their effect outside it. One test browses a running server over HTTP and compares
 * the root's children before and after sharing, one toggles the switches on the store alone, and
 * one registers the server as a service and lets the application start and stop it. The service
 * state is awaited before the server switch is read after a start.
 */
#include "FolderTestHelpers.h"
#include "LumaroDMS/DmsTestHelpers.h"
#include "LumaroDMS/ServedLibraryHelpers.h"

#include "medialib/scripting/LumaroDatabase.h"
#include "medialib/store/MediaStore.h"
#include "medialib/store/MediaStoreRegistry.h"
#include "platform/com/Bstr.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/service/ServiceHandle.h"
#include "platform/service/ServiceTestHelpers.h"
#include "support/NetworkNamespace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

using namespace folder_tests;

namespace {

// Takes the getter as a member pointer so that one helper serves each of the switches. The value
// starts as false, so a getter that fails without writing reads as off, besides the failed
// expectation.
bool Flag(HRESULT (ILumaro::*query)(VARIANT_BOOL*), ILumaro* app)
{
    VARIANT_BOOL value = VARIANT_FALSE;
    EXPECT_EQ((app->*query)(&value), S_OK);
    return value != VARIANT_FALSE;
}

// The titles of the root's children as the server's Browse answers them to curl.
std::string RootChildren(const std::string& folder)
{
    // The folder is joined without a separator, so it has to end with one for the file to land
    // inside it.
    const std::string bodyFile = folder + "browse.xml";
    // The stream is a temporary, closed at the end of this statement, so the body is complete on
    // disk before curl reads it.
    std::ofstream(bodyFile) << dms_test::BrowseBody("0", "BrowseDirectChildren");
    const std::string command = "curl -s --max-time 20 -X POST http://127.0.0.1:61210/ContentDirectory/control"
                                " -H 'Content-Type: text/xml; charset=\"utf-8\"'"
                                " -H 'SOAPACTION: \"urn:schemas-upnp-org:service:ContentDirectory:1#Browse\"'"
                                " --data-binary @'"
        + bodyFile + "'";
    // Stays empty when the pipe can't be opened or curl gets no answer within its 20 seconds.
    std::string answer;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t read = 0;
        while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            answer.append(buffer, read);
        ::pclose(pipe);
    }
    return dms_test::ElementText(answer, "Result");
}

// Matches the whole title element, so a longer title that merely contains the text doesn't count.
// The markup must already be unescaped.
bool Lists(const std::string& didl, const std::string& title)
{
    return didl.find("<dc:title>" + title + "</dc:title>") != std::string::npos;
}

} // namespace

TEST(SharingTest, TheMediaServerShowsWhatIsShared)
{
    dms_test::DmsFolders folders;
    ComPtr<ILumaro> app;
    ASSERT_EQ(CreateApp(folders.DataFolder(), {}, app), S_OK);
    // Both switches go off before the server starts, so its first answer must already leave the
    // library parts out.
    ASSERT_EQ(app->ShareAllMedia(VARIANT_FALSE), S_OK);
    ASSERT_EQ(app->ShareUserData(VARIANT_FALSE), S_OK);
    dms_test::DmsProgram server(folders);
    ASSERT_TRUE(server.Started());
    // The browse below is a single request without a retry, so the server has to be up before it
    // is sent.
    ASSERT_TRUE(server.WaitForLog("Service started")) << server.Log();
    // The server runs as systemd and the developer tools run it, unknown to the service
    // manager: the switch still reads what it does.
    ASSERT_TRUE(service_test::WaitForState(L"LumaroDMS", SERVICE_RUNNING));
    EXPECT_TRUE(Flag(&ILumaro::IsUPnPEnabled, app.Get()));

    std::string root = RootChildren(folders.DataFolder());
    // An empty answer would pass all the checks for hidden titles below, so it is ruled out first.
    ASSERT_FALSE(root.empty());
    for (const char* hidden : {"All Media", "Extended Playlists", "Bookmarks", "QANs", "Media Data"})
        EXPECT_FALSE(Lists(root, hidden)) << hidden;
    ASSERT_EQ(app->ShareAllMedia(VARIANT_TRUE), S_OK);
    ASSERT_EQ(app->ShareUserData(VARIANT_TRUE), S_OK);
    // The same server process is asked again: the new settings must show without a restart.
    root = RootChildren(folders.DataFolder());
    EXPECT_TRUE(Lists(root, "All Media")) << root;
    for (const char* userData : {"Extended Playlists", "Bookmarks", "QANs", "Media Data"})
        EXPECT_TRUE(Lists(root, userData)) << userData;
    EXPECT_EQ(server.Stop(), 0) << server.Log();
    EXPECT_FALSE(Flag(&ILumaro::IsUPnPEnabled, app.Get()));
}

// Covers the switches without a server. The loop toggles them, then the same all media switch is
// reached through ShareMediaFolder with the container's id.
TEST(SharingTest, SharingSwitchesTheLibraryParts)
{
    folder_test::IsolatedFolders folders;
    ComPtr<ILumaro> app;
    ASSERT_EQ(CreateApp(folders.DataFolder(), {}, app), S_OK);
    MediaStore* store = GetMediaStore(kScriptingStoreIndex);
    ASSERT_TRUE(store);
    const std::int64_t allMedia = store->GetPredefinedContainerId(2);
    ASSERT_NE(allMedia, -1);

    // Ends on false, so both switches are off when the folder ids are tried below, and a wrongly
    // accepted id would show.
    for (const VARIANT_BOOL share : {VARIANT_FALSE, VARIANT_TRUE, VARIANT_FALSE}) {
        ASSERT_EQ(app->ShareAllMedia(share), S_OK);
        EXPECT_EQ(Flag(&ILumaro::IsAllMediaShared, app.Get()), share != VARIANT_FALSE);
        ASSERT_EQ(app->ShareUserData(share), S_OK);
        EXPECT_EQ(Flag(&ILumaro::IsUserDataShared, app.Get()), share != VARIANT_FALSE);
    }

    // Only a plain library id names a folder to share.
    const std::wstring id = std::to_wstring(allMedia);
    // These texts are answered with S_OK yet change nothing. The first two begin with the valid
    // id, so parsing only the leading digits would wrongly turn sharing on.
    for (const std::wstring& other : {id + L"-3", id + L"x", std::wstring(L"abc"), std::wstring()})
        EXPECT_EQ(app->ShareMediaFolder(Bstr(other).Get(), VARIANT_TRUE), S_OK);
    EXPECT_FALSE(Flag(&ILumaro::IsAllMediaShared, app.Get()));
    EXPECT_EQ(app->ShareMediaFolder(nullptr, VARIANT_TRUE), E_INVALIDARG);
    ASSERT_EQ(app->ShareMediaFolder(Bstr(id).Get(), VARIANT_TRUE), S_OK);
    EXPECT_TRUE(Flag(&ILumaro::IsAllMediaShared, app.Get()));
}

TEST(SharingTest, EnableUPnPStartsAndStopsTheRegisteredMediaServer)
{
    REQUIRE_PRIVATE_NETWORK();
    service_test::ServiceFolders serviceFolders;
    folder_test::IsolatedFolders folders;
    ComPtr<ILumaro> app;
    ASSERT_EQ(CreateApp(folders.DataFolder(), {}, app), S_OK);
    EXPECT_FALSE(Flag(&ILumaro::IsUPnPEnabled, app.Get()));
    // Without a registered server nothing happens.
    EXPECT_EQ(app->EnableUPnP(VARIANT_TRUE), S_OK);
    // The call above succeeded, but the switch reports the actual state and not the request.
    EXPECT_FALSE(Flag(&ILumaro::IsUPnPEnabled, app.Get()));

    ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    const std::wstring commandLine = service_test::ServiceCommandLine({LUMARO_DMS_PROGRAM});
    // Registered for start on demand, so the service stays stopped until EnableUPnP starts it.
    ServiceHandle service(CreateServiceW(manager.Get(), L"LumaroDMS", L"LumaroDMS", SERVICE_ALL_ACCESS,
                                         SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                         commandLine.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(service);

    // Opened before the server starts, since an announcement sent earlier would be missed.
    dms_test::SsdpSocket listener = dms_test::SsdpSocket::Listener();
    ASSERT_TRUE(listener.IsOpen());
    EXPECT_EQ(app->EnableUPnP(VARIANT_TRUE), S_OK);
    EXPECT_TRUE(service_test::WaitForState(L"LumaroDMS", SERVICE_RUNNING));
    EXPECT_TRUE(Flag(&ILumaro::IsUPnPEnabled, app.Get()));
    // The started server announces itself.
    EXPECT_TRUE(listener.CollectUntil([](const std::vector<dms_test::Datagram>& got) {
        // The filters are nested, so both texts must occur in the same datagram.
        return !dms_test::Containing(dms_test::Containing(got, "ssdp:alive"), "MediaServer").empty();
    }));
    EXPECT_EQ(app->EnableUPnP(VARIANT_FALSE), S_OK);
    EXPECT_TRUE(service_test::WaitForState(L"LumaroDMS", SERVICE_STOPPED));
    EXPECT_FALSE(Flag(&ILumaro::IsUPnPEnabled, app.Get()));
}
