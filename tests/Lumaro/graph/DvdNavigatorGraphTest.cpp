// The DVD Navigator in the graph the DVD engine builds (BuildDvdGraph): navigator ->
// video decoder -> subpicture mixer -> renderer, with the subpicture pin on the mixer;
// then a disc made at test time played through it, paused, each step waiting for the
// renderer's new first picture: the titles' colours, chapter and title jumps, the
// streams, the subtitle drawn, the root menu's buttons, the saved place, and the error
// events of a disc of another region and of a scrambled copy.
#include "Lumaro/graph/GraphFilterNames.h"
#include "Lumaro/graph/GraphLibrary.h"
#include "Lumaro/graph/MediaGraph.h"
#include "Lumaro/graph/TestGraphHost.h"
#include "Lumaro/graph/filters/InternalVideoRenderer.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/MemoryStream.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/DvdInterfaces.h"
#include "platform/dshow/core/GraphInterfaces.h"
#include "platform/dshow/core/PersistStreams.h"
#include "platform/dshow/core/VideoInterfaces.h"
#include "platform/dshow/dvd/DvdNavigator.h"
#include "platform/dshow/dvd/DvdPlaceState.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/gfx/Bitmap.h"
#include "platform/registry/Registry.h"
#include "platform/text/Utf.h"
#include "support/DvdDiscs.h"
#include "support/MediaTools.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr LONG kWaitMs = 30000;

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
};

ComPtr<IPin> DvdPinNamed(IBaseFilter* filter, const wchar_t* name)
{
    ComPtr<IPin> pin;
    filter->FindPin(name, pin.GetAddressOf());
    return pin;
}

std::wstring FilterNameOf(IPin* pin)
{
    PIN_INFO info{};
    if (!pin || FAILED(pin->QueryPinInfo(&info)) || !info.pFilter)
        return {};
    FILTER_INFO filter{};
    info.pFilter->QueryFilterInfo(&filter);
    if (filter.pGraph)
        filter.pGraph->Release();
    info.pFilter->Release();
    return filter.achName;
}

// The filter and pin the pin is connected to, as "filter/pin".
std::wstring PeerOf(IPin* pin)
{
    ComPtr<IPin> peer;
    if (!pin || FAILED(pin->ConnectedTo(peer.GetAddressOf())))
        return {};
    PIN_INFO info{};
    peer->QueryPinInfo(&info);
    if (info.pFilter)
        info.pFilter->Release();
    return FilterNameOf(peer.Get()) + L"/" + info.achName;
}

class DvdNavigatorGraphTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(RegisterGraphLibrary(), S_OK);
        disc_ = std::make_unique<test_support::TemporaryFolder>("lumaro-dvd-navigator");
        ASSERT_TRUE(dvd_test::MakeTestDvd(disc_->Path()));
    }

    static void TearDownTestSuite() { disc_.reset(); }

    static std::string Disc() { return disc_->Path() + "/DVD"; }

    // A copy of the disc whose files the test may change.
    std::string CopyOfDisc(const char* name)
    {
        const std::string copy = fixtures_.File(name);
        std::filesystem::copy(Disc(), copy, std::filesystem::copy_options::recursive);
        return copy;
    }

    void Open(const std::string& folder)
    {
        ASSERT_EQ(graph_.CreateGraph(), S_OK);
        ASSERT_EQ(CoCreateInstance(dvd::DvdNavigator::Clsid, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::Iid,
                                   reinterpret_cast<void**>(navigator_.GetAddressOf())),
                  S_OK);
        ASSERT_EQ(navigator_.As(&control_), S_OK);
        ASSERT_EQ(navigator_.As(&info_), S_OK);
        ASSERT_EQ(control_->SetDVDDirectory(Utf8ToWide(folder).c_str()), S_OK);
        ASSERT_EQ(graph_.Builder()->AddFilter(navigator_.Get(), L"DVD Navigator"), S_OK);
        ASSERT_TRUE(SUCCEEDED(graph_.BuildDvdGraph(navigator_.Get())));
        ASSERT_EQ(graph_.Builder()->QueryInterface(IMediaControl::Iid, reinterpret_cast<void**>(media_.GetAddressOf())),
                  S_OK);
        ASSERT_EQ(
            graph_.Builder()->QueryInterface(IMediaEventEx::Iid, reinterpret_cast<void**>(events_.GetAddressOf())),
            S_OK);
    }

    // Pauses the graph, or after a flushing command keeps it paused, until the renderer
    // holds the first picture of the place: the reader is then at most its queues ahead.
    void HoldFirstPicture()
    {
        ASSERT_TRUE(SUCCEEDED(media_->Pause()));
        OAFilterState state = 0;
        ASSERT_EQ(media_->GetState(kWaitMs, &state), S_OK);
    }

    ComPtr<InternalVideoRenderer> Renderer()
    {
        ComPtr<IBaseFilter> filter;
        EXPECT_EQ(graph_.Builder()->FindFilterByName(L"Video Renderer", filter.GetAddressOf()), S_OK);
        return ComPtr<InternalVideoRenderer>(static_cast<InternalVideoRenderer*>(filter.Get()));
    }

    // Runs the graph until the renderer took the frames-th picture from here (the
    // renderer pauses the graph then) and gives that picture's colour at (x, y),
    // top-left origin.
    Rgb ShownPixel(int x, int y, LONG frames = 1)
    {
        EXPECT_EQ(Renderer()->Arm(frames, TRUE, FALSE), S_OK);
        EXPECT_TRUE(SUCCEEDED(media_->Run()));
        ComPtr<IStream> stream;
        LONGLONG size = 0;
        LONG width = 0;
        LONG height = 0;
        EXPECT_EQ(Renderer()->SaveJpeg(0, kWaitMs, stream.GetAddressOf(), &size, &width, &height), S_OK);
        if (!stream)
            return {};
        LARGE_INTEGER start{0};
        stream->Seek(start, STREAM_SEEK_SET, nullptr);
        std::unique_ptr<Bitmap> decoded;
        EXPECT_EQ(Bitmap::FromStream(stream.Get(), &decoded), S_OK);
        if (!decoded)
            return {};
        Rect point{x, y, 1, 1};
        BitmapData data;
        EXPECT_EQ(decoded->LockBits(&point, ImageLockModeRead, PixelFormat32bppARGB, &data), S_OK);
        BYTE pixel[4] = {};
        std::memcpy(pixel, data.Scan0, 4);
        decoded->UnlockBits(&data);
        return {pixel[2], pixel[1], pixel[0]};
    }

    // The first event of the code within the wait; false when none came.
    bool WaitForEvent(LONG wanted, LONG_PTR* param1)
    {
        for (;;) {
            LONG code = 0;
            LONG_PTR first = 0;
            LONG_PTR second = 0;
            if (FAILED(events_->GetEvent(&code, &first, &second, kWaitMs)))
                return false;
            events_->FreeEventParams(code, first, second);
            if (code == wanted) {
                *param1 = first;
                return true;
            }
        }
    }

    DVD_PLAYBACK_LOCATION2 Location()
    {
        DVD_PLAYBACK_LOCATION2 location{};
        EXPECT_EQ(info_->GetCurrentLocation(&location), S_OK);
        return location;
    }

    void TearDown() override
    {
        if (media_)
            media_->Stop();
        graph_.Close();
    }

    static inline std::unique_ptr<test_support::TemporaryFolder> disc_;
    folder_test::IsolatedFolders folders_;
    test_support::TemporaryFolder fixtures_{"lumaro-dvd-copies"};
    graph_test::TestGraphHost host_{512};
    MediaGraph graph_{&host_, 0x8002, false};
    ComPtr<IBaseFilter> navigator_;
    ComPtr<IDvdControl2> control_;
    ComPtr<IDvdInfo2> info_;
    ComPtr<IMediaControl> media_;
    ComPtr<IMediaEventEx> events_;
};

