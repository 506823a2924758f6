// The HTTP range source against the real media server, in a private network namespace
// with 127.0.0.1 admitted: a served file read whole and from elsewhere.
#include "Lumaro/graph/sources/HttpStreamSource.h"
#include "LumaroDMS/DmsTestHelpers.h"
#include "LumaroDMS/ServedLibraryHelpers.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/MediaTypeRows.h"
#include "support/NetworkNamespace.h"
#include "upnp/soap/HttpAnswerHelpers.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>

namespace {

using namespace dms_test;

TEST(HttpStreamSourceAgainstDms, ReadsAServedFileWholeAndFromElsewhere)
{
    REQUIRE_PRIVATE_NETWORK();
    DmsFolders folders;
    ASSERT_TRUE(InstallSuffixes(LUMARO_SOURCE_DIR "/Suffixes.xml"));
    ASSERT_EQ(WriteMediaTypeRows(), ERROR_SUCCESS);
    // The fixed seed makes the same bytes on every run, so a failure can be repeated. The 17 bytes
    // beyond 3 MiB leave a short last piece for the read loop.
    std::mt19937 random(7);
    std::string file(3 * 1024 * 1024 + 17, '\0');
    for (auto& byte : file)
        byte = static_cast<char>(random());
    ServedLibrary library(folders, {{"clip.mp3", file}});
    ASSERT_TRUE(library.Ok());
    DmsProgram program(folders);
    ASSERT_TRUE(program.Started());
    // The server has to have started before the Browse request goes out, and the library has to
    // exist before the server does.
    ASSERT_TRUE(program.WaitForLog("Service started")) << program.Log();
    const std::string answer =
        Exchange(SoapRequestText("/ContentDirectory/control", "Browse",
                                 BrowseBody(std::to_string(library.Container()), "BrowseDirectChildren")));
    std::smatch match;
    const std::string didl = ElementText(soap_test::SplitAnswer(answer).body, "Result");
    // Takes the text of the first res element, the address under which the server offers the file.
    // Only one file is in the library.
    ASSERT_TRUE(std::regex_search(didl, match, std::regex("<res[^>]*>([^<]*)</res>"))) << didl;
    // Only the path comes from the server's answer. Host and port are set here, so the request
    // goes to the loopback address whatever host the answer names.
    const std::string url = "http://127.0.0.1:" + std::to_string(ServerPort) + UrlPath(match[1]);

    HRESULT hr = E_FAIL;
    ComPtr<HttpStreamSource> source = CreateHttpStreamSource(nullptr, &hr);
    ASSERT_EQ(hr, S_OK);
    ASSERT_EQ(source->Load(std::wstring(url.begin(), url.end()).c_str(), nullptr), S_OK);
    EXPECT_EQ(source->MediaType().subtype, MEDIASUBTYPE_MPEG1Audio);
    ComPtr<IAsyncReader> reader;
    ASSERT_EQ(source->GetPin(0)->QueryInterface(IAsyncReader::Iid, reinterpret_cast<void**>(reader.GetAddressOf())),
              S_OK);
    LONGLONG total = 0;
    LONGLONG available = 0;
    ASSERT_EQ(reader->Length(&total, &available), S_OK);
    ASSERT_EQ(total, static_cast<LONGLONG>(file.size()));
    std::string read(file.size(), '\0');
    constexpr LONG kPiece = 65536;
    // 3145745 bytes make 48 full pieces and a last one of 17. The length is cut to what remains,
    // because a full piece there would ask for bytes past the end.
    for (LONGLONG at = 0; at < total; at += kPiece) {
        const LONG length = static_cast<LONG>(std::min<LONGLONG>(kPiece, total - at));
        ASSERT_EQ(reader->SyncRead(at, length, reinterpret_cast<BYTE*>(read.data() + at)), S_OK) << at;
    }
    EXPECT_TRUE(read == file);
    std::string middle(1000, '\0');
    // The loop left off at the end of the file, so this read has to go back to an offset that
    // isn't on a piece boundary.
    ASSERT_EQ(reader->SyncRead(1234567, 1000, reinterpret_cast<BYTE*>(middle.data())), S_OK);
    EXPECT_TRUE(middle == file.substr(1234567, 1000));
    source = nullptr;
    EXPECT_EQ(0, program.Stop()) << program.Log();
}

} // namespace
