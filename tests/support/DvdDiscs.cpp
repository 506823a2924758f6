/*
 * Builds small discs by running command-line media tools, and patches finished ones byte by byte.
 * A maker encodes clips into the given folder, which must already exist, muxes overlays where the
 * disc has a menu or subtitle, then writes the XML project and authors it; a failed step stops
 * those after it. The patching functions change IFO and VOB files in place, while the two copying
 * functions duplicate VIDEO_TS first and leave the source disc as it was. Folder names go
 * unescaped into single-quoted shell words and XML attributes, so they must hold no quotes or
 * markup characters.
 */
#include "support/DvdDiscs.h"

#include "support/MediaTools.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace dvd_test {
namespace {

// Runs a shell command that names its own input and output; its messages go nowhere.
bool RunDvdTool(const std::string& command)
{
    // The redirection is appended to the caller's text, so the command must be a single one: in a
    // chain it would silence only the last part.
    return std::system((command + " 2>/dev/null").c_str()) == 0;
}

// Encodes what the ffmpeg arguments take in (inputs, maps, further output options) as
// the PAL DVD programme stream output, its video at 1.5 Mbit/s unless the output options,
// which come after the target's own, say otherwise.
bool EncodePalDvd(const std::string& arguments, const std::string& output,
                  const std::string& outputOptions = "-b:v 1500k")
{
    return test_support::RunFfmpeg(arguments + " -target pal-dvd " + outputOptions + " '" + output + "'");
}

// Writes the dvdauthor project as "<folder>/dvd.xml" and authors it as a PAL disc.
bool AuthorPalDvd(const std::string& folder, const std::string& project)
{
    const std::string path = folder + "/dvd.xml";
    // The temporary stream is closed at the end of this statement, so the project is fully on disk
    // before dvdauthor opens it.
    std::ofstream(path) << project;
    return RunDvdTool("VIDEO_FORMAT=PAL dvdauthor -x '" + path + "' </dev/null >/dev/null");
}

} // namespace

std::string MakeDvdFolder(const std::string& folder)
{
    // The video text must end where another filter option can follow: "testsrc=" becomes
    // "testsrc=size=720x576:rate=25" and "color=c=blue:" becomes
    // "color=c=blue:size=720x576:rate=25". The sources are endless, so -t sets the length. With -g
    // 25 at 25 frames a second a key frame comes at least once a second, which gives the chapters
    // at 1 and 2 seconds a place to start.
    const auto clip = [&](const std::string& video, int seconds, const std::string& name) {
        return EncodePalDvd("-f lavfi -i " + video
                                + "size=720x576:rate=25"
                                  " -f lavfi -i sine=f=440:sample_rate=48000 -f lavfi -i sine=f=880:sample_rate=48000"
                                  " -t "
                                + std::to_string(seconds) + " -map 0:v -map 1:a -map 2:a -ac 2 -g 25",
                            folder + "/" + name);
    };
    if (!clip("testsrc=", 4, "t1.mpg") || !clip("color=c=blue:", 3, "t2.mpg"))
        return {};
    std::ostringstream project;
    // The audio elements follow the order of the -map options: the 440 Hz tone is stream 0 and
    // "de", the 880 Hz tone stream 1 and "en".
    project << "<dvdauthor dest=\"" << folder << "/disc\"><vmgm/><titleset><titles>"
            << "<audio lang=\"de\"/><audio lang=\"en\"/>"
            << "<pgc><vob file=\"" << folder << "/t1.mpg\" chapters=\"0,0:01,0:02\"/></pgc>"
            << "<pgc><vob file=\"" << folder << "/t2.mpg\"/></pgc>"
            << "</titles></titleset></dvdauthor>";
    if (!AuthorPalDvd(folder, project.str()))
        return {};
    return folder + "/disc/VIDEO_TS/VIDEO_TS.IFO";
}