TEST_F(DvdNavigatorGraphTest, TheGraphRunsFromTheNavigatorThroughDecoderAndMixerToTheRenderer)
{
    {
        // libdvdread's and libdvdnav's messages go to the log.
        test_support::StderrCapture capture;
        Open(Disc());
        EXPECT_EQ(capture.Take().find("libdvd"), std::string::npos);
    }
    const std::wstring mixer = L"DVD Subpicture Mixer";
    EXPECT_EQ(PeerOf(DvdPinNamed(navigator_.Get(), L"SubPicture").Get()), mixer + L"/SubPicture");
    const std::wstring decoder = FilterNameOf([&] {
        ComPtr<IPin> peer;
        DvdPinNamed(navigator_.Get(), L"Video")->ConnectedTo(peer.GetAddressOf());
        return peer;
    }()
                                                  .Get());
    EXPECT_EQ(decoder, L"FFmpeg Video Decoder");
    const std::vector<std::wstring> names = graph_test::FilterNames(graph_.Builder());
    ASSERT_TRUE(graph_test::HasFilterNamed(names, mixer.c_str()));
    ComPtr<IBaseFilter> mixerFilter;
    ASSERT_EQ(graph_.Builder()->FindFilterByName(mixer.c_str(), mixerFilter.GetAddressOf()), S_OK);
    EXPECT_EQ(PeerOf(DvdPinNamed(mixerFilter.Get(), L"Video").Get()), decoder + L"/XForm Out");
    EXPECT_FALSE(PeerOf(DvdPinNamed(mixerFilter.Get(), L"Output").Get()).empty());

    const Rgb red = ShownPixel(360, 100);
    EXPECT_GT(red.r, 180);
    EXPECT_LT(red.g, 80);
    EXPECT_LT(red.b, 80);
    EXPECT_EQ(Location().TitleNum, 1u);
}

TEST_F(DvdNavigatorGraphTest, ChaptersAndTitlesJumpAndTheTitleShowsItsColour)
{
    Open(Disc());
    HoldFirstPicture();
    ULONG titles = 0;
    ASSERT_EQ(info_->GetDVDVolumeInfo(nullptr, nullptr, nullptr, &titles), S_OK);
    EXPECT_EQ(titles, 2u);
    ULONG chapters = 0;
    ASSERT_EQ(info_->GetNumberOfChapters(1, &chapters), S_OK);
    EXPECT_EQ(chapters, 3u);

    ASSERT_EQ(control_->PlayNextChapter(DVD_CMD_FLAG_Flush, nullptr), S_OK);
    EXPECT_EQ(Location().ChapterNum, 2u);
    ASSERT_EQ(control_->PlayChapterInTitle(1, 3, DVD_CMD_FLAG_Flush | DVD_CMD_FLAG_Block, nullptr), S_OK);
    EXPECT_EQ(Location().ChapterNum, 3u);
    HoldFirstPicture();
    ASSERT_EQ(control_->PlayPrevChapter(DVD_CMD_FLAG_Flush, nullptr), S_OK);
    EXPECT_EQ(Location().ChapterNum, 2u);

    ASSERT_EQ(control_->PlayTitle(2, DVD_CMD_FLAG_Flush | DVD_CMD_FLAG_Block, nullptr), S_OK);
    const Rgb blue = ShownPixel(360, 100);
    EXPECT_GT(blue.b, 180);
    EXPECT_LT(blue.r, 80);
    const DVD_PLAYBACK_LOCATION2 location = Location();
    EXPECT_EQ(location.TitleNum, 2u);
    EXPECT_EQ(location.ChapterNum, 1u);
    EXPECT_EQ(location.TimeCodeFlags, DVD_TC_FLAG_25fps);
    DVD_HMSF_TIMECODE total{};
    ASSERT_EQ(info_->GetTotalTitleTime(&total, nullptr), S_OK);
    EXPECT_EQ(total.bHours, 0);
    EXPECT_EQ(total.bMinutes, 0);
    EXPECT_EQ(total.bSeconds, 2);
}

TEST_F(DvdNavigatorGraphTest, TheSecondAudioStreamIsChosenAndTheSubtitleDrawn)
{
    Open(Disc());
    HoldFirstPicture();
    ULONG available = 0;
    ULONG current = 9;
    ASSERT_EQ(info_->GetCurrentAudio(&available, &current), S_OK);
    EXPECT_EQ(available, 2u);
    EXPECT_EQ(current, 0u);
    DVD_AudioAttributes audio{};
    ASSERT_EQ(info_->GetAudioAttributes(1, &audio), S_OK);
    EXPECT_EQ(audio.AudioFormat, DVD_AudioFormat_AC3);
    EXPECT_EQ(audio.Language, 0x0407u);
    EXPECT_EQ(audio.bNumberOfChannels, 1);
    ASSERT_EQ(control_->SelectAudioStream(1, DVD_CMD_FLAG_Flush, nullptr), S_OK);
    ASSERT_EQ(info_->GetCurrentAudio(&available, &current), S_OK);
    EXPECT_EQ(current, 1u);
    EXPECT_EQ(control_->SelectAudioStream(2, 0, nullptr), E_INVALIDARG);

    BOOL disabled = FALSE;
    ASSERT_EQ(info_->GetCurrentSubpicture(&available, &current, &disabled), S_OK);
    EXPECT_EQ(available, 1u);
    DVD_SubpictureAttributes subpicture{};
    ASSERT_EQ(info_->GetSubpictureAttributes(0, &subpicture), S_OK);
    EXPECT_EQ(subpicture.Language, 0x0409u);
    ASSERT_EQ(control_->SetSubpictureState(TRUE, 0, nullptr), S_OK);
    ASSERT_EQ(control_->SelectSubpictureStream(0, 0, nullptr), S_OK);
    ASSERT_EQ(control_->PlayChapterInTitle(1, 1, DVD_CMD_FLAG_Flush, nullptr), S_OK);
    const Rgb bar = ShownPixel(360, 440, 5);
    EXPECT_GT(bar.g, 100);
    EXPECT_LT(bar.r, 100);
    ASSERT_EQ(info_->GetCurrentSubpicture(&available, &current, &disabled), S_OK);
    EXPECT_FALSE(disabled);
}

