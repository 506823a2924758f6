/*
 * Builds a metadata record for one file from several sources in a fixed order: a reader chosen by
 * extension, readers chosen by media type, then the file name, folder and creation date. The
 * fallbacks fill only fields that are still empty, so what an earlier source found is kept. The
 * readers share one busy flag, and once it is seen set the remaining steps are skipped.
 * Underscores are cleaned last, whatever the outcome. The recording-name reader has the common
 * reader signature, so a row of the table can hold it.
 */
#include "medialib/metadata/TagReader.h"

#include <algorithm>
#include <cstdio>

#include "common/MediaFileTypes.h"
#include "medialib/didl/DidlValueText.h"
#include "medialib/metadata/MediaInfo.h"
#include "medialib/metadata/ScanFolderPatterns.h"
#include "medialib/store/paths/PathSplit.h"
#include "platform/com/AsciiCase.h"
#include "platform/com/Date.h"
#include "platform/fs/FileCreationTime.h"

namespace {

bool IsDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

// An empty text passes as well, so the name matchers check the length first and then test pieces
// of fixed width.
bool AllDigits(std::wstring_view text)
{
    return std::all_of(text.begin(), text.end(), IsDigit);
}

int Number(std::wstring_view digits)
{
    return ParseDidlInt(digits);
}

std::wstring FormatDate(int year, int month, int day)
{
    // Three ints of at most 11 characters each, two hyphens and the terminator need 36 places, so
    // no value can overflow the buffer.
    wchar_t text[48];
    std::swprintf(text, std::size(text), L"%04d-%02d-%02d", year, month, day);
    return text;
}

// "<title>_dddDmm-dd-yyyyThh_mm": the title unless it is "no program", and the date.
bool MatchRecordingWithProgramNumber(std::wstring_view name, MediaInfo* info)
{
    constexpr size_t kStampLength = 20;
    if (name.size() <= kStampLength)
        return false;
    // The underscore before the stamp: "News_123D05-17-2008T20_30" has 25 characters, so the cut
    // is at 25 - 20 - 1 = 4 and the title is "News".
    const size_t cut = name.size() - kStampLength - 1;
    if (name[cut] != L'_')
        return false;
    const std::wstring_view stamp = name.substr(cut + 1);
    // ddd D mm - dd - yyyy T hh _ mm
    if (!AllDigits(stamp.substr(0, 3)) || stamp[3] != L'D' || !AllDigits(stamp.substr(4, 2)) || stamp[6] != L'-'
        || !AllDigits(stamp.substr(7, 2)) || stamp[9] != L'-' || !AllDigits(stamp.substr(10, 4)) || stamp[14] != L'T'
        || !AllDigits(stamp.substr(15, 2)) || stamp[17] != L'_' || !AllDigits(stamp.substr(18, 2)))
        return false;
    const std::wstring_view title = name.substr(0, cut);
    if (!EqualsIgnoringAsciiCase(title, L"no program")) {
        info->title = title;
        info->titleFromName = 1;
    }
    // The stamp has month, day, year; "05-17-2008" is stored as "2008-05-17".
    info->date = FormatDate(Number(stamp.substr(10, 4)), Number(stamp.substr(4, 2)), Number(stamp.substr(7, 2)));
    return true;
}

// "<title>-yyyy-mm-dd-<anything>": the fourth hyphen from the end starts the date.
bool MatchRecordingWithDate(std::wstring_view name, MediaInfo* info)
{
    // In "The-Show-2008-05-17-x" the fourth hyphen from the end is the one before 2008, which
    // leaves "The-Show" as title. Hyphens in the title do no harm, but one in the last part would
    // shift the count.
    size_t hyphen = name.size();
    for (int count = 0; count < 4; ++count) {
        // At 0 the subtraction below would wrap round and search the whole name again from its
        // end.
        if (hyphen == 0)
            return false;
        hyphen = name.rfind(L'-', hyphen - 1);
        if (hyphen == std::wstring_view::npos)
            return false;
    }
    // Twelve is the hyphen plus the 11 characters of "yyyy-mm-dd-", so the fixed indexes below
    // stay inside the text. A hyphen at 0 would mean an empty title.
    if (hyphen == 0 || name.size() - hyphen < 12)
        return false;
    const std::wstring_view date = name.substr(hyphen + 1, 11);
    if (!AllDigits(date.substr(0, 4)) || date[4] != L'-' || !AllDigits(date.substr(5, 2)) || date[7] != L'-'
        || !AllDigits(date.substr(8, 2)) || date[10] != L'-')
        return false;
    info->title = name.substr(0, hyphen);
    info->titleFromName = 1;
    info->date = FormatDate(Number(date.substr(0, 4)), Number(date.substr(5, 2)), Number(date.substr(8, 2)));
    return true;
}

// Step 1: the reader whose row names the extension.
int ReadByExtensionOnly(const std::wstring& path, const PathParts& parts, MediaInfo* info, int* busy)
{
    for (const ExtensionTagReader& row : TagReader::Readers().byExtension) {
        for (std::wstring_view extension : row.extensions) {
            // The first matching row decides alone. When its reader finds nothing, the 0 sends the
            // file on to the general readers of ReadByType, not to a later row.
            if (EqualsIgnoringAsciiCase(parts.extension, extension))
                return row.read(path, info, busy);
        }
    }
    return 0;
}

void TakeIfEmpty(std::wstring& field, std::wstring_view value)
{
    if (field.empty())
        field = value;
}

// Leading digits give the track number; the title is what follows them and their blanks.
void ApplyTrackNumberFromName(const std::wstring& name, MediaInfo* info)
{
    // "07 Blue Moon" has two digits, which give track "7", and its title starts at index 3, "Blue
    // Moon".
    const size_t digits = std::find_if_not(name.begin(), name.end(), IsDigit) - name.begin();
    size_t titleStart = 0;
    if (digits > 0) {
        TakeIfEmpty(info->originalTrackNumber, std::to_wstring(Number(std::wstring_view(name).substr(0, digits))));
        titleStart = name.find_first_not_of(L' ', digits);
        if (titleStart == std::wstring::npos)
            titleStart = name.size();
    }
    TakeIfEmpty(info->title, std::wstring_view(name).substr(titleStart));
    // A name of digits only, such as "1999", has left the title empty, so the whole name serves as
    // title too.
    TakeIfEmpty(info->title, name);
}

void ApplyAlbumFromFolder(const PathParts& parts, const ScanFolderPatterns* scanFolder, MediaInfo* info)
{
    if (!info->album.empty() || parts.folder.empty())
        return;
    // A scan folder with a directory pattern of its own does not get the plain folder name as
    // album.
    if (scanFolder && !scanFolder->directoryPattern.empty())
        return;
    std::wstring_view folder = parts.folder;
    // Without this the part behind the last slash would be empty. "/music/Blue/" gives "Blue"; the
    // root "/" gives an empty album.
    if (folder.back() == L'/')
        folder.remove_suffix(1);
    const size_t slash = folder.rfind(L'/');
    info->album = slash == std::wstring_view::npos ? folder : folder.substr(slash + 1);
}

void ApplyCreationDate(const std::wstring& path, MediaInfo* info)
{
    if (!info->date.empty())
        return;
    FILETIME creation{};
    SYSTEMTIME time{};
    // The date stays empty unless both calls succeed.
    if (GetFileCreationTime(path.c_str(), &creation) && FileTimeToSystemTime(&creation, &time))
        info->date = FormatDate(time.wYear, time.wMonth, time.wDay);
}

// "yyyy:mm:dd hh:mm:ss" becomes "yyyy-mm-dd hh:mm:ss".
void TakeExifDate(std::wstring dateTime, MediaInfo* info)
{
    if (!dateTime.empty()) {
        if (dateTime.size() > 19)
            dateTime.resize(19);
        // Only the two colons of the date are changed, those of the time stay; the length check
        // covers texts that end early.
        for (size_t position : {size_t{4}, size_t{7}}) {
            if (position < dateTime.size())
                dateTime[position] = L'-';
        }
    }
    // Unlike the other fallbacks this overwrites, so a picture without a shooting date empties the
    // field.
    info->date = std::move(dateTime);
}

void ReplaceUnderscores(std::wstring& text)
{
    std::replace(text.begin(), text.end(), L'_', L' ');
}

void CleanTexts(MediaInfo* info)
{
    // Texts that came from tags are cleaned as well as those from names; the description, date and
    // track number are left alone.
    for (std::wstring* text :
         {&info->title, &info->setTitle, &info->album, &info->genre, &info->publisher, &info->author})
        ReplaceUnderscores(*text);
    for (auto* list : {&info->artists, &info->directors, &info->actors}) {
        for (std::wstring& name : *list)
            ReplaceUnderscores(name);
    }
}

// Step 2; false when the file turned out to be busy.
bool ReadByType(const std::wstring& path, const PathParts& parts, int found, int dvdFolder, SuffixType mediaType,
                ScanFolderPatterns* scanFolder, MediaInfo* info, std::wstring_view artFolder, int* busy)
{
    const TagReaderTable& readers = TagReader::Readers();
    switch (mediaType) {
    case stypeAudio:
        if (!found) {
            found = readers.id3(path, info, busy);
            // A file found busy is not offered to the other readers.
            if (!found && !*busy) {
                found = readers.wma(path, info, busy);
                if (!found)
                    found = readers.mp4(path, info, busy);
            }
        }
        // Tested before the fallbacks, so that a busy file does not get a title or album from its
        // name while its tags are still unread.
        if (*busy)
            return false;
        // Runs ahead of the fallbacks below, which then fill only what is still empty.
        MediaInfo::PatternForClass(path, dvdFolder, stypeAudio, 0, scanFolder, info, artFolder);
        ApplyTrackNumberFromName(parts.name, info);
        ApplyAlbumFromFolder(parts, scanFolder, info);
        return true;
    case stypeVideo:
        if (!found) {
            found = readers.wma(path, info, busy);
            if (!found)
                found = readers.mp4(path, info, busy);
        }
        if (*busy)
            return false;
        MediaInfo::PatternForClass(path, dvdFolder, stypeVideo, 0, scanFolder, info, artFolder);
        TakeIfEmpty(info->title, parts.name);
        ApplyCreationDate(path, info);
        ApplyAlbumFromFolder(parts, scanFolder, info);
        return true;
    case stypeCDImg:
        MediaInfo::PatternForClass(path, dvdFolder, stypeCDImg, 0, scanFolder, info, artFolder);
        TakeIfEmpty(info->title, parts.name);
        return true;
    case stypePlaylist:
        readers.playlist(path, info, busy);
        if (*busy)
            return false;
        // Only a playlist that the reader marked as a movie set goes through the pattern and album
        // steps; any other gets just a title.
        if (info->movieSet) {
            MediaInfo::PatternForClass(path, dvdFolder, stypePlaylist, 1, scanFolder, info, artFolder);
            ApplyAlbumFromFolder(parts, scanFolder, info);
        }
        TakeIfEmpty(info->title, parts.name);
        return true;
    case stypePicture: {
        std::wstring dateTime;
        std::wstring description;
        readers.exif(path, &dateTime, &description, busy);
        // The Exif texts wait in locals until this test, so a busy picture leaves the record's
        // date and description as they were.
        if (*busy)
            return false;
        TakeExifDate(std::move(dateTime), info);
        info->description = std::move(description);
        MediaInfo::PatternForClass(path, dvdFolder, stypePicture, 0, scanFolder, info, artFolder);
        TakeIfEmpty(info->title, parts.name);
        ApplyAlbumFromFolder(parts, scanFolder, info);
        return true;
    }
    default:
        return true;
    }
}

} // namespace

int TagReader::ReadByExtension(std::wstring_view path, int dvdFolder, int mediaType, ScanFolderPatterns* scanFolder,
                               MediaInfo* info, std::wstring_view artFolder)
{
    const std::wstring filePath(path);
    const PathParts parts = SplitPath(filePath);
    const auto type = static_cast<SuffixType>(mediaType);
    int busy = 0;
    int found = 0;
    if (type == stypeAudio || type == stypeVideo)
        found = ReadByExtensionOnly(filePath, parts, info, &busy);
    // A file already busy after the extension reader skips the second step; otherwise that step
    // can still set the flag itself.
    const bool read = !busy && ReadByType(filePath, parts, found, dvdFolder, type, scanFolder, info, artFolder, &busy);
    CleanTexts(info);
    return read ? 1 : 0;
}

// Works on the name alone, so the busy flag is never set. Neither matcher writes to the record
// before its whole pattern has matched, so the second starts from an unchanged one.
int TagReader::ReadRecordingName(const std::wstring& path, MediaInfo* info, int*)
{
    const std::wstring name = SplitPath(path).name;
    return MatchRecordingWithProgramNumber(name, info) || MatchRecordingWithDate(name, info) ? 1 : 0;
}
