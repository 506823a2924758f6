// Pictures taken as art in a real library: the Images folder's container pictures,
// covers named like a song or a film, and folder pictures by the scan folder's
// structure.
#include <gtest/gtest.h>

#include "LumaroMediaScan/ScanArt.h"
#include "LumaroMediaScan/ScanImportHelpers.h"
#include "LumaroMediaScan/ScanModule.h"
#include "LumaroMediaScan/ScanSession.h"
#include "common/MediaFileTypes.h"
#include "idl/MediaScanPathType.h"
#include "medialib/context/ScanFolderRecord.h"
#include "medialib/metadata/MediaInfo.h"
#include "medialib/store/MediaStoreRegistry.h"
#include "platform/fs/KnownFolders.h"
#include "platform/text/Utf.h"
#include "support/MediaTools.h"
#include "support/ScannerLauncher.h"
#include "support/TemporaryFolder.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace scan_test;
using test_support::ScannerLauncher;
using test_support::TemporaryFolder;
using Pass = ScanSession::PassResult;

bool MakeJpeg(const std::string& path, const std::string& size = "16x16")
{
    return test_support::RunFfmpeg("-f lavfi -i color=c=red:s=" + size + " -frames:v 1 '" + path + "'");
}

bool IsDecodableJpeg(const std::string& path)
{
    return test_support::FfprobeJson(path).find("\"codec_name\": \"mjpeg\"") != std::string::npos;
}

std::vector<std::wstring> Values(const MediaObject& object, std::wstring_view name, bool flagged)
{
    std::vector<std::wstring> values;
    for (const auto& element : object.elements) {
        if (element->name.GetText() == name && ((element->flags & kElementFlagged) != 0) == flagged)
            values.emplace_back(element->value.GetText());
    }
    return values;
}

// Every property of the object with its flags and attributes, in stored order.
std::vector<std::wstring> Properties(const MediaObject& object)
{
    std::vector<std::wstring> properties;
    for (const auto& element : object.elements) {
        std::wstring text = std::wstring(element->name.GetText()) + L" " + std::to_wstring(element->flags) + L" "
            + std::wstring(element->value.GetText());
        for (const auto& attribute : element->attributes)
            text += L" " + std::wstring(attribute->GetName()) + L"=" + std::wstring(attribute->GetValue());
        properties.push_back(std::move(text));
    }
    return properties;
}

// The "size" of the object's flagged "res" elements.
std::vector<std::wstring> PictureSizes(const MediaObject& object)
{
    std::vector<std::wstring> sizes;
    for (const auto& element : object.elements) {
        if (element->name.GetText() == L"res" && (element->flags & kElementFlagged) != 0)
            sizes.emplace_back(element->GetAttribute(L"size"));
    }
    return sizes;
}

class ScanArtTest : public ::testing::Test {
protected:
    // A music scan folder laid out as genre, artist ("s"), album ("a"), parsed.
    static ScanFolderRecord GenreArtistAlbumFolders()
    {
        ScanFolderRecord record;
        record.scanType = msptMusic;
        record.directoryPattern = L"g\\s\\a";
        record.ParseDirectoryPattern();
        return record;
    }

    void SetUp() override
    {
        std::filesystem::copy_file(GetDefaultInstallFolder() + "Suffixes.xml",
                                   launcher_.InstallFolder() + "Suffixes.xml");
        launcher_.NewSession();
        session_.Start(launcher_.Session());
        session_.RegisterLibrary();
        ASSERT_EQ(session_.RunPass(), Pass::Idle);
        store_ = FindThreadMediaStore(ScanSession::kStoreIndex);
        ASSERT_NE(store_, nullptr);
    }

    std::wstring Make(const std::string& relative)
    {
        std::filesystem::create_directories(std::filesystem::path(media_.File(relative)).parent_path());
        std::ofstream(media_.File(relative), std::ios::binary) << "picture";
        return Utf8ToWide(media_.File(relative));
    }

    std::wstring MakeImage(const std::string& subfolder, const std::string& name)
    {
        const std::string path = WideToUtf8(session_.ImagesFolder()) + subfolder + "/" + name;
        std::ofstream(path, std::ios::binary) << "picture";
        return Utf8ToWide(path);
    }

