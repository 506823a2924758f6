#include "LumaroFileChangeMonitor/FileChangeMonitor.h"
#include "common/ProgramNames.h"
#include "common/Settings.h"
#include "common/TraceLog.h"
#include "platform/fs/NotifyRecords.h"
#include "platform/registry/RegistryKey.h"
#include "platform/text/Utf.h"
#include "support/MonitorFolders.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <tuple>

namespace {

namespace fs = std::filesystem;

class AddFileChangeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folders_.AddScanFolder(folders_.Media()));
        fs::create_directories(folders_.Images() + "/pics.jpg");
        fs::create_directories(folders_.Media() + "/album");
        monitor_.Context().SetDataFolder(W(folders_.DataFolder()));
        FolderTree::AddImagesFolder(monitor_.Context(), W(folders_.Images()));
        DWORD counter = 0;
        ASSERT_EQ(FolderTree::LoadScanFolders(monitor_.Context(), true, &counter), S_OK);
        std::lock_guard guard(monitor_.Pending().Lock());
        monitor_.Pending().Load();
    }

    static std::wstring W(const std::string& text) { return Utf8ToWide(text); }

    monitor_test::MonitorFolders folders_;
    FileChangeMonitor monitor_;
};

TEST_F(AddFileChangeTest, KeepsOnlyChangesThatConcernTheLibrary)
{
    const std::string media = folders_.Media();
    const std::string images = folders_.Images();
    struct Case {
        const char* what;
        bool monitoring;
        std::string path;
        std::string newPath;
        FileChangeType kind;
        bool stored;
    };
    const Case cases[] = {
        {"data folder", true, folders_.DataFolder() + "MediaLibrary.db", "", fctModify, false},
        {"picture in Images, monitoring off", false, images + "/a.jpg", "", fctNew, true},
        {"non-picture in Images", true, images + "/a.txt", "", fctNew, false},
        {"directory in Images", true, images + "/pics.jpg", "", fctNew, false},
        {"Modify of a directory", true, media + "/album", "", fctModify, false},
        {"New of a directory", true, media + "/album", "", fctNew, true},
        {"file in a scan folder, monitoring off", false, media + "/a.mp3", "", fctNew, false},
        {"Delete outside the scan folders", true, folders_.Base() + "/other/a.mp3", "", fctDelete, false},
        {"Delete in a scan folder", true, media + "/a.mp3", "", fctDelete, true},
        {"Rename of the scan folder's parent", true, folders_.Base(), folders_.Base() + "2", fctRename, true},
        {"Rename outside", true, folders_.Base() + "/other", folders_.Base() + "/other2", fctRename, false},
        {"Rename into Images, no picture", true, media + "/a.txt", images + "/b.txt", fctRename, false},
        {"Rename into Images, a picture", true, media + "/a.txt", images + "/b.jpg", fctRename, true},
    };
    for (const Case& test : cases) {
        monitor_.SetMonitoring(test.monitoring);
        const std::size_t before = monitor_.Pending().List().size();
        monitor_.AddFileChange(W(test.path), W(test.newPath), test.kind);
        const auto& list = monitor_.Pending().List();
        ASSERT_EQ(list.size(), before + (test.stored ? 1 : 0)) << test.what;
        if (test.stored) {
            EXPECT_EQ(list.back().path, W(test.path)) << test.what;
            EXPECT_EQ(list.back().newPath, W(test.newPath)) << test.what;
            EXPECT_EQ(list.back().kind, test.kind) << test.what;
        }
    }
}

TEST_F(AddFileChangeTest, MirrorRoundTripsInIdOrder)
{
    monitor_.SetMonitoring(true);
    const std::wstring longPath = W(folders_.Media() + "/") + std::wstring(1000, L'x');
    for (int i = 0; i < 25; ++i) {
        monitor_.AddFileChange(W(folders_.Media() + "/f" + std::to_string(i)), L"", fctDelete);
    }
    monitor_.AddFileChange(longPath, L"", fctDelete);
    monitor_.AddFileChange(W(folders_.Media() + "/a"), W(folders_.Media() + "/b"), fctRename);
    ASSERT_EQ(monitor_.Pending().List().size(), 27u);
    monitor_.Pending().WriteMirror();
    EXPECT_EQ(monitor_.Pending().List()[25].id, 26u);
    EXPECT_EQ(PendingChangeKeyName(26), L"000000000000001A");

    // The subkey of id 26 as another reader sees it.
    RegistryKey key;
    const std::wstring mirror = std::wstring(Settings::ProductKey) + L"\\FileQueue";
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, (mirror + L"\\000000000000001A").c_str(), 0, KEY_READ, key.Put()),
              ERROR_SUCCESS);
    DWORD type = 0;
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(key.Get(), L"nn", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    DWORD kind = 9;
    size = sizeof kind;
    EXPECT_EQ(RegQueryValueExW(key.Get(), L"t", nullptr, &type, reinterpret_cast<BYTE*>(&kind), &size), 0);
    EXPECT_EQ(kind, static_cast<DWORD>(fctDelete));
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, mirror.c_str(), 0, KEY_READ, key.Put()), ERROR_SUCCESS);
    BYTE counter[8] = {};
    size = sizeof counter;
    EXPECT_EQ(RegQueryValueExW(key.Get(), L"id", nullptr, &type, counter, &size), 0);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(std::vector<BYTE>(counter, counter + 8), (std::vector<BYTE>{27, 0, 0, 0, 0, 0, 0, 0}));

    {
        std::lock_guard guard(monitor_.Pending().Lock());
        monitor_.Pending().Remove(0);
    }
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, (mirror + L"\\0000000000000001").c_str(), 0, KEY_READ, key.Put()),
              ERROR_SUCCESS);

    PendingChanges loaded;
    loaded.Load();
    ASSERT_EQ(loaded.List().size(), 26u);
    for (std::size_t i = 0; i + 1 < loaded.List().size(); ++i) {
        EXPECT_LT(loaded.List()[i].id, loaded.List()[i + 1].id);
    }
    EXPECT_EQ(loaded.List()[24].path, longPath);
    EXPECT_EQ(loaded.List()[25].newPath, W(folders_.Media() + "/b"));
    EXPECT_EQ(loaded.List()[25].kind, fctRename);
    EXPECT_EQ(loaded.Counter(), 27u);
    loaded.Store({0, L"/x", L"", fctNew, 0});
    EXPECT_EQ(loaded.List().back().id, 28u);
    // Removed before its write: it never reaches the mirror.
    loaded.Remove(loaded.List().size() - 1);
    loaded.WriteMirror();
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, (mirror + L"\\000000000000001C").c_str(), 0, KEY_READ, key.Put()),
              ERROR_SUCCESS);
}

