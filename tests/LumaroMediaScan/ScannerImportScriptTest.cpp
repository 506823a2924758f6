/*
 * Runs the real scanner program beside small import scripts and checks, through its log and the
 * library it leaves, which script functions took effect and what they changed. A test writes
 * ImportScript.js first, then queues files and lets the scanner run to its end, and after that
 * reads the log or the objects. The store opened in SetUp uses the same data folder as the scanner
 * process, so the test sees the stored results themselves.
 */
#include <gtest/gtest.h>

#include "LumaroMediaScan/ScanImportHelpers.h"
#include "idl/MediaScanPathType.h"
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
namespace fs = std::filesystem;

// The real scanner with an "ImportScript.js" in its install folder, importing tagged
// MP3 files of one music folder; this process reads the results through its own store.
class ScannerImportScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Throws when the copy fails, which ends the test before the library is opened.
        fs::copy_file(LUMARO_SOURCE_DIR "/Suffixes.xml", launcher_.InstallFolder() + "Suffixes.xml");
        store_ = OpenLibrary(launcher_.WideDataFolder());
        ASSERT_NE(store_, nullptr);
        folder_ = media_.File("Music");
        fs::create_directories(folder_);
        ASSERT_TRUE(AddScanFolder(*store_, Utf8ToWide(folder_), msptMusic));
    }

    void WriteScript(const std::string& text)
    {
        // The unnamed stream is closed at the end of this statement, so the text is on disk before
        // the scanner process starts.
        std::ofstream(launcher_.InstallFolder() + "ImportScript.js", std::ios::binary) << text;
    }

    // Tagged MP3 files with title "Tag Title" and genre "Tag Genre" in the music folder,
    // queued as new files and imported by one session.
    void Import(const std::vector<std::string>& names)
    {
        // Made outside the scan folder, so that the music folder holds nothing but the queued
        // copies.
        const std::string song = template_.File("song.mp3");
        ASSERT_TRUE(test_support::RunFfmpeg("-f lavfi -i sine=duration=0.2 -c:a libmp3lame -id3v2_version 3"
                                            " -metadata title='Tag Title' -metadata genre='Tag Genre' '"
                                            + song + "'"));
        launcher_.NewSession();
        for (const std::string& name : names) {
            // Without an overwrite option copy_file throws when the target exists, so a test can
            // use a name once.
            fs::copy_file(song, folder_ + "/" + name);
            ASSERT_EQ(launcher_.Queue()->Add(Utf8ToWide(folder_ + "/" + name), L"", fctNew, FileQueueMonitorChange),
                      S_OK);
        }
        ASSERT_TRUE(launcher_.Start());
        // The queue must be empty before the session is replaced, and the exit code is awaited
        // last: on return the scanner has ended and Object reads a finished library. A failed
        // ASSERT leaves just this helper, so callers still check their objects for null.
        ASSERT_TRUE(launcher_.WaitUntilEmpty());
        launcher_.ReplaceSession();
        ASSERT_EQ(launcher_.Wait(), 0);
    }

    std::unique_ptr<MediaObject> Object(const std::string& name)
    {
        return ObjectOfPath(*store_, Utf8ToWide(folder_ + "/" + name));
    }

    ScannerLauncher launcher_{LUMARO_MEDIASCAN_PROGRAM};
    TemporaryFolder media_{"lumaro-scan-media"};
    TemporaryFolder template_{"lumaro-scan-template"};
    MediaStore* store_ = nullptr;
    std::string folder_;
};

TEST_F(ScannerImportScriptTest, InitRunsWithTheLibraryAndUninitWhenTheSessionEnds)
{
    WriteScript("function Init() { host.alert('init ' + host.GetApplicationPath()); }\n"
                "function Uninit() { host.alert('uninit ' + (host.database != null)); }\n");
    // The launcher starts the scanner only for a queue that holds something.
    ASSERT_EQ(launcher_.Queue()->Add(Utf8ToWide(media_.Path()), L"", fctImport, FileQueueRequest), S_OK);
    ASSERT_EQ(launcher_.RunSession(), 0);
    const std::string log = launcher_.LogText();
    // The install folder must be followed directly by the line end: the script has to get the path
    // with its closing slash, as InstallFolder gives it.
    const auto init = log.find(" Lumaro Importer: init " + launcher_.InstallFolder() + "\r\n");
    // "true" means that host.database was still set when Uninit ran.
    const auto uninit = log.find(" Lumaro Importer: uninit true\r\n");
    ASSERT_NE(init, std::string::npos) << log;
    ASSERT_NE(uninit, std::string::npos) << log;
    EXPECT_LT(init, uninit);
    EXPECT_EQ(log.find("Failed to open"), std::string::npos) << log;
}