    // Imports a track or film as the reader would give it.
    void Import(const std::wstring& path, DWORD kind, const std::vector<std::wstring>& artists = {})
    {
        MediaInfo info;
        info.resource.path = path;
        info.resource.kind = kind;
        info.resource.writeTime = L"2020-01-01T00:00:00";
        info.title = L"T";
        info.artists = artists;
        session_.NeedsImport(info);
        ASSERT_EQ(session_.ImportFile(info, nullptr, 0, -1), S_OK);
    }

    std::unique_ptr<MediaObject> Container(const std::wstring& classPrefix, const std::wstring& title)
    {
        for (auto& object : AllObjects(*store_)) {
            if (object->upnpClass.GetText().starts_with(classPrefix)
                && Values(*object, L"dc:title", false) == std::vector<std::wstring>{title})
                return std::move(object);
        }
        return nullptr;
    }

    ScannerLauncher launcher_{LUMARO_MEDIASCAN_PROGRAM};
    TemporaryFolder media_{"lumaro-scan-art"};
    ScanModule module_;
    ScanSession session_{module_};
    MediaStore* store_ = nullptr;
};

TEST_F(ScanArtTest, ImagesFolderPicturesAttachToExistingContainers)
{
    const std::wstring artistClass = L"object.container.person.musicArtist";
    Import(Make("a.mp3"), stypeAudio, {L"AC/DC"});
    ASSERT_NE(Container(artistClass, L"AC/DC"), nullptr);
    const std::wstring acdc = MakeImage("MusicArtist", "AC%2FDC.jpg");
    const std::wstring later = MakeImage("MusicArtist", "Later.jpg");
    MakeImage("MusicAlbum", "x.jpg");
    EXPECT_EQ(session_.ScanImagesFolder(), S_OK);
    EXPECT_EQ(Values(*Container(artistClass, L"AC/DC"), L"res", true), std::vector<std::wstring>{acdc});
    // A second scan replaces the picture.
    EXPECT_EQ(session_.ScanImagesFolder(), S_OK);
    EXPECT_EQ(Values(*Container(artistClass, L"AC/DC"), L"res", true), std::vector<std::wstring>{acdc});
    EXPECT_EQ(Container(artistClass, L"Later"), nullptr);
    EXPECT_TRUE(std::filesystem::exists(WideToUtf8(later)));

    Import(Make("b.mp3"), stypeAudio, {L"Later"});
    session_.ScanImagesFolder();
    EXPECT_EQ(Values(*Container(artistClass, L"Later"), L"res", true), std::vector<std::wstring>{later});
    // Kind 11 attaches nothing: albums take their art through "upnp:albumArtURI".
    ScanArt art(store_, session_.ImagesFolder());
    EXPECT_EQ(art.AttachContainerImage(11, session_.ImagesFolder() + L"MusicAlbum/x.jpg"), S_OK);
}

TEST_F(ScanArtTest, CoversNamedLikeASongOrAFilm)
{
    ScanArt art(store_, session_.ImagesFolder());
    const std::wstring song = Make("Song.mp3");
    Import(song, stypeAudio);
    const std::wstring cover = Make("Song.jpg");
    // A picture imported before its song came is taken away from the pictures.
    Import(cover, stypePicture);
    ASSERT_NE(ObjectOfPath(*store_, cover), nullptr);
    EXPECT_TRUE(art.FindAlbumArt(cover, nullptr));
    EXPECT_EQ(ObjectOfPath(*store_, cover), nullptr);
    EXPECT_EQ(Values(*ObjectOfPath(*store_, song), L"upnp:albumArtURI", false), std::vector<std::wstring>{cover});

    EXPECT_FALSE(art.FindAlbumArt(Make("Alone.jpg"), nullptr));
    // "Song.jpg" is not "song.mp3"'s: names compare exactly.
    Import(Make("Other.mp3"), stypeAudio);
    EXPECT_FALSE(art.FindAlbumArt(Make("other.jpg"), nullptr));

    const std::wstring film = Make("Film.avi");
    Import(film, stypeVideo);
    const std::wstring still = Make("Film.jpg");
    EXPECT_TRUE(art.FindAlbumArt(still, nullptr));
    EXPECT_EQ(Values(*ObjectOfPath(*store_, film), L"res", true), std::vector<std::wstring>{still});
    // A second picture is not added over the first.
    EXPECT_TRUE(art.FindAlbumArt(Make("Film.gif"), nullptr));
    EXPECT_EQ(Values(*ObjectOfPath(*store_, film), L"res", true), std::vector<std::wstring>{still});
}

