// lumaro-serve with its three programs, checked end to end by clients that share no
// code with ours: gupnp-tools, a GUPnP control point, a Net::UPnP control point,
// curl with Python's XML parser, and ffprobe; and its interface run, with and without a
// display. Each case runs in a private network namespace of its own (the suite runs
// through the namespace launcher).
#include <gtest/gtest.h>

#include "integration/IntegrationHelpers.h"
#include "serve/DemoMedia.h"
#include "support/PrivateNetwork.h"
#include "support/XServerRun.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>

namespace {

using namespace integration;
using nlohmann::json;

constexpr char kBaseUrl[] = "http://127.0.0.1:61210/";
constexpr char kPython[] = "/usr/bin/python3";
// Tracks of the generated container that BrowseAndSearch pages through, and its page size.
constexpr int kGeneratedTracks = 500;
constexpr int kPageSize = 100;

// The initial files: a word of each title is unique in the library, and one artist
// is unique to the album.
const serve::TrackTags kFirstTrack{"Zephyr Morning", "Ottilie Brandt", "Quiet Harbour", 1, 2, "Folk", 2018};
const serve::TrackTags kSecondTrack{"Lantern Walk", "Ottilie Brandt", "Quiet Harbour", 2, 2, "Folk", 2018};

std::vector<unsigned char> FileBytes(const std::string& path)
{
    return test_support::ReadBytes(path);
}

std::vector<json> JsonLines(const std::string& text)
{
    std::vector<json> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty() && line.front() == '{')
            lines.push_back(json::parse(line, nullptr, false));
    }
    return lines;
}

// The GUPnP control point's answer to one command: its JSON lines.
std::vector<json> Gupnp(const std::vector<std::string>& arguments)
{
    std::vector<std::string> commandLine{kPython, ClientScript("gupnp_control.py")};
    commandLine.insert(commandLine.end(), arguments.begin(), arguments.end());
    const ClientRun run = RunClient(commandLine);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    return JsonLines(run.output);
}

// A Search posted by curl, read by Python's own XML parser.
json CurlSearch(const ServedLibrary& library, const std::string& criteria)
{
    const std::string answer = library.Folder() + "/search.xml";
    if (!PostContentDirectoryAction("Search", SearchArguments(criteria), answer))
        return json();
    const ClientRun run = RunClient({kPython, ClientScript("soap_result.py"), answer});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    return json::parse(run.output, nullptr, false);
}

// The titles of the items of an answer (a Search also finds containers, such as an album).
std::set<std::string> Titles(const json& answer)
{
    std::set<std::string> titles;
    for (const json& object : answer.value("objects", json::array())) {
        if (object.value("kind", "") == "item")
            titles.insert(object.value("title", ""));
    }
    return titles;
}

// Downloads the URL with curl (and the extra options); the body, or nothing on failure.
std::optional<std::vector<unsigned char>> Download(const ServedLibrary& library, const std::string& url,
                                                   const std::vector<std::string>& options = {})
{
    const std::string body = library.Folder() + "/body";
    std::filesystem::remove(body);
    std::vector<std::string> commandLine{"curl", "-s", "-f", "-o", body};
    commandLine.insert(commandLine.end(), options.begin(), options.end());
    commandLine.push_back(url);
    if (RunClient(commandLine).exitCode != 0)
        return std::nullopt;
    return FileBytes(body);
}

// The running child of the process with the name, or 0.
pid_t ChildNamed(pid_t parent, const std::string& name)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string id = entry.path().filename().string();
        if (id.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string stat = test_support::ReadText(entry.path().string() + "/stat");
        const size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || stat.substr(open + 1, close - open - 1) != name)
            continue;
        std::istringstream fields(stat.substr(close + 1));
        std::string state;
        pid_t parentId = 0;
        if (fields >> state >> parentId && parentId == parent && state != "Z")
            return static_cast<pid_t>(std::stol(id));
    }
    return 0;
}

// True when the process has ended: gone, or a zombie left for its new parent to reap.
bool ProcessEnded(pid_t process)
{
    const std::string stat = test_support::ReadText("/proc/" + std::to_string(process) + "/stat");
    const size_t close = stat.rfind(')');
    return close == std::string::npos || stat.compare(close + 1, 3, " Z ") == 0;
}

