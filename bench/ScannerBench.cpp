// The real scanner program, started and ended as the main program does it through the
// test launcher:
// - entries per second drained when no entry needs work (requests of Type 0 that
//   report a deletion);
// - files per second imported from a music collection (LUMARO_BENCH_FILES tagged
//   MP3s, 2,000 unless set; 12 per album folder under artist folders, a "folder.jpg"
//   per album) queued as New changes, then per second for Modify changes of the same,
//   unchanged files, each timed from the program's start; once with the library and
//   the files on tmpfs, once on disk, and on tmpfs once more with an import script
//   that reads and changes one property of every file;
// - files per second imported from the same collection by one folder Import request
//   (Type 0) for its top folder, which the scanner walks, then per second for the same
//   request over the unchanged files (what every start of the monitor queues).
#include "LumaroMediaScan/StoreObjects.h"
#include "TaggedTree.h"
#include "common/SystemQueries.h"
#include "idl/MediaScanPathType.h"
#include "medialib/store/MediaStore.h"
#include "platform/text/Utf.h"
#include "support/LibraryStore.h"
#include "support/ScannerLauncher.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr int kEntries = 10000;
constexpr int kDefaultFiles = 2000;
constexpr auto kDrainLimit = std::chrono::minutes(30);

int FileCount()
{
    const char* text = std::getenv("LUMARO_BENCH_FILES");
    const int count = text ? std::atoi(text) : 0;
    return count > 0 ? count : kDefaultFiles;
}

