#include "integration/EndToEndMedia.h"

#include "support/DvdDiscs.h"
#include "support/MediaTools.h"

#include <cstdio>
#include <filesystem>

namespace integration {

namespace {

// As ffmpeg's colour options name it.
std::string FfmpegColour(std::uint32_t colour)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", unsigned(colour));
    return text;
}

} // namespace

bool MakeColourPictures(const std::string& folder)
{
    std::filesystem::create_directories(folder);
    for (const ColourPicture& picture : kPictures) {
        if (!test_support::RunFfmpeg("-f lavfi -i color=c=" + FfmpegColour(picture.colour)
                                     + ":s=320x240:d=0.1 -frames:v 1 '" + folder + "/" + picture.title + ".png'"))
            return false;
    }
    return true;
}

bool MakeTimedVideo(const std::string& path)
{
    // The bar is a picture as wide as the video, laid over it from the left edge outwards:
    // 320 pixels over the length.
    const std::string seconds = std::to_string(kVideoSeconds);
    const std::string frames = ":r=25:d=" + seconds;
    const int barTop = int(240 * kVideoBarTop);
    const int barHeight = int(240 * kVideoBarBottom) - barTop;
    return test_support::RunFfmpeg(
        "-f lavfi -i color=c=" + FfmpegColour(kVideoColour) + ":s=320x240" + frames
        + " -f lavfi -i color=c=" + FfmpegColour(kVideoBarColour) + ":s=320x" + std::to_string(barHeight) + frames
        + " -f lavfi -i sine=frequency=" + std::to_string(int(kVideoTone)) + ":sample_rate=48000:duration=" + seconds
        + " -filter_complex overlay=x=t/" + std::to_string(double(kVideoSeconds) / 320)
        + "-320:y=" + std::to_string(barTop)
        + " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 25 -c:a aac -b:a 96k -metadata title='" + kVideoTitle
        + "' -shortest '" + path + "'");
}

std::string MakeMenuDvd(const std::string& folder)
{
    std::filesystem::create_directories(folder);
    return dvd_test::MakeOneButtonMenuDvd(folder, FfmpegColour(kDvdMenuColour), FfmpegColour(kDvdTitleColour),
                                          int(kDvdTone), kDvdTitleSeconds);
}

test_support::CdImage MakeToneCd(const std::string& folder)
{
    std::filesystem::create_directories(folder);
    return test_support::MakeCdImage(folder, "tones", {kCdFirstSeconds * 75, 5 * 75});
}

} // namespace integration