int HttpStatus(const std::string& url, const std::vector<std::string>& options = {})
{
    std::vector<std::string> commandLine{"curl", "-s", "-o", "/dev/null", "-w", "%{http_code}"};
    commandLine.insert(commandLine.end(), options.begin(), options.end());
    commandLine.push_back(url);
    const ClientRun run = RunClient(commandLine);
    return run.exitCode == 0 ? std::atoi(run.output.c_str()) : -1;
}

class ServeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* reason = std::getenv(NoPrivateNetworkVariable))
            GTEST_SKIP() << reason;
        ASSERT_TRUE(IsPrivateNetwork());
        const std::string album = library_.Media() + "/Ottilie Brandt - Quiet Harbour";
        std::filesystem::create_directories(album);
        ASSERT_TRUE(serve::MakeTaggedMp3(album + "/01 Zephyr Morning.mp3", kFirstTrack, 440));
        ASSERT_TRUE(serve::MakeTaggedMp3(album + "/02 Lantern Walk.mp3", kSecondTrack, 550));
        ASSERT_TRUE(serve::MakeMp4(library_.Media() + "/Clip.mp4"));
    }

    // The case's last step: SIGTERM, then nothing of the run may be left.
    void StopAndCheckNothingRemains()
    {
        ASSERT_TRUE(listener_.Listening());
        EXPECT_EQ(library_.Stop(), 0) << library_.Output();
        const std::vector<std::string> alive = listener_.NotificationTypes("ssdp:alive");
        EXPECT_FALSE(alive.empty());
        ExpectByebyeForEachAlive(alive);
        EXPECT_EQ(library_.RemainingProcesses(), std::vector<std::string>{});
        EXPECT_EQ(library_.RemainingNamedObjects(), std::vector<std::string>{});
        EXPECT_EQ(library_.SanitizerReports(), std::vector<std::string>{});
    }

    // Every type heard alive says byebye. The listener may miss a datagram on a busy
    // machine: a type whose first alive it missed may still say byebye.
    void ExpectByebyeForEachAlive(const std::vector<std::string>& alive)
    {
        EXPECT_TRUE(WaitUntil([&] {
            const std::vector<std::string> byebye = listener_.NotificationTypes("ssdp:byebye");
            return std::includes(byebye.begin(), byebye.end(), alive.begin(), alive.end());
        })) << "alive: "
            << json(alive).dump() << "\nbyebye: " << json(listener_.NotificationTypes("ssdp:byebye"));
    }

    // The items of the library as the GUPnP control point walks it, by title.
    std::map<std::string, json> WalkItems()
    {
        std::map<std::string, json> items;
        for (const json& object : Gupnp({"walk"})) {
            if (object.value("kind", "") == "item")
                items[object.value("title", "")] = object;
        }
        return items;
    }

    ServedLibrary library_;
    SsdpListener listener_;
};

// The events of the run as gupnp-event-dumper prints them, one line per evented value:
// "time|uuid:<UDN>|urn:upnp-org:serviceId:<service>|<variable>|<value>".
class DumperEvents {
public:
    explicit DumperEvents(const BackgroundClient& dumper) : dumper_(dumper) {}

    bool Has(const std::string& service, const std::string& variable, const std::string& value) const
    {
        const std::string tail = "|urn:upnp-org:serviceId:" + service + "|" + variable + "|" + value;
        const std::vector<std::string> lines = dumper_.Lines();
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.ends_with(tail); });
    }
    // The highest SystemUpdateID seen, or -1.
    long LatestSystemUpdateId() const
    {
        long latest = -1;
        const std::string mark = "|urn:upnp-org:serviceId:ContentDirectory|SystemUpdateID|";
        for (const std::string& line : dumper_.Lines()) {
            if (const size_t at = line.find(mark); at != std::string::npos)
                latest = std::max(latest, std::atol(line.c_str() + at + mark.size()));
        }
        return latest;
    }
    // True when a ContainerUpdateIDs value names the container.
    bool NamesContainer(const std::string& id) const
    {
        const std::string mark = "|ContainerUpdateIDs|";
        for (const std::string& line : dumper_.Lines()) {
            const size_t at = line.find(mark);
            if (at == std::string::npos)
                continue;
            std::istringstream pairs(line.substr(at + mark.size()));
            std::string container;
            std::string update;
            while (std::getline(pairs, container, ',') && std::getline(pairs, update, ',')) {
                if (container == id)
                    return true;
            }
        }
        return false;
    }

