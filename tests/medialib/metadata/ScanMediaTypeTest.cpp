// Typing files for the folder scanner, companion pictures included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/MediaFileTypes.h"
#include "idl/MediaScanPathType.h"
#include "medialib/art/ArtTestHelpers.h"
#include "medialib/metadata/ScanMediaType.h"
#include "support/FakeMediaHostHooks.h"

using namespace art_test;

namespace {

class ScanMediaTypeTest : public ::testing::Test {
protected:
    void SetUp() override { MediaFileTypes::Init(Utf8ToWide(LUMARO_SOURCE_DIR "/Suffixes.xml"), L""); }

    ArtTree tree_;
};

// Each directory is a separate case, so a companion in one cannot affect another. A picture counts
// as msptPicture only when it stands alone: in "e" the neighbour photo.txt is not media, so
// photo.jpg stays a picture.
TEST_F(ScanMediaTypeTest, ClassifiesByExtensionAndCompanions)
{
    // Companions match by stem without regard to case (Song.mp3 with song.jpg), and only the last
    // extension is cut off, so a.b.png belongs to a.b.mp3. The whole tree must exist before the
    // first question, since the answer depends on neighbouring files.
    for (const char* name : {"a/folder.jpg", "b/Folder.JPG", "c/song.mp3", "c/song.jpg", "d/Song.mp3", "d/song.jpg",
                             "e/photo.jpg", "e/photo.txt", "f/film.mkv", "f/FILM.gif", "g/list.m3u", "g/list.bmp",
                             "h/sub.srt", "h/x.mmd", "h/x.unknown", "i/a.b.mp3", "i/a.b.png"})
        tree_.MediaFile(name);
    struct Case {
        const char* name;
        int expected;
    };
    const std::vector<Case> cases = {
        {"a/folder.jpg", msptNotDetermined}, {"b/Folder.JPG", msptNotDetermined}, {"c/song.jpg", msptNotDetermined},
        {"d/song.jpg", msptNotDetermined},   {"e/photo.jpg", msptPicture},        {"f/FILM.gif", msptNotDetermined},
        {"g/list.bmp", msptNotDetermined},   {"i/a.b.png", msptNotDetermined},    {"c/song.mp3", msptMusic},
        {"g/list.m3u", msptMusic},           {"f/film.mkv", msptMovie},           {"h/sub.srt", msptMovie},
        {"h/x.mmd", msptNotDetermined},      {"h/x.unknown", msptNotDetermined},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetScanMediaType(Utf8ToWide(tree_.Media(c.name))), c.expected) << c.name;
    // These paths are not created: the extension alone decides, in either case, and a name without
    // one gives 0.
    EXPECT_EQ(ClassifyFileExtension(L"/x/y.MP3"), 1);
    EXPECT_EQ(ClassifyFileExtension(L"/x/y.srt"), 6);
    EXPECT_EQ(ClassifyFileExtension(L"/x/y"), 0);
}

TEST_F(ScanMediaTypeTest, AskTheHostOnlyForKnownExtensions)
{
    test_support::FakeMediaHostHooks hooks;
    // Declared after hooks, whose address it holds, so it is destroyed first.
    test_support::ScopedMediaHostHooks installed(&hooks);
    const std::wstring refused = Utf8ToWide(tree_.MediaFile("song.mp3"));
    hooks.refusedPaths.insert(refused);
    EXPECT_EQ(GetScanMediaType(refused), msptNotDetermined);
    EXPECT_EQ(GetScanMediaType(Utf8ToWide(tree_.MediaFile("other.mp3"))), msptMusic);
    EXPECT_EQ(GetScanMediaType(Utf8ToWide(tree_.MediaFile("x.unknown"))), msptNotDetermined);
    // Two questions for three files, in call order: x.unknown is settled by its extension before
    // the host is asked.
    EXPECT_EQ(hooks.playableQuestions, (std::vector<std::wstring>{refused, Utf8ToWide(tree_.Media("other.mp3"))}));
}

} // namespace