std::string MakeLongTitleDvd(const std::string& folder, int seconds)
{
    // The smallest PAL picture and low rates keep the encoding cheap.
    if (!EncodePalDvd("-f lavfi -i color=c=gray:size=352x288:rate=25 -f lavfi -i sine=f=440:sample_rate=48000 -t "
                          + std::to_string(seconds) + " -ac 2 -g 25",
                      folder + "/long.mpg", "-s 352x288 -b:v 200k -b:a 96k"))
        return {};
    std::ostringstream project;
    project << "<dvdauthor dest=\"" << folder << "/disc\"><vmgm/><titleset><titles>"
            << "<pgc><vob file=\"" << folder << "/long.mpg\"/></pgc>"
            << "</titles></titleset></dvdauthor>";
    if (!AuthorPalDvd(folder, project.str()))
        return {};
    return folder + "/disc/VIDEO_TS/VIDEO_TS.IFO";
}

bool MakeTestDvd(const std::string& folder)
{
    // Both tones last 3 seconds, which fits the first title; the 2 second clip below needs
    // -shortest to cut them to its picture. The menu's silent source has no end of its own, so
    // -shortest is what lets that encoding finish.
    const std::string tones = "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=3 "
                              "-f lavfi -i sine=frequency=1000:sample_rate=48000:duration=3 ";
    const std::string f = folder + "/";
    // The overlay pictures are transparent except where the alpha expression gives 255. The
    // function between includes both ends, so X from 200 to 519 is 320 pixels wide. For the
    // buttons the two Y ranges are added: row 150 gives 1 + 0 and is opaque, row 250 gives 0 + 0
    // and stays clear.
    const bool media = EncodePalDvd("-f lavfi -i color=c=red:size=720x576:rate=25:duration=3 " + tones
                                        + "-map 0:v -map 1:a -map 2:a -aspect 4:3",
                                    f + "t1.mpg")
        && EncodePalDvd("-f lavfi -i color=c=blue:size=720x576:rate=25:duration=2 " + tones
                            + "-map 0:v -map 1:a -map 2:a -shortest -aspect 4:3",
                        f + "t2.mpg")
        && EncodePalDvd("-f lavfi -i color=c=gray:size=720x576:rate=25:duration=1 "
                        "-f lavfi -i anullsrc=r=48000:cl=stereo -shortest -aspect 4:3",
                        f + "menu0.mpg")
        && test_support::RunFfmpeg("-f lavfi -i \"color=c=black:size=720x576,format=rgba,"
                                   "geq=r=0:g=255:b=0:a='255*between(X,200,519)*between(Y,400,479)'\" -frames:v 1 '"
                                   + f + "sub.png'")
        && test_support::RunFfmpeg(
                           "-f lavfi -i \"color=c=black:size=720x576,format=rgba,"
                           "geq=r=255:g=255:b=0:a='255*between(X,100,299)*(between(Y,100,199)+between(Y,300,399))'"
                           "\" -frames:v 1 '"
                           + f + "buttons.png'");
    if (!media)
        return false;
    std::ofstream(f + "sub.xml") << "<subpictures><stream><spu start=\"00:00:00.00\" end=\"00:00:02.80\" image=\"" << f
                                 << "sub.png\"/></stream></subpictures>\n";
    // The rectangles must match the opaque areas of buttons.png, with x1 and y1 one past the last
    // pixel: 100 to 299 becomes 100 to 300. The names b1 and b2 tie each rectangle to its jump
    // command in the project below.
    std::ofstream(f + "menu.xml") << "<subpictures><stream><spu start=\"00:00:00.00\" highlight=\"" << f
                                  << "buttons.png\" select=\"" << f
                                  << "buttons.png\" force=\"yes\">"
                                     "<button name=\"b1\" x0=\"100\" y0=\"100\" x1=\"300\" y1=\"200\" down=\"b2\"/>"
                                     "<button name=\"b2\" x0=\"100\" y0=\"300\" x1=\"300\" y1=\"400\" up=\"b1\"/>"
                                     "</spu></stream></subpictures>\n";
    std::ostringstream project;
    // The project names t1s.mpg and menu.mpg, the spumux results, and not the clips t1.mpg and
    // menu0.mpg they are made from. Title 2 has no overlay and uses its clip directly.
    project << "<dvdauthor dest=\"" << f << "DVD\">"
            << "<vmgm><fpc>jump title 1;</fpc></vmgm><titleset>"
            << "<menus><video format=\"pal\"/><pgc entry=\"root\"><vob file=\"" << f
            << "menu.mpg\" pause=\"inf\"/><button name=\"b1\">jump title 1;</button>"
               "<button name=\"b2\">jump title 2;</button></pgc></menus>"
            << "<titles><video format=\"pal\"/><audio lang=\"en\"/><audio lang=\"de\"/><subpicture lang=\"en\"/>"
            << "<pgc><vob file=\"" << f << "t1s.mpg\" chapters=\"0,1,2\"/></pgc>"
            << "<pgc><vob file=\"" << f << "t2.mpg\"/></pgc></titles></titleset></dvdauthor>\n";
    // Both spumux runs must come before authoring, because dvdauthor reads the files they write.
    // Each takes the clip on standard input and gives the muxed stream on standard output.
    return RunDvdTool("spumux -s 0 '" + f + "sub.xml' <'" + f + "t1.mpg' >'" + f + "t1s.mpg'")
        && RunDvdTool("spumux '" + f + "menu.xml' <'" + f + "menu0.mpg' >'" + f + "menu.mpg'")
        && AuthorPalDvd(folder, project.str());
}