private:
    const BackgroundClient& dumper_;
};

// The SystemUpdateID that GetSystemUpdateID answers through curl, read with Python's parser.
long CurlSystemUpdateId(const ServedLibrary& library)
{
    const std::string answer = library.Folder() + "/update.xml";
    if (!PostContentDirectoryAction("GetSystemUpdateID", "", answer))
        return -1;
    const ClientRun id = RunClient(
        {kPython, "-c",
         "import sys, xml.etree.ElementTree as E; print(E.parse(sys.argv[1]).getroot().find('.//Id').text)", answer});
    return id.exitCode == 0 ? std::atol(id.output.c_str()) : -1;
}

// A running media server with the two event clients of the change cases: gupnp-event-dumper,
// started before the first import, and the GUPnP watcher.
class ServeEventsTest : public ServeTest {
protected:
    void SetUp() override
    {
        ServeTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        dumper_ = std::make_unique<BackgroundClient>(std::vector<std::string>{"gupnp-event-dumper"},
                                                     library_.Folder() + "/dumper.txt");
        ASSERT_TRUE(library_.Start()) << library_.Output();
        watcher_ = std::make_unique<BackgroundClient>(
            std::vector<std::string>{kPython, ClientScript("gupnp_control.py"), "watch"},
            library_.Folder() + "/watch.txt");
        ASSERT_TRUE(library_.WaitForOutput("Import queue is empty")) << library_.Output();
    }

    DumperEvents Events() const { return DumperEvents(*dumper_); }

    bool WatcherHas(const std::string& variable, const std::function<bool(const std::string&)>& test) const
    {
        for (const json& event : JsonLines(watcher_->Output())) {
            if (event.value("variable", "") == variable && test(event.value("value", "")))
                return true;
        }
        return false;
    }

    // Copies a file or folder into the media folder and waits for the change's event at
    // both clients; the time up to the dumper's event is printed as a figure.
    void CopyAndAwaitEvent(const std::string& from, const std::string& to)
    {
        const long before = CurlSystemUpdateId(library_);
        const auto copied = std::chrono::steady_clock::now();
        std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
        const bool seen = WaitUntil([&] { return Events().LatestSystemUpdateId() > before; });
        std::printf("figure: copy to NOTIFY %lld ms\n",
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - copied)
                            .count()));
        EXPECT_TRUE(seen) << before << "\n" << dumper_->Output();
        EXPECT_TRUE(WaitUntil([&] {
            return WatcherHas("SystemUpdateID",
                              [&](const std::string& value) { return std::atol(value.c_str()) > before; });
        })) << watcher_->Output();
    }

    void StopClientsAndServer()
    {
        dumper_->Stop();
        watcher_->Stop();
        StopAndCheckNothingRemains();
    }

    std::unique_ptr<BackgroundClient> dumper_;
    std::unique_ptr<BackgroundClient> watcher_;
};

