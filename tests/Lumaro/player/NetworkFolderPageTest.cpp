// The default skin's picture folders before the real library and application object: a
// folder of the library whose network share is down has its share mounted again before it
// opens; a folder on a disk that answers opens without. The share is a GVfs share of the
// session's GVfs folder (which has no folder for it) that gio, without GVfs here, cannot
// mount; the application object's log shows each reconnect it was asked for.
#include "PlayerPageHelpers.h"
#include "common/ProductKeyValues.h"
#include "common/TraceLog.h"
#include "idl/Vmsg.h"
#include "medialib/store/LibraryTestHelpers.h"
#include "medialib/store/MediaStore.h"
#include "medialib/store/PredefinedContainers.h"
#include "medialib/store/paths/StoragePath.h"
#include "platform/com/Bstr.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/shell/GvfsMountName.h"
#include "support/TemporaryFolder.h"
#include "upnp/services/ContentLibraryHelpers.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

using namespace player_test;

namespace {

class NetworkFolderPageTest : public PageTest {
protected:
    void TearDown() override
    {
        PageTest::TearDown();
        SetStorageDriveSources({});
    }

    // gio mounts nothing without GVfs: set before gio is first used.
    folder_test::ScopedEnvironment withoutGvfs{"GIO_USE_VFS", "local"};
};

TEST_F(NetworkFolderPageTest, AFolderWhoseShareIsDownHasItsShareMountedBeforeItOpens)
{
    const std::wstring program = L"LumaroNetworkFolderPageTest" + std::to_wstring(::getpid());
    ASSERT_EQ(settings_test::WriteDword(HKEY_LOCAL_MACHINE, (program + L"Log").c_str(), 1), ERROR_SUCCESS);
    StartTracing(program);
    // The library sees the session's GVfs folder mounted, without the share's folder.
    const std::string gvfs = SessionGvfsFolder();
    const std::string machine = scratch.File("machine/");
    std::filesystem::create_directories(machine + "sys");
    std::filesystem::create_directories(machine + "labels");
    std::ofstream(machine + "mountinfo") << "50 1 0:60 / " << gvfs << " rw - fuse.gvfsd-fuse gvfsd-fuse rw\n";
    SetStorageDriveSources({machine + "mountinfo", machine + "sys/", machine + "labels/"});
    const std::string away = gvfs + "/smb-share:server=nas.invalid,share=photos/Away";
    const std::string here = scratch.File("Here");
    std::filesystem::create_directories(here);
    MediaStore& store = services_test::ContentLibrary::Get().Store();
    for (const auto& [title, path] : {std::pair(L"Away", away), std::pair(L"Here", here)})
        ASSERT_NE(library_test::Import(store, store.GetPredefinedContainerId(PredefinedAllMedia), true,
                                       L"object.container.storageFolder.root",
                                       {{L"dc:title", title}, {L"res", Utf8ToWide(path)}}),
                  -1);

    StartDefaultSkin();
    const auto openFolder = [&](const wchar_t* title) {
        host->Run([&] {
            engine->Pages().Navigate(Bstr(L"picturegrid.page").Get(), Variant(L"folders"), Variant(L"Folders"), Variant(),
                             VARIANT_FALSE, VARIANT_TRUE);
        });
        // The grid lists the folders and takes the focus; the test puts it on the folder.
        LONG row = -1;
        ASSERT_TRUE(TickUntil(
            [&] {
                ComPtr<ILumaroThumbnail> grid;
                const ComPtr<ILumaroControl> control = Control(L"pictures");
                LONG count = 0;
                if (!control || FAILED(control.As(&grid)) || FAILED(grid->GetCount(&count)))
                    return false;
                for (LONG at = 0; at < count; ++at) {
                    Bstr text;
                    if (SUCCEEDED(grid->GetItemText(at, &text)) && text.view() == title)
                        row = at;
                }
                Bstr focused;
                engine->Pages().StackEntry(std::size_t(engine->Pages().CurrentIndex()))->page->GetFocus(&focused);
                return row >= 0 && focused.view() == L"pictures" && SUCCEEDED(grid->SetSelectState(0, row));
            },
            std::chrono::seconds(60)));
        ASSERT_TRUE(Remote(vmsgSelect));
        ASSERT_TRUE(TickUntil([&] { return TextOf(L"title") == title; }, std::chrono::seconds(60)));
    };
    ASSERT_NO_FATAL_FAILURE(openFolder(L"Here"));
    ASSERT_NO_FATAL_FAILURE(openFolder(L"Away"));

    GetTraceLog().Close();
    const std::string log = test_support::ReadText(GetTraceLogPath(program));
    EXPECT_NE(log.find("Reconnect the network share of " + away), std::string::npos) << log;
    EXPECT_NE(log.find("Network share not reconnected, 0x80070032, " + away), std::string::npos) << log;
    EXPECT_EQ(log.find("Reconnect the network share of " + here), std::string::npos) << log;
}

} // namespace