std::string MakeOneButtonMenuDvd(const std::string& folder, const std::string& menuColour,
                                 const std::string& titleColour, int frequency, int seconds)
{
    const std::string f = folder + "/";
    const std::string length = std::to_string(seconds);
    // The title's picture and tone get the same length, so only the menu, with its endless
    // silence, needs -shortest.
    const bool media = EncodePalDvd("-f lavfi -i color=c=" + titleColour + ":size=720x576:rate=25:duration=" + length
                                        + " -f lavfi -i sine=frequency=" + std::to_string(frequency)
                                        + ":sample_rate=48000:duration=" + length + " -aspect 4:3",
                                    f + "title.mpg")
        && EncodePalDvd("-f lavfi -i color=c=" + menuColour
                            + ":size=720x576:rate=25:duration=1 -f lavfi -i anullsrc=r=48000:cl=stereo -shortest"
                              " -aspect 4:3",
                        f + "menu0.mpg")
        && test_support::RunFfmpeg("-f lavfi -i \"color=c=black:size=720x576,format=rgba,"
                                   "geq=r=255:g=255:b=255:a='255*between(X,260,459)*between(Y,400,479)'\" -frames:v 1 '"
                                   + f + "button.png'");
    if (!media)
        return {};
    // The button spans 260 to 460 by 400 to 480, the white area of button.png with its last pixels
    // at 459 and 479. The name "play" must be the same in the project's button command.
    std::ofstream(f + "menu.xml") << "<subpictures><stream><spu start=\"00:00:00.00\" highlight=\"" << f
                                  << "button.png\" select=\"" << f
                                  << "button.png\" force=\"yes\">"
                                     "<button name=\"play\" x0=\"260\" y0=\"400\" x1=\"460\" y1=\"480\"/>"
                                     "</spu></stream></subpictures>\n";
    std::ostringstream project;
    project << "<dvdauthor dest=\"" << f << "disc\">"
            << "<vmgm><fpc>jump titleset 1 menu;</fpc></vmgm><titleset>"
            << "<menus><video format=\"pal\"/><pgc entry=\"root\"><vob file=\"" << f
            << "menu.mpg\" pause=\"inf\"/><button name=\"play\">jump title 1;</button></pgc></menus>"
            << "<titles><video format=\"pal\"/><pgc><vob file=\"" << f << "title.mpg\"/></pgc></titles>"
            << "</titleset></dvdauthor>\n";
    if (!RunDvdTool("spumux '" + f + "menu.xml' <'" + f + "menu0.mpg' >'" + f + "menu.mpg'")
        || !AuthorPalDvd(folder, project.str()))
        return {};
    return f + "disc/VIDEO_TS/VIDEO_TS.IFO";
}