TEST_F(ServeEventsTest, DiscoveryDescriptionsAndAFileAddedRenamedAndDeleted)
{
    const std::vector<json> device = Gupnp({"device"});
    ASSERT_EQ(device.size(), 1u);
    const std::string udn = device[0].value("udn", "");
    EXPECT_TRUE(udn.starts_with("uuid:")) << udn;
    EXPECT_EQ(device[0].value("location", ""), kBaseUrl);

    const ClientRun discover =
        RunClient({"gssdp-discover", "-i", "lo", "-n", "3", "-t", "urn:schemas-upnp-org:device:MediaServer:1"});
    EXPECT_NE(discover.output.find(udn), std::string::npos) << discover.output;
    EXPECT_NE(discover.output.find(std::string("Location: ") + kBaseUrl), std::string::npos) << discover.output;

    const ClientRun description = RunClient({"curl", "-s", "-f", kBaseUrl});
    EXPECT_NE(description.output.find("<UDN>" + udn + "</UDN>"), std::string::npos) << description.output;
    EXPECT_NE(description.output.find(": Lumaro Digital Media Server</friendlyName>"), std::string::npos);

    const ClientRun perl = RunClient({"perl", ClientScript("upnp_walk.pl")});
    ASSERT_EQ(perl.exitCode, 0) << perl.output;
    EXPECT_NE(perl.output.find("DEVICE\t"), std::string::npos);
    for (const std::string& title : {kFirstTrack.title, kSecondTrack.title})
        EXPECT_NE(perl.output.find("ITEM\t" + title + "\t" + kBaseUrl), std::string::npos) << title << "\n"
                                                                                           << perl.output;

    // The initial events of both services.
    const auto equals = [](const std::string& expected) {
        return [expected](const std::string& value) { return value == expected; };
    };
    // The initial events reach the control point. The dumper registers its callbacks only
    // after it has read the service descriptions, so it may miss them: for it they are only
    // reported; the later events it must show.
    EXPECT_TRUE(WaitUntil([&] {
        return WatcherHas("SystemUpdateID", equals("0")) && WatcherHas("ContainerUpdateIDs", equals(""))
            && WatcherHas("SourceProtocolInfo", equals("http-get:*:*:*"));
    })) << watcher_->Output();
    std::printf("dumper initial events: ContentDirectory %s, ConnectionManager %s\n",
                Events().Has("ContentDirectory", "SystemUpdateID", "0") ? "seen" : "lost",
                Events().Has("ConnectionManager", "SourceProtocolInfo", "http-get:*:*:*") ? "seen" : "lost");

    // A new file: events, Search and streaming.
    const serve::TrackTags fresh{"Quillon Drift", "Ottilie Brandt", "Quiet Harbour", 3, 3, "Folk", 2018};
    const std::string staged = library_.Staging() + "/03 Quillon Drift.mp3";
    ASSERT_TRUE(serve::MakeTaggedMp3(staged, fresh, 660));
    CopyAndAwaitEvent(staged, library_.Media() + "/03 Quillon Drift.mp3");
    json found;
    ASSERT_TRUE(WaitUntil([&] {
        found = CurlSearch(library_, "dc:title contains \"Quillon\"");
        return Titles(found) == std::set<std::string>{fresh.title};
    })) << found.dump();
    const std::string id = found["objects"][0].value("id", "");
    const std::vector<json> metadata = Gupnp({"browse", id, "BrowseMetadata"});
    ASSERT_EQ(metadata.size(), 1u);
    const std::string folder = metadata[0]["objects"][0].value("parentID", "");
    EXPECT_TRUE(WaitUntil([&] { return Events().NamesContainer(folder); })) << folder << "\n" << dumper_->Output();
    const std::string url = found["objects"][0]["res"][0];
    EXPECT_EQ(Download(library_, url), FileBytes(staged));

    // Renamed, it keeps its object; its resource URL names the new path's row and streams the file.
    const long latest = Events().LatestSystemUpdateId();
    std::filesystem::rename(library_.Media() + "/03 Quillon Drift.mp3", library_.Media() + "/Quillon (live).mp3");
    EXPECT_TRUE(WaitUntil([&] { return Events().LatestSystemUpdateId() > latest; })) << dumper_->Output();
    std::string renamedUrl;
    EXPECT_TRUE(WaitUntil([&] {
        const json renamed = CurlSearch(library_, "dc:title contains \"Quillon\"");
        if (renamed.value("returned", 0) != 1 || renamed["objects"][0].value("id", "") != id)
            return false;
        renamedUrl = renamed["objects"][0]["res"][0];
        return Download(library_, renamedUrl) == FileBytes(staged);
    }));

    // Deleted, it leaves Search and its URL answers 404.
    std::filesystem::remove(library_.Media() + "/Quillon (live).mp3");
    EXPECT_TRUE(
        WaitUntil([&] { return CurlSearch(library_, "dc:title contains \"Quillon\"").value("returned", -1) == 0; }));
    EXPECT_EQ(HttpStatus(renamedUrl), 404);
    StopClientsAndServer();
}

