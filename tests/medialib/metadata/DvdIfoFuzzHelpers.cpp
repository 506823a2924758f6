/*
 * Turns one fuzz input into a small DVD folder on disk and runs the DVD reader over it. The input
 * is cut into files, and a file into sectors, at text marks; the position of a piece decides its
 * file name, with the video manager first and title sets 1 to 9 after it.
 */
#include "DvdIfoFuzzHelpers.h"

#include "medialib/metadata/DvdIfoReader.h"
#include "support/FuzzFiles.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

namespace fuzz_input {

namespace {

constexpr std::size_t kSectorBytes = 2048;
constexpr std::size_t kMostFiles = 10;

std::string FileName(std::size_t index)
{
    if (index == 0)
        return "VIDEO_TS.IFO";
    char name[32];
    std::snprintf(name, sizeof name, "VTS_%02u_0.IFO", static_cast<unsigned>(index));
    return name;
}

} // namespace

std::string ReadDvdIfoFiles(std::span<const std::uint8_t> input)
{
    const std::filesystem::path& folder = FuzzScratchFolder();
    const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
    const std::vector<std::string_view> files = SplitFuzzInput(text, kIfoFileMark);
    for (std::size_t index = 0; index < files.size() && index < kMostFiles; ++index) {
        std::string bytes;
        const std::vector<std::string_view> sectors = SplitFuzzInput(files[index], kIfoSectorMark);
        for (std::size_t sector = 0; sector < sectors.size(); ++sector) {
            bytes += sectors[sector].substr(0, kSectorBytes);
            // Rounds up to a sector boundary: 5 bytes become 2048, and the next piece starts
            // there. The last piece keeps its length, so an input can also describe a file cut
            // short.
            if (sector + 1 < sectors.size())
                bytes.resize((bytes.size() + kSectorBytes - 1) / kSectorBytes * kSectorBytes);
        }
        std::ofstream(folder / FileName(index), std::ios::binary) << bytes;
    }
    DvdIfoReader reader;
    int error = 0;
    reader.ReadVideoManager(folder.string() + "/", &error);
    return DvdIfoReader::Read(folder.string() + "/");
}

} // namespace fuzz_input
