/*
 * Loads files into the source filter and checks the stream type it reports, the paths it turns
 * down and the bytes it hands out. The media type rows are written before each test, because the
 * typing looks them up, and the files are made in a folder owned by the fixture. Types are checked
 * both on the filter and on its output pin, which must agree. Refusals are tried on the filter
 * alone and again through a filter graph, which looks at the file itself first. Reading goes
 * through the pin's IAsyncReader.
 */
#include "platform/dshow/installed/AsyncFileSource.h"

#include "platform/com/TaskMem.h"
#include "platform/dshow/installed/GraphLayer.h"

#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/FilterGraph.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/MediaTypeRows.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/text/Utf.h"
#include "support/MediaTools.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>

namespace {

using test_support::RunFfmpeg;

class AsyncFileSourceTest : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so no test goes on without the rows.
    void SetUp() override { ASSERT_EQ(WriteMediaTypeRows(), ERROR_SUCCESS); }

    // The name is appended as it is, so DataFolder has to end with a separator.
    std::string Path(const char* name) const { return folders_.DataFolder() + name; }

    folder_test::IsolatedFolders folders_;
};

TEST_F(AsyncFileSourceTest, TypesTheStreamByExtensionRowThenCheckBytes)
{
    // Both strings end with a space because further arguments are joined straight onto them.
    const std::string picture = "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 ";
    const std::string sound = "-f lavfi -i sine=duration=1 ";
    ASSERT_TRUE(RunFfmpeg(picture + sound + "-c:v mpeg4 -c:a libmp3lame '" + Path("clip.avi") + "'"));
    ASSERT_TRUE(RunFfmpeg(picture + sound + "-c:v mpeg1video -c:a mp2 -f mpeg '" + Path("system.mpg") + "'"));
    ASSERT_TRUE(RunFfmpeg(picture + sound + "-c:v mpeg2video -c:a mp2 -f vob '" + Path("program.mpg") + "'"));
    ASSERT_TRUE(RunFfmpeg(sound + "-c:a pcm_s16le '" + Path("sound.wav") + "'"));
    ASSERT_TRUE(RunFfmpeg(picture + sound + "-c:v mpeg4 -c:a libmp3lame '" + Path("film.mkv") + "'"));
    // Leaves the same kind of content under two names: renamed.bin can only be known by its bytes,
    // while the clip.avi made again below also has its extension.
    ASSERT_EQ(std::rename(Path("clip.avi").c_str(), Path("renamed.bin").c_str()), 0);
    ASSERT_TRUE(RunFfmpeg(picture + sound + "-c:v mpeg4 -c:a libmp3lame '" + Path("clip.avi") + "'"));

    struct Case {
        const char* file;
        GUID subtype;
    };
    // The two .mpg files share an extension but need different subtypes, so their content has to
    // decide. The .mkv file matches nothing and keeps a null subtype, yet it still loads as a
    // stream.
    const Case cases[] = {
        {"clip.avi", MEDIASUBTYPE_Avi},           {"renamed.bin", MEDIASUBTYPE_Avi},
        {"system.mpg", MEDIASUBTYPE_MPEG1System}, {"program.mpg", MEDIASUBTYPE_MPEG2_PROGRAM},
        {"sound.wav", MEDIASUBTYPE_WAVE},         {"film.mkv", GUID_NULL},
    };
    for (const Case& c : cases) {
        auto source = MakeComObject<AsyncFileSource>();
        const std::wstring path = Utf8ToWide(Path(c.file));
        ASSERT_EQ(source->Load(path.c_str(), nullptr), S_OK) << c.file;
        LPWSTR name = nullptr;
        CMediaType type;
        ASSERT_EQ(source->GetCurFile(&name, &type), S_OK) << c.file;
        EXPECT_EQ(std::wstring(name), path) << c.file;
        // GetCurFile hands over a string that the caller must free. The comparison above is an
        // EXPECT, so this line is reached even when the names differ.
        CoTaskMemFree(name);
        EXPECT_EQ(type.majortype, MEDIATYPE_Stream) << c.file;
        EXPECT_EQ(type.subtype, c.subtype) << c.file;
        ComPtr<IPin> pin;
        ASSERT_EQ(source->FindPin(L"Output", pin.GetAddressOf()), S_OK) << c.file;
        CMediaType offered;
        EXPECT_EQ(source->GetPin(0)->GetMediaType(0, &offered), S_OK) << c.file;
        EXPECT_EQ(offered.subtype, c.subtype) << c.file;
    }

    auto given = MakeComObject<AsyncFileSource>();
    CMediaType program(MEDIATYPE_Stream);
    program.SetSubtype(MEDIASUBTYPE_MPEG2_PROGRAM);
    // The content and the extension both say AVI, so only the type passed in can give the MPEG-2
    // result.
    ASSERT_EQ(given->Load(Utf8ToWide(Path("clip.avi")).c_str(), &program), S_OK);
    EXPECT_EQ(given->StreamType().subtype, MEDIASUBTYPE_MPEG2_PROGRAM) << "the caller's type wins";
}

