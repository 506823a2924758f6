#pragma once
// A small DVD made at test time with ffmpeg, spumux and dvdauthor: first play jumps to
// title 1 (3 s of red, chapters at 0, 1 and 2 s, audio streams "en" at 440 Hz and "de"
// at 1000 Hz, one "en" subtitle stream whose one subtitle is a green bar at 200..520 x
// 400..480 for the first 2.8 s); title 2 is 2 s of blue; the title set's root menu
// (1 s of grey, then a still) has two buttons, the upper jumping to title 1 and the
// lower to title 2. Header-only; the tools' output goes nowhere.
#include "support/MediaTools.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace dvd_test {

// Runs a shell command that names its own input and output; its messages go nowhere.
inline bool RunTool(const std::string& command)
{
    return std::system((command + " 2>/dev/null").c_str()) == 0;
}

// Makes the disc in the folder: its VIDEO_TS folder is folder + "/DVD/VIDEO_TS".
inline bool MakeTestDvd(const std::string& folder)
{
    const std::string tones = "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=3 "
                              "-f lavfi -i sine=frequency=1000:sample_rate=48000:duration=3 ";
    const std::string dvd = " -target pal-dvd -b:v 1500k -aspect 4:3 ";
    const std::string f = folder + "/";
    const bool media = test_support::RunFfmpeg("-f lavfi -i color=c=red:size=720x576:rate=25:duration=3 " + tones
                                               + "-map 0:v -map 1:a -map 2:a" + dvd + "'" + f + "t1.mpg'")
        && test_support::RunFfmpeg("-f lavfi -i color=c=blue:size=720x576:rate=25:duration=2 " + tones
                                   + "-map 0:v -map 1:a -map 2:a -shortest" + dvd + "'" + f + "t2.mpg'")
        && test_support::RunFfmpeg("-f lavfi -i color=c=gray:size=720x576:rate=25:duration=1 "
                                   "-f lavfi -i anullsrc=r=48000:cl=stereo -shortest"
                                   + dvd + "'" + f + "menu0.mpg'")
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
    std::ofstream(f + "menu.xml") << "<subpictures><stream><spu start=\"00:00:00.00\" highlight=\"" << f
                                  << "buttons.png\" select=\"" << f
                                  << "buttons.png\" force=\"yes\">"
                                     "<button name=\"b1\" x0=\"100\" y0=\"100\" x1=\"300\" y1=\"200\" down=\"b2\"/>"
                                     "<button name=\"b2\" x0=\"100\" y0=\"300\" x1=\"300\" y1=\"400\" up=\"b1\"/>"
                                     "</spu></stream></subpictures>\n";
    std::ofstream(f + "dvd.xml")
        << "<dvdauthor dest=\"" << f << "DVD\">"
        << "<vmgm><fpc>jump title 1;</fpc></vmgm><titleset>"
        << "<menus><video format=\"pal\"/><pgc entry=\"root\"><vob file=\"" << f
        << "menu.mpg\" pause=\"inf\"/><button name=\"b1\">jump title 1;</button>"
           "<button name=\"b2\">jump title 2;</button></pgc></menus>"
        << "<titles><video format=\"pal\"/><audio lang=\"en\"/><audio lang=\"de\"/><subpicture lang=\"en\"/>"
        << "<pgc><vob file=\"" << f << "t1s.mpg\" chapters=\"0,1,2\"/></pgc>"
        << "<pgc><vob file=\"" << f << "t2.mpg\"/></pgc></titles></titleset></dvdauthor>\n";
    return RunTool("spumux -s 0 '" + f + "sub.xml' <'" + f + "t1.mpg' >'" + f + "t1s.mpg'")
        && RunTool("spumux '" + f + "menu.xml' <'" + f + "menu0.mpg' >'" + f + "menu.mpg'")
        && RunTool("VIDEO_FORMAT=PAL dvdauthor -x '" + f + "dvd.xml' >/dev/null");
}

} // namespace dvd_test
