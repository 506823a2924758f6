// Stand-alone objects for files and URLs outside the library.
#include "medialib/metadata/MediaObjectForFile.h"

#include "common/MediaFileTypes.h"
#include "medialib/didl/MediaObject.h"
#include "platform/text/Utf.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Runs a table of paths and URLs through CreateMediaObjectForFile. Cases that give only three
// values expect no object, and their blank strings are not compared, because the loop moves on
// after a null result.
TEST(MediaObjectForFileTest, FilesAndUrls)
{
    test_support::TemporaryFolder folder;
    const std::string root = folder.Path() + "/";
    std::ofstream(root + "Suffixes.xml")
        << "<Suffixes><s name=\"mp3\" type=\"audio\" mime=\"audio/mpeg\" prot=\"http-get:*:audio/mpeg:*\"/>"
           "<s name=\"asf\" type=\"video\" mime=\"video/x-ms-asf\" prot=\"http-get:*:video/x-ms-asf:*\"/>"
           "<s name=\"jpg\" type=\"picture\" mime=\"image/jpeg\" prot=\"http-get:*:image/jpeg:*\"/>"
           "<s name=\"txt\" type=\"other\"/></Suffixes>";
    MediaFileTypes::Init(Utf8ToWide(root + "Suffixes.xml"), L"");
    // A directory with an audio suffix: the refusal of "m/folder.mp3" below then comes from its
    // not being a file, since "song.mp3" with the same suffix is accepted.
    std::filesystem::create_directories(root + "m/folder.mp3");
    for (const char* name : {"m/song.mp3", "m/a b.mp3", "m/pic.jpg", "m/notes.txt"})
        std::ofstream(root + name) << "x";
    const std::wstring m = Utf8ToWide(root + "m");
    // The escape has to be decoded for the title "a b.mp3" and for the parent folder, while the
    // object's id keeps the URL text as it was passed.
    const std::wstring fileUrl = L"file://" + Utf8ToWide(root) + L"m/a%20b.mp3";

    struct Case {
        std::wstring text;
        bool allowPictures;
        bool made;
        std::wstring className = {};
        std::wstring title = {};
        std::wstring parent = {};
    };
    const std::wstring audio = L"object.item.audioItem";
    const std::wstring video = L"object.item.videoItem";
    const std::wstring image = L"object.item.imageItem";
    // Titles of files keep their suffix, those of URLs lose it. A URL's type comes from its path
    // without the query, so "v.asf?x=1.mp3" is video and not audio. Without a suffix it counts as
    // video, and the dot in "dir.d" is not taken for one. "pic.gif" is made although pictures are
    // not allowed and the table above lacks "gif"; the picture flag holds back "pic.jpg" on disk
    // only.
    for (const Case& c : {
             Case{m + L"/song.mp3", false, true, audio, L"song.mp3", m},
             Case{fileUrl, false, true, audio, L"a b.mp3", m},
             Case{L"file://host/x.mp3", false, false},
             Case{m + L"/folder.mp3", false, false},
             Case{m + L"/missing.mp3", false, false},
             Case{m + L"/notes.txt", true, false},
             Case{m + L"/pic.jpg", false, false},
             Case{m + L"/pic.jpg", true, true, image, L"pic.jpg", m},
             Case{L"http://h/v.asf?x=1.mp3", false, true, video, L"v", L""},
             Case{L"http://h/pic.gif", false, true, image, L"pic", L""},
             Case{L"http://h/stream", false, true, video, L"stream", L""},
             Case{L"http://h/dir.d/stream", false, true, video, L"stream", L""},
         }) {
        const auto object = CreateMediaObjectForFile(c.text, nullptr, c.allowPictures);
        ASSERT_EQ(object != nullptr, c.made) << testing::PrintToString(c.text);
        if (!object)
            continue;
        EXPECT_EQ(object->objectId.GetText(), c.text);
        EXPECT_EQ(object->name.GetText(), L"item");
        EXPECT_EQ(object->upnpClass.GetText(), c.className) << testing::PrintToString(c.text);
        EXPECT_EQ(object->parentId.GetText(), c.parent) << testing::PrintToString(c.text);
        // The title is expected as the first element, so the list must not be empty before front()
        // is called.
        ASSERT_FALSE(object->elements.empty());
        EXPECT_EQ(object->elements.front()->value.GetText(), c.title) << testing::PrintToString(c.text);
        EXPECT_TRUE(object->IsRestricted());
        EXPECT_FALSE(object->IsSearchable());
        EXPECT_FALSE(object->IsContainer());
    }
}

}