TEST_F(AsyncFileSourceTest, RefusesWhatIsNoRegularFileBeforeReadingIt)
{
    // Opening a FIFO for reading normally blocks until someone opens it for writing, and nobody
    // does here: a source that opened it before checking its kind would hang the test.
    const std::string fifo = Path("pipe.avi");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A folder with a film's extension shows that the name alone does not get a path accepted.
    const std::string folder = Path("folder.avi");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    struct Case {
        std::string path;
        HRESULT result;
    };
    const Case cases[] = {
        {fifo, E_INVALIDARG},
        {folder, E_INVALIDARG},
        {"/dev/zero", E_INVALIDARG},
        {"relative.avi", E_INVALIDARG},
        {Path("missing.avi"), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
    };
    ASSERT_EQ(RegisterGraphLayer(), S_OK);
    ComPtr<CFilterGraph> graph = MakeComObject<CFilterGraph>();
    for (const Case& c : cases) {
        auto source = MakeComObject<AsyncFileSource>();
        EXPECT_EQ(source->Load(Utf8ToWide(c.path).c_str(), nullptr), c.result) << c.path;
        // The pin appears only with a loaded file, so a refused one must leave the filter without
        // any.
        EXPECT_EQ(source->GetPinCount(), 0) << c.path;
        // The graph's own look at the first bytes must not wait for a FIFO's writer either.
        ComPtr<IBaseFilter> added;
        EXPECT_EQ(graph->AddSourceFilter(Utf8ToWide(c.path).c_str(), nullptr, added.GetAddressOf()),
                  c.path == "/dev/zero" ? VFW_E_UNSUPPORTED_STREAM : c.result)
            << c.path;
    }
}

TEST_F(AsyncFileSourceTest, ReadsAtAnyPositionAndReportsTheEnd)
{
    std::string bytes;
    // Each byte is its own position modulo 256, so any byte read back tells where it came from.
    for (int index = 0; index < 1000; ++index)
        bytes += static_cast<char>(index);
    // The temporary stream is closed at the end of this statement, so the whole file is on disk
    // before Load opens it.
    std::ofstream(Path("bytes.bin"), std::ios::binary) << bytes;
    auto source = MakeComObject<AsyncFileSource>();
    ASSERT_EQ(source->Load(Utf8ToWide(Path("bytes.bin")).c_str(), nullptr), S_OK);
    ComPtr<IAsyncReader> reader;
    ASSERT_EQ(source->GetPin(0)->QueryInterface(IAsyncReader::Iid, reinterpret_cast<void**>(reader.GetAddressOf())),
              S_OK);
    LONGLONG total = 0;
    LONGLONG available = 0;
    ASSERT_EQ(reader->Length(&total, &available), S_OK);
    EXPECT_EQ(total, 1000);
    EXPECT_EQ(available, 1000);
    BYTE buffer[16];
    ASSERT_EQ(reader->SyncRead(900, 16, buffer), S_OK);
    EXPECT_EQ(buffer[0], static_cast<BYTE>(900 % 256));
    ASSERT_EQ(reader->SyncRead(10, 4, buffer), S_OK) << "backwards";
    EXPECT_EQ(buffer[0], 10);
    ASSERT_EQ(reader->SyncRead(995, 16, buffer), S_FALSE) << "past the end";
    EXPECT_EQ(buffer[4], static_cast<BYTE>(999 % 256));
    // Only positions 995 to 999 exist, filling buffer[0] to buffer[4], the last being 999 - 768 =
    // 231. The first read left 905 - 768 = 137 in buffer[5] and the second wrote four bytes only,
    // so a 0 here shows that the rest of the buffer is cleared.
    EXPECT_EQ(buffer[5], 0);
}

} // namespace
