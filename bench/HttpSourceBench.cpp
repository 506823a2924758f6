// The HTTP range source reading a 128 MiB file that LumaroDMS serves over loopback, in
// a private network namespace of its own: prints the median MB/s of three sequential
// reads in 64 KiB pieces, the way a parser pulls through the source's output pin.
#include "Lumaro/graph/sources/HttpStreamSource.h"
#include "LumaroDMS/DmsTestHelpers.h"
#include "LumaroDMS/ServedLibraryHelpers.h"
#include "PrivateNetworkMain.h"
#include "platform/dshow/core/MediaTypeRows.h"
#include "upnp/soap/HttpAnswerHelpers.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <regex>
#include <vector>

namespace {

// Times how fast HttpStreamSource can be read from end to end while a real LumaroDMS process
// serves the file. RunInNamespace fills a library with one file of random bytes, starts the
// program, asks it for the item by a SOAP Browse and passes the resulting address to ReadOnce
// three times. The library must be in place before the program starts, and the address is known
// only once the program answers. A failed step prints a message and ends with exit code 1.
constexpr std::size_t kFileBytes = 128u << 20;
constexpr LONG kPiece = 65536;
constexpr int kRuns = 3;

// MB/s of one whole read, or a negative figure when a read failed.
double ReadOnce(const std::string& url)
{
    HRESULT hr = E_FAIL;
    ComPtr<HttpStreamSource> source = CreateHttpStreamSource(nullptr, &hr);
    // The clock starts before Load, so opening the resource counts towards the figure along with
    // the reads.
    const auto started = std::chrono::steady_clock::now();
    if (!source || FAILED(source->Load(std::wstring(url.begin(), url.end()).c_str(), nullptr)))
        return -1;
    ComPtr<IAsyncReader> reader;
    source->GetPin(0)->QueryInterface(IAsyncReader::Iid, reinterpret_cast<void**>(reader.GetAddressOf()));
    LONGLONG total = 0;
    LONGLONG available = 0;
    if (!reader || FAILED(reader->Length(&total, &available)))
        return -1;
    std::vector<BYTE> buffer(kPiece);
    // The last piece is cut to what remains. Here 128 MiB makes exactly 2,048 pieces of 64 KiB.
    // Comparing with S_OK also rejects S_FALSE, a success code that FAILED would let through.
    for (LONGLONG at = 0; at < total; at += kPiece)
        if (reader->SyncRead(at, static_cast<LONG>(std::min<LONGLONG>(kPiece, total - at)), buffer.data()) != S_OK)
            return -1;
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - started;
    // Decimal megabytes: 134,217,728 bytes in half a second give about 268 MB/s.
    return static_cast<double>(total) / 1e6 / seconds.count();
}

int RunInNamespace()
{
    // Declared first, so that the folders outlive the library and the program that use them.
    dms_test::DmsFolders folders;
    std::mt19937 random(3);
    std::string file(kFileBytes, '\0');
    for (auto& byte : file)
        byte = static_cast<char>(random());
    dms_test::ServedLibrary library(folders, {{"bench.mp3", std::move(file)}});
    if (!dms_test::InstallSuffixes(LUMARO_SOURCE_DIR "/Suffixes.xml") || !library.Ok()
        || WriteMediaTypeRows() != ERROR_SUCCESS) {
        std::fputs("http_source_bench: no library to serve\n", stderr);
        return 1;
    }
    dms_test::DmsProgram program(folders);
    if (!program.Started() || !program.WaitForLog("Service started", std::chrono::seconds(60))) {
        std::fputs("http_source_bench: LumaroDMS did not start\n", stderr);
        return 1;
    }
    const std::string answer = dms_test::Exchange(
        dms_test::SoapRequestText("/ContentDirectory/control", "Browse",
                                  dms_test::BrowseBody(std::to_string(library.Container()), "BrowseDirectChildren")));
    const std::string didl = dms_test::ElementText(soap_test::SplitAnswer(answer).body, "Result");
    std::smatch match;
    // Takes the text of the first res element; only its path is used below, joined to the loopback
    // address.
    if (!std::regex_search(didl, match, std::regex("<res[^>]*>([^<]*)</res>"))) {
        std::fputs("http_source_bench: the item has no resource\n", stderr);
        return 1;
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(dms_test::ServerPort) + dms_test::UrlPath(match[1]);
    std::vector<double> figures;
    for (int run = 0; run < kRuns; ++run) {
        const double figure = ReadOnce(url);
        if (figure < 0) {
            std::fputs("http_source_bench: a read failed\n", stderr);
            return 1;
        }
        figures.push_back(figure);
    }
    // After sorting, index 3 / 2 = 1 is the middle figure.
    std::sort(figures.begin(), figures.end());
    std::printf("HTTP range source, %zu MiB from LumaroDMS over loopback in %d KiB reads: %.0f MB/s (median of %d)\n",
                kFileBytes >> 20, static_cast<int>(kPiece / 1024), figures[kRuns / 2], kRuns);
    return program.Stop() == 0 ? 0 : 1;
}

} // namespace

int main(int, char** argv)
{
    return bench::RunInPrivateNetwork("http_source_bench", LUMARO_NAMESPACE_LAUNCHER, argv, RunInNamespace);
}
