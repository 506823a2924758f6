#pragma once
// Small tagged media made with the ffmpeg program, for a demo library and for the
// tests that serve one. Every file is written under a temporary name and renamed
// when complete, so a folder never holds half a file.
#include <string>
#include <vector>

namespace serve {

// The ID3v2.3 tags of one generated track.
struct TrackTags {
    std::string title;
    std::string artist;
    std::string album;
    int track = 1;
    int trackCount = 1;
    std::string genre;
    int year = 2000;
};

// A 3-second tone with the tags as ID3v2.3; frequency sets the tone, so tracks differ.
bool MakeTaggedMp3(const std::string& path, const TrackTags& tags, int frequency = 440);
// A still picture, 320 by 240, of the ffmpeg test source named (e.g. "testsrc").
bool MakeJpeg(const std::string& path, const std::string& source);
// A 3-second MP4 of H.264 video and AAC sound.
bool MakeMp4(const std::string& path);

// The demo albums: two of three tracks each, in the order they are written.
const std::vector<TrackTags>& DemoTracks();

// Makes the demo folder unless it is there already: two album folders of three MP3s
// with a "folder.jpg" each, one MP4, two JPEG pictures and a folder "Photos" of three
// more, for the picture pages' folders and slideshows. It is built beside the
// folder and renamed into place at the end. False when a file could not be made.
bool EnsureDemoMedia(const std::string& folder);

}
