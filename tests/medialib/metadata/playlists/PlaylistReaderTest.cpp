/*
 * Feeds playlist text through PlaylistReader and compares what a recording sink receives: titles,
 * paths, the movie set mark and the result code. One large table covers the formats, and separate
 * tests take the line reader, path and title helpers, MIME type matching and the clean-up of loose
 * ASX one by one. The stream tests need no files, since TextStream wraps a string. The last group
 * uses real files in a temporary folder, because the busy state and the folder of relative entries
 * depend on the file.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <span>
#include <string>
#include <vector>

#include "medialib/metadata/TagTestHelpers.h"
#include "medialib/metadata/playlists/AsxReader.h"
#include "medialib/metadata/playlists/DecodeXmlEntities.h"
#include "medialib/metadata/playlists/PlaylistReader.h"
#include "medialib/metadata/playlists/PlaylistText.h"
#include "platform/com/ComPtr.h"
#include "platform/com/MemoryStream.h"
#include "platform/fs/IsolatedFolders.h"
#include "support/FileHolder.h"

using tag_test::RecordingSink;

namespace {

// Ends in a slash because expected paths are this text with the entry put straight after it.
constexpr wchar_t kFolder[] = L"/lists/";

// Takes a view with a length, so text with zero bytes inside arrives whole, as the RealMedia case
// needs.
ComPtr<IStream> TextStream(std::string_view text)
{
    ComPtr<IStream> stream;
    MemoryStream::Create(std::span(reinterpret_cast<const BYTE*>(text.data()), text.size()), stream.GetAddressOf());
    // Readers rewind first, so a stream left anywhere reads the same.
    stream->Seek(LARGE_INTEGER{static_cast<LONGLONG>(text.size() / 2)}, STREAM_SEEK_SET, nullptr);
    return stream;
}

// The outcome of one reading; the result starts at -1, which is neither of the values 0 and 1 that
// the tests expect.
struct Read {
    int result = -1;
    RecordingSink sink;
};

Read ReadText(std::string_view text, const wchar_t* extension, const wchar_t* mimeType = nullptr)
{
    Read read;
    // The temporary stream pointer lives until the end of this full expression, so the stream
    // stays valid for the whole call.
    read.result = PlaylistReader::ReadStream(extension, kFolder, TextStream(text).Get(), mimeType, read.sink);
    return read;
}

using Entries = std::vector<std::pair<std::wstring, std::wstring>>;

// Reduces the entries to title and path pairs in the order they arrived, so a plain comparison
// also catches wrong order and duplicates.
Entries EntriesOf(const RecordingSink& sink)
{
    Entries entries;
    for (const PlaylistEntry& entry : sink.entries)
        entries.emplace_back(entry.title, entry.path);
    return entries;
}

struct PlaylistCase {
    const char* name;
    const wchar_t* extension;
    const wchar_t* mimeType;
    std::string text;
    // 1 with no entries means there was nothing to list, as for an empty M3U, a PLS without its
    // header or an extension that has no reader. 0 stands for malformed XML and for a RAM file
    // that is really RealMedia.
    int result;
    Entries entries;
    DWORD movieSet = 0;
};

// In extended M3U a path counts only after an EXTINF line: not-announced.mp3 follows an entry
// already completed and is dropped. A blank line between EXTINF and path does no harm, so
// three.mp3 is kept, and a missing title is taken from the file name, as for two.ogg. In PLS the
// count limits the entries wherever it stands, keys match in any case, and the first title for a
// number wins, so title1=later changes nothing.
const std::vector<PlaylistCase>& PlaylistCases()
{
    // ASX differs from the other formats: a relative reference without a base stays as written, so
    // a.wma is not joined to the folder. A base inside an entry replaces that of the list, and an
    // entry without a title takes the list's title. The first non-empty reference decides the
    // entry: x.mp3 adds nothing and y.wma after it is not tried, while an empty reference is
    // passed over for z.wma. Without a count the repeat runs once, and the second repeat element
    // adds nothing.
    static const std::vector<PlaylistCase> cases = {
        {"plain M3U with an empty second line and a movie set",
         L".m3u",
         nullptr,
         "a.mp3\n\nmusic/b.mp3\n#comment\n#MovieSet\nhttp://h/c.mp3\n",
         1,
         {{L"a", L"/lists/a.mp3"}, {L"b", L"/lists/music/b.mp3"}, {L"c", L"http://h/c.mp3"}},
         1},
        {"extended M3U",
         L".M3U",
         nullptr,
         "#EXTM3U\n#EXTINF:123,First Song\none.mp3\nnot-announced.mp3\n#EXTINF:5,\ntwo.ogg\n"
         "#EXTINF:9\n\nthree.mp3\n",
         1,
         {{L"First Song", L"/lists/one.mp3"}, {L"two", L"/lists/two.ogg"}, {L"three", L"/lists/three.mp3"}}},
        {"extended M3U with a movie set",
         L".m3u",
         nullptr,
         "#extm3u\n#EXTINF:1,A\na.mkv\n#MOVIESET\n",
         1,
         {{L"A", L"/lists/a.mkv"}},
         1},
        {"empty M3U", L".m3u", nullptr, "\n\n", 1, {}},
        {"RAM that is a RealMedia file", L".ram", nullptr, std::string(".RMF\0\0\0\x12", 8), 0, {}},
        {"RAM",
         L".ram",
         nullptr,
         "rtsp://h/a.rm\n--stop--\nb.ra\n",
         1,
         {{L"a", L"rtsp://h/a.rm"}, {L"b", L"/lists/b.ra"}}},
        {"PLS",
         L".pls",
         nullptr,
         "[playlist]\nFile1=a.mp3\nTitle1=Song A\nLength1=100\nFile2=b.mp3\nTitle2=Song B\nLength2=200\n\n"
         "NumberOfEntries=2\nVersion=2\n",
         1,
         {{L"Song A", L"/lists/a.mp3"}, {L"Song B", L"/lists/b.mp3"}}},
        {"PLS keys in other cases, an entry without a title",
         L".pls",
         nullptr,
         "[Playlist]\nfile1=a.mp3\nTITLE1=A\ntitle1=later\nFILE2=c.mp3\nnumberofentries=2\n",
         1,
         {{L"A", L"/lists/a.mp3"}, {L"c", L"/lists/c.mp3"}}},
        {"PLS with the count first",
         L".pls",
         nullptr,
         "[playlist]\nnumberofentries=2\nFile1=http://h:8000/\nTitle1=Radio\nFile2=http://h:8002/x.mp3\n",
         1,
         {{L"Radio", L"http://h:8000/"}, {L"x", L"http://h:8002/x.mp3"}}},
        {"PLS with no entries", L".pls", nullptr, "[playlist]\nFile1=a.mp3\nNumberOfEntries=0\n", 1, {}},
        {"PLS without its header", L".pls", nullptr, "File1=a.mp3\nNumberOfEntries=1\n", 1, {}},
        {"PLS entries beyond the count",
         L".pls",
         nullptr,
         "[playlist]\nFile1=a.mp3\nFile2=b.mp3\nNumberOfEntries=1\n",
         1,
         {{L"a", L"/lists/a.mp3"}}},
        {"B4S",
         L".b4s",
         nullptr,
         "<?xml version=\"1.0\"?><WinampXML><entry Playstring=\"file:/m/a.mp3\"><Name>Song A</Name></entry>"
         "<entry playstring=\"b.mp3\"/></WinampXML>",
         1,
         {{L"Song A", L"file:/m/a.mp3"}, {L"b", L"/lists/b.mp3"}}},
        {"ZPL drops an unfinished entry",
         L".zpl",
         nullptr,
         "AC=x\nNM=a.mp3\nTT=First\nBR!\nTT=ignored\nNM=b.mp3\nnm=lower.mp3\nBR!\nNM=c.mp3\n",
         1,
         {{L"First", L"/lists/a.mp3"}, {L"ignored", L"/lists/b.mp3"}}},
        {"WPL",
         L".wpl",
         nullptr,
         "<?wpl version=\"1.0\"?><smil><head><title>x</title></head><body><seq>"
         "<media src=\"..\\x\\a.wma\" tid=\"1\"/><media src=\"b.mp3\"/></seq></body></smil>",
         1,
         {{L"a", L"/lists/../x/a.wma"}, {L"b", L"/lists/b.mp3"}}},
        {"LST",
         L".lst",
         nullptr,
         "<playlist><item name=\"A\" path=\"a.mp3\"/><item path=\"/m/b.mp3\"/></playlist>",
         1,
         {{L"A", L"/lists/a.mp3"}, {L"b", L"/m/b.mp3"}}},
        {"malformed B4S", L".b4s", nullptr, "<WinampXML><entry>", 0, {}},
        {"ASX repeat twice",
         L".asx",
         nullptr,
         "<asx version=\"3.0\"><repeat count=\"2\"><entry><ref href=\"http://h/a.wmv\"/></entry></repeat></asx>",
         1,
         {{L"a", L"http://h/a.wmv"}, {L"a", L"http://h/a.wmv"}}},
        {"ASX repeat without a count, then a second repeat",
         L".asx",
         nullptr,
         "<asx><repeat><entry><ref href=\"a.wma\"/></entry></repeat>"
         "<repeat count=\"3\"><entry><ref href=\"b.wma\"/></entry></repeat></asx>",
         1,
         {{L"a", L"a.wma"}}},
        {"ASX negative repeat",
         L".asx",
         nullptr,
         "<asx><repeat count=\"-1\"><entry><ref href=\"a.wma\"/></entry></repeat></asx>",
         1,
         {}},
        {"ASX base with a relative reference",
         L".asx",
         nullptr,
         "<asx version=\"3.0\"><title>List</title><base href=\"http://h/media/\"/>"
         "<entry><ref href=\"a.wmv\"/></entry><entry><base href=\"mms://o/\"/><title>Own</title>"
         "<ref href=\"b.asf\"/></entry></asx>",
         1,
         {{L"List", L"http://h/media/a.wmv"}, {L"Own", L"mms://o/b.asf"}}},
        {"ASX MP3 reference adds nothing, a second one is not tried",
         L".asx",
         nullptr,
         "<ASX><ENTRY><REF HREF=\"x.mp3\"/><REF HREF=\"y.wma\"/></ENTRY>"
         "<ENTRY><REF HREF=\"\"/><REF HREF=\"z.wma\"/></ENTRY></ASX>",
         1,
         {{L"z", L"z.wma"}}},
        {"ASX with a bare ampersand",
         L".asx",
         nullptr,
         "<asx><entry><title>T</title><ref href=\"http://h/a.asf?x=1&y=2\"/></entry></asx>",
         1,
         {{L"T", L"http://h/a.asf?x=1&y=2"}}},
        {"ASX in upper case",
         L".wax",
         nullptr,
         "<ASX VERSION=\"3.0\"><TITLE>List</TITLE><ENTRY><REF HREF=\"b.WMA\"/></ENTRY>"
         "<ENTRYREF HREF=\"http://h/more.asx\"/></ASX>",
         1,
         {{L"List", L"b.WMA"}}},
        {"ASX with another root", L".asx", nullptr, "<playlist><entry><ref href=\"a.wma\"/></entry></playlist>", 1, {}},
        {"malformed ASX", L".asx", nullptr, "<asx><entry><ref href=\"a.wma\"></asx>", 0, {}},
        {"ASX read as Latin-1",
         L".asx",
         nullptr,
         "<asx><title>Caf\xC3\xA9</title><entry><ref href=\"a.wma\"/></entry></asx>",
         1,
         {{L"Caf\u00C3\u00A9", L"a.wma"}}},
        {"ASX by MIME type with UTF-8",
         L".m3u",
         L"video/x-ms-asf; charset=UTF-8",
         "<asx><title>Caf\xC3\xA9</title><entry><ref href=\"a.wma\"/></entry></asx>",
         1,
         {{L"Caf\u00E9", L"a.wma"}}},
        {"PLS by MIME type with a parameter",
         L".m3u",
         L"audio/x-scpls; x=y",
         "[playlist]\nFile1=a.mp3\nNumberOfEntries=1\n",
         1,
         {{L"a", L"/lists/a.mp3"}}},
        {"unknown MIME type falls back to the extension",
         L".m3u",
         L"text/plain",
         "a.mp3\n",
         1,
         {{L"a", L"/lists/a.mp3"}}},
        {"no reader", L".txt", nullptr, "a.mp3\n", 1, {}},
        {"a title outside the BMP",
         L".m3u",
         nullptr,
         "#EXTM3U\n#EXTINF:1,\xF0\x9F\x8E\xB5 Song\na.mp3\n",
         1,
         {{L"\U0001F3B5 Song", L"/lists/a.mp3"}}},
    };
    return cases;
}

TEST(PlaylistReader, ReadsEveryFormat)
{
    for (const PlaylistCase& test : PlaylistCases()) {
        SCOPED_TRACE(test.name);
        // A known MIME type beats the extension: ASX text with the extension .m3u is read as ASX.
        // The charset matters too. The bytes C3 A9 become one character when the type says UTF-8
        // and two when an ASX is read by extension alone.
        const Read read = ReadText(test.text, test.extension, test.mimeType);
        EXPECT_EQ(read.result, test.result);
        EXPECT_EQ(EntriesOf(read.sink), test.entries);
        EXPECT_EQ(read.sink.movieSet, test.movieSet);
    }
}

TEST(PlaylistReader, CarriageReturnsReadAsLineFeeds)
{
    // The blank line in the middle and the missing line end after b.mp3 are deliberate: a carriage
    // return must not turn either into an additional entry.
    const std::string lf = "#EXTM3U\n#EXTINF:1,A\na.mp3\n\n#EXTINF:2,B\nb.mp3";
    std::string crlf;
    for (char c : lf)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(EntriesOf(ReadText(crlf, L".m3u").sink), EntriesOf(ReadText(lf, L".m3u").sink));
    // Two equally empty lists would pass the comparison above, so the count is checked as well.
    EXPECT_EQ(ReadText(crlf, L".m3u").sink.entries.size(), 2u);
}

TEST(PlaylistReader, ALongLineKeepsItsStartAndItsLastByte)
{
    // The line is 3000 bytes long, and its last byte differs from the others so that it can be
    // recognised in the shortened result.
    const std::string line = std::string(2999, 'x') + "y";
    const Read read = ReadText(line + "\nb.mp3\n", L".m3u");
    ASSERT_EQ(read.sink.entries.size(), 2u);
    // A shortened line has kPlaylistLineBuffer - 1 characters: the start of the line fills all but
    // the last place, and the final byte of the line takes that one. What lies between is lost.
    const std::wstring kept = std::wstring(kPlaylistLineBuffer - 2, L'x') + L"y";
    EXPECT_EQ(read.sink.entries[0].path, std::wstring(kFolder) + kept);
    EXPECT_EQ(read.sink.entries[1].path, L"/lists/b.mp3");

    std::string text = line + "\n";
    ComPtr<IStream> stream = TextStream(text);
    // TextStream leaves the position in the middle of the text, and ReadTextLine, unlike the
    // playlist readers, is used here without a rewind of its own.
    RewindStream(stream.Get());
    std::string read8;
    ASSERT_TRUE(ReadTextLine(stream.Get(), read8));
    EXPECT_EQ(read8.size(), kPlaylistLineBuffer - 1);
    // The surplus of the long line was consumed with it and doesn't come back as a second line,
    // nor does the final line feed start a new one.
    EXPECT_FALSE(ReadTextLine(stream.Get(), read8));
}

// The end is told by the return value and not by an empty string. Here "a" ends with CR LF, the
// next CR LF and the single LF each give an empty line, and "b" is returned although no line end
// follows it.
TEST(PlaylistReader, EmptyLinesAreToldFromTheEnd)
{
    ComPtr<IStream> stream = TextStream("a\r\n\r\n\nb");
    RewindStream(stream.Get());
    std::vector<std::string> lines;
    std::string line;
    while (ReadTextLine(stream.Get(), line))
        lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "", "", "b"}));
}

TEST(PlaylistReader, RepeatsAreBounded)
{
    const Read read = ReadText(
        "<asx><repeat count=\"2147483647\"><entry><ref href=\"a.wma\"/></entry><entry><ref href=\"b.mp3\"/></entry>"
        "</repeat></asx>",
        L".asx");
    EXPECT_EQ(read.result, 1);
    // Each pass has two entries, but an MP3 reference in an ASX adds nothing to the sink. Half the
    // limit arriving shows that b.mp3 still uses up the bound; otherwise the loop would go on
    // until a.wma alone had filled it.
    EXPECT_EQ(read.sink.entries.size(), AsxReader::kMaxRepeatedEntries / 2);
}

// Backslashes become slashes in relative paths, shares and drive paths alike. A leading slash, a
// scheme or a drive letter makes an entry absolute, while a colon further on, as in "my song:
// live.mp3", does not. Parent steps are kept as written: "../a.mp3" gives "/lists/../a.mp3".
TEST(PlaylistPaths, MakesEntriesAbsoluteTheLinuxWay)
{
    const std::vector<std::pair<std::wstring, std::wstring>> cases = {
        {L"music/a.mp3", L"/lists/music/a.mp3"},
        {L"music\\a.mp3", L"/lists/music/a.mp3"},
        {L"a.mp3", L"/lists/a.mp3"},
        {L"../a.mp3", L"/lists/../a.mp3"},
        {L"/a.mp3", L"/a.mp3"},
        {L"http://h/a.mp3", L"http://h/a.mp3"},
        {L"file:///m/a.mp3", L"file:///m/a.mp3"},
        {L"\\\\server\\share\\a.mp3", L"//server/share/a.mp3"},
        {L"C:\\a.mp3", L"C:/a.mp3"},
        {L"my song: live.mp3", L"/lists/my song: live.mp3"},
    };
    for (const auto& [entry, expected] : cases)
        EXPECT_EQ(MakePlaylistPathAbsolute(kFolder, entry), expected) << entry;
}

// The title is the last path component without its last extension and without a query:
// Song.Name.mp3 gives Song.Name, and a.wma?x=1 gives a. A dot in a folder name, as in a.b/Song, is
// no extension.
TEST(PlaylistPaths, TitleFromThePath)
{
    const std::vector<std::pair<std::wstring, std::wstring>> cases = {
        {L"/m/Song.mp3", L"Song"}, {L"C:\\m\\Song.Name.mp3", L"Song.Name"}, {L"Song", L"Song"},
        {L"a.b/Song", L"Song"},    {L"http://h/x/a.wma?x=1", L"a"},         {L"", L""},
    };
    for (const auto& [path, expected] : cases) {
        // Starts with other text, so a call that left the title untouched would fail.
        std::wstring title = L"old";
        SplitPathTail(path, title);
        EXPECT_EQ(title, expected) << path;
    }
}

// Matching ignores case and anything from the semicolon on, but the type itself must match as a
// whole, so audio/x-scplsx is refused. Each ASX type in the table is also a playlist type, which
// is not so the other way round.
TEST(PlaylistMimeTypes, MatchTheTable)
{
    struct MimeCase {
        const wchar_t* mimeType;
        bool playlist;
        bool asx;
    };
    const MimeCase cases[] = {
        {L"audio/x-scpls", true, false},
        {L"AUDIO/X-SCPLS; x=y", true, false},
        {L"audio/x-scplsx", false, false},
        {L"audio/mpegurl", true, false},
        {L"application/vnd.ms-wpl", true, false},
        {L"audio/x-pn-realaudio;q=1", true, false},
        {L"video/x-ms-asf", true, true},
        {L"video/x-ms-asf; charset=utf-8", true, true},
        {L"video/x-ms-asf;charset=utf-8", true, true},
        {L"audio/x-ms-wax", true, true},
        {L"video/x-ms-wmx; foo", true, true},
        {L"audio/mpeg", false, false},
        {L"", false, false},
    };
    for (const MimeCase& test : cases) {
        EXPECT_EQ(IsPlaylistMimeType(test.mimeType), test.playlist) << test.mimeType;
        EXPECT_EQ(IsAsxMimeType(test.mimeType), test.asx) << test.mimeType;
    }
}

// Tag and attribute names are lowered, while text and quoted values keep their case. An ampersand
// that doesn't begin one of the five predefined entities or a well-formed numeric reference is
// escaped. The numeric form needs a small x for hexadecimal, at least one digit and a closing
// semicolon. Its length is limited too: 98 digits pass, and with 99 the ampersand is escaped.
TEST(DecodeXmlEntities, MakesLooseAsxLoadable)
{
    struct DecodeCase {
        std::string in;
        // When false, each byte above the ASCII range becomes a numeric reference, even inside a
        // tag name, where it isn't lowered. When true, such bytes pass through unchanged.
        bool utf8;
        std::string out;
    };
    const std::vector<DecodeCase> cases = {
        {"<ASX Version=\"3.0\">Text Stays</ASX>", false, "<asx version=\"3.0\">Text Stays</asx>"},
        {"<A B='C D' E=\"F>G\">", false, "<a b='C D' e=\"F>G\">"},
        {"<ref href=\"X?a=1&b=2\"/>", false, "<ref href=\"X?a=1&amp;b=2\"/>"},
        {"&amp; &lt; &gt; &quot; &apos; &#65; &#x4a;", false, "&amp; &lt; &gt; &quot; &apos; &#65; &#x4a;"},
        {"&#x; &#; &#12a; &#X41; &ampx &", false, "&amp;#x; &amp;#; &amp;#12a; &amp;#X41; &amp;ampx &amp;"},
        {"&#" + std::string(98, '1') + ";", false, "&#" + std::string(98, '1') + ";"},
        {"&#" + std::string(99, '1') + ";", false, "&amp;#" + std::string(99, '1') + ";"},
        {"Caf\xE9 <T\xC9>", false, "Caf&#x00e9; <t&#x00c9;>"},
        {"Caf\xC3\xA9", true, "Caf\xC3\xA9"},
    };
    for (const DecodeCase& test : cases)
        EXPECT_EQ(DecodeXmlEntities(test.in, test.utf8), test.out) << test.in;
}

class PlaylistFileTest : public ::testing::Test {
protected:
    // No separator is added, so the folder's path has to end in one.
    std::string File(const std::string& name) const { return folder_.Path() + name; }

    folder_test::TemporaryFolder folder_;
};

// Goes through a real file, where the folder for relative entries comes from the playlist's own
// path. The text mixes both line ends and a backslash path, and the movie set mark stands before
// the first entry.
TEST_F(PlaylistFileTest, ReadsAFileIntoTheRecordEntries)
{
    tag_test::WriteFile(File("list.m3u"), "#MOVIESET\na.mkv\r\nsub\\b.mkv\n/abs/c.mkv\n");
    std::vector<PlaylistEntry> entries;
    DWORD movieSet = 0;
    int busy = 0;
    EXPECT_EQ(PlaylistReader::ReadFile(Utf8ToWide(File("list.m3u")), entries, movieSet, &busy), 1);
    EXPECT_EQ(busy, 0);
    EXPECT_EQ(movieSet, 1u);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].path, Utf8ToWide(File("a.mkv")));
    EXPECT_EQ(entries[1].path, Utf8ToWide(File("sub/b.mkv")));
    EXPECT_EQ(entries[1].title, L"b");
    EXPECT_EQ(entries[2].path, L"/abs/c.mkv");
}

// Shares the result 0 with a file in use; only the busy flag tells a caller which of the two
// happened.
TEST_F(PlaylistFileTest, AMissingFileIsNotBusy)
{
    std::vector<PlaylistEntry> entries;
    DWORD movieSet = 0;
    int busy = 0;
    EXPECT_EQ(PlaylistReader::ReadFile(Utf8ToWide(File("missing.m3u")), entries, movieSet, &busy), 0);
    EXPECT_EQ(busy, 0);
    EXPECT_TRUE(entries.empty());
}

TEST_F(PlaylistFileTest, AFileBeingWrittenIsBusy)
{
    // A valid list with one entry, so an empty result can only come from the writer that holds the
    // file.
    tag_test::WriteFile(File("list.pls"), "[playlist]\nFile1=a.mp3\nNumberOfEntries=1\n");
    test_support::FileHolder writer(File("list.pls"), O_WRONLY);
    // Reading before the holder has the file open would succeed and return 1, so the test stops
    // here if it did not start.
    ASSERT_TRUE(writer.Started());
    std::vector<PlaylistEntry> entries;
    DWORD movieSet = 0;
    int busy = 0;
    EXPECT_EQ(PlaylistReader::ReadFile(Utf8ToWide(File("list.pls")), entries, movieSet, &busy), 0);
    EXPECT_EQ(busy, 1);
    EXPECT_TRUE(entries.empty());
}

TEST_F(PlaylistFileTest, XmlPlaylistsLoadNoEntitiesAndNoFiles)
{
    const std::string secret = File("secret.txt");
    tag_test::WriteFile(secret, "TOP-SECRET");
    // This entity refers to a file on disk, so its text would turn up in a title or path if the
    // parser loaded it.
    const std::string external = "<!DOCTYPE x [<!ENTITY e SYSTEM \"file://" + secret + "\">]>";
    // Each level repeats the one below it ten times: b is 10 copies of a, c is 100, and i would be
    // 100000000. Expanding it would show as running time or as a huge title.
    const std::string laughs =
        "<!DOCTYPE x [<!ENTITY a \"lollollollollollollollollollol\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
        "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
        "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\"><!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">"
        "<!ENTITY i \"&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;\">]>";
    const std::vector<std::pair<std::string, const wchar_t*>> documents = {
        {external + "<WinampXML><entry Playstring=\"a&e;.mp3\"><Name>&e;</Name></entry></WinampXML>", L".b4s"},
        {external + "<asx><entry><title>&e;</title><ref href=\"a&e;.wma\"/></entry></asx>", L".asx"},
        {laughs + "<WinampXML><entry Playstring=\"a&i;.mp3\"><Name>&i;</Name></entry></WinampXML>", L".b4s"},
        {laughs + "<asx><entry><title>&i;</title><ref href=\"a&i;.wma\"/></entry></asx>", L".asx"},
    };
    for (const auto& [text, extension] : documents) {
        SCOPED_TRACE(text.substr(0, 40));
        const auto start = std::chrono::steady_clock::now();
        const Read read = ReadText(text, extension);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        // Refusing the document and reading it with the entities left alone are both accepted.
        // What counts are the checks on time and on whatever entries did arrive.
        EXPECT_TRUE(read.result == 0 || read.result == 1);
        for (const PlaylistEntry& entry : read.sink.entries) {
            EXPECT_EQ(entry.title.find(L"SECRET"), std::wstring::npos);
            EXPECT_EQ(entry.path.find(L"SECRET"), std::wstring::npos);
            // The texts in the documents are a few characters long, so 1000 leaves ample room for
            // unexpanded names and still catches an expansion.
            EXPECT_LT(entry.title.size() + entry.path.size(), 1000u);
        }
    }
}

} // namespace
