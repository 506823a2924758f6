// The child program of the cross-process store tests: a fresh process that works on a
// library file and reports through its exit code and one-byte signals on stdout.
//   open-alloc DB COUNT OUT  wait for a byte on stdin, open, take COUNT ids of every
//                            counter, write the counters to the file and the ids to OUT
//                            as "counter id" lines
//   open-signal DB           signal, then open
//   open-hold DB COUNT       open, take COUNT object ids, signal, wait for stdin to close
//   open-commit DB COUNT     open, take COUNT object ids in a committed transaction
//   hold-mutex DB            take the store's SQL mutex, signal, wait to be killed
#include "common/KernelObjects.h"
#include "common/sqlite/TransactionGuard.h"
#include "medialib/store/MediaStoreRegistry.h"
#include "medialib/store/StoreObjectNames.h"
#include "platform/text/Utf.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

enum ExitCode { Done = 0, Usage = 2, OpenFailed = 3, AllocationFailed = 4, OutputFailed = 5, MutexFailed = 6 };

void SignalParent()
{
    const char byte = 'R';
    if (write(STDOUT_FILENO, &byte, 1) != 1)
        _exit(OutputFailed);
}

void AwaitParent()
{
    char byte = 0;
    while (read(STDIN_FILENO, &byte, 1) == 1) {
    }
}

MediaStore* OpenLibrary(const std::string& database)
{
    const std::string folder = std::filesystem::path(database).parent_path().string() + "/";
    RegisterMediaStorePath(0, Utf8ToWide(database), Utf8ToWide(folder), 1033, 5000);
    return GetMediaStore(0);
}

int AllocateAll(const std::string& database, int count, const std::string& output)
{
    char byte = 0;
    if (read(STDIN_FILENO, &byte, 1) != 1)
        return Usage;
    MediaStore* store = OpenLibrary(database);
    if (store == nullptr)
        return OpenFailed;
    std::string lines;
    for (int i = 0; i < count; ++i) {
        for (int counter = 0; counter < static_cast<int>(IdCounter::Count); ++counter) {
            std::int64_t id = -1;
            if (FAILED(store->AllocateId(static_cast<IdCounter>(counter), &id)))
                return AllocationFailed;
            lines += std::to_string(counter) + " " + std::to_string(id) + "\n";
        }
    }
    // As every user of the store does after taking ids: a process that opens after the
    // last holder has closed fills the shared counters from the file again.
    if (FAILED(store->FlushSharedCounters()))
        return AllocationFailed;
    FILE* file = std::fopen(output.c_str(), "w");
    if (file == nullptr)
        return OutputFailed;
    const bool written = std::fwrite(lines.data(), 1, lines.size(), file) == lines.size();
    return std::fclose(file) == 0 && written ? Done : OutputFailed;
}

int AllocateObjects(MediaStore* store, int count)
{
    for (int i = 0; i < count; ++i) {
        std::int64_t id = -1;
        if (FAILED(store->AllocateId(IdCounter::Object, &id)))
            return AllocationFailed;
    }
    return Done;
}

int Run(const std::string& mode, const std::string& database, int count, const std::string& output)
{
    if (mode == "open-alloc")
        return AllocateAll(database, count, output);
    if (mode == "open-signal") {
        SignalParent();
        return OpenLibrary(database) != nullptr ? Done : OpenFailed;
    }
    if (mode == "hold-mutex") {
        NamedMutex mutex(MakeSqlMutexName(Utf8ToWide(database)));
        if (mutex.Wait(5000) != S_OK)
            return MutexFailed;
        SignalParent();
        for (;;)
            pause();
    }
    MediaStore* store = OpenLibrary(database);
    if (store == nullptr)
        return OpenFailed;
    if (mode == "open-hold") {
        const int result = AllocateObjects(store, count);
        SignalParent();
        AwaitParent();
        return result;
    }
    if (mode == "open-commit") {
        TransactionGuard guard(store);
        if (FAILED(guard.Begin()))
            return OpenFailed;
        const int result = AllocateObjects(store, count);
        return result == Done && SUCCEEDED(guard.Commit()) ? Done : AllocationFailed;
    }
    return Usage;
}

}

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage;
    const int count = argc > 3 ? std::atoi(argv[3]) : 0;
    return Run(argv[1], argv[2], count, argc > 4 ? argv[4] : "");
}
