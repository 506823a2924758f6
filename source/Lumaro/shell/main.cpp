// For now the main program reports the state of the media library in the data folder.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

std::filesystem::path DataFolder()
{
    if (const char* dir = std::getenv("LUMARO_DATA_DIR"); dir && *dir)
        return dir;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "lumaro";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : "/tmp") / ".local/share/lumaro";
}

}

int main()
{
    const auto folder = DataFolder();
    const auto library = folder / "MediaLibrary.db";
    std::error_code error;
    std::printf("Lumaro\n");
    std::printf("Data folder: %s\n", folder.c_str());
    if (std::filesystem::is_regular_file(library, error)) {
        const auto size = std::filesystem::file_size(library, error);
        std::printf("Library: %s (%llu bytes)\n", library.c_str(), static_cast<unsigned long long>(size));
    } else {
        std::printf("Library: %s is not there yet\n", library.c_str());
    }
    return 0;
}
