// For now the main program reports the state of the media library in the data folder.
#include "common/Folders.h"
#include "common/ProgramNames.h"
#include "common/TraceLog.h"
#include "platform/text/Utf.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

constexpr wchar_t Version[] = L"4.2.0505";

void LogStartBanner()
{
    const std::wstring stars(40, L'*');
    TraceLog& log = GetTraceLog();
    log.Info(stars.c_str());
    log.Info((std::wstring(ProgramName::MainProgram) + L" " + Version).c_str());
    log.Info(stars.c_str());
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
    LogStartBanner();
    if (std::filesystem::is_regular_file(library, error)) {
        const auto size = std::filesystem::file_size(library, error);
        std::printf("Library: %s (%llu bytes)\n", library.c_str(), static_cast<unsigned long long>(size));
    } else {
        std::printf("Library: %s is not there yet\n", library.c_str());
    }
    return 0;
}
