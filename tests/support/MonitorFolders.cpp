/*
 * Gives a test its own set of program folders, with access to the library and the file queue
 * inside them. The constructor redirects the environment, so the store and queue calls belong
 * within the object's life. QueueReader then drains the queue into its own list through WaitUntil,
 * the polling loop that can also be used alone.
 */
#include "support/MonitorFolders.h"

#include "common/ProgramNames.h"
#include "common/Settings.h"
#include "medialib/store/MediaStoreRegistry.h"
#include "platform/registry/RegistryKey.h"
#include "platform/text/Utf.h"
#include "support/ScannerLauncher.h"

#include <filesystem>
#include <thread>

namespace monitor_test {

MonitorFolders::MonitorFolders()
{
    const std::pair<const char*, std::string> variables[] = {
        {"LUMARO_DATA_DIR", DataFolder()},
        {"LUMARO_CONFIG_DIR", folder_.Path() + "/config/"},
        {"LUMARO_INSTALL_DIR", folder_.Path() + "/install/"},
        {"LUMARO_RUNTIME_DIR", folder_.Path() + "/run/"},
    };
    // An unset variable is kept as nullopt, distinct from an empty one, so the destructor knows
    // whether to set or unset it.
    for (const auto& [name, value] : variables) {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name, value.c_str(), 1);
        std::filesystem::create_directories(value);
    }
    std::filesystem::create_directories(Media());
    // The key is written after the variables are set, so that it lands in the redirected folders.
    RegistryKey key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, Settings::ProductKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                        nullptr, key.Put(), nullptr)
        == ERROR_SUCCESS) {
        const DWORD on = 1;
        const std::wstring name = std::wstring(ProgramName::FileChangeMonitor) + L"Log";
        RegSetValueExW(key.Get(), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), sizeof on);
    }
}

MonitorFolders::~MonitorFolders()
{
    // The queue is released while the variables still point to the test's folders and the folder
    // itself still exists.
    queue_.reset();
    for (const auto& [name, value] : saved_) {
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
}

bool MonitorFolders::AddScanFolder(const std::string& path)
{
    const std::wstring data = Utf8ToWide(DataFolder());
    RegisterMediaStorePath(0, data + L"MediaLibrary.db", data, 1033, 60000);
    MediaStore* store = GetMediaStore(0);
    if (store == nullptr) {
        return false;
    }
    MediaScanRecord row;
    row.Path = Utf8ToWide(path);
    row.Type = 1;
    row.Dir = 1;
    BOOL changed = FALSE;
    return SUCCEEDED(store->SetScanFolder(row, FALSE, &changed));
}

FileQueue* MonitorFolders::Queue()
{
    // Opened on first use and then shared by later calls; while it is null, the next call tries
    // again.
    if (!queue_) {
        OpenFileQueue(Utf8ToWide(DataFolder()) + L"ImportQueue", &queue_);
    }
    return queue_.get();
}

bool MonitorFolders::SetMonitorMode(MonitorMode mode)
{
    FileQueue* queue = Queue();
    return queue != nullptr && SUCCEEDED(queue->SetMonitorMode(mode));
}

QueueReader::QueueReader(FileQueue& queue) : queue_(queue), session_(test_support::RandomGuid())
{
    queue_.SetSession(session_);
}

bool QueueReader::WaitFor(const std::function<bool(const std::vector<FileQueueEntry>&)>& done,
                          std::chrono::milliseconds limit)
{
    return WaitUntil(
        [&] {
            FileQueueEntry entry;
            while (queue_.GetFirst(session_, &entry) == S_OK) {
                // Without the removal, GetFirst would keep finding the same row. Taken rows stay
                // in rows_, so `done` also sees those of earlier waits.
                queue_.Remove(entry.id);
                rows_.push_back(entry);
            }
            return done(rows_);
        },
        limit);
}

bool WaitUntil(const std::function<bool()>& test, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!test()) {
        // The test runs before the clock is read, so even a zero limit tests once. With a quick
        // test and a 50 ms limit, it runs at about 0, 20, 40 and 60 ms, then fails.
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace monitor_test