bool SetRegionMask(const std::string& file, unsigned char mask)
{
    // The VMG category is the four bytes at 0x22.
    std::fstream ifo(file, std::ios::in | std::ios::out | std::ios::binary);
    ifo.seekp(0x23);
    ifo.put(static_cast<char>(mask));
    return static_cast<bool>(ifo);
}

std::string CopyWithoutRegions(const std::string& ifoPath, const std::string& to)
{
    std::error_code error;
    std::filesystem::create_directories(to, error);
    // Without options the copy takes the files directly in the folder, not subfolders, and fails
    // if a target file already exists. It creates VIDEO_TS itself but not the folders above, hence
    // the call before it. Its result replaces the earlier error, so one test is enough.
    std::filesystem::copy(ifoPath.substr(0, ifoPath.rfind('/')), to + "/VIDEO_TS", error);
    if (error)
        return {};
    const std::string copy = to + "/VIDEO_TS/VIDEO_TS.IFO";
    return SetRegionMask(copy, 0xFF) ? copy : std::string();
}

namespace {

// Reads up to four bytes, the highest first: 0x01 0x02 gives 0x0102. Past the end of the file each
// byte counts as 0xFF and the stream is left failed, which callers notice by testing the stream
// afterwards.
std::uint32_t ReadBigEndian(std::istream& file, std::streamoff at, int bytes)
{
    file.seekg(at);
    std::uint32_t value = 0;
    for (int index = 0; index < bytes; ++index)
        value = value << 8 | static_cast<std::uint8_t>(file.get());
    return value;
}

// Fills the field from its last byte backwards: 0x0123 in two bytes puts 0x23 at at + 1, then 0x01
// at at. Higher bits that do not fit are dropped.
void PutBigEndian(std::vector<char>& bytes, size_t at, std::uint32_t value, int size)
{
    for (int index = size - 1; index >= 0; --index, value >>= 8)
        bytes[at + index] = static_cast<char>(value & 0xFF);
}

} // namespace