TEST_F(ScanArtTest, FolderPicturesByTheScanFoldersStructure)
{
    const ScanFolderRecord record = GenreArtistAlbumFolders();
    ScanArt art(store_, session_.ImagesFolder());

    // The album folder "Rock/Band/Album": no sub-folder, letter "a".
    const std::wstring album = Utf8ToWide(media_.File("Rock/Band/Album"));
    Import(Make("Rock/Band/Album/t.mp3"), stypeAudio, {L"Band"});
    const std::wstring albumPicture = Make("Rock/Band/Album/folder.jpg");
    ASSERT_TRUE(MakeJpeg(WideToUtf8(albumPicture)));
    EXPECT_TRUE(art.FindAlbumArt(albumPicture, &record));
    const auto albumObject = ObjectOfPath(*store_, album);
    ASSERT_NE(albumObject, nullptr);
    EXPECT_EQ(Values(*albumObject, L"res", true), std::vector<std::wstring>{albumPicture});
    EXPECT_EQ(Values(*albumObject, L"upnp:albumArtURI", false), std::vector<std::wstring>{albumPicture});

    // The artist folder "Rock/Band": one level below, letter "s".
    const std::wstring band = Utf8ToWide(media_.File("Rock/Band"));
    std::int64_t id = -1;
    ASSERT_EQ(store_->GetOrCreateFolderObject(band, FALSE, &id), S_OK);
    const std::wstring bandPicture = Make("Rock/Band/folder.jpg");
    ASSERT_TRUE(MakeJpeg(WideToUtf8(bandPicture)));
    const std::wstring copy = session_.ImagesFolder() + L"MusicArtist/Band.jpg";
    // Before a media file of the scan folder was read its structure is not parsed:
    // folder art only, no container kind.
    ScanFolderRecord unparsed;
    unparsed.scanType = msptMusic;
    unparsed.directoryPattern = L"g\\s\\a";
    EXPECT_TRUE(art.FindAlbumArt(bandPicture, &unparsed));
    EXPECT_FALSE(std::filesystem::exists(WideToUtf8(copy)));
    EXPECT_TRUE(art.FindAlbumArt(bandPicture, &record));
    EXPECT_TRUE(IsDecodableJpeg(WideToUtf8(copy)));
    const auto artist = Container(L"object.container.person.musicArtist", L"Band");
    ASSERT_NE(artist, nullptr);
    EXPECT_EQ(Values(*artist, L"res", true), std::vector<std::wstring>{copy});
    EXPECT_TRUE(Values(*ObjectOfPath(*store_, band), L"upnp:albumArtURI", false).empty());

    // An existing picture in the Images folder is kept.
    std::ofstream(WideToUtf8(copy), std::ios::binary | std::ios::trunc) << "mine";
    EXPECT_TRUE(art.FindAlbumArt(bandPicture, &record));
    std::ifstream kept(WideToUtf8(copy), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "mine");
}

