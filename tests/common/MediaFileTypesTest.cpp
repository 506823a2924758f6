// The file-type table read from two "Suffixes.xml" files, and XML string lists.
#include "common/MediaFileTypes.h"
#include "common/XmlStringList.h"
#include "platform/fs/KnownFolders.h"
#include "platform/text/Utf.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

class SuffixesFolder : public test_support::TemporaryFolder {
public:
    SuffixesFolder() : test_support::TemporaryFolder("lumaro-suffixes") {}

    // The temporary stream closes at the end of its statement, so the content is on disk before
    // the path is returned. Writing the same name again replaces the old content.
    std::wstring Write(const std::string& name, const std::string& content) const
    {
        std::ofstream(File(name), std::ios::binary) << content;
        return Utf8ToWide(File(name));
    }
    // A path in the folder that no test writes, for the cases without a file.
    std::wstring Missing() const { return Utf8ToWide(File("missing.xml")); }
};

// The base table. It mixes good entries with odd ones: a type in capitals, an entry without a
// name, a name of a single dot and an element not called Suffix.
const char* const kInstalled = R"(<?xml version="1.0"?>
<Suffixes>
  <!-- a comment between entries -->
  <Suffix name=".MP3" type="audio" mime="audio/mpeg" prot="http-get:*:audio/mpeg:*"/>
  text between entries
  <Suffix name="avi" type="video" mime="video/x-msvideo" prot="http-get:*:video/x-msvideo:*"/>
  <Suffix name="wav" type="audio" mime="audio/wav"/>
  <Suffix name="flac" type="Audio" mime="audio/flac"/>
  <Suffix name="ogg" type="audio" mime="audio/ogg"/>
  <Suffix name="mpga" type="audio" mime="audio/mpeg"/>
  <Suffix type="audio" mime="audio/none"/>
  <Suffix name="." type="audio" mime="audio/dot"/>
  <Entry name="nomime" type="other"/>
</Suffixes>)";

// Loaded after the installed file and changes its entries: avi is replaced, wav and ogg are
// removed, aac and "..mka" are added.
const char* const kData = R"(<Overrides>
  <Suffix name="AVI" type="other" mime="video/avi"/>
  <Suffix name="wav" delete="false"/>
  <Suffix name="ogg" delete=""/>
  <Suffix name="aac" delete="true" type="audio" mime="audio/aac"/>
  <Suffix name="..mka" type="audio"/>
</Overrides>)";

// Shows how names are matched and how the second file changes the first. Case is ignored in
// extensions but not in type names, so "MP3" is found while flac, typed "Audio", is not.
TEST(MediaFileTypesTest, EdgeCases)
{
    SuffixesFolder folder;
    MediaFileTypes::Init(folder.Write("install.xml", kInstalled), folder.Write("data.xml", kData));

    // One leading dot is dropped from names and from lookups alike. So "..mka" is kept as ".mka"
    // and found by "..mka", while ".mka" looks for "mka" and finds nothing. A delete attribute
    // removes wav and ogg even with the value "false" or an empty one.
    const struct {
        const wchar_t* extension;
        SuffixType expected;
    } lookups[] = {
        {L"mp3", stypeAudio}, {L".mp3", stypeAudio},   {L"Mp3", stypeAudio},   {L"MP3", stypeAudio},
        {L"..mp3", stypeNil}, {L"xyz", stypeNil},      {L"avi", stypeOther},   {L"wav", stypeNil},
        {L"ogg", stypeNil},   {L"aac", stypeAudio},    {L"flac", stypeNil},    {L"", stypeNil},
        {L".", stypeNil},     {L"nomime", stypeOther}, {L"..mka", stypeAudio}, {L".mka", stypeNil},
    };
    for (const auto& test : lookups)
        EXPECT_EQ(MediaFileTypes::Lookup(test.extension), test.expected) << WideToUtf8(test.extension);

    MediaFileType entry;
    EXPECT_FALSE(MediaFileTypes::LookupEntry(L"xyz", &entry));
    ASSERT_TRUE(MediaFileTypes::LookupEntry(L".Mp3", &entry));
    EXPECT_EQ(entry.type, stypeAudio);
    EXPECT_EQ(entry.mime, "audio/mpeg");
    EXPECT_EQ(entry.prot, "http-get:*:audio/mpeg:*");
    ASSERT_TRUE(MediaFileTypes::LookupEntry(L"AVI", &entry));
    EXPECT_EQ(entry.mime, "video/avi");
    // The override gives no prot, and neither the installed avi entry nor the mp3 result still in
    // this variable may show through.
    EXPECT_EQ(entry.prot, "");

    std::wstring extension;
    EXPECT_TRUE(MediaFileTypes::ExtensionForMimeType(L"audio/mpeg", &extension));
    // Two entries share the type: the first loaded answers, in every run.
    EXPECT_EQ(extension, L".mp3");
    // Unlike extensions, mime types are compared with their case.
    EXPECT_FALSE(MediaFileTypes::ExtensionForMimeType(L"Audio/MPEG", &extension));
    // The data file removed wav, so its mime type must be gone as well.
    EXPECT_FALSE(MediaFileTypes::ExtensionForMimeType(L"audio/wav", &extension));
    // The entry is named "aac" without a dot; the answer has one added.
    EXPECT_TRUE(MediaFileTypes::ExtensionForMimeType(L"audio/aac", &extension));
    EXPECT_EQ(extension, L".aac");
}