TEST_F(DvdNavigatorGraphTest, TheRootMenusLowerButtonStartsTitleTwo)
{
    Open(Disc());
    HoldFirstPicture();
    ASSERT_EQ(control_->ShowMenu(DVD_MENU_Root, DVD_CMD_FLAG_Flush, nullptr), S_OK);
    ASSERT_TRUE(SUCCEEDED(media_->Run()));
    // The reader, ahead while paused, may have met the title's end, and its still,
    // before the menu was asked for: the menu's still comes after the menu's domain.
    LONG_PTR entered = 0;
    while (WaitForEvent(EC_DVD_DOMAIN_CHANGE, &entered) && entered != DVD_DOMAIN_VideoTitleSetMenu) {
    }
    ASSERT_EQ(entered, DVD_DOMAIN_VideoTitleSetMenu);
    LONG_PTR still = 0;
    ASSERT_TRUE(WaitForEvent(EC_DVD_STILL_ON, &still));
    EXPECT_EQ(still, FALSE) << "the menu's still is endless";
    DVD_DOMAIN domain{};
    ASSERT_EQ(info_->GetCurrentDomain(&domain), S_OK);
    EXPECT_EQ(domain, DVD_DOMAIN_VideoTitleSetMenu);
    ULONG buttons = 0;
    ULONG button = 0;
    ASSERT_EQ(info_->GetCurrentButton(&buttons, &button), S_OK);
    EXPECT_EQ(buttons, 2u);
    EXPECT_EQ(button, 1u);
    ASSERT_EQ(control_->SelectRelativeButton(DVD_Relative_Lower), S_OK);
    ASSERT_EQ(info_->GetCurrentButton(&buttons, &button), S_OK);
    EXPECT_EQ(button, 2u);
    ASSERT_EQ(control_->ActivateButton(), S_OK);
    const Rgb blue = ShownPixel(360, 100);
    EXPECT_GT(blue.b, 180);
    EXPECT_EQ(Location().TitleNum, 2u);
}

// The reader is its queues ahead of the pictures: in the last chapter it meets the
// disc's end while the chapter still shows, and the viewer's commands still work.
TEST_F(DvdNavigatorGraphTest, AtTheDiscsEndTheChaptersAndTheRootMenuStillPlay)
{
    Open(Disc());
    HoldFirstPicture();
    ASSERT_EQ(control_->PlayChapterInTitle(1, 3, DVD_CMD_FLAG_Flush, nullptr), S_OK);
    HoldFirstPicture();
    LONG_PTR domain = 0;
    while (WaitForEvent(EC_DVD_DOMAIN_CHANGE, &domain) && domain != DVD_DOMAIN_Stop) {
    }
    ASSERT_EQ(domain, DVD_DOMAIN_Stop);

    ASSERT_EQ(control_->PlayPrevChapter(DVD_CMD_FLAG_Flush, nullptr), S_OK);
    const Rgb red = ShownPixel(360, 100);
    EXPECT_GT(red.r, 180);
    EXPECT_EQ(Location().ChapterNum, 2u);

    ASSERT_EQ(control_->PlayChapterInTitle(1, 3, DVD_CMD_FLAG_Flush, nullptr), S_OK);
    HoldFirstPicture();
    while (WaitForEvent(EC_DVD_DOMAIN_CHANGE, &domain) && domain != DVD_DOMAIN_Stop) {
    }
    ASSERT_EQ(domain, DVD_DOMAIN_Stop);
    ASSERT_EQ(control_->ShowMenu(DVD_MENU_Root, DVD_CMD_FLAG_Flush, nullptr), S_OK);
    DVD_DOMAIN menu{};
    ASSERT_EQ(info_->GetCurrentDomain(&menu), S_OK);
    EXPECT_EQ(menu, DVD_DOMAIN_VideoTitleSetMenu);
}

