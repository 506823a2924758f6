#pragma once
// Audio CD images for tests: a cue sheet and one bin file whose audio tracks hold known
// PCM (a sine of its own frequency per track, made by ffmpeg as s16le stereo 44.1 kHz)
// and, for a mixed-mode disc, a first track of data. Header-only.
#include "support/MediaTools.h"
#include "support/TemporaryFolder.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace test_support {

struct CdImage {
    // The cue sheet, which CD access opens as a drive.
    std::string cuePath;
    // Per track: its first block address, its frame count, whether it is data, and its
    // bytes (2352 per frame).
    std::vector<int> starts;
    std::vector<int> frames;
    std::vector<bool> data;
    std::vector<std::vector<unsigned char>> bytes;

    int LeadOut() const { return starts.back() + frames.back(); }
    std::string TrackPath(int number) const
    {
        char name[16];
        std::snprintf(name, sizeof name, "/Track%02d.cda", number);
        return cuePath + name;
    }
};

// Writes "<stem>.cue" and "<stem>.bin" in the folder with tracks of the given frame
// counts; with firstIsData the first track is MODE1/2352 data. An empty cue path when
// ffmpeg failed.
inline CdImage MakeCdImage(const std::string& folder, const std::string& stem, const std::vector<int>& trackFrames,
                           bool firstIsData = false)
{
    CdImage image;
    const std::string binName = stem + ".bin";
    std::ofstream bin(folder + "/" + binName, std::ios::binary);
    std::string cue = "FILE \"" + binName + "\" BINARY\n";
    int start = 0;
    for (std::size_t index = 0; index < trackFrames.size(); ++index) {
        const int frames = trackFrames[index];
        const bool isData = firstIsData && index == 0;
        std::vector<unsigned char> bytes(static_cast<std::size_t>(frames) * 2352, 0);
        if (!isData) {
            const std::string pcm = folder + "/" + stem + "-" + std::to_string(index + 1) + ".pcm";
            const double seconds = frames / 75.0 + 0.1;
            if (!RunFfmpeg("-f lavfi -i sine=frequency=" + std::to_string(300 + 110 * index) + ":sample_rate=44100 -t "
                           + std::to_string(seconds) + " -ac 2 -ar 44100 -f s16le '" + pcm + "'"))
                return {};
            const std::vector<unsigned char> made = ReadBytes(pcm);
            std::copy_n(made.begin(), std::min(made.size(), bytes.size()), bytes.begin());
        } else {
            for (std::size_t at = 0; at < bytes.size(); ++at)
                bytes[at] = static_cast<unsigned char>(at * 7);
        }
        bin.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        char line[96];
        std::snprintf(line, sizeof line, "  TRACK %02zu %s\n    INDEX 01 %02d:%02d:%02d\n", index + 1,
                      isData ? "MODE1/2352" : "AUDIO", start / 4500, start / 75 % 60, start % 75);
        cue += line;
        image.starts.push_back(start);
        image.frames.push_back(frames);
        image.data.push_back(isData);
        image.bytes.push_back(std::move(bytes));
        start += frames;
    }
    bin.close();
    image.cuePath = folder + "/" + stem + ".cue";
    std::ofstream(image.cuePath) << cue;
    return image;
}

} // namespace test_support