TEST_F(ServeEventsTest, ANewFolderAndSingleFilesEachReachSearchThroughAnEvent)
{
    // A new sub-folder with two files appears as one file does; then single files, for the figure.
    const std::string encore = library_.Staging() + "/Encore";
    std::filesystem::create_directories(encore);
    const std::vector<serve::TrackTags> more = {
        {"Rook Song", "Ottilie Brandt", "Encore", 1, 2, "Folk", 2019},
        {"Rook Dance", "Ottilie Brandt", "Encore", 2, 2, "Folk", 2019},
        {"Heron One", "Ottilie Brandt", "Singles", 1, 3, "Folk", 2020},
        {"Heron Two", "Ottilie Brandt", "Singles", 2, 3, "Folk", 2020},
        {"Heron Three", "Ottilie Brandt", "Singles", 3, 3, "Folk", 2020},
    };
    int frequency = 700;
    for (size_t index = 0; index < more.size(); ++index) {
        const std::string at = (index < 2 ? encore : library_.Staging()) + "/" + more[index].title + ".mp3";
        ASSERT_TRUE(serve::MakeTaggedMp3(at, more[index], frequency += 60));
    }
    CopyAndAwaitEvent(encore, library_.Media() + "/Encore");
    EXPECT_TRUE(WaitUntil([&] {
        return Titles(CurlSearch(library_, "dc:title contains \"Rook\""))
            == std::set<std::string>{"Rook Song", "Rook Dance"};
    }));
    for (size_t index = 2; index < more.size(); ++index) {
        const std::string name = more[index].title + ".mp3";
        CopyAndAwaitEvent(library_.Staging() + "/" + name, library_.Media() + "/" + name);
    }
    EXPECT_TRUE(
        WaitUntil([&] { return CurlSearch(library_, "dc:title contains \"Heron\"").value("returned", 0) == 3; }));
    StopClientsAndServer();
}

TEST_F(ServeTest, BrowseAndSearch)
{
    ASSERT_TRUE(library_.ImportTrackContainer(L"Generated Tracks", kGeneratedTracks));
    const int emptiedBefore = library_.OutputLinesWith("Import queue is empty");
    ASSERT_TRUE(library_.Start()) << library_.Output();
    ASSERT_TRUE(library_.WaitForOutput("Import queue is empty", emptiedBefore + 1)) << library_.Output();

    const std::vector<json> top = Gupnp({"browse", "0", "BrowseDirectChildren"});
    ASSERT_EQ(top.size(), 1u);
    EXPECT_GT(top[0].value("returned", 0), 0);
    std::string generated;
    for (const json& object : top[0]["objects"]) {
        EXPECT_EQ(object.value("kind", ""), "container") << object.dump();
        EXPECT_EQ(object.value("parentID", ""), "0");
        if (object.value("title", "") == "Generated Tracks")
            generated = object.value("id", "");
    }
    ASSERT_FALSE(generated.empty()) << top[0].dump();
    const std::vector<json> root = Gupnp({"browse", "0", "BrowseMetadata"});
    ASSERT_EQ(root.size(), 1u);
    ASSERT_EQ(root[0].value("returned", 0), 1);
    EXPECT_EQ(root[0]["objects"][0].value("id", ""), "0");
    EXPECT_EQ(root[0]["objects"][0].value("kind", ""), "container");

    const std::map<std::string, json> items = WalkItems();
    for (const serve::TrackTags* tags : {&kFirstTrack, &kSecondTrack}) {
        ASSERT_EQ(items.count(tags->title), 1u) << tags->title;
        const json& item = items.at(tags->title);
        EXPECT_EQ(item.value("album", ""), tags->album);
        EXPECT_EQ(item["artists"], json::array({tags->artist}));
        EXPECT_TRUE(item["res"][0].get<std::string>().starts_with(kBaseUrl)) << item.dump();
    }

    // The generated children in pages, read twice. The release benchmark browses twenty
    // times as many; here the checks hold on fewer, under the sanitizers.
    const std::vector<json> pages = Gupnp({"pages", generated, std::to_string(kPageSize)});
    std::map<int, std::vector<std::string>> readings;
    int returned = 0;
    for (const json& page : pages) {
        EXPECT_EQ(page.value("total", 0), kGeneratedTracks) << page.value("start", -1);
        returned += page.value("returned", 0);
        for (const json& id : page["ids"])
            readings[page.value("reading", 0)].push_back(id);
    }
    EXPECT_EQ(pages.size(), 2u * kGeneratedTracks / kPageSize);
    EXPECT_EQ(returned, 2 * kGeneratedTracks);
    EXPECT_EQ(std::set<std::string>(readings[1].begin(), readings[1].end()).size(), size_t{kGeneratedTracks});
    EXPECT_EQ(readings[1], readings[2]);

    // Both searches, through GUPnP and through curl.
    const std::set<std::string> album = {kFirstTrack.title, kSecondTrack.title};
    const std::vector<std::pair<std::string, std::set<std::string>>> searches = {
        {"dc:title contains \"Zephyr\"", {kFirstTrack.title}},
        {"upnp:artist = \"Ottilie Brandt\"", album},
    };
    for (const auto& [criteria, expected] : searches) {
        const std::vector<json> answer = Gupnp({"search", "0", criteria});
        ASSERT_EQ(answer.size(), 1u) << criteria;
        EXPECT_EQ(Titles(answer[0]), expected) << criteria;
        const json curl = CurlSearch(library_, criteria);
        EXPECT_EQ(Titles(curl), expected) << criteria << "\n" << curl.dump();
        EXPECT_EQ(curl.value("total", 0), curl.value("returned", -1));
        for (const json& object : curl.value("objects", json::array())) {
            if (object.value("kind", "") == "item") {
                EXPECT_TRUE(object["res"].at(0).get<std::string>().starts_with(kBaseUrl)) << object.dump();
            }
        }
    }
    StopAndCheckNothingRemains();
}