TEST_F(ScannerImportScriptTest, TheScriptChangesOnlyTheFilesItCallsImportable)
{
    // The file names steer the script. "other.mp3" lacks "change", so it must keep its tags;
    // "change-mood.mp3" passes and gets a new title and a mood; "change-nogenre.mp3" passes and
    // loses its genre.
    WriteScript("function IsImportable(filename, stype) {\n"
                "  return stype == stypeAudio && filename.indexOf('change') >= 0;\n"
                "}\n"
                "function Import(filename, stype, obj) {\n"
                "  obj.ChangePropertyStringValue('dc:title', 'X ' + obj.GetPropertyStringValue('dc:title'));\n"
                "  if (filename.indexOf('mood') >= 0) obj.GetProperties('upnp:lmrmood').AddStringValue('calm');\n"
                "  if (filename.indexOf('nogenre') >= 0) obj.RemoveProperty('upnp:genre');\n"
                "}\n");
    // The file without a genre goes first: the reader fills an empty genre from a track of
    // the same album already in the library.
    Import({"change-nogenre.mp3", "change.mp3", "other.mp3", "change-mood.mp3"});

    const auto changed = Object("change.mp3");
    const auto other = Object("other.mp3");
    const auto mood = Object("change-mood.mp3");
    const auto noGenre = Object("change-nogenre.mp3");
    ASSERT_TRUE(changed && other && mood && noGenre) << launcher_.LogText();
    EXPECT_EQ(changed->GetElementValue(L"dc:title", L""), L"X Tag Title");
    EXPECT_EQ(changed->GetElementValue(L"upnp:genre", L""), L"Tag Genre");
    EXPECT_EQ(other->GetElementValue(L"dc:title", L""), L"Tag Title");
    EXPECT_EQ(other->GetElementValue(L"upnp:lmrmood", L""), L"");
    EXPECT_EQ(mood->GetElementValue(L"upnp:lmrmood", L""), L"calm");
    EXPECT_EQ(noGenre->GetElementValue(L"dc:title", L""), L"X Tag Title");
    // Empty although the file's tag says "Tag Genre": the script's removal has to win over the
    // tag.
    EXPECT_EQ(noGenre->GetElementValue(L"upnp:genre", L""), L"");
}

TEST_F(ScannerImportScriptTest, AScriptThatThrowsEverywhereImportsEverything)
{
    WriteScript("function Init() { throw new Error('init fails'); }\n"
                "function IsImportable(filename, stype) { throw new Error('asking fails'); }\n"
                "function Import(filename, stype, obj) { throw new Error('import fails'); }\n"
                "function Uninit() { throw new Error('uninit fails'); }\n");
    // Two files, so that the errors of the first are shown not to stop the second.
    Import({"a.mp3", "b.mp3"});
    for (const char* name : {"a.mp3", "b.mp3"}) {
        const auto object = Object(name);
        ASSERT_NE(object, nullptr) << name;
        EXPECT_EQ(object->GetElementValue(L"dc:title", L""), L"Tag Title");
    }
    const std::string log = launcher_.LogText();
    for (const char* message : {"init fails", "asking fails", "uninit fails"})
        EXPECT_NE(log.find(message), std::string::npos) << message;
}

TEST_F(ScannerImportScriptTest, AScriptWithOnlyImportIsNeverAskedThroughTheReader)
{
    // With no IsImportable in the script the file is still imported from its tags, but Import must
    // not be called for it. If it were, its alert would appear in the log, as the alerts of Init
    // and Uninit do in the first test.
    WriteScript("function Import(filename, stype, obj) { host.alert('imported ' + filename); }\n");
    Import({"a.mp3"});
    ASSERT_NE(Object("a.mp3"), nullptr);
    EXPECT_EQ(launcher_.LogText().find("imported"), std::string::npos);
}

} // namespace