TEST_F(DvdNavigatorGraphTest, ASavedPlaceIsReturnedToThroughAStream)
{
    Open(Disc());
    HoldFirstPicture();
    ASSERT_EQ(control_->PlayChapterInTitle(1, 2, DVD_CMD_FLAG_Flush, nullptr), S_OK);
    HoldFirstPicture();
    ComPtr<IDvdState> state;
    ASSERT_EQ(info_->GetState(state.GetAddressOf()), S_OK);
    ComPtr<IPersistStream> persist;
    ASSERT_EQ(state.As(&persist), S_OK);
    ComPtr<IStream> stream;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.GetAddressOf()), S_OK);
    ASSERT_EQ(OleSaveToStream(persist.Get(), stream.Get()), S_OK);

    ASSERT_EQ(control_->PlayTitle(2, DVD_CMD_FLAG_Flush, nullptr), S_OK);
    EXPECT_EQ(Location().TitleNum, 2u);
    LARGE_INTEGER start{0};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    ComPtr<IDvdState> loaded;
    ASSERT_EQ(OleLoadFromStream(stream.Get(), IDvdState::Iid, reinterpret_cast<void**>(loaded.GetAddressOf())), S_OK);
    ASSERT_EQ(control_->SetState(loaded.Get(), DVD_CMD_FLAG_Flush | DVD_CMD_FLAG_Block, nullptr), S_OK);
    const DVD_PLAYBACK_LOCATION2 location = Location();
    EXPECT_EQ(location.TitleNum, 1u);
    EXPECT_EQ(location.ChapterNum, 2u);

    // A stream cut short loads nothing.
    ComPtr<IStream> shortStream;
    const BYTE clsidOnly[16] = {};
    ASSERT_EQ(MemoryStream::Create(std::span<const BYTE>(clsidOnly), shortStream.GetAddressOf()), S_OK);
    ComPtr<IDvdState> none;
    EXPECT_TRUE(
        FAILED(OleLoadFromStream(shortStream.Get(), IDvdState::Iid, reinterpret_cast<void**>(none.GetAddressOf()))));
}

// Disc copies the navigator refuses: each gives its error event, and no picture.
TEST_F(DvdNavigatorGraphTest, ADiscOfAnotherRegionAndAScrambledCopyGiveTheirErrors)
{
    const std::string region = CopyOfDisc("region");
    for (const char* file : {"/VIDEO_TS/VIDEO_TS.IFO", "/VIDEO_TS/VIDEO_TS.BUP"})
        ASSERT_TRUE(dvd_test::SetRegionMask(region + file, 0xFE)) << file;
    const std::string scrambled = CopyOfDisc("scrambled");
    ASSERT_TRUE(dvd_test::MarkVideoScrambled(scrambled + "/VIDEO_TS/VTS_01_1.VOB"));
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Kelo\\Lumaro\\4.0", 0, nullptr, 0, KEY_WRITE, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    const DWORD secondRegion = 2;
    ASSERT_EQ(RegSetValueExW(key, L"DvdRegion", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&secondRegion),
                             sizeof secondRegion),
              ERROR_SUCCESS);
    RegCloseKey(key);
    const struct {
        std::string folder;
        LONG_PTR error;
    } cases[] = {{region, DVD_ERROR_IncompatibleSystemAndDecoderRegions}, {scrambled, DVD_ERROR_CopyProtectFail}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        Open(c.folder);
        ASSERT_TRUE(SUCCEEDED(media_->Run()));
        LONG_PTR error = 0;
        ASSERT_TRUE(WaitForEvent(EC_DVD_ERROR, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(control_->PlayTitle(1, 0, nullptr), E_UNEXPECTED);
        media_->Stop();
        graph_.Close();
        navigator_.Reset();
        control_.Reset();
        info_.Reset();
        media_.Reset();
        events_.Reset();
    }
}

} // namespace