TEST_F(ServeTest, StreamingWithRangesAndSeeking)
{
    const int emptiedBefore = library_.OutputLinesWith("Import queue is empty");
    ASSERT_TRUE(library_.Start()) << library_.Output();
    ASSERT_TRUE(library_.WaitForOutput("Import queue is empty", emptiedBefore + 1)) << library_.Output();
    const std::map<std::string, json> items = WalkItems();
    const std::string album = library_.Media() + "/Ottilie Brandt - Quiet Harbour/";
    const std::vector<std::pair<std::string, std::string>> files = {
        {kFirstTrack.title, album + "01 Zephyr Morning.mp3"},
        {kSecondTrack.title, album + "02 Lantern Walk.mp3"},
        {"Clip", library_.Media() + "/Clip.mp4"},
    };
    for (const auto& [title, path] : files) {
        ASSERT_EQ(items.count(title), 1u) << title;
        EXPECT_EQ(Download(library_, items.at(title)["res"][0]), FileBytes(path)) << title;
    }

    const std::string track = items.at(kFirstTrack.title)["res"][0];
    const std::vector<unsigned char> trackBytes = FileBytes(files[0].second);
    const std::string head = library_.Folder() + "/head.txt";
    const auto range =
        Download(library_, track, {"-r", "1000-1999", "-H", "getcontentFeatures.dlna.org: 1", "-D", head});
    ASSERT_TRUE(range.has_value());
    EXPECT_EQ(*range, std::vector<unsigned char>(trackBytes.begin() + 1000, trackBytes.begin() + 2000));
    const std::vector<unsigned char> headBytes = FileBytes(head);
    const std::string headers(headBytes.begin(), headBytes.end());
    EXPECT_NE(headers.find(" 206 "), std::string::npos) << headers;
    EXPECT_NE(headers.find("Content-Range: bytes 1000-1999/" + std::to_string(trackBytes.size()) + "\r\n"),
              std::string::npos)
        << headers;
    EXPECT_NE(headers.find("contentFeatures.dlna.org:"), std::string::npos) << headers;
    EXPECT_EQ(HttpStatus(track, {"-r", "1000-1999", "-H", "getcontentFeatures.dlna.org: 0"}), 400);

    EXPECT_EQ(Download(library_, track, {"-r", "-500"}),
              std::vector<unsigned char>(trackBytes.end() - 500, trackBytes.end()));
    const std::string clip = items.at("Clip")["res"][0];
    const std::vector<unsigned char> clipBytes = FileBytes(files[2].second);
    const size_t middle = clipBytes.size() / 2;
    EXPECT_EQ(Download(library_, clip, {"-r", std::to_string(middle) + "-" + std::to_string(middle + 4095)}),
              std::vector<unsigned char>(clipBytes.begin() + middle, clipBytes.begin() + middle + 4096));

    const ClientRun headOnly = RunClient({"curl", "-s", "-f", "-I", track});
    EXPECT_EQ(headOnly.exitCode, 0);
    EXPECT_TRUE(headOnly.output.starts_with("HTTP/1.1 200 ")) << headOnly.output;
    EXPECT_NE(headOnly.output.find("Content-Type: audio/mpeg\r\n"), std::string::npos) << headOnly.output;

    const ClientRun probe = RunClient({"ffprobe", "-v", "error", "-of", "json", "-show_format", "-show_streams", clip});
    ASSERT_EQ(probe.exitCode, 0) << probe.output;
    const json described = json::parse(probe.output, nullptr, false);
    EXPECT_NEAR(std::atof(described["format"].value("duration", "0").c_str()), 3.0, 0.2);
    std::set<std::string> codecs;
    for (const json& stream : described["streams"])
        codecs.insert(stream.value("codec_name", ""));
    EXPECT_EQ(codecs, (std::set<std::string>{"h264", "aac"}));
    StopAndCheckNothingRemains();
}

