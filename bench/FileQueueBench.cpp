// Entries per second through the file-change queue on a temporary queue: adding
// (one transaction each, as the monitor service adds them) and the scanner's
// consume cycle (GetFirst + RemoveForSession).
#include "common/FileQueue.h"
#include "common/sqlite/SqliteConnection.h"
#include "common/sqlite/StringCmpCollation.h"
#include "platform/text/Utf.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr int ConsumedEntries = 2000;

class TemporaryQueueFolder {
public:
    TemporaryQueueFolder()
    {
        const char* tmp = std::getenv("TMPDIR");
        path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/lumaro-queue-bench-XXXXXX";
        if (mkdtemp(path.data()) == nullptr)
            path.clear();
    }
    ~TemporaryQueueFolder()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
    std::wstring Base() const { return Utf8ToWide(path + "/ImportQueue"); }
    std::string Database() const { return path + "/ImportQueue.db"; }

private:
    std::string path;
};

void BM_FileQueueAdd(benchmark::State& state)
{
    TemporaryQueueFolder folder;
    FileQueuePtr queue;
    if (FAILED(OpenFileQueue(folder.Base(), &queue))) {
        state.SkipWithError("the queue did not open");
        return;
    }
    const std::wstring path = L"/srv/media/Music/Some Artist/Some Album/01 Some Title.mp3";
    for (auto _ : state) {
        if (queue->Add(path, L"", fctNew, FileQueueMonitorChange) != S_OK) {
            state.SkipWithError("Add failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FileQueueConsume(benchmark::State& state)
{
    TemporaryQueueFolder folder;
    FileQueuePtr queue;
    const GUID session = MakeGuid("0B5E55C0-0000-4000-8000-000000000001");
    if (FAILED(OpenFileQueue(folder.Base(), &queue)) || queue->SetSession(session) != S_OK) {
        state.SkipWithError("the queue did not open");
        return;
    }
    {
        // Filled in one transaction so that only the consume cycle is measured.
        SqliteConnection filler;
        const std::string fill = "with recursive n(i) as (select 0 union all select i + 1 from n where i < "
            + std::to_string(ConsumedEntries - 1)
            + ") insert into Queue (Id, Filename, FilenameNew, FilenameCurrent, FileChangeType, Count, Type) "
              "select i, '/srv/media/Music/Some Album/' || i || '.mp3', '', '', 1, 0, 1 from n";
        if (OpenSqliteConnection(folder.Database(), &filler) != SQLITE_OK
            || RegisterStringCmpCollation(filler.get()) != SQLITE_OK
            || sqlite3_exec(filler.get(), fill.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            state.SkipWithError("the queue could not be filled");
            return;
        }
    }
    FileQueueEntry entry;
    for (auto _ : state) {
        if (queue->GetFirst(session, &entry) != S_OK || queue->RemoveForSession(session, entry.id) != S_OK) {
            state.SkipWithError("the consume cycle failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

}

BENCHMARK(BM_FileQueueAdd)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_FileQueueConsume)->Unit(benchmark::kMicrosecond)->Iterations(ConsumedEntries);
