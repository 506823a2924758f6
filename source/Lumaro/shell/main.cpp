// For now the main program reports the state of the media library in the data folder.
#include "Lumaro/library/folders/MachineComponent.h"
#include "common/Folders.h"
#include "common/ProgramNames.h"
#include "common/StartBanner.h"
#include "common/SystemQueries.h"
#include "common/TraceLog.h"
#include "medialib/store/MediaStoreRegistry.h"
#include "medialib/store/PredefinedContainers.h"
#include "platform/text/Utf.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

// The predefined containers under parent (-1 for the root), indented by depth, each
// with its child count; missing ones are named as such.
void PrintContainerTree(MediaStore& store, int parent, int depth)
{
    for (int number = 0; number < PredefinedContainerCount; ++number) {
        const PredefinedContainer& container = GetPredefinedContainer(number);
        if (container.parent != parent)
            continue;
        const std::string title = WideToUtf8(container.title);
        const std::int64_t id = store.GetPredefinedContainerId(number);
        DWORD children = 0;
        if (id == -1) {
            std::printf("%*s%s (missing)\n", depth * 2, "", title.c_str());
        } else if (const HRESULT hr = store.CountChildren(id, TRUE, &children); FAILED(hr)) {
            std::printf("%*s%s (cannot count: 0x%08X)\n", depth * 2, "", title.c_str(), static_cast<unsigned>(hr));
        } else {
            std::printf("%*s%s (%u)\n", depth * 2, "", title.c_str(), children);
        }
        PrintContainerTree(store, number, depth + 1);
    }
}

void PrintLibrary(MediaStore& store)
{
    DWORD objects = 0;
    if (const HRESULT hr = store.CountObjectsBelow(kRootContainerId, &objects); FAILED(hr))
        std::printf("Objects: cannot count: 0x%08X\n", static_cast<unsigned>(hr));
    else
        std::printf("Objects: %u below the root container\n", objects);
    int found = 0;
    for (int number = 0; number < PredefinedContainerCount; ++number)
        found += store.GetPredefinedContainerId(number) != -1 ? 1 : 0;
    std::printf("Predefined containers: %d of %d, with their child counts:\n", found,
                static_cast<int>(PredefinedContainerCount));
    PrintContainerTree(store, -1, 1);
}

}

int main()
{
    StartTracing(ProgramName::MainProgram);
    const std::filesystem::path folder = WideToUtf8(GetCommonDataFolder());
    const auto library = folder / "MediaLibrary.db";
    std::error_code error;
    std::printf("Lumaro\n");
    std::printf("Data folder: %s\n", folder.c_str());
    // Nothing else creates the data folder yet, and the trace log never does.
    std::filesystem::create_directories(folder, error);
    if (error)
        std::fprintf(stderr, "Cannot create the data folder: %s\n", error.message().c_str());
    LogStartBanner(ProgramName::MainProgram);
    // Machine-wide protected bags reach the machine hive through this component.
    DWORD machineComponentCookie = 0;
    GetTraceLog().Error(RegisterMachineComponent(&machineComponentCookie), L"Machine component not registered");
    if (std::filesystem::is_regular_file(library, error)) {
        const auto size = std::filesystem::file_size(library, error);
        std::printf("Library: %s (%llu bytes)\n", library.c_str(), static_cast<unsigned long long>(size));
    } else {
        std::printf("Library: %s is not there yet; it is created now\n", library.c_str());
    }
    const std::wstring dataFolder = GetCommonDataFolder();
    RegisterMediaStorePath(0, dataFolder + L"MediaLibrary.db", dataFolder, GetDatabaseLcid(), 5000);
    MediaStore* store = nullptr;
    if (const HRESULT hr = GetMediaStoreByIndex(0, &store); FAILED(hr)) {
        GetTraceLog().Error(hr, L"Failed to open the media library");
        std::printf("Library cannot be opened: 0x%08X\n", static_cast<unsigned>(hr));
        return 1;
    }
    PrintLibrary(*store);
    return 0;
}