TEST_F(ServeTest, TheInterfaceWithoutADisplayServesTheLibraryOnly)
{
    // As `env -u DISPLAY -u WAYLAND_DISPLAY make run` runs it.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    ASSERT_TRUE(library_.Start({}, {"--ui"})) << library_.Output();
    ASSERT_TRUE(library_.WaitForOutput("Import queue is empty")) << library_.Output();
    const std::string output = library_.Output();
    const std::string notice = "The interface needs a display: serving the library only "
                               "(xvfb-run -a make run shows the interface headless)\n";
    const size_t at = output.find(notice);
    EXPECT_LT(at, output.find("Media folder: ")) << output;
    EXPECT_EQ(output.find(notice, at + 1), std::string::npos) << output;
    EXPECT_EQ(Titles(CurlSearch(library_, "upnp:artist = \"Ottilie Brandt\"")),
              (std::set<std::string>{kFirstTrack.title, kSecondTrack.title}));
    StopAndCheckNothingRemains();
}

// The interface run on an X server of its own, from a program folder of the test's own:
// a copy of lumaro-serve (which starts the programs beside it), the build's services,
// and a stand-in main program that records how it was started and each SIGINT, and
// ends with code 7 on SIGTERM: the suite does not assume that the real program can open
// its window.
class ServeInterfaceTest : public ServeTest {
protected:
    void SetUp() override
    {
        // The first run only starts the second on the X server.
        if (test_support::OnXServer())
            ServeTest::SetUp();
    }

    std::string Record() const { return test_support::ReadText(library_.Folder() + "/stand-in.txt"); }

    // The recorded "name value" lines.
    std::map<std::string, std::string> Recorded() const
    {
        std::map<std::string, std::string> values;
        std::istringstream lines(Record());
        for (std::string line; std::getline(lines, line);) {
            const size_t space = line.find(' ');
            if (space != std::string::npos)
                values[line.substr(0, space)] = line.substr(space + 1);
        }
        return values;
    }

    // The folder with lumaro-serve and the programs it starts.
    std::string MakeProgramFolder() const
    {
        const std::filesystem::path programs = std::filesystem::path(library_.Folder()) / "programs";
        const std::filesystem::path build = std::filesystem::path(LUMARO_SERVE_PROGRAM).parent_path();
        std::filesystem::create_directories(programs);
        std::filesystem::copy_file(LUMARO_SERVE_PROGRAM, programs / "lumaro-serve");
        for (const char* service : {"LumaroFileChangeMonitor", "LumaroDMS", "LumaroMediaScan"})
            std::filesystem::create_symlink(build / service, programs / service);
        std::ofstream standIn(programs / "Lumaro");
        standIn << "#!/bin/sh\n"
                   "record='"
                << library_.Folder()
                << "/stand-in.txt'\n"
                   "trap 'echo interrupt >> \"$record\"' INT\n"
                   // $! names the newest sleep even when the signal comes between
                   // its start and the next command; KILL, since a sleep not yet
                   // started still runs the shell's handler, which would swallow TERM.
                   "trap 'kill -KILL $! 2>/dev/null; exit 7' TERM\n"
                   "set -- $(cat /proc/$$/stat)\n"
                   "{\n"
                   "  echo \"pid $$\"\n"
                   "  echo \"group $5\"\n"
                   "  echo \"actions $LUMARO_SYSTEM_ACTIONS\"\n"
                   "  echo \"data $LUMARO_DATA_DIR\"\n"
                   "  echo \"loopback $LUMARO_LOOPBACK_ONLY\"\n"
                   "  echo \"display ${DISPLAY:+set}\"\n"
                   "  echo \"started yes\"\n"
                   "} >> \"$record\"\n"
                   "while :; do\n"
                   "  sleep 1 &\n"
                   "  wait $!\n"
                   "  kill -KILL $! 2>/dev/null\n"
                   "done\n";
        standIn.close();
        std::filesystem::permissions(programs / "Lumaro", std::filesystem::perms::owner_all);
        return (programs / "lumaro-serve").string();
    }
};

