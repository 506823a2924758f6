#include "FolderTestHelpers.h"

#include "medialib/scripting/LumaroDatabase.h"
#include "medialib/store/MediaStore.h"
#include "medialib/store/MediaStoreRegistry.h"
#include "platform/com/Bstr.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/service/ServiceHandle.h"
#include "platform/service/ServiceTestHelpers.h"

#include <gtest/gtest.h>

using namespace folder_tests;

namespace {

bool Flag(HRESULT (ILumaro::*query)(VARIANT_BOOL*), ILumaro* app)
{
    VARIANT_BOOL value = VARIANT_FALSE;
    EXPECT_EQ((app->*query)(&value), S_OK);
    return value != VARIANT_FALSE;
}

} // namespace

TEST(SharingTest, SharingSwitchesTheLibraryParts)
{
    folder_test::IsolatedFolders folders;
    ComPtr<ILumaro> app;
    ASSERT_EQ(CreateApp(folders.DataFolder(), {}, app), S_OK);
    MediaStore* store = GetMediaStore(kScriptingStoreIndex);
    ASSERT_TRUE(store);
    const std::int64_t allMedia = store->GetPredefinedContainerId(2);
    ASSERT_NE(allMedia, -1);

    for (const VARIANT_BOOL share : {VARIANT_FALSE, VARIANT_TRUE, VARIANT_FALSE}) {
        ASSERT_EQ(app->ShareAllMedia(share), S_OK);
        EXPECT_EQ(Flag(&ILumaro::IsAllMediaShared, app.Get()), share != VARIANT_FALSE);
        ASSERT_EQ(app->ShareUserData(share), S_OK);
        EXPECT_EQ(Flag(&ILumaro::IsUserDataShared, app.Get()), share != VARIANT_FALSE);
    }

    // Only a plain library id names a folder to share.
    const std::wstring id = std::to_wstring(allMedia);
    for (const std::wstring& other : {id + L"-3", id + L"x", std::wstring(L"abc"), std::wstring()})
        EXPECT_EQ(app->ShareMediaFolder(Bstr(other).Get(), VARIANT_TRUE), S_OK);
    EXPECT_FALSE(Flag(&ILumaro::IsAllMediaShared, app.Get()));
    EXPECT_EQ(app->ShareMediaFolder(nullptr, VARIANT_TRUE), E_INVALIDARG);
    ASSERT_EQ(app->ShareMediaFolder(Bstr(id).Get(), VARIANT_TRUE), S_OK);
    EXPECT_TRUE(Flag(&ILumaro::IsAllMediaShared, app.Get()));
}

TEST(SharingTest, EnableUPnPStartsAndStopsTheRegisteredMediaServer)
{
    service_test::ServiceFolders serviceFolders;
    folder_test::IsolatedFolders folders;
    ComPtr<ILumaro> app;
    ASSERT_EQ(CreateApp(folders.DataFolder(), {}, app), S_OK);
    EXPECT_FALSE(Flag(&ILumaro::IsUPnPEnabled, app.Get()));
    // Without a registered server nothing happens.
    EXPECT_EQ(app->EnableUPnP(VARIANT_TRUE), S_OK);
    EXPECT_FALSE(Flag(&ILumaro::IsUPnPEnabled, app.Get()));

    ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    const std::wstring commandLine = service_test::ServiceCommandLine({LUMARO_DMS_PROGRAM});
    ServiceHandle service(CreateServiceW(manager.Get(), L"LumaroDMS", L"LumaroDMS", SERVICE_ALL_ACCESS,
                                         SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                         commandLine.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(service);

    EXPECT_EQ(app->EnableUPnP(VARIANT_TRUE), S_OK);
    EXPECT_TRUE(service_test::WaitForState(L"LumaroDMS", SERVICE_RUNNING));
    EXPECT_TRUE(Flag(&ILumaro::IsUPnPEnabled, app.Get()));
    EXPECT_EQ(app->EnableUPnP(VARIANT_FALSE), S_OK);
    EXPECT_TRUE(service_test::WaitForState(L"LumaroDMS", SERVICE_STOPPED));
    EXPECT_FALSE(Flag(&ILumaro::IsUPnPEnabled, app.Get()));
}