// Every start takes each folder picture again: one held exactly as it would be written
// leaves the library as it is, a changed one is written again.
TEST_F(ScanArtTest, AnUnchangedFolderPictureIsNotWrittenAgain)
{
    const ScanFolderRecord record = GenreArtistAlbumFolders();
    ScanArt art(store_, session_.ImagesFolder());

    const std::wstring album = Utf8ToWide(media_.File("Pop/Singer/Album"));
    Import(Make("Pop/Singer/Album/t.mp3"), stypeAudio, {L"Singer"});
    const std::wstring picture = Make("Pop/Singer/Album/folder.jpg");
    ASSERT_TRUE(MakeJpeg(WideToUtf8(picture)));
    ASSERT_TRUE(art.FindAlbumArt(picture, &record));
    const std::int64_t before = store_->ChangedRowCount();

    EXPECT_TRUE(art.FindAlbumArt(picture, &record));
    EXPECT_EQ(store_->ChangedRowCount(), before);
    const auto stored = ObjectOfPath(*store_, album);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(Values(*stored, L"upnp:albumArtURI", false), std::vector<std::wstring>{picture});
    EXPECT_EQ(Values(*stored, L"res", true), std::vector<std::wstring>{picture});

    // A new cover of another size under the same name.
    std::filesystem::remove(WideToUtf8(picture));
    ASSERT_TRUE(test_support::RunFfmpeg("-f lavfi -i testsrc=s=64x64 -frames:v 1 '" + WideToUtf8(picture) + "'"));
    DWORD updateId = 0;
    ASSERT_EQ(store_->GetUpdateId(stored->objectId.id, &updateId), S_FALSE);
    EXPECT_TRUE(art.FindAlbumArt(picture, &record));
    DWORD updated = 0;
    ASSERT_EQ(store_->GetUpdateId(stored->objectId.id, &updated), S_FALSE);
    EXPECT_GT(updated, updateId);
    // Its record is renewed in place of the old one, once: the next start finds it held.
    const auto renewed = ObjectOfPath(*store_, album);
    ASSERT_NE(renewed, nullptr);
    EXPECT_EQ(Values(*renewed, L"upnp:albumArtURI", false), std::vector<std::wstring>{picture});
    EXPECT_EQ(Values(*renewed, L"res", true), std::vector<std::wstring>{picture});
    EXPECT_EQ(PictureSizes(*renewed),
              std::vector<std::wstring>{std::to_wstring(std::filesystem::file_size(WideToUtf8(picture)))});
    const std::int64_t afterRenewal = store_->ChangedRowCount();
    EXPECT_TRUE(art.FindAlbumArt(picture, &record));
    EXPECT_EQ(store_->ChangedRowCount(), afterRenewal);
}

// A folder holding "folder.jpg" and a picture named like the folder: every start takes
// both. The first take keeps one of them as the folder's picture and gives each its
// album art URI; a second take leaves the folder's object exactly as it was, whichever
// picture comes first and whether the folder's object was made before the pictures.
TEST_F(ScanArtTest, AFolderWithTwoPicturesIsTheSameAfterASecondStart)
{
    const ScanFolderRecord record = GenreArtistAlbumFolders();
    ScanArt art(store_, session_.ImagesFolder());

    struct Case {
        std::string folder;
        bool picturesBeforeFolder;
        bool folderJpgFirst;
    };
    const Case cases[] = {
        {"Jazz/Quartet/Blue", true, true},
        {"Jazz/Quartet/Green", true, false},
        {"Jazz/Trio/Red", false, true},
        {"Jazz/Trio/White", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::wstring album = Utf8ToWide(media_.File(c.folder));
        const std::wstring folderJpg = album + L"/folder.jpg";
        const std::wstring named = album + album.substr(album.rfind(L'/')) + L".jpg";
        const auto makePictures = [&] {
            std::filesystem::create_directories(WideToUtf8(album));
            ASSERT_TRUE(MakeJpeg(WideToUtf8(folderJpg)));
            ASSERT_TRUE(MakeJpeg(WideToUtf8(named), "48x32"));
        };
        if (c.picturesBeforeFolder)
            makePictures();
        Import(Make(c.folder + "/t.mp3"), stypeAudio, {L"Band"});
        if (!c.picturesBeforeFolder)
            makePictures();
        const std::vector<std::wstring> order =
            c.folderJpgFirst ? std::vector{folderJpg, named} : std::vector{named, folderJpg};

        for (const std::wstring& picture : order)
            EXPECT_TRUE(art.FindAlbumArt(picture, &record));
        const auto first = ObjectOfPath(*store_, album);
        ASSERT_NE(first, nullptr);
        // A folder object made while "folder.jpg" was there holds it already.
        const std::wstring kept = c.picturesBeforeFolder ? folderJpg : order.front();
        EXPECT_EQ(Values(*first, L"res", true), std::vector<std::wstring>{kept});
        EXPECT_EQ(Values(*first, L"upnp:albumArtURI", false), order);

        const std::int64_t rows = store_->ChangedRowCount();
        for (const std::wstring& picture : order)
            EXPECT_TRUE(art.FindAlbumArt(picture, &record));
        EXPECT_EQ(store_->ChangedRowCount(), rows);
        const auto second = ObjectOfPath(*store_, album);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(Properties(*second), Properties(*first));
    }
}

} // namespace