bool RestrictToParentalLevel(const std::string& videoTsFolder, unsigned level)
{
    constexpr std::streamoff kBlock = 2048;
    // The video manager: its number of title sets (0x3E), last sector of its information
    // (0x1C) and the sector of the parental management table (0xCC).
    std::fstream manager(videoTsFolder + "/VIDEO_TS.IFO", std::ios::in | std::ios::out | std::ios::binary);
    if (!manager || level < 1 || level > 8)
        return false;
    const unsigned titleSets = ReadBigEndian(manager, 0x3E, 2);
    manager.seekg(0, std::ios::end);
    const std::streamoff size = manager.tellg();
    // A failed read above makes tellg answer -1, which this test also turns away. The size must be
    // whole sectors, as the table is found by sector number.
    if (titleSets == 0 || size < kBlock || size % kBlock != 0)
        return false;
    // The appended block's number is the old sector count: 6144 bytes are sectors 0 to 2, so the
    // table becomes sector 3. That is also the new last sector, so one value serves both fields.
    const auto sector = static_cast<std::uint32_t>(size / kBlock);
    // One country; the masks by level from 8 down to 1, each level one mask per title
    // set, the video manager first.
    std::vector<char> table(kBlock, 0);
    // The masks start after 8 bytes of header and 8 bytes for the one country.
    const size_t masks = 16;
    PutBigEndian(table, 0, 1, 2);
    PutBigEndian(table, 2, titleSets, 2);
    // The offset of the table's last byte, not its length: with one title set, 16 + 8 * 2 * 2 - 1
    // = 47.
    PutBigEndian(table, 4, static_cast<std::uint32_t>(masks + 8 * (titleSets + 1) * 2 - 1), 4);
    PutBigEndian(table, 8, 'U' << 8 | 'S', 2);
    PutBigEndian(table, 12, masks, 2);
    for (unsigned levelFromTop = 0; levelFromTop < 8; ++levelFromTop) {
        const unsigned tableLevel = 8 - levelFromTop;
        const size_t row = masks + levelFromTop * (titleSets + 1) * 2;
        PutBigEndian(table, row, 0xFFFF, 2);
        // Bit 0 stands for parental ID 1. With level 5, rows 8 to 5 get 1 and rows 4 to 1 get 0;
        // title sets after the first keep the zero they were filled with.
        PutBigEndian(table, row + 2, tableLevel >= level ? 1 : 0, 2);
    }
    manager.seekp(size);
    manager.write(table.data(), kBlock);
    std::vector<char> field(4);
    PutBigEndian(field, 0, sector, 4);
    manager.seekp(0x1C);
    manager.write(field.data(), 4);
    manager.seekp(0xCC);
    manager.write(field.data(), 4);
    // VIDEO_TS.IFO is already changed here, so a later false does not mean an untouched disc.
    if (!manager)
        return false;

    // Title set 1's program chain table (its sector at 0xCC): a count, then 8 bytes per
    // chain whose third and fourth hold the parental IDs.
    std::fstream titleSet(videoTsFolder + "/VTS_01_0.IFO", std::ios::in | std::ios::out | std::ios::binary);
    if (!titleSet)
        return false;
    const std::streamoff chains = ReadBigEndian(titleSet, 0xCC, 4) * kBlock;
    const unsigned count = ReadBigEndian(titleSet, chains, 2);
    for (unsigned chain = 0; chain < count; ++chain) {
        // The entries begin 8 bytes into the table, and the ID is 2 bytes into an entry: chain 0
        // is written at chains + 10, chain 1 at chains + 18.
        titleSet.seekp(chains + 8 + chain * 8 + 2);
        titleSet.put(0);
        titleSet.put(1);
    }
    return count > 0 && static_cast<bool>(titleSet);
}

bool MarkVideoScrambled(const std::string& vobPath)
{
    constexpr std::streamoff kBlock = 2048;
    std::fstream vob(vobPath, std::ios::in | std::ios::out | std::ios::binary);
    if (!vob)
        return false;
    std::vector<char> block(kBlock);
    int marked = 0;
    // The loop ends when a whole block can no longer be read. The seek before each read is also
    // needed because a file stream must be repositioned between writing and reading.
    for (std::streamoff at = 0; vob.seekg(at), vob.read(block.data(), kBlock); at += kBlock) {
        // The first packet after the pack header; its sixth byte holds the bits.
        const size_t packet = 14 + (static_cast<unsigned char>(block[13]) & 7);
        // Stream number 0xE0 is the video; the cast is needed because a signed char would never
        // equal the plain constant.
        if (packet + 7 < block.size() && block[packet + 3] == static_cast<char>(0xE0)) {
            vob.seekp(at + static_cast<std::streamoff>(packet) + 6);
            vob.put(static_cast<char>(block[packet + 6] | 0x10));
            ++marked;
        }
    }
    // A failed write also ends the loop but without reaching the end of the file, so eof tells the
    // two apart.
    return vob.eof() && marked > 0;
}

bool CopyWithScrambledVideo(const std::string& disc, const std::string& to)
{
    std::error_code error;
    // Only VIDEO_TS itself is created by the copy, so the folder to must exist already.
    std::filesystem::copy(disc + "/VIDEO_TS", to + "/VIDEO_TS", error);
    return !error && MarkVideoScrambled(to + "/VIDEO_TS/VTS_01_1.VOB");
}

std::string DiscFolderOf(const std::string& ifoPath)
{
    // Cuts the path at its last slash twice: "/a/disc/VIDEO_TS/VIDEO_TS.IFO" gives
    // "/a/disc/VIDEO_TS", then "/a/disc".
    const std::string videoTs = ifoPath.substr(0, ifoPath.rfind('/'));
    return videoTs.substr(0, videoTs.rfind('/'));
}

} // namespace dvd_test
