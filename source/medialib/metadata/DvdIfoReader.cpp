/*
 * Turns the navigation files of a DVD folder into an identity text. Read runs three steps on one
 * object, and their order matters: ReadVideoManager fills titles_, ReadTitleSets takes from it how
 * many set files to open and fills titleSets_, and WriteIdentity joins the two. Below them IfoFile
 * reads whole sectors within the file's size, ReadNumber takes numbers only from inside the bytes
 * read, and ChapterFrames adds up the cells of one chapter. A failure in a later step discards the
 * whole text, so a partial identity is never returned.
 */
#include "medialib/metadata/DvdIfoReader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <exception>
#include <memory>
#include <new>

#include "platform/fs/CompanionFile.h"
#include "platform/text/Utf.h"

namespace {

constexpr std::size_t kSectorSize = 2048;

using Bytes = std::vector<std::uint8_t>;

// A big-endian number of size bytes at offset; false when it does not lie in bytes.
bool ReadNumber(const Bytes& bytes, std::size_t offset, std::size_t size, std::uint32_t& value)
{
    // Subtracting instead of adding offset and size keeps a huge offset from wrapping round and
    // passing the test.
    if (offset > bytes.size() || size > bytes.size() - offset)
        return false;
    value = 0;
    // The bytes 01 2C give 1 * 256 + 44 = 300. Four bytes are the most that fit in value.
    for (std::size_t i = 0; i < size; ++i)
        value = value << 8 | bytes[offset + i];
    return true;
}

// The two halves of the byte written side by side as decimal numbers: 0x1A is 110.
std::uint32_t BcdValue(std::uint32_t byte)
{
    const std::uint32_t high = byte >> 4;
    const std::uint32_t low = byte & 0x0F;
    // A low half of 10 to 15 takes two decimal places, which moves the high half to the hundreds:
    // 0x59 is 59, but 0x2F is 215.
    return low < 10 ? high * 10 + low : high * 100 + low;
}

enum class ReadResult { Ok, CannotOpen, SeekFailed, ReadFailed };

// unique_ptr calls this only for a non-null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

class IfoFile {
public:
    // Finds the file in folder by its name, exactly or without regard to ASCII case.
    bool Open(std::string_view folder, std::wstring_view name)
    {
        std::wstring path;
        if (!FindCompanionFile(Utf8ToWide(folder), name, path))
            return false;
        file_.reset(std::fopen(WideToUtf8(path).c_str(), "rb"));
        struct stat status {};
        if (!file_ || ::fstat(::fileno(file_.get()), &status) != 0)
            return false;
        // Taken from the open file itself; ReadSectors checks its positions and counts against it.
        size_ = static_cast<std::uint64_t>(status.st_size);
        return true;
    }