TEST(MediaFileTypesTest, MissingFilesLeaveAnEmptyTable)
{
    SuffixesFolder folder;
    MediaFileTypes::Init(folder.Write("install.xml", kInstalled), folder.Missing());
    // Without the data file nothing removes wav, and a missing second file does not harm the
    // first.
    EXPECT_EQ(MediaFileTypes::Lookup(L"wav"), stypeAudio);
    // Init starts from an empty table: mp3 from the call before must not survive.
    MediaFileTypes::Init(folder.Missing(), folder.Missing());
    EXPECT_EQ(MediaFileTypes::Lookup(L"mp3"), stypeNil);
}

// A file that cannot be parsed, or that relies on entities, must not add their entries, nor spoil
// the other file of the pair, whichever is loaded first.
TEST(MediaFileTypesTest, HostileFilesAreSkippedAndExpandNothing)
{
    SuffixesFolder folder;
    // Markup that would define an entry if the parser ever read the file.
    const std::wstring secret = folder.Write("secret.xml", R"(<Suffix name="leak" type="audio"/>)");
    // Each level repeats the one below ten times, so lol9 would grow to 1000000000 copies of the
    // laugh entry if it were expanded.
    const std::string bomb = R"(<?xml version="1.0"?>
<!DOCTYPE Suffixes [
  <!ENTITY lol "<Suffix name='laugh' type='audio'/>">
  <!ENTITY lol1 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">
  <!ENTITY lol2 "&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;">
  <!ENTITY lol3 "&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;">
  <!ENTITY lol4 "&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;">
  <!ENTITY lol5 "&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;">
  <!ENTITY lol6 "&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;">
  <!ENTITY lol7 "&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;">
  <!ENTITY lol8 "&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;">
  <!ENTITY lol9 "&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;">
]>
<Suffixes><Suffix name="inbomb" type="audio"/>&lol9;</Suffixes>)";
    // The entity names the file written above, so a "leak" entry in the table would prove that the
    // parser had opened it.
    const std::string external = "<?xml version=\"1.0\"?>\n<!DOCTYPE Suffixes [ <!ENTITY x SYSTEM \"file://"
        + WideToUtf8(secret) + "\"> ]>\n<Suffixes>&x;<Suffix name=\"mkv\" type=\"video\"/></Suffixes>";
    const std::wstring good = folder.Write("good.xml", R"(<S><Suffix name="mp3" type="audio"/></S>)");

    const struct {
        const char* what;
        std::string content;
    } cases[] = {
        {"malformed", R"(<Suffixes><Suffix name="bad" type="audio"></Suffixes>)"},
        {"entity bomb", bomb},
        {"external entity", external},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        const std::wstring hostile = folder.Write("hostile.xml", test.content);
        // Here the good file comes first, and its mp3 entry must outlast the trouble in the second
        // file.
        MediaFileTypes::Init(good, hostile);
        EXPECT_EQ(MediaFileTypes::Lookup(L"mp3"), stypeAudio);
        EXPECT_EQ(MediaFileTypes::Lookup(L"leak"), stypeNil);
        EXPECT_EQ(MediaFileTypes::Lookup(L"laugh"), stypeNil);
        // The bad entry stands before the point where the malformed file breaks, yet it must not
        // be kept.
        EXPECT_EQ(MediaFileTypes::Lookup(L"bad"), stypeNil);
        // The other order: trouble in the first file must not keep the second from loading.
        MediaFileTypes::Init(hostile, good);
        EXPECT_EQ(MediaFileTypes::Lookup(L"mp3"), stypeAudio);
        EXPECT_EQ(MediaFileTypes::Lookup(L"leak"), stypeNil);
    }
}

