/*
 * Builds a small test disc by generating two clips with ffmpeg, describing them in an XML file and
 * letting dvdauthor lay out the folder. A second function copies such a folder, starting from the
 * IFO path the first one returned, and patches one byte of the copy. Both report failure as an
 * empty string, so callers test the path before they open it.
 */
#include "Lumaro/player/dvd/DvdFolderHelpers.h"

#include "support/MediaTools.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace dvd_test {

std::string MakeDvdFolder(const std::string& folder)
{
    // video ends in "=" or ":" because the size option is appended straight to it, giving
    // testsrc=size=720x576 and color=c=blue:size=720x576.
    const auto clip = [&](const std::string& video, int seconds, const std::string& name) {
        return test_support::RunFfmpeg(
            "-f lavfi -i " + video
            + "size=720x576:rate=25"
              " -f lavfi -i sine=f=440:sample_rate=48000 -f lavfi -i sine=f=880:sample_rate=48000"
              " -t "
            + std::to_string(seconds) + " -map 0:v -map 1:a -map 2:a -target pal-dvd -ac 2 -b:v 1500k -g 25 '" + folder
            + "/" + name + "'");
    };
    if (!clip("testsrc=", 4, "t1.mpg") || !clip("color=c=blue:", 3, "t2.mpg"))
        return {};
    // The unnamed stream is closed at the end of this statement, so dvd.xml is complete before
    // dvdauthor reads it.
    std::ofstream(folder + "/dvd.xml") << "<dvdauthor dest=\"" << folder << "/disc\"><vmgm/><titleset><titles>"
                                       << "<audio lang=\"de\"/><audio lang=\"en\"/>"
                                       << "<pgc><vob file=\"" << folder << "/t1.mpg\" chapters=\"0,0:01,0:02\"/></pgc>"
                                       << "<pgc><vob file=\"" << folder << "/t2.mpg\"/></pgc>"
                                       << "</titles></titleset></dvdauthor>";
    const std::string command = "VIDEO_FORMAT=PAL dvdauthor -x '" + folder + "/dvd.xml' </dev/null >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return {};
    return folder + "/disc/VIDEO_TS/VIDEO_TS.IFO";
}

std::string CopyWithoutRegions(const std::string& ifoPath, const std::string& to)
{
    std::error_code error;
    std::filesystem::create_directories(to, error);
    // Cutting at the last slash leaves the VIDEO_TS folder.
    std::filesystem::copy(ifoPath.substr(0, ifoPath.rfind('/')), to + "/VIDEO_TS", error);
    if (error)
        return {};
    const std::string copy = to + "/VIDEO_TS/VIDEO_TS.IFO";
    // The region mask is the second byte of the VMG category at 0x22.
    std::fstream ifo(copy, std::ios::in | std::ios::out | std::ios::binary);
    ifo.seekp(0x23);
    ifo.put(static_cast<char>(0xFF));
    return ifo ? copy : std::string();
}

} // namespace dvd_test
