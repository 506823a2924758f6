/*
 * Turns the device's raw table buffers and packed time codes into plain structs, and builds time
 * codes for the way back. It keeps no state: each parser reads at fixed offsets from a bare
 * pointer with no length, so the caller must pass a buffer of the full size the header gives for
 * that table. The audio and subtitle parsers share one layout for the presence words and the same
 * reader for the two-letter language codes.
 */
#include "Lumaro/player/dvd/MciDvdEngine.h"

#include <algorithm>
#include <cstring>
#include <cwctype>

namespace {

int FromBcdByte(std::uint32_t value)
{
    return static_cast<int>((value >> 4 & 0x0F) * 10 + (value & 0x0F));
}

// The clamp keeps the result within one byte, so a large value cannot spill into the neighbouring
// field once shifted; 37 becomes 0x37 and 120 becomes 0x99.
std::uint32_t ToBcdByte(int value)
{
    value = std::clamp(value, 0, 99);
    return static_cast<std::uint32_t>((value / 10) << 4 | (value % 10));
}

bool Present(const std::uint8_t* table, std::size_t stream)
{
    std::uint32_t presence = 0;
    // Copied rather than cast, since nothing guarantees the buffer is aligned for a 32-bit read.
    std::memcpy(&presence, table + 4 + 4 * stream, sizeof presence);
    return presence != 0;
}

// The first letter at offset + 1, the second at offset.
void ReadLanguage(const std::uint8_t* table, std::size_t offset, std::size_t stream, std::wstring* name,
                  std::uint32_t* code)
{
    const auto first = static_cast<wchar_t>(table[offset + 1]);
    const auto second = static_cast<wchar_t>(table[offset]);
    if (first == 0) {
        *name = std::to_wstring(stream + 1);
        *code = 0;
        return;
    }
    *name = {static_cast<wchar_t>(std::towupper(first))};
    // A lone first letter gives a one-letter name. The code keeps the letters' stored case: "e"
    // and "n" give the name "EN" and the code 0x656E.
    if (second != 0)
        name->push_back(static_cast<wchar_t>(std::towupper(second)));
    *code = static_cast<std::uint32_t>(table[offset + 1]) << 8 | table[offset];
}

} // namespace

DvdTimeCode SplitDvdTimeCode(std::uint32_t code)
{
    // The lowest byte, the frames, is dropped: 0x01233015 gives 1, 23 and 30.
    return {FromBcdByte(code >> 24 & 0xFF), FromBcdByte(code >> 16 & 0xFF), FromBcdByte(code >> 8 & 0xFF)};
}

std::uint32_t MakeDvdTimeCode(int hours, int minutes, int seconds, std::uint32_t frameByteFrom)
{
    return ToBcdByte(hours) << 24 | ToBcdByte(minutes) << 16 | ToBcdByte(seconds) << 8 | (frameByteFrom & 0xFF);
}

MciTitleTable ParseMciTitleTable(const std::uint8_t* table)
{
    MciTitleTable titles;
    titles.count = std::min<int>(table[0], 99);
    for (int i = 1; i <= titles.count; ++i) {
        // Angles are indexed by title number, leaving slot 0 unused, while chapters are indexed
        // from 0. The last chapter word, for title 99, is at byte 300 and ends the 302-byte table.
        titles.angles[static_cast<std::size_t>(i)] = table[i + 1];
        std::uint16_t chapters = 0;
        std::memcpy(&chapters, table + 104 + 2 * (i - 1), sizeof chapters);
        titles.chapters[static_cast<std::size_t>(i - 1)] = chapters;
    }
    return titles;
}

std::vector<DvdAudioEntry> ParseMciAudioTable(const std::uint8_t* table)
{
    std::vector<DvdAudioEntry> entries;
    for (std::size_t i = 0; i < 8; ++i) {
        if (!Present(table, i))
            continue;
        DvdAudioEntry entry;
        entry.stream = static_cast<int>(i);
        ReadLanguage(table, 116 + 2 * i, i, &entry.name, &entry.language);
        entry.format = table[36 + i];
        // The table stores the channel count less one.
        entry.channels = table[108 + i] + 1;
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<DvdSubtitleEntry> ParseMciSubtitleTable(const std::uint8_t* table)
{
    std::vector<DvdSubtitleEntry> entries;
    for (std::size_t i = 0; i < 32; ++i) {
        if (!Present(table, i))
            continue;
        DvdSubtitleEntry entry;
        entry.stream = static_cast<int>(i);
        ReadLanguage(table, 164 + 2 * i, i, &entry.name, &entry.language);
        entry.extension = table[228 + 2 * i];
        entries.push_back(std::move(entry));
    }
    return entries;
}
