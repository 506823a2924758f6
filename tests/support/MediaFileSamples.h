#pragma once
// The media files that ffmpeg makes for the probes' tests: audio in the common formats
// (MP3 CBR, VBR, with a cover, under another extension; AAC, FLAC, Vorbis, WMA, WAV)
// and short films (H.264 in MP4 and MKV, MPEG-2 with wide pixels, MPEG-4 in AVI).
// Header-only.
#include <ostream>
#include <string>
#include <vector>

namespace test_support {

struct MediaFileSample {
    const char* name;
    std::string arguments;
    bool audio;
    // Checked besides the comparison with ffprobe; -1 when not.
    int bitsPerSample = -1;
    int width = -1;
    int height = -1;
    // False when the film's pixels are not square (its display size is not its coded size).
    bool squarePixels = true;
};

inline void PrintTo(const MediaFileSample& sample, std::ostream* out)
{
    *out << sample.name;
}

inline const std::vector<MediaFileSample>& MediaFileSamples()
{
    static const std::string tone = "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=6 ";
    static const std::string picture = "-f lavfi -i testsrc=size=320x240:rate=25:duration=4 ";
    static const std::string shortTone = "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=4 ";
    static const std::vector<MediaFileSample> samples = {
        {"cbr.mp3", tone + "-ac 2 -c:a libmp3lame -b:a 128k -write_xing 0 -metadata title='Cbr Song'", true, 0},
        {"vbr.mp3", tone + "-ac 1 -c:a libmp3lame -q:a 4", true, 0},
        {"cover.mp3",
         tone
             + "-f lavfi -i color=c=red:s=200x200:d=0.1 -map 0:a -map 1:v -frames:v 1 -c:a libmp3lame -c:v "
               "mjpeg "
               "-disposition:v:0 attached_pic -id3v2_version 3 -metadata title='Cover Song'",
         true, 0, 0, 0},
        // MP3 data under another format's extension.
        {"misnamed.m4a", tone + "-c:a libmp3lame -b:a 96k -f mp3", true, 0},
        {"tone.m4a", tone + "-c:a aac -b:a 96k", true, 0},
        {"tone.flac", tone + "-c:a flac -metadata title='Fläche'", true, 16},
        {"tone.ogg", tone + "-c:a libvorbis -q:a 3", true, 0},
        {"tone.wma", tone + "-c:a wmav2 -b:a 64k", true, 0},
        {"tone.wav", tone + "-c:a pcm_s16le", true, 16},
        {"clip.mp4", picture + shortTone + "-c:v libx264 -preset ultrafast -c:a aac -metadata title='Clip'", false, 0,
         320, 240},
        {"wide.mpg",
         "-f lavfi -i testsrc=size=720x576:rate=25:duration=2 " + shortTone + "-c:v mpeg2video -aspect 16:9 -c:a mp2",
         false, 0, 1024, 576, false},
        {"clip.mkv", picture + shortTone + "-c:v libx264 -preset ultrafast -c:a libvorbis", false},
        {"clip.avi", picture + shortTone + "-c:v mpeg4 -c:a libmp3lame", false},
    };
    return samples;
}

} // namespace test_support