TEST_F(ServeInterfaceTest, TheProgramRunsWithTheRunsSettingsGetsOneInterruptAndEndsTheRunWithItsCode)
{
    LUMARO_RUN_TEST_ON_X_SERVER();
    ASSERT_TRUE(library_.Start({}, {"--ui"}, MakeProgramFolder())) << library_.Output();
    ASSERT_TRUE(WaitUntil([&] { return Recorded().count("started") != 0; })) << library_.Output();
    std::map<std::string, std::string> recorded = Recorded();
    EXPECT_EQ(recorded["group"], recorded["pid"]) << "the program runs in a group of its own";
    EXPECT_EQ(recorded["actions"], "0");
    EXPECT_EQ(recorded["data"], library_.DataFolder());
    EXPECT_EQ(recorded["loopback"], "1");
    EXPECT_EQ(recorded["display"], "set");
    EXPECT_EQ(library_.Output().find("needs a display"), std::string::npos) << library_.Output();
    // The services run beside it, and the server announces itself before the run is
    // stopped (on a busy machine its first alive may come after the program started).
    EXPECT_EQ(RunClient({"curl", "-s", "-f", kBaseUrl}).exitCode, 0);
    EXPECT_TRUE(WaitUntil([&] { return !listener_.NotificationTypes("ssdp:alive").empty(); }));

    library_.Signal(SIGINT);
    ASSERT_TRUE(WaitUntil([&] { return Record().find("interrupt\n") != std::string::npos; })) << Record();
    // The next stop signal is passed on after it, so a second copy of the interrupt would
    // be recorded before the program ends. It ends with its own code: the services stop
    // and the run ends with that code.
    library_.Signal(SIGTERM);
    EXPECT_EQ(library_.WaitForEnd(), 7) << library_.Output();
    std::istringstream lines(Record());
    int interrupts = 0;
    for (std::string line; std::getline(lines, line);)
        interrupts += line == "interrupt" ? 1 : 0;
    EXPECT_EQ(interrupts, 1) << Record();
    ExpectByebyeForEachAlive(listener_.NotificationTypes("ssdp:alive"));
    EXPECT_EQ(library_.RemainingProcesses(), std::vector<std::string>{});
    EXPECT_EQ(library_.SanitizerReports(), std::vector<std::string>{});
}

// The real program killed while its scanner runs, as a crash ends it: the scanner ends
// with it, and the next run on the same folders starts and imports.
TEST_F(ServeInterfaceTest, AKilledProgramLeavesNoScannerAndTheNextRunImports)
{
    LUMARO_RUN_TEST_ON_X_SERVER();
    ASSERT_TRUE(library_.Start({}, {"--ui"})) << library_.Output();
    // The scanner of the program's import session, once it has logged its start.
    pid_t program = 0;
    pid_t scanner = 0;
    const std::string scannerLog = library_.DataFolder() + "LumaroMediaScan.log";
    ASSERT_TRUE(WaitUntil([&] {
        program = ChildNamed(library_.Pid(), "Lumaro");
        return program != 0 && (scanner = ChildNamed(program, "LumaroMediaScan")) != 0
            && test_support::ReadText(scannerLog).find("LumaroMediaScan") != std::string::npos;
    })) << library_.Output();
    kill(program, SIGKILL);
    EXPECT_EQ(library_.WaitForEnd(), 128 + SIGKILL) << library_.Output();
    EXPECT_TRUE(WaitUntil([&] { return ProcessEnded(scanner); })) << "the scanner runs on alone";

    const int emptiedBefore = library_.OutputLinesWith("Import queue is empty");
    ASSERT_TRUE(library_.Start()) << library_.Output();
    ASSERT_TRUE(library_.WaitForOutput("Import queue is empty", emptiedBefore + 1)) << library_.Output();
    EXPECT_EQ(library_.Output().find("Cannot ask for the import"), std::string::npos) << library_.Output();
    EXPECT_EQ(Titles(CurlSearch(library_, "upnp:artist = \"Ottilie Brandt\"")),
              (std::set<std::string>{kFirstTrack.title, kSecondTrack.title}));
    EXPECT_EQ(library_.Stop(), 0) << library_.Output();
    EXPECT_EQ(library_.RemainingProcesses(), std::vector<std::string>{});
    EXPECT_EQ(library_.SanitizerReports(), std::vector<std::string>{});
}

} // namespace
