#pragma once
// The identity of a DVD-Video folder, read from its navigation files: for every title
// of the disc its number, its chapter count and each chapter's length in video
// frames, so that two copies of one disc give the same text. "VIDEO_TS.IFO" and
// "VTS_nn_0.IFO" are found with an exact name first, else without regard to ASCII
// case. Every count, number and offset read from the files is checked against what
// was read before it is used: anything that points outside makes the whole reading
// fail (an empty identity), and a sector past the end of its file is a failed seek.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class DvdIfoReader {
public:
    // ReadVideoManager's error codes.
    static constexpr int kCannotOpen = 1;
    static constexpr int kSeekFailed = 2;
    static constexpr int kReadFailed = 3;
    static constexpr int kOutOfMemory = 4;

    // folder is a UTF-8 path ending with "/". Per title from 1: the title number and
    // the chapter count as two upper-case hex digits each, then each chapter's length
    // in frames as eight. Empty when the disc is unreadable or has no title. A title
    // of a title set that has no chapter or program chain table gets a count of 0.
    static std::string Read(std::string_view folder);

    // The title table of "VIDEO_TS.IFO" (its second sector): four hex digits per
    // title, its title set number and its title number within the set. Empty on
    // failure, with error set to one of the codes above; a table whose titles do not
    // fit in the sector is a failed read.
    std::string ReadVideoManager(std::string_view folder, int* error);
    // Reads the chapter lengths of title sets 1 up to the highest set the title table
    // names (at least 1). False when a set's file is missing, a seek or read fails, or
    // a table points outside what was read.
    bool ReadTitleSets(std::string_view folder);

private:
    struct TitleReference {
        unsigned titleSet = 0;
        unsigned title = 0;
    };
    struct TitleSet {
        bool skipped = false;
        // Per title of the set, its chapter lengths in frames.
        std::vector<std::vector<std::uint32_t>> chapters;
    };

    bool ReadTitleSet(std::string_view folder, unsigned number, TitleSet& set);
    bool WriteIdentity(std::string& identity) const;

    std::vector<TitleReference> titles_;
    std::vector<TitleSet> titleSets_;
};
