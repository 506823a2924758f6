#pragma once
// One CD database entry parsed from its xmcd text: the comment header with the track
// frame offsets, disc length and revision, then the keyword lines in their order. The text
// comes from the network: lines are read at most 257 bytes at a time, track numbers
// outside 0..99 and an offsets list past track 99 reject the record.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

// One track of the record.
struct CddbField {
    int frameOffset = 0;
    std::wstring title;
    std::wstring extended;
};

class CddbRecord {
public:
    static constexpr int kMaxTracks = 100;
    static constexpr int kMaxDiscIds = 10;

    // Kinds of the last accepted line, and the offsets-list marker.
    enum LineKind : int {
        kNone = 0,
        kDiscId = 1,
        kDiscTitle = 2,
        kYear = 3,
        kGenre = 4,
        kTrackTitle = 5,
        kExtendedDisc = 6,
        kExtendedTrack = 7,
        kPlayOrder = 8,
    };
    static constexpr int kBadOffsets = -99;

    // 1 when the record is complete and well-formed, 0 otherwise; the fields keep what
    // was read up to the failure.
    int Parse(const char* text);

    // DTITLE before and after its first " / " (both the whole text without one).
    std::wstring artist;
    std::wstring title;
    std::wstring discTitle;
    std::wstring extendedData;
    std::wstring genre;
    std::wstring year;
    int revision = 0;
    std::uint8_t trackCount = 0;
    int discLength = 0;
    // 1: every track must have a title and the disc must end after the last track.
    int requireComplete = 1;
    // 1: DYEAR must follow DTITLE and DGENRE must follow DYEAR.
    int orderedHeaderFields = 1;
    // The last accepted line's kind; in the header phase the comment section reached
    // (0 before the offsets, 1 reading them, 2 before the disc length, 3 before the
    // revision, 4 complete), kBadOffsets after a malformed offset line.
    int state = 0;
    int lastIndex = -1;
    int headerPhase = 0;
    int inputLength = 0;
    int discIdCount = 0;
    std::array<std::uint32_t, kMaxDiscIds> discIds{};
    std::array<std::optional<CddbField>, kMaxTracks> tracks;

private:
    void Reset();
    bool ParseComments(const char* line);
    bool ParseLine(const char* line);
    bool IsComplete() const;
    void SplitDiscTitle();
};

// A record's year as a library date: "-01-01" appended to a year of 1 to 4 characters,
// any other text unchanged.
std::wstring CddbYearToDate(const std::wstring& year);