TEST_F(AddFileChangeTest, SettlingTakesOneChangeAtATime)
{
    monitor_.SetMonitoring(true);
    const std::string gone = folders_.Media() + "/gone.mp3";
    const std::string here = folders_.Media() + "/here.mp3";
    test_support::WriteText(here, "x");
    monitor_.AddFileChange(W(gone), L"", fctNew);
    monitor_.AddFileChange(W(here), L"", fctNew);
    monitor_.AddFileChange(W(gone), L"", fctDelete);
    PendingChange taken;
    ASSERT_TRUE(monitor_.TakeSettledChange(taken));
    EXPECT_EQ(taken.path, W(here));
    EXPECT_EQ(taken.kind, fctNew);
    ASSERT_TRUE(monitor_.TakeSettledChange(taken));
    EXPECT_EQ(taken.kind, fctDelete);
    EXPECT_FALSE(monitor_.TakeSettledChange(taken));
    EXPECT_TRUE(monitor_.Pending().List().empty());
}

TEST_F(AddFileChangeTest, DispatchWalksRecordsAndPairsRenames)
{
    StartTracing(ProgramName::FileChangeMonitor);
    monitor_.SetMonitoring(true);
    const std::wstring media = W(folders_.Media());
    const std::wstring longName = media + L"/" + std::wstring(1000, L'n');
    DriveWatch watch(monitor_, media);
    std::vector<BYTE> buffer(DriveWatch::kBufferSize);
    NotifyRecordWriter writer(buffer.data(), buffer.size());
    writer.Append(FILE_ACTION_ADDED, media + L"/a");
    writer.Append(FILE_ACTION_REMOVED, media + L"/b");
    writer.Append(FILE_ACTION_MODIFIED, longName);
    writer.Append(FILE_ACTION_RENAMED_OLD_NAME, media + L"/c");
    writer.Append(FILE_ACTION_RENAMED_NEW_NAME, media + L"/d");
    writer.Append(FILE_ACTION_RENAMED_NEW_NAME, media + L"/alone");
    writer.Append(FILE_ACTION_RENAMED_OLD_NAME, media + L"/e");
    DWORD carried = 0;
    watch.DispatchNotifications(buffer.data(), static_cast<DWORD>(writer.Used()), carried);
    ASSERT_GT(carried, 0u);

    // The next read writes after the carried record.
    NotifyRecordWriter next(buffer.data() + carried, buffer.size() - carried);
    next.Append(FILE_ACTION_RENAMED_NEW_NAME, media + L"/f");
    next.Append(FILE_ACTION_ADDED, media + L"/g");
    watch.DispatchNotifications(buffer.data(), static_cast<DWORD>(carried + next.Used()), carried);
    EXPECT_EQ(carried, 0u);

    std::vector<std::tuple<FileChangeType, std::wstring, std::wstring>> got;
    for (const PendingChange& change : monitor_.Pending().List()) {
        got.emplace_back(change.kind, change.path, change.newPath);
    }
    const std::vector<std::tuple<FileChangeType, std::wstring, std::wstring>> expected = {
        {fctNew, media + L"/a", L""},
        {fctDelete, media + L"/b", L""},
        {fctModify, longName, L""},
        {fctRename, media + L"/c", media + L"/d"},
        {fctRename, media + L"/e", media + L"/f"},
        {fctNew, media + L"/g", L""},
    };
    EXPECT_EQ(got, expected);
    GetTraceLog().Close();
    // The log's number lines put ", " before the number.
    EXPECT_NE(test_support::ReadText(folders_.LogFile()).find("E:"), std::string::npos);
    EXPECT_NE(test_support::ReadText(folders_.LogFile()).find("Unknown action , 5"), std::string::npos);
}

TEST_F(AddFileChangeTest, DispatchStopsAtAnOffsetPastTheRecords)
{
    monitor_.SetMonitoring(true);
    const std::wstring media = W(folders_.Media());
    DriveWatch watch(monitor_, media);
    std::vector<BYTE> buffer(DriveWatch::kBufferSize);
    NotifyRecordWriter writer(buffer.data(), buffer.size());
    writer.Append(FILE_ACTION_ADDED, media + L"/a");
    writer.Append(FILE_ACTION_ADDED, media + L"/b");
    const DWORD pastTheEnd = 1 << 20;
    std::memcpy(buffer.data(), &pastTheEnd, sizeof pastTheEnd);
    DWORD carried = 0;
    watch.DispatchNotifications(buffer.data(), static_cast<DWORD>(writer.Used()), carried);
    ASSERT_EQ(monitor_.Pending().List().size(), 1u);
    EXPECT_EQ(monitor_.Pending().List()[0].path, media + L"/a");
}

} // namespace
