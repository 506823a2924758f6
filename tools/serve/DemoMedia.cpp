/*
 * Generates demo audio, video and pictures by running ffmpeg on its built-in signal sources, so no
 * input files are needed. The three Make functions only differ in their options; RunFfmpeg starts
 * the process, waits for it and moves the finished file into place. EnsureDemoMedia uses the same
 * pattern one level up: it fills a side folder from DemoTracks and a few fixed pictures, then
 * renames the whole folder. Calls block until ffmpeg has ended.
 */
#include "serve/DemoMedia.h"

#include "platform/service/ServiceProcess.h"

#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace serve {

namespace {

// Runs ffmpeg quietly on the given inputs and output options into a temporary name
// beside path, then renames it into place.
bool RunFfmpeg(const std::vector<std::string>& options, const std::string& path)
{
    const std::filesystem::path target(path);
    // For "01 Low Tide.mp3" this is ".01 Low Tide.part.mp3" in the same folder. The extension
    // stays last because ffmpeg picks the container by it, and the shared folder keeps the rename
    // within one file system.
    const std::string partial =
        (target.parent_path() / ("." + target.stem().string() + ".part" + target.extension().string())).string();
    // -nostdin keeps ffmpeg from reading the terminal, and -y lets it overwrite a partial file
    // left by an interrupted run.
    std::vector<std::string> commandLine{"/usr/bin/ffmpeg", "-nostdin", "-loglevel", "error", "-y"};
    commandLine.insert(commandLine.end(), options.begin(), options.end());
    commandLine.push_back(partial);
    const pid_t pid = SpawnProcess(commandLine);
    if (pid < 0)
        return false;
    int status = 0;
    // A signal can interrupt the wait before the child has ended, so it is taken up again.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::error_code error;
    // An ffmpeg killed by a signal has no exit code, so WIFEXITED is tested first.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::filesystem::remove(partial, error);
        return false;
    }
    std::filesystem::rename(partial, path, error);
    return !error;
}

}

bool MakeTaggedMp3(const std::string& path, const TrackTags& tags, int frequency)
{
    return RunFfmpeg({"-f",
                      "lavfi",
                      "-i",
                      "sine=frequency=" + std::to_string(frequency) + ":duration=3",
                      "-c:a",
                      "libmp3lame",
                      "-b:a",
                      "64k",
                      "-id3v2_version",
                      "3",
                      "-metadata",
                      "title=" + tags.title,
                      "-metadata",
                      "artist=" + tags.artist,
                      "-metadata",
                      "album=" + tags.album,
                      "-metadata",
                      "track=" + std::to_string(tags.track) + "/" + std::to_string(tags.trackCount),
                      "-metadata",
                      "genre=" + tags.genre,
                      "-metadata",
                      "date=" + std::to_string(tags.year)},
                     path);
}

bool MakeJpeg(const std::string& path, const std::string& source)
{
    // The sources have no end of their own; -frames:v 1 stops after one picture.
    return RunFfmpeg({"-f", "lavfi", "-i", source + "=size=320x240", "-frames:v", "1"}, path);
}

bool MakeMp4(const std::string& path)
{
    // The test source is RGB, and yuv420p gives the chroma format that most H.264 players accept.
    // The faststart flag moves the index to the front, so playback can begin before the whole file
    // has arrived.
    return RunFfmpeg({"-f", "lavfi", "-i", "testsrc=duration=3:size=320x240:rate=25", "-f", "lavfi", "-i",
                      "sine=frequency=330:duration=3", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac",
                      "-shortest", "-movflags", "+faststart"},
                     path);
}

const std::vector<TrackTags>& DemoTracks()
{
    static const std::vector<TrackTags> tracks = {
        {"Harbour Lights", "Eastwind Quartet", "Coastal Suite", 1, 3, "Jazz", 2019},
        {"Low Tide", "Eastwind Quartet", "Coastal Suite", 2, 3, "Jazz", 2019},
        {"Gulls at Dawn", "Eastwind Quartet", "Coastal Suite", 3, 3, "Jazz", 2019},
        {"Granite Steps", "Mira Holt", "Mountain Songs", 1, 3, "Folk", 2021},
        {"Pine Shadow", "Mira Holt", "Mountain Songs", 2, 3, "Folk", 2021},
        {"Summit Fire", "Mira Holt", "Mountain Songs", 3, 3, "Folk", 2021},
    };
    return tracks;
}

bool EnsureDemoMedia(const std::string& folder)
{
    std::error_code error;
    // An existing folder counts as complete, which holds for one made here because it only gets
    // its name after the last file.
    if (std::filesystem::is_directory(folder, error))
        return true;
    const std::filesystem::path building = folder + ".building";
    // Clears what an earlier failed or interrupted run left; the early returns below leave their
    // files for this.
    std::filesystem::remove_all(building, error);
    int frequency = 330;
    for (const TrackTags& tags : DemoTracks()) {
        const std::filesystem::path album = building / (tags.artist + " - " + tags.album);
        // The error is not looked at: if the folder is missing, ffmpeg cannot write into it and
        // the next step fails.
        std::filesystem::create_directories(album, error);
        const std::string name = (tags.track < 10 ? "0" : "") + std::to_string(tags.track) + " " + tags.title + ".mp3";
        // The step is added before the call, so the six tracks sound at 440, 550 and so on up to
        // 990 Hz.
        if (!MakeTaggedMp3((album / name).string(), tags, frequency += 110))
            return false;
        const char* picture = tags.album == DemoTracks().front().album ? "testsrc" : "rgbtestsrc";
        // Only the first track of an album makes the cover, so each album folder gets one.
        if (tags.track == 1 && !MakeJpeg((album / "folder.jpg").string(), picture))
            return false;
    }
    if (!MakeMp4((building / "Test Pattern.mp4").string())
        || !MakeJpeg((building / "Colour Bars.jpg").string(), "smptebars")
        || !MakeJpeg((building / "Mandelbrot.jpg").string(), "mandelbrot"))
        return false;
    const std::filesystem::path photos = building / "Photos";
    std::filesystem::create_directories(photos, error);
    if (!MakeJpeg((photos / "Cellular Life.jpg").string(), "life")
        || !MakeJpeg((photos / "Test Card.jpg").string(), "testsrc2")
        || !MakeJpeg((photos / "Colour Pattern.jpg").string(), "yuvtestsrc"))
        return false;
    std::filesystem::rename(building, folder, error);
    return !error;
}

}
