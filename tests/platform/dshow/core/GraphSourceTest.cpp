/*
 * Checks how a graph turns a path or URL into a loaded source filter. The media type rows are
 * written first and a stub source is installed for one protocol and two extensions.
 * AddSourceFilter then has to pick the source and hand it the type of the matching row, and
 * RenderFile has to build on that or leave the graph empty. The row matching is also tested by
 * itself, on rows held in memory.
 */
#include "platform/com/TaskMem.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/FilterGraph.h"
#include "platform/dshow/core/GraphTestHelpers.h"
#include "platform/dshow/core/MediaTypeRows.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/text/Utf.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace graph_test;

namespace {
// The length is given because the text holds zero bytes; without it the string would end after
// five bytes. Four groups of four make the 16.
const std::string kRiffWave = std::string("RIFF\x24\0\0\0WAVEfmt ", 16);

class GraphSourceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(WriteMediaTypeRows(), ERROR_SUCCESS); }

    // The temporary stream closes at the end of its statement, so the file is complete before its
    // path is returned. Binary mode keeps the bytes unchanged.
    std::wstring File(const char* name, const std::string& bytes)
    {
        const std::string path = folders_.DataFolder() + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return Utf8ToWide(path);
    }

    folder_test::IsolatedFolders folders_;
    // Leaves out .xyz and rtsp, which the failing cases below rely on.
    InstalledClass source_ =
        InstalledClass::Of<FileSourceStub>(MERIT_NORMAL, {{REG_PINFLAG_B_OUTPUT, 1, {{MEDIATYPE_Video, kSubtypeA}}}},
                                           L"Stub Source", GUID_NULL, {L"http"}, {L".avi", L".bin"});
    ComPtr<CFilterGraph> graph_ = MakeComObject<CFilterGraph>();
};

TEST_F(GraphSourceTest, AddSourceFilterLoadsTheInstalledSourceWithTheRowsType)
{
    // A null subtype in a successful case means that the source was loaded without a type.
    struct Case {
        const char* what;
        std::wstring path;
        HRESULT result;
        GUID subtype;
    };
    // The first two files hold the same bytes: clip.AVI gets its type from the extension row,
    // sound.bin from its content. The refused file differs from the first by name and not by
    // content.
    const Case cases[] = {
        {"the extension row comes first, in any case", File("clip.AVI", kRiffWave), S_OK, MEDIASUBTYPE_Avi},
        {"else the check bytes", File("sound.bin", kRiffWave), S_OK, MEDIASUBTYPE_WAVE},
        {"bytes no row knows leave the type to the source", File("noise.bin", "noise"), S_OK, GUID_NULL},
        {"a URL goes by its protocol", L"HTTP://127.0.0.1/film.xyz", S_OK, GUID_NULL},
        {"no installed source opens the extension", File("film.xyz", kRiffWave), VFW_E_UNSUPPORTED_STREAM, GUID_NULL},
        {"nor the protocol", L"rtsp://127.0.0.1/film.avi", VFW_E_UNSUPPORTED_STREAM, GUID_NULL},
        {"a refused load", File("refused.avi", kRiffWave), E_FAIL, GUID_NULL},
    };
    for (const Case& c : cases) {
        ComPtr<IBaseFilter> source;
        ASSERT_EQ(graph_->AddSourceFilter(c.path.c_str(), nullptr, source.GetAddressOf()), c.result) << c.what;
        ComPtr<IBaseFilter> named;
        // A failure must leave no trace: no pointer for the caller and no filter under that name
        // in the graph.
        if (FAILED(c.result)) {
            EXPECT_EQ(source, nullptr) << c.what;
            EXPECT_EQ(graph_->FindFilterByName(c.path.c_str(), named.GetAddressOf()), VFW_E_NOT_FOUND) << c.what;
            continue;
        }
        // No name was passed to AddSourceFilter, so the filter goes by its path.
        EXPECT_EQ(graph_->FindFilterByName(c.path.c_str(), named.GetAddressOf()), S_OK) << c.what;
        ComPtr<IFileSourceFilter> loaded;
        ASSERT_EQ(source.As(&loaded), S_OK);
        LPWSTR name = nullptr;
        CMediaType type;
        ASSERT_EQ(loaded->GetCurFile(&name, &type), S_OK);
        EXPECT_EQ(std::wstring(name), c.path) << c.what;
        CoTaskMemFree(name);
        EXPECT_EQ(type.majortype, c.subtype == GUID_NULL ? GUID_NULL : MEDIATYPE_Stream) << c.what;
        EXPECT_EQ(type.subtype, c.subtype) << c.what;
        graph_->RemoveFilter(source.Get());
    }
}