void DrainNoWorkEntries(benchmark::State& state)
{
    for (auto _ : state) {
        test_support::ScannerLauncher launcher(LUMARO_MEDIASCAN_PROGRAM);
        launcher.NewSession();
        FileQueue* queue = launcher.Queue();
        if (!queue) {
            state.SkipWithError("the queue cannot be opened");
            return;
        }
        for (int i = 0; i < kEntries; ++i)
            queue->Add(L"/media/gone/" + std::to_wstring(i) + L".mp3", L"", fctDelete, FileQueueRequest);
        const auto start = std::chrono::steady_clock::now();
        if (!launcher.Start() || !launcher.WaitUntilEmpty(std::chrono::minutes(10))) {
            state.SkipWithError("the scanner did not drain the queue");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        launcher.ReplaceSession();
        launcher.Wait();
    }
    state.counters["entries/s"] =
        benchmark::Counter(static_cast<double>(kEntries) * state.iterations(), benchmark::Counter::kIsRate);
}

// Points TMPDIR at the folder while it lives, so every temporary folder goes there.
class TemporaryRoot {
public:
    explicit TemporaryRoot(const char* folder)
    {
        if (const char* old = std::getenv("TMPDIR"))
            saved_ = old;
        setenv("TMPDIR", folder, 1);
    }
    ~TemporaryRoot()
    {
        if (saved_)
            setenv("TMPDIR", saved_->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

private:
    std::optional<std::string> saved_;
};

// One scanner run over what queue adds, queued before the program starts (an idle
// scanner sleeps a second between looks at the queue); the seconds from the start
// until the queue is empty.
template <typename Queue>
std::optional<double> TimedRun(test_support::ScannerLauncher& launcher, Queue queue)
{
    launcher.NewSession();
    queue(*launcher.Queue());
    const auto start = std::chrono::steady_clock::now();
    const bool drained = launcher.Start() && launcher.WaitUntilEmpty(kDrainLimit);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    launcher.ReplaceSession();
    launcher.Wait();
    return drained ? std::optional<double>(seconds) : std::nullopt;
}

// One change per file.
std::optional<double> RunOverChanges(test_support::ScannerLauncher& launcher, const bench::TaggedTree& tree,
                                     FileChangeType change)
{
    return TimedRun(launcher, [&tree, change](FileQueue& queue) {
        for (const std::wstring& file : tree.Mp3s())
            queue.Add(file, L"", change, FileQueueMonitorChange);
    });
}

// The launcher's file types, a music collection of that many files and its library
// with the collection's "music" folder as a music scan folder; null (the benchmark
// skipped) when they cannot be made. The store is opened here rather than through the
// process's store registry, whose first registration would keep the first
// benchmark's library for every later one.
std::unique_ptr<MediaStore> PrepareCollection(benchmark::State& state, test_support::ScannerLauncher& launcher,
                                              int files, std::unique_ptr<bench::TaggedTree>* tree)
{
    std::filesystem::copy_file(LUMARO_SOURCE_DIR "/Suffixes.xml", launcher.InstallFolder() + "Suffixes.xml");
    *tree = bench::TaggedTree::Albums(files);
    const std::wstring data = launcher.WideDataFolder();
    std::unique_ptr<MediaStore> store;
    if (FAILED(MediaStore::Create(&store))
        || FAILED(store->Open(data + L"MediaLibrary.db", data, GetDatabaseLcid(), 60000, false))
        || static_cast<int>((*tree)->Mp3s().size()) != files) {
        state.SkipWithError("the library or the files cannot be made");
        return nullptr;
    }
    test_support::AddScanFolder(*store, Utf8ToWide((*tree)->Root() + "/music"), msptMusic);
    return store;
}

double ObjectCount(MediaStore& store)
{
    MediaObjectList objects;
    SearchObjects(store, 0, nullptr, 0, &objects);
    return static_cast<double>(objects.size());
}

// Asked about every file; appends to each title.
constexpr const char* kTitleScript = "function IsImportable(filename, stype) { return true; }\n"
                                     "function Import(filename, stype, obj) {\n"
                                     "  obj.ChangePropertyStringValue('dc:title',\n"
                                     "      obj.GetPropertyStringValue('dc:title') + ' (scripted)');\n"
                                     "}\n";

// With a script text, the scanner runs it as its "ImportScript.js".
void ImportMusicCollection(benchmark::State& state, const char* root, const char* script)
{
    TemporaryRoot temporaryRoot(root);
    const int files = FileCount();
    for (auto _ : state) {
        test_support::ScannerLauncher launcher(LUMARO_MEDIASCAN_PROGRAM);
        std::unique_ptr<bench::TaggedTree> tree;
        const std::unique_ptr<MediaStore> store = PrepareCollection(state, launcher, files, &tree);
        if (!store)
            return;
        if (script)
            std::ofstream(launcher.InstallFolder() + "ImportScript.js", std::ios::binary) << script;
        const auto imported = RunOverChanges(launcher, *tree, fctNew);
        const auto unchanged = imported ? RunOverChanges(launcher, *tree, fctModify) : std::nullopt;
        if (!unchanged) {
            state.SkipWithError("the scanner did not drain the queue");
            return;
        }
        state.SetIterationTime(*imported + *unchanged);
        state.counters["import files/s"] = files / *imported;
        state.counters["unchanged files/s"] = files / *unchanged;
        state.counters["objects"] = ObjectCount(*store);
        if (script) {
            MediaObjectList objects;
            SearchObjects(*store, 0, nullptr, 0, &objects);
            state.counters["scripted titles"] = static_cast<double>(
                std::count_if(objects.begin(), objects.end(), [](const std::unique_ptr<MediaObject>& object) {
                    return object->GetElementValue(L"dc:title", L"").ends_with(L" (scripted)");
                }));
        }
    }
}

void ImportFolderRequest(benchmark::State& state, const char* root)
{
    TemporaryRoot temporaryRoot(root);
    const int files = FileCount();
    for (auto _ : state) {
        test_support::ScannerLauncher launcher(LUMARO_MEDIASCAN_PROGRAM);
        std::unique_ptr<bench::TaggedTree> tree;
        const std::unique_ptr<MediaStore> store = PrepareCollection(state, launcher, files, &tree);
        if (!store)
            return;
        const std::wstring music = Utf8ToWide(tree->Root() + "/music");
        const auto importFolder = [&music](FileQueue& queue) { queue.Add(music, L"", fctImport, FileQueueRequest); };
        const auto seconds = TimedRun(launcher, importFolder);
        const auto again = seconds ? TimedRun(launcher, importFolder) : std::nullopt;
        if (!again) {
            state.SkipWithError("the scanner did not finish the folder");
            return;
        }
        state.SetIterationTime(*seconds);
        state.counters["folder import files/s"] = files / *seconds;
        state.counters["unchanged folder import files/s"] = files / *again;
        state.counters["objects"] = ObjectCount(*store);
    }
}

} // namespace

BENCHMARK(DrainNoWorkEntries)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ImportMusicCollection, tmpfs, "/dev/shm", nullptr)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ImportMusicCollection, disk, "/var/tmp", nullptr)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ImportMusicCollection, tmpfs_script, "/dev/shm", kTitleScript)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ImportFolderRequest, tmpfs, "/dev/shm")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
