#include "ServedTracks.h"

#include "LumaroDMS/ServedLibraryHelpers.h"
#include "MusicTrackGenerator.h"
#include "medialib/store/MediaStore.h"
#include "platform/text/Utf.h"
#include "support/LibraryStore.h"
#include "upnp/soap/HttpAnswerHelpers.h"

#include <cstdio>
#include <fstream>
#include <random>
#include <vector>

namespace bench {

namespace {

bool WriteRandomFile(const std::string& path, std::size_t bytes)
{
    std::ofstream file(path, std::ios::binary);
    std::mt19937_64 random(1);
    std::vector<std::uint64_t> block(1 << 17);
    for (std::size_t written = 0; written < bytes; written += block.size() * sizeof(std::uint64_t)) {
        for (std::uint64_t& value : block)
            value = random();
        file.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
    }
    return static_cast<bool>(file);
}

} // namespace

bool BuildServedTracks(const dms_test::DmsFolders& folders, int tracks, std::size_t streamBytes, ServedTracks& served)
{
    if (!dms_test::InstallSuffixes(LUMARO_SOURCE_DIR "/Suffixes.xml")) {
        std::fputs("the file-type table could not be installed\n", stderr);
        return false;
    }
    MediaStore* store = test_support::OpenLibrary(Utf8ToWide(folders.DataFolder()));
    served.tracks = store ? dms_test::ImportSharedContainer(*store, L"Tracks") : -1;
    served.streams = store ? dms_test::ImportSharedContainer(*store, L"Streams") : -1;
    served.streamPath = folders.DataFolder() + "stream.mp3";
    if (served.tracks < 0 || served.streams < 0 || !ImportMusicTracks(*store, served.tracks, tracks, &served.trackIds)
        || !WriteRandomFile(served.streamPath, streamBytes)
        || dms_test::ImportObject(*store, served.streams, dms_test::AudioItem("stream", served.streamPath)) < 0) {
        std::fputs("the library could not be built\n", stderr);
        return false;
    }
    return true;
}

std::string OnlyItemUrlPath(std::int64_t container)
{
    const std::string answer = dms_test::Exchange(
        dms_test::SoapRequestText("/ContentDirectory/control", "Browse",
                                  dms_test::BrowseBody(std::to_string(container), "BrowseDirectChildren")));
    const std::vector<std::string> urls =
        dms_test::ResourceUrls(dms_test::ElementText(soap_test::SplitAnswer(answer).body, "Result"));
    return urls.size() == 1 ? dms_test::UrlPath(urls.front()) : std::string();
}

}
