#pragma once
// Video CDs written by the tests: the description files' bytes (info, entries, search
// and a PSD laid out from descriptors that link by index), the disc's folders on disk,
// and a navigator host that records what it was asked.
#include "Lumaro/player/engine/EngineHosts.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vcd_test {

inline constexpr std::uint8_t kPlayList = 0x10;
inline constexpr std::uint8_t kSelectionList = 0x18;
inline constexpr std::uint8_t kEndList = 0x1F;

// One PSD descriptor; links are indexes of other descriptors, -1 for none.
struct Descriptor {
    std::uint8_t type = kPlayList;
    int previous = -1;
    int next = -1;
    int back = -1;
    int defaultList = -1;
    int timeout = -1;
    std::uint16_t playingTime = 0;
    std::uint8_t wait = 0;
    std::uint8_t autoWait = 0;
    // A play list's item numbers; a selection list's play item first.
    std::vector<std::uint16_t> items;
    std::vector<int> selected;
};

// The descriptors laid out one after the other, each on an 8-byte boundary.
std::vector<std::uint8_t> BuildPsd(const std::vector<Descriptor>& descriptors);
// Where descriptor index lies, in units of 8 bytes.
std::uint16_t PsdOffset(const std::vector<Descriptor>& descriptors, std::size_t index);

// 2048 bytes naming the PSD size.
std::vector<std::uint8_t> InfoFile(std::uint32_t psdSize);
// Entries of {track, minute, second, frame} in plain numbers.
struct Entry {
    int track;
    int minute;
    int second;
    int frame;
};
std::vector<std::uint8_t> EntriesFile(const std::vector<Entry>& entries);
struct Msf {
    int minute;
    int second;
    int frame;
};
std::vector<std::uint8_t> SearchFile(const std::vector<Msf>& points);

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

// A disc under root: the description files in kindFolder ("VCD", "svcd" ...) under the
// given names (a file without bytes is left out), and empty track and segment files.
struct Disc {
    std::string kindFolder = "VCD";
    std::string infoName = "INFO.VCD";
    std::string entriesName = "ENTRIES.VCD";
    std::string searchName = "SEARCH.DAT";
    std::string psdName = "PSD.VCD";
    std::string trackFolder = "MPEGAV";
    std::vector<std::uint8_t> info;
    std::vector<std::uint8_t> entries;
    std::vector<std::uint8_t> search;
    std::vector<std::uint8_t> psd;
    std::vector<std::string> tracks;
    std::vector<std::string> segments;
};
void WriteDisc(const std::string& root, const Disc& disc);

// Records every call as a line: "PlayPath <file name> <start>", "RestartItem",
// "Stopped", "StopAll", "NoNumber".
class RecordingHost final : public VcdPlayerHost {
public:
    HRESULT PlayPath(const wchar_t* path, DWORD startLow, DWORD startHigh) override;
    void RestartItem() override { calls.emplace_back("RestartItem"); }
    void Stopped() override { calls.emplace_back("Stopped"); }
    void StopAll() override { calls.emplace_back("StopAll"); }
    void NoNumber() override { calls.emplace_back("NoNumber"); }

    // The PlayPath lines alone, then forgets every call.
    std::vector<std::string> TakePlays();

    std::vector<std::string> calls;
};

} // namespace vcd_test