// The same file is rendered twice. Without a renderer the call fails, and the empty enumeration
// shows that the source was taken out again; once a renderer for the stub's output type is
// installed, both filters stay.
TEST_F(GraphSourceTest, RenderFileRendersTheSourceOrRemovesItAgain)
{
    const std::wstring path = File("clip.avi", kRiffWave);
    EXPECT_EQ(graph_->RenderFile(path.c_str(), nullptr), VFW_E_CANNOT_RENDER);
    ComPtr<IEnumFilters> filters;
    ASSERT_EQ(graph_->EnumFilters(filters.GetAddressOf()), S_OK);
    ComPtr<IBaseFilter> left;
    EXPECT_EQ(filters->Next(1, left.GetAddressOf(), nullptr), S_FALSE);

    auto renderer = InstalledClass::Of<NullRenderer>(
        MERIT_NORMAL, {{REG_PINFLAG_B_RENDERER, 1, {{MEDIATYPE_Video, kSubtypeA}}}}, L"Null Renderer");
    ASSERT_EQ(graph_->RenderFile(path.c_str(), nullptr), S_OK);
    ComPtr<IBaseFilter> source;
    ASSERT_EQ(graph_->FindFilterByName(path.c_str(), source.GetAddressOf()), S_OK);
    ComPtr<IBaseFilter> added;
    EXPECT_EQ(graph_->FindFilterByName(L"Null Renderer", added.GetAddressOf()), S_OK);
}

// In the text of a rule the parts are offset, length, mask and value.
TEST(MediaTypeRowMatchTest, ChecksStayInsideTheBytesAndEmptySetsMatchNothing)
{
    auto rule = [](const wchar_t* text) {
        CheckByteRule parsed;
        ParseCheckBytes(text, &parsed);
        return parsed;
    };
    const GUID first = SubtypeFromCode(MakeFourcc("TST1"));
    const GUID second = SubtypeFromCode(MakeFourcc("TST2"));
    // For the last row, bytes 1 and 2 are masked with F0: 0xAF and 0xBE become A0 and B0, which
    // match. The middle row must match nothing: it has an empty set, a group over bytes 250 to 257
    // that runs two past a 256-byte buffer, and one with a negative offset.
    const std::vector<MediaTypeRow> rows = {
        {MEDIATYPE_Stream, GUID_NULL, L"mp4", {}},
        {MEDIATYPE_Stream, first, L"", {rule(L""), rule(L"250,8,,0000000000000000"), rule(L"-4,4,,00000000")}},
        {MEDIATYPE_Stream, second, L"", {rule(L"1,2,F0F0,A0B0")}},
    };
    struct Case {
        const char* what;
        const wchar_t* extension;
        std::vector<BYTE> bytes;
        // Compared by address, so it has to point into the vector that is searched.
        const MediaTypeRow* expected;
    };
    const Case cases[] = {
        {"an extension row without a subtype does not decide", L"MP4", {0, 0xAF, 0xBE}, &rows[2]},
        {"masked bytes", L"", {0, 0xAF, 0xBE}, &rows[2]},
        {"a group past the bytes", L"", {0, 0xA0}, nullptr},
        {"a group past 256 bytes never matches zeros", L"", std::vector<BYTE>(256), nullptr},
        {"nothing to check", L"", {}, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindMediaTypeRow(rows, c.extension, c.bytes.data(), c.bytes.size()), c.expected) << c.what;
}
}