TEST(MediaFileTypesTest, InstalledDefaultFile)
{
    // The file name is appended directly, so the folder must end in a slash.
    const std::wstring installed = Utf8ToWide(GetDefaultInstallFolder()) + L"Suffixes.xml";
    SuffixesFolder folder;
    MediaFileTypes::Init(installed, folder.Missing());
    EXPECT_EQ(MediaFileTypes::Lookup(L".mp3"), stypeAudio);
    EXPECT_EQ(MediaFileTypes::Lookup(L"JPG"), stypePicture);
    EXPECT_EQ(MediaFileTypes::Lookup(L"avi"), stypeVideo);
    EXPECT_EQ(MediaFileTypes::Lookup(L"m3u"), stypePlaylist);
    EXPECT_EQ(MediaFileTypes::Lookup(L"mmd"), stypeMetaData);
    EXPECT_EQ(MediaFileTypes::Lookup(L"IFO"), stypeVideo);
    EXPECT_EQ(MediaFileTypes::Lookup(L"iso"), stypeCDImg);
    EXPECT_EQ(MediaFileTypes::Lookup(L"srt"), stypeSubtitle);
    MediaFileType entry;
    ASSERT_TRUE(MediaFileTypes::LookupEntry(L"png", &entry));
    EXPECT_EQ(entry.mime, "image/png");
    EXPECT_EQ(entry.prot, "http-get:*:image/png:*");
    std::wstring extension;
    // The first entry loaded with a mime type answers, so in the installed file jpg must stand
    // before other entries for image/jpeg.
    ASSERT_TRUE(MediaFileTypes::ExtensionForMimeType(L"image/jpeg", &extension));
    EXPECT_EQ(extension, L".jpg");
    ASSERT_TRUE(MediaFileTypes::ExtensionForMimeType(L"video/x-ms-asf", &extension));
    EXPECT_EQ(extension, L".asf");
}

TEST(XmlStringListTest, ReadsElementTextsInOrder)
{
    SuffixesFolder folder;
    const std::wstring path = folder.Write("patterns.xml", R"(<Patterns>
  <Pattern>Part (\d+)</Pattern>
  <!-- skipped -->
  <Pattern>CD&amp;<b>DVD</b></Pattern>
  <Other/>
</Patterns>)");
    // The list starts with an entry to show that loading appends and does not clear.
    std::vector<std::wstring> list{L"kept"};
    LoadXmlStringList(path, &list);
    // Each child element gives one text, whatever its name. Entities are decoded and nested text
    // is joined, so the second reads "CD&DVD"; the empty Other gives an empty text and the comment
    // gives none.
    EXPECT_EQ(list, (std::vector<std::wstring>{L"kept", L"Part (\\d+)", L"CD&DVD", L""}));
    // A missing file adds nothing and leaves the four texts in place.
    LoadXmlStringList(folder.Missing(), &list);
    EXPECT_EQ(list.size(), 4u);
}

}