    // Replaces bytes with count whole sectors from the sector given.
    ReadResult ReadSectors(std::uint64_t sector, std::uint64_t count, Bytes& bytes)
    {
        const std::uint64_t offset = sector * kSectorSize;
        // An offset exactly at the end passes here and fails below as a read. In a file of 4096
        // bytes sector 2 is a failed read and sector 3 a failed seek.
        if (offset > size_ || std::fseek(file_.get(), static_cast<long>(offset), SEEK_SET) != 0)
            return ReadResult::SeekFailed;
        // Comes before the resize, so a count taken from a damaged file cannot ask for more memory
        // than the file has bytes.
        if (count > (size_ - offset) / kSectorSize)
            return ReadResult::ReadFailed;
        bytes.resize(count * kSectorSize);
        if (std::fread(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size())
            return ReadResult::ReadFailed;
        return ReadResult::Ok;
    }

    // A table whose last byte's offset is at 4: from its first sector through the one
    // that holds that byte.
    bool ReadTable(std::uint64_t sector, Bytes& table)
    {
        std::uint32_t lastByte = 0;
        if (ReadSectors(sector, 1, table) != ReadResult::Ok || !ReadNumber(table, 4, 4, lastByte))
            return false;
        // A last byte at 2047 needs one sector, one at 2048 needs two. The second read starts at
        // the first sector again, so offsets in the table still count from the start of the
        // vector.
        const std::uint64_t sectors = lastByte / kSectorSize + 1;
        return sectors == 1 || ReadSectors(sector, sectors, table) == ReadResult::Ok;
    }

private:
    std::unique_ptr<std::FILE, FileCloser> file_;
    std::uint64_t size_ = 0;
};

// The frames of program program of program chain chain: its cells from the program's
// first cell to the cell before the next program's first one, or to the chain's last
// cell; cells inside an angle block after its first are passed over.
bool ChapterFrames(const Bytes& chains, std::uint32_t chain, std::uint32_t program, std::uint32_t& frames)
{
    std::uint32_t chainCount = 0;
    std::uint32_t chainOffset = 0;
    // Chain entries are eight bytes long after an eight-byte head, with the offset in their second
    // half: chain 1 has it at 12, chain 2 at 20.
    if (!ReadNumber(chains, 0, 2, chainCount) || chain < 1 || chain > chainCount
        || !ReadNumber(chains, 8 * std::size_t{chain} + 4, 4, chainOffset))
        return false;
    const std::size_t start = chainOffset;
    std::uint32_t programs = 0;
    std::uint32_t cells = 0;
    std::uint32_t programMap = 0;
    std::uint32_t cellTable = 0;
    if (!ReadNumber(chains, start + 2, 1, programs) || !ReadNumber(chains, start + 3, 1, cells)
        || !ReadNumber(chains, start + 0xE6, 2, programMap) || !ReadNumber(chains, start + 0xE8, 2, cellTable))
        return false;
    std::uint32_t firstCell = 0;
    // One past the last cell, which holds for the last program; an earlier one replaces it with
    // the first cell of the next program.
    std::uint32_t nextCell = cells + 1;
    if (program < 1 || program > programs || !ReadNumber(chains, start + programMap + program - 1, 1, firstCell)
        || (program < programs && !ReadNumber(chains, start + programMap + program, 1, nextCell)))
        return false;
    // With five cells and programs starting at cells 1 and 4, program 1 covers cells 1 to 3 and
    // program 2 cells 4 and 5 (nextCell 6). An empty or backward range is refused.
    if (firstCell < 1 || firstCell >= nextCell || nextCell > cells + 1)
        return false;
    frames = 0;
    for (std::uint32_t cell = firstCell; cell < nextCell; ++cell) {
        const std::size_t entry = start + cellTable + 24 * std::size_t{cell - 1};
        std::uint32_t category = 0;
        std::uint32_t time = 0;
        if (!ReadNumber(chains, entry, 1, category) || !ReadNumber(chains, entry + 4, 4, time))
            return false;
        if (category & 0x80)
            continue;
        // The time is hours, minutes, seconds and a frame byte, whose top bit selects the rate and
        // whose low six bits are the frames. 00 01 30 D2 is 90 seconds at 30 plus 12 frames: 2712.
        const std::uint32_t frameByte = time & 0xFF;
        const std::uint32_t rate = frameByte & 0x80 ? 30 : 25;
        const std::uint32_t seconds =
            (BcdValue(time >> 24) * 60 + BcdValue(time >> 16 & 0xFF)) * 60 + BcdValue(time >> 8 & 0xFF);
        frames += seconds * rate + BcdValue(frameByte & 0x3F);
    }
    return true;
}

void AppendHex(std::string& text, std::uint32_t value, int digits)
{
    char buffer[16];
    // digits is a minimum width: 300 written with two digits is 12C.
    std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
    text += buffer;
}

} // namespace

std::string DvdIfoReader::Read(std::string_view folder)
{
    try {
        DvdIfoReader reader;
        int error = 0;
        reader.ReadVideoManager(folder, &error);
        std::string identity;
        // The error code is not needed, since a failed first step leaves titles_ empty just as a
        // disc without titles does.
        if (reader.titles_.empty() || !reader.ReadTitleSets(folder) || !reader.WriteIdentity(identity))
            return {};
        return identity;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

std::string DvdIfoReader::ReadVideoManager(std::string_view folder, int* error)
{
    // Cleared first, so that a failure leaves no titles from an earlier call.
    titles_.clear();
    try {
        IfoFile file;
        if (!file.Open(folder, L"VIDEO_TS.IFO")) {
            *error = kCannotOpen;
            return {};
        }
        Bytes table;
        switch (file.ReadSectors(1, 1, table)) {
        case ReadResult::Ok:
            break;
        case ReadResult::SeekFailed:
            *error = kSeekFailed;
            return {};
        default:
            *error = kReadFailed;
            return {};
        }
        std::uint32_t count = 0;
        ReadNumber(table, 0, 2, count);
        // 170 titles fill the sector exactly (8 + 12 * 170 = 2048); 171 are refused. After this
        // test the plain indexing below stays inside the table.
        if (8 + 12 * std::size_t{count} > table.size()) {
            *error = kReadFailed;
            return {};
        }
        std::string text;
        for (std::uint32_t i = 0; i < count; ++i) {
            const TitleReference title{table[8 + 12 * i + 6], table[8 + 12 * i + 7]};
            titles_.push_back(title);
            AppendHex(text, title.titleSet, 2);
            AppendHex(text, title.title, 2);
        }
        return text;
    } catch (const std::exception&) {
        // The loop may have added some titles already, and a partial list would pass for a
        // complete one.
        titles_.clear();
        *error = kOutOfMemory;
        return {};
    }
}

bool DvdIfoReader::ReadTitleSets(std::string_view folder)
{
    unsigned highest = 1;
    for (const TitleReference& title : titles_)
        highest = std::max(highest, title.titleSet);
    titleSets_.assign(highest, {});
    // Set numbers that no title uses are read too, so a gap below the highest number still needs
    // its file.
    for (unsigned number = 1; number <= highest; ++number)
        if (!ReadTitleSet(folder, number, titleSets_[number - 1]))
            return false;
    return true;
}

bool DvdIfoReader::ReadTitleSet(std::string_view folder, unsigned number, TitleSet& set)
{
    wchar_t name[32];
    std::swprintf(name, 32, L"VTS_%02u_0.IFO", number);
    IfoFile file;
    Bytes header;
    std::uint32_t chapterSector = 0;
    std::uint32_t chainSector = 0;
    if (!file.Open(folder, name) || file.ReadSectors(0, 1, header) != ReadResult::Ok
        || !ReadNumber(header, 0xC8, 4, chapterSector) || !ReadNumber(header, 0xCC, 4, chainSector))
        return false;
    // Sector 0 is the header itself, so a zero stands for an absent table. The set counts as read,
    // and its titles get no chapters.
    if (chapterSector == 0 || chainSector == 0) {
        set.skipped = true;
        return true;
    }
    Bytes chapterTable;
    Bytes chains;
    if (!file.ReadTable(chapterSector, chapterTable) || !file.ReadTable(chainSector, chains))
        return false;
    std::uint32_t titleCount = 0;
    std::uint32_t lastByte = 0;
    if (!ReadNumber(chapterTable, 0, 2, titleCount) || !ReadNumber(chapterTable, 4, 4, lastByte)
        || lastByte >= chapterTable.size())
        return false;
    const std::size_t tableEnd = std::size_t{lastByte} + 1;
    set.chapters.assign(titleCount, {});
    for (std::uint32_t j = 0; j < titleCount; ++j) {
        // A title's entries run from its own offset to that of the next title, or to the table's
        // end for the last one. With offsets 16 and 28 the first title has (28 - 16) / 4 = 3
        // chapters.
        std::uint32_t begin = 0;
        std::uint32_t end = static_cast<std::uint32_t>(tableEnd);
        if (!ReadNumber(chapterTable, 8 + 4 * std::size_t{j}, 4, begin)
            || (j + 1 < titleCount && !ReadNumber(chapterTable, 8 + 4 * std::size_t{j + 1}, 4, end)))
            return false;
        if (begin > end || end > tableEnd)
            return false;
        for (std::size_t entry = begin; entry + 4 <= end; entry += 4) {
            std::uint32_t chain = 0;
            std::uint32_t program = 0;
            std::uint32_t frames = 0;
            // These reads cannot fail: the entry ends at or before end, which lies within the
            // loaded table.
            ReadNumber(chapterTable, entry, 2, chain);
            ReadNumber(chapterTable, entry + 2, 2, program);
            if (!ChapterFrames(chains, chain, program, frames))
                return false;
            set.chapters[j].push_back(frames);
        }
    }
    return true;
}

bool DvdIfoReader::WriteIdentity(std::string& identity) const
{
    identity.clear();
    for (std::size_t i = 0; i < titles_.size(); ++i) {
        const TitleReference& title = titles_[i];
        if (title.titleSet < 1 || title.titleSet > titleSets_.size())
            return false;
        const TitleSet& set = titleSets_[title.titleSet - 1];
        // Gives the reference below something to bind to, because a skipped set has no chapter
        // lists to index.
        static const std::vector<std::uint32_t> kNoChapters;
        if (!set.skipped && (title.title < 1 || title.title > set.chapters.size()))
            return false;
        const std::vector<std::uint32_t>& chapters = set.skipped ? kNoChapters : set.chapters[title.title - 1];
        // The number is the title's place in the disc's table, not its number within the set. A
        // first title with chapters of 2712 and 750 frames gives 0102, 00000A98 and 000002EE.
        AppendHex(identity, static_cast<std::uint32_t>(i + 1), 2);
        AppendHex(identity, static_cast<std::uint32_t>(chapters.size()), 2);
        for (const std::uint32_t frames : chapters)
            AppendHex(identity, frames, 8);
    }
    return true;
}
