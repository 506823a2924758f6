/*
 * Builds a throwaway MiniDLNA setup in a temporary folder, runs the server as a background process
 * and polls it over HTTP until a search returns the track. The destructor stops the server before
 * the members go, so its folder is still there while it shuts down.
 */
#include "integration/ToneServer.h"

#include "support/MediaTools.h"

#include <filesystem>
#include <fstream>

namespace integration {

namespace {

constexpr char kMiniDlna[] = "/usr/sbin/minidlnad";
constexpr char kControl[] = "http://127.0.0.1:8200/ctl/ContentDir";

} // namespace

ToneServer::~ToneServer()
{
    // SIGTERM: a killed server would leave the scanner it forks running.
    if (server_)
        server_->Stop();
}

bool ToneServer::Start()
{
    for (const char* name : {"media", "db", "log"})
        std::filesystem::create_directory(folder_.File(name));
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // server reads it.
    std::ofstream(folder_.File("minidlna.conf"))
        << "port=8200\nnetwork_interface=lo\nmedia_dir=A," << folder_.File("media") << "\ndb_dir=" << folder_.File("db")
        << "\nlog_dir=" << folder_.File("log") << "\ninotify=no\nfriendly_name=" << kToneServerName << "\n";
    // The track has to exist before the server starts, because inotify=no keeps it from noticing
    // later files. The int cast gives "990" where the double would print as "990.000000".
    if (!test_support::RunFfmpeg("-f lavfi -i sine=frequency=" + std::to_string(int(kToneServerFrequency))
                                 + ":sample_rate=44100:duration=" + std::to_string(kToneServerSeconds)
                                 + " -ac 2 -c:a libmp3lame -b:a 64k -metadata title='" + kToneServerTrack + "' '"
                                 + folder_.File("media/tone.mp3") + "'"))
        return false;
    // Without the run's folders in its environment, which mark the processes of the run.
    server_ = std::make_unique<BackgroundClient>(
        std::vector<std::string>{"env", "-u", "LUMARO_DATA_DIR", "-u", "LUMARO_CONFIG_DIR", "-u", "LUMARO_RUNTIME_DIR",
                                 kMiniDlna, "-f", folder_.File("minidlna.conf"), "-S", "-P",
                                 folder_.File("minidlna.pid")},
        folder_.File("output.txt"));
    const std::string answer = folder_.File("search.xml");
    // A search can be answered before the folder is scanned, so a successful reply is not enough:
    // the title must be in it. The retry comes every 250 ms until kDeadline.
    return server_->Started()
        && WaitUntil(
               [&] {
                   return PostContentDirectoryAction(
                              "Search", SearchArguments("upnp:class derivedfrom \"object.item.audioItem\""), answer,
                              kControl)
                       && test_support::ReadText(answer).find(kToneServerTrack) != std::string::npos;
               },
               kDeadline, std::chrono::milliseconds(250));
}

std::string ToneServer::Output() const
{
    return (server_ ? server_->Output() : std::string()) + test_support::ReadText(folder_.File("log/minidlna.log"));
}

} // namespace integration
