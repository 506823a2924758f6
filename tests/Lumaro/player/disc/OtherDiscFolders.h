#pragma once
// The disc folders the drive-side suites detect beside a DVD folder: the same DVD files
// without a VIDEO_TS folder ("flat") and a one-track video CD ("vcd").
#include "Lumaro/player/dvd/VcdDiscHelpers.h"

#include <filesystem>
#include <string>

namespace disc_test {

inline void MakeOtherDiscFolders(const std::string& root, const std::string& dvdIfo)
{
    std::filesystem::create_directories(root + "/flat");
    std::filesystem::copy(dvdIfo.substr(0, dvdIfo.size() - 13), root + "/flat");
    vcd_test::Disc disc;
    disc.info = vcd_test::InfoFile(0);
    disc.entries = vcd_test::EntriesFile({{2, 0, 4, 0}});
    disc.tracks = {"AVSEQ01.DAT"};
    std::filesystem::create_directories(root + "/vcd");
    vcd_test::WriteDisc(root + "/vcd", disc);
}

} // namespace disc_test
