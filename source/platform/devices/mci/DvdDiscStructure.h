#pragma once
// What the simulated DVD devices know of a disc: its titles with their chapters, angles,
// durations and streams, and its region mask, read with libdvdread from a VIDEO_TS
// folder or a disc's mount point.
#include <cstdint>
#include <string>
#include <vector>

struct DvdAudioAttributes {
    // 0 AC-3, 2 MPEG-1, 3 MPEG-2, 4 LPCM, 6 DTS (the disc's own codes).
    std::uint8_t format = 0;
    std::uint8_t channelsMinusOne = 0;
    // Two letters, the first in the high byte; 0 when the stream has none.
    std::uint16_t language = 0;
};

struct DvdSubpictureAttributes {
    std::uint16_t language = 0;
    std::uint8_t extension = 0;
};

struct DvdTitleStructure {
    int angles = 1;
    // Where each chapter starts, in milliseconds from the title's start.
    std::vector<std::uint32_t> chapterStarts;
    std::uint32_t durationMs = 0;
    // The frame-rate bits of the title's time codes (the top two bits of the frame byte).
    std::uint8_t frameRateBits = 0;
    bool wide = false;
    std::vector<DvdAudioAttributes> audio;
    std::vector<DvdSubpictureAttributes> subpictures;
};

struct DvdDiscStructure {
    std::vector<DvdTitleStructure> titles;
    // A set bit n excludes region n + 1.
    std::uint8_t regionMask = 0;
};

// Reads the disc that holds the file or folder at path (a VIDEO_TS.IFO, the VIDEO_TS
// folder or the folder above it). libdvdread's messages go to the media log. False when
// the disc cannot be read or has no title.
bool ReadDvdDiscStructure(const std::string& path, DvdDiscStructure* disc);
