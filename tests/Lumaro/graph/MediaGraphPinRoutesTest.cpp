// The routes single pins take through the media graph: the audio renderer the
// preferences name, what output kind 512 leaves out and what 256 converts, a class not
// tried twice down one chain, the waiting PCM pins, a video post-processor, Flash
// video's decoder value, filters that crash, the cached preferred filters, the
// Deaccelerator in front of the VMR-9 and an abort at any poll.
#include "Lumaro/graph/GraphFilterNames.h"
#include "Lumaro/graph/GraphPins.h"
#include "Lumaro/graph/MediaGraph.h"
#include "Lumaro/graph/MediaGraphFixture.h"
#include "Lumaro/graph/TestGraphHost.h"
#include "Lumaro/graph/filters/Deaccelerator.h"
#include "Lumaro/graph/filters/InternalAudioRenderer.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/ComObject.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/DeviceInterfaces.h"
#include "platform/dshow/core/GraphTestHelpers.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/InstalledFilters.h"
#include "platform/dshow/core/TransformFilter.h"
#include "platform/dshow/installed/DirectSoundRenderer.h"
#include "platform/dshow/installed/FfmpegAudioDecoder.h"
#include "platform/dshow/installed/Vmr9Renderer.h"
#include "platform/registry/ShellRegistry.h"
#include "platform/text/Utf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Both strings end in a space because callers append further inputs and codec options directly.
// The sine source is mono, so a clip made from this tone alone has one channel at 8000 Hz, the
// figures the probe checks below expect.
constexpr char kTone[] = "-f lavfi -i sine=frequency=440:sample_rate=8000:duration=0.4 ";
constexpr char kPicture[] = "-f lavfi -i testsrc=size=160x120:rate=25:duration=0.4 ";

// A null filter gives GUID_NULL, so a graph without a renderer shows up as a failed class
// comparison and not as a null dereference.
GUID ClassOf(IBaseFilter* filter)
{
    CLSID clsid = GUID_NULL;
    if (filter)
        filter->GetClassID(&clsid);
    return clsid;
}

// Matches by prefix, so a filter whose name carries something after the start is counted too. The
// cast brings the iterator difference down to int, the type of the literals it is compared with.
int CountNamesStartingWith(const std::vector<std::wstring>& names, const std::wstring& start)
{
    return static_cast<int>(
        std::count_if(names.begin(), names.end(), [&](const std::wstring& name) { return name.starts_with(start); }));
}

// The filter that feeds the named filter's first input pin, and the one its first
// output pin feeds; empty when there is none.
std::wstring UpstreamOf(IGraphBuilder* builder, const wchar_t* name)
{
    ComPtr<IBaseFilter> filter;
    ComPtr<IPin> input;
    // The order matters: the pin search uses the filter pointer only after the lookup by name has
    // succeeded. A missing filter and a filter without such a pin both end in the empty string, so
    // a comparison with an expected name covers both.
    if (FAILED(builder->FindFilterByName(name, filter.GetAddressOf()))
        || FAILED(graph::FindInputPin(filter.Get(), false, input)))
        return L"";
    return graph_test::PeerFilterName(input.Get());
}

std::wstring DownstreamOf(IGraphBuilder* builder, const wchar_t* name)
{
    ComPtr<IBaseFilter> filter;
    ComPtr<IPin> output;
    // The same short circuit as in UpstreamOf, on the output side. Used together, the two fix a
    // filter's place in the chain by naming its neighbours.
    if (FAILED(builder->FindFilterByName(name, filter.GetAddressOf()))
        || FAILED(graph::FindOutputPin(filter.Get(), output)))
        return L"";
    return graph_test::PeerFilterName(output.Get());
}

// A class whose every creation throws, as a decoder that crashes in its constructor.
class ThrowingFactory : public ComObject<IClassFactory> {
public:
    static constexpr CLSID Clsid = MakeGuid("0BADF00D-0000-4000-8000-0000000000C1");

    // The count goes up before the throw, so it holds attempts, not filters made. The test below
    // relies on this to see how often the graph came back to a class that never yields an object.
    HRESULT CreateInstance(IUnknown*, REFIID, void**) override
    {
        ++creations;
        throw std::runtime_error("decoder crashed");
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

    // Atomic, so the total stays right whichever thread asks the factory for a filter.
    std::atomic<int> creations{0};
};

// MP3 in, the same MP3 out: a class that could take its own output pin again, or one
// that crashes as soon as a pin is offered to it.
class Mp3PassThrough : public CTransInPlaceFilter {
public:
    // The well-behaved and the crashing variant have separate class ids, so anything the process
    // keeps per class for one cannot be taken for the other.
    static constexpr CLSID Clsid = MakeGuid("0BADF00D-0000-4000-8000-0000000000C2");
    static constexpr CLSID CrashingClsid = MakeGuid("0BADF00D-0000-4000-8000-0000000000C3");

    // The id handed to the base class follows the same choice as PassThroughFactory::Install. The
    // two must agree, or the filter would report a class other than the one it was registered and
    // created under.
    explicit Mp3PassThrough(bool crashes) : CTransInPlaceFilter(crashes ? CrashingClsid : Clsid), crashes_(crashes) {}
    // The crashing variant is created normally and throws only here, when a type is offered to its
    // input. That separates a crash while connecting from the crash in creation that
    // ThrowingFactory provides. Otherwise major type and subtype must both match, so PCM is turned
    // away.
    HRESULT CheckInputType(const CMediaType* type) override
    {
        if (crashes_)
            throw std::runtime_error("filter crashed while connecting");
        return type->majortype == MEDIATYPE_Audio && type->subtype == MEDIASUBTYPE_MP3 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    // The filter works in place, so returning S_OK without touching the sample hands the same MP3
    // data on.
    HRESULT Transform(IMediaSample*) override { return S_OK; }

private:
    bool crashes_;
};

// Makes the pass-through and counts the filters made; registered for its class and
// installed above every MP3 decoder while it lives.
class PassThroughFactory : public ComObject<IClassFactory> {
public:
    explicit PassThroughFactory(bool crashes) : crashes_(crashes) {}

    // Aggregation is refused before the count, so creations covers only real attempts to make a
    // filter. The local pointer holds its own reference while QueryInterface adds the caller's; on
    // return the caller's alone remains, and if the interface is not found the filter goes away
    // with the local pointer.
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        if (outer)
            return CLASS_E_NOAGGREGATION;
        ++creations;
        const ComPtr<Mp3PassThrough> filter = MakeComObject<Mp3PassThrough>(crashes_);
        return filter ? filter->QueryInterface(iid, object) : E_OUTOFMEMORY;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

    // Two registrations are needed: the class object lets CoCreateInstance reach this factory, and
    // the installed entry makes the class a candidate for MP3 pins. The result is that of the
    // class registration alone. The class id and cookie are kept because Uninstall needs both.
    HRESULT Install(const wchar_t* name)
    {
        clsid_ = crashes_ ? Mp3PassThrough::CrashingClsid : Mp3PassThrough::Clsid;
        const HRESULT hr = CoRegisterClassObject(clsid_, this, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_);
        // One step above MERIT_PREFERRED puts the entry ahead of filters registered at that merit
        // or lower. The first pin has no flags and is the input, the second is marked as output;
        // both name MP3, so the filter's output looks like something the filter itself could take.
        RegisterInstalledFilter({clsid_,
                                 name,
                                 MERIT_PREFERRED + 1,
                                 CLSID_LegacyAmFilterCategory,
                                 {{0, 1, {{MEDIATYPE_Audio, MEDIASUBTYPE_MP3}}},
                                  {REG_PINFLAG_B_OUTPUT, 1, {{MEDIATYPE_Audio, MEDIASUBTYPE_MP3}}}},
                                 {},
                                 {}});
        return hr;
    }
    // Both registrations are process-wide and would reach later tests, so each Install needs a
    // matching call. The installed entry goes first, so at no point is a class on offer whose
    // factory has been revoked.
    void Uninstall()
    {
        UnregisterInstalledFilter(clsid_);
        CoRevokeClassObject(cookie_);
    }

    std::atomic<int> creations{0};

private:
    bool crashes_;
    // Filled by Install; until then there is nothing registered for Uninstall to take back.
    CLSID clsid_ = GUID_NULL;
    DWORD cookie_ = 0;
};

using MediaGraphPinRoutesTest = graph_test::MediaGraphFixture;

TEST_F(MediaGraphPinRoutesTest, TheAudioRendererIsThePreferencesOneWhereItsFriendlyNameExists)
{
    const std::wstring song = Clip("song.mp3", std::string(kTone) + "-c:a libmp3lame");
    // The internal renderer is listed under a friendly name with MERIT_DO_NOT_USE, a merit that
    // keeps it out of automatic choice. When it does turn up in the graph, the name in the
    // preferences brought it there.
    RegisterInstalledFilter({InternalAudioRenderer::Clsid,
                             L"Test Speakers",
                             MERIT_DO_NOT_USE,
                             CLSID_AudioRendererCategory,
                             {{REG_PINFLAG_B_RENDERER, 1, {{MEDIATYPE_Audio, MEDIASUBTYPE_PCM}}}},
                             {},
                             {}});
    // "Test Speaker" lacks only the last letter of the installed name. It must fall back to
    // DirectSound just as no preference does, which shows that the whole name has to match and a
    // prefix is not enough.
    const struct {
        const char* named;
        GUID renderer;
    } cases[] = {
        {nullptr, DirectSoundRenderer::Clsid},
        {"Test Speakers", InternalAudioRenderer::Clsid},
        {"Test Speaker", DirectSoundRenderer::Clsid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named ? c.named : "none");
        // A new host for each case keeps the preferences loaded for one name from carrying over to
        // the next.
        graph_test::TestGraphHost host(0);
        if (c.named)
            host.LoadPrefs(fixtures_.File("prefs.xml"),
                           std::string("<audiorenderer><filter name=\"") + c.named + "\"/></audiorenderer>");
        MediaGraph graph(&host, 0x8002, false);
        ASSERT_EQ(graph.Open(song.c_str(), L"", 0), S_OK);
        EXPECT_EQ(ClassOf(graph.AudioRenderer()), c.renderer);
        graph.Close();
    }
    // Undone after the loop because the second and third cases both depend on the entry being
    // installed.
    UnregisterInstalledFilter(InternalAudioRenderer::Clsid);
}

TEST_F(MediaGraphPinRoutesTest, OutputKind512KeepsTheFirstAudioFormatAndRendersNoAudio)
{
    // Mono at 8 kHz first, stereo at 16 kHz second.
    const std::wstring film = Clip("film.mkv",
                                   std::string(kPicture) + kTone
                                       + "-f lavfi -i 'aevalsrc=sin(660*2*PI*t)|sin(880*2*PI*t):s=16000:d=0.4' "
                                         "-map 0 -map 1 -map 2 -c:v mpeg4 -c:a libmp3lame");
    graph_test::TestGraphHost host(512);
    MediaGraph graph(&host, 0x8002, false);
    ASSERT_EQ(graph.Open(film.c_str(), L"", 0), S_OK);
    // Stops the test on a null format, since the next lines dereference it.
    ASSERT_NE(graph.ProbeAudioFormat(), nullptr);
    // 8000 Hz with one channel identifies the first audio stream; had the second replaced it,
    // these would read 16000 and 2.
    EXPECT_EQ(graph.ProbeAudioFormat()->sampleRate, 8000);
    EXPECT_EQ(graph.ProbeAudioFormat()->channels, 1);
    const std::vector<std::wstring> names = graph_test::FilterNames(graph.Builder());
    // Counted by prefix, so a decoder under a longer name would be noticed as well. The check
    // after it shows that the picture is still rendered while the sound is left out.
    EXPECT_EQ(CountNamesStartingWith(names, L"FFmpeg Audio Decoder"), 0);
    EXPECT_EQ(UpstreamOf(graph.Builder(), L"Video Renderer"), L"FFmpeg Video Decoder");
    graph.Close();
}

TEST_F(MediaGraphPinRoutesTest, OutputKind256KeepsAnAudioFormatItsRendererDoesNotTakeAndConvertsIt)
{
    // The own audio renderer takes 16-bit stereo at 44.1 kHz only: mono at 8 kHz is
    // converted on the way, not dropped with its decoder.
    const std::wstring song = Clip("song.mp3", std::string(kTone) + "-c:a libmp3lame");
    graph_test::TestGraphHost host(256);
    MediaGraph graph(&host, 0x8002, false);
    ASSERT_EQ(graph.Open(song.c_str(), L"", 0), S_OK);
    ASSERT_NE(graph.ProbeAudioFormat(), nullptr);
    // The probe reports the format as it is in the file, 8000 Hz mono, and not the 44.1 kHz stereo
    // that the renderer finally receives.
    EXPECT_EQ(graph.ProbeAudioFormat()->sampleRate, 8000);
    EXPECT_EQ(graph.ProbeAudioFormat()->channels, 1);
    ASSERT_NE(graph.AudioRenderer(), nullptr);
    EXPECT_EQ(ClassOf(graph.AudioRenderer()), InternalAudioRenderer::Clsid);
    EXPECT_TRUE(graph_test::HasFilterNamed(graph_test::FilterNames(graph.Builder()), L"FFmpeg Audio Decoder"));
    // Only the presence of a connection is required here; which filter delivers the converted
    // sound is left open.
    EXPECT_NE(UpstreamOf(graph.Builder(), L"Audio Renderer"), L"");
    graph.Close();
}

TEST_F(MediaGraphPinRoutesTest, OfTwoWaitingPcmPinsOnlyTheFirstIsPlayedThroughTheEqualizer)
{
    // Both streams are MP3 at 8000 Hz and differ in pitch alone, so neither format gives a reason
    // to prefer one pin over the other.
    const std::wstring song = Clip("two.mkv",
                                   std::string(kTone)
                                       + "-f lavfi -i sine=frequency=660:sample_rate=8000:duration=0.4 "
                                         "-map 0 -map 1 -c:a libmp3lame");
    graph_test::TestGraphHost host(0);
    MediaGraph graph(&host, 0x8002, false);
    ASSERT_EQ(graph.Open(song.c_str(), L"", 0), S_OK);
    // The second decoder fed nothing and was taken out again.
    const std::vector<std::wstring> names = graph_test::FilterNames(graph.Builder());
    // Exactly one: two would mean the spare decoder was left behind, none that the sound was lost.
    EXPECT_EQ(CountNamesStartingWith(names, L"FFmpeg Audio Decoder"), 1);
    // With the next line this fixes the whole chain of decoder, equalizer and renderer. The
    // decoder is matched by the start of its name, so a name with something added still passes.
    EXPECT_TRUE(UpstreamOf(graph.Builder(), L"Equalizer").starts_with(L"FFmpeg Audio Decoder"));
    EXPECT_EQ(DownstreamOf(graph.Builder(), L"Equalizer"), L"Audio Renderer");
    LONG code = 0;
    // The clip lasts 0.4 seconds, so ten seconds leave ample room. S_OK says the wait ended in
    // time, and the event code then tells a normal end of stream from an abort, which would also
    // end the wait.
    EXPECT_EQ(graph.Events()->WaitForCompletion(10000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    graph.Close();
}

TEST_F(MediaGraphPinRoutesTest, AVideoPostProcessorSitsBehindTheDecoderOnTheFirstGraphOnly)
{
    const std::wstring film = Clip("film.avi", std::string(kPicture) + "-c:v mpeg4");
    graph_test::TestGraphHost host(512);
    // "Sharpen" is merely the name given in the preferences to the Deaccelerator's class. Finding
    // a filter of that name in the graph therefore shows it was added as the post-processor and
    // not for some other purpose.
    host.LoadPrefs(fixtures_.File("prefs.xml"),
                   "<videopostprocessor><filter name=\"Sharpen\" clsid=\""
                       + graph_test::GuidAttribute(Deaccelerator::DeacceleratorClsid) + "\"/></videopostprocessor>");
    // Both graphs share one host and one set of preferences, so the constructor's last argument is
    // the only thing that can account for the difference.
    for (const bool second : {false, true}) {
        SCOPED_TRACE(second);
        MediaGraph graph(&host, 0x8002, second);
        ASSERT_EQ(graph.Open(film.c_str(), L"", 0), S_OK);
        if (second) {
            EXPECT_FALSE(graph_test::HasFilterNamed(graph_test::FilterNames(graph.Builder()), L"Sharpen"));
            EXPECT_EQ(UpstreamOf(graph.Builder(), L"Video Renderer"), L"FFmpeg Video Decoder");
        } else {
            // Checked from both sides, so the post-processor must be connected between decoder and
            // renderer and not just be present in the graph.
            EXPECT_EQ(UpstreamOf(graph.Builder(), L"Sharpen"), L"FFmpeg Video Decoder");
            EXPECT_EQ(DownstreamOf(graph.Builder(), L"Sharpen"), L"Video Renderer");
        }
        graph.Close();
    }
}

TEST_F(MediaGraphPinRoutesTest, FlashVideoTurnsOnTheFfdshowDecodersFlv1Value)
{
    // Gives -1 when the value is missing or is not a DWORD, so "never written" stays distinct from
    // a stored 0.
    const auto flv1Value = [] {
        DWORD value = 0;
        DWORD type = 0;
        DWORD size = sizeof(value);
        return SHRegGetUSValueW(L"SOFTWARE\\GNU\\ffdshow", L"flv1", &type, &value, &size, FALSE, nullptr, 0)
                    == ERROR_SUCCESS
                && type == REG_DWORD
            ? static_cast<int>(value)
            : -1;
    };
    // Other video leaves the value alone.
    const struct {
        const char* file;
        const char* codec;
        int value;
    } cases[] = {{"film.avi", "mpeg4", -1}, {"film.flv", "flv", 1}};
    // The order of the cases matters. The Flash clip writes the value to the registry, where it
    // outlasts its graph, so the AVI clip has to run first to show that other video does not write
    // it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::wstring film = Clip(c.file, std::string(kPicture) + "-c:v " + c.codec);
        graph_test::TestGraphHost host(512);
        MediaGraph graph(&host, 0x8002, false);
        ASSERT_EQ(graph.Open(film.c_str(), L"", 0), S_OK);
        EXPECT_EQ(flv1Value(), c.value);
        graph.Close();
    }
}

TEST_F(MediaGraphPinRoutesTest, ADecoderThatCrashesWhenMadeOrBoundGivesWayToTheNext)
{
    const std::wstring song = Clip("song.mp3", "-f lavfi -i sine=frequency=440:duration=0.4 -c:a libmp3lame");
    // Held by the test for its whole length, since the count is read after the graph has been
    // built.
    ComPtr<ThrowingFactory> factory = MakeComObject<ThrowingFactory>();
    DWORD cookie = 0;
    // Without this the graph could not reach the factory at all, and the count would stay at 0
    // instead of showing the two failed attempts.
    ASSERT_EQ(
        CoRegisterClassObject(ThrowingFactory::Clsid, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
        S_OK);
    // Named for MP3 by the preferences, and installed above every other MP3 decoder.
    RegisterInstalledFilter({ThrowingFactory::Clsid,
                             L"Crashing Decoder",
                             MERIT_PREFERRED + 1,
                             CLSID_LegacyAmFilterCategory,
                             {{0, 1, {{MEDIATYPE_Audio, MEDIASUBTYPE_MP3}}},
                              {REG_PINFLAG_B_OUTPUT, 1, {{MEDIATYPE_Audio, MEDIASUBTYPE_PCM}}}},
                             {},
                             {}});
    graph_test::TestGraphHost host(256);
    // The major type and subtype tie this filter to MP3 pins, so the preferences put forward the
    // same class that is also installed, and both routes lead into the throwing factory.
    host.LoadPrefs(fixtures_.File("prefs.xml"),
                   "<mediatype name=\"MP3 audio\" major=\"" + graph_test::GuidAttribute(MEDIATYPE_Audio) + "\" sub=\""
                       + graph_test::GuidAttribute(MEDIASUBTYPE_MP3) + "\"><filter name=\"Crashing Decoder\" clsid=\""
                       + graph_test::GuidAttribute(ThrowingFactory::Clsid) + "\"/></mediatype>");
    MediaGraph graph(&host, 0x8002, false);
    // An expectation and not an assertion, so that the registrations are still taken back at the
    // end when the build fails.
    EXPECT_EQ(graph.Open(song.c_str(), L"", 0), S_OK);
    // Made once as the preferences' candidate, bound once as an installed filter.
    EXPECT_EQ(factory->creations.load(), 2);
    EXPECT_TRUE(graph_test::HasFilterNamed(graph_test::FilterNames(graph.Builder()), L"FFmpeg Audio Decoder"));
    graph.Close();
    // Both registrations are process-wide; left in place, they would put the throwing class in
    // front of the MP3 decoders in later tests.
    UnregisterInstalledFilter(ThrowingFactory::Clsid);
    CoRevokeClassObject(cookie);
}

TEST_F(MediaGraphPinRoutesTest, AClassIsTriedOncePerChainAndOneThatCrashesWhileConnectingGivesWay)
{
    const std::wstring song = Clip("song.mp3", "-f lavfi -i sine=frequency=440:duration=0.4 -c:a libmp3lame");
    // The pass-through is offered first for its own output pin too, where the chain
    // already holds it; the crashing one is taken out again and frees its pin.
    const struct {
        bool crashes;
        const wchar_t* name;
    } cases[] = {{false, L"MP3 Pass-Through"}, {true, L"Crashing Connector"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.crashes);
        // Each case has its own factory, so the count starts at 0 and covers a single build.
        ComPtr<PassThroughFactory> factory = MakeComObject<PassThroughFactory>(c.crashes);
        ASSERT_EQ(factory->Install(c.name), S_OK);
        graph_test::TestGraphHost host(256);
        MediaGraph graph(&host, 0x8002, false);
        EXPECT_EQ(graph.Open(song.c_str(), L"", 0), S_OK);
        // One in both cases. The pass-through takes the source's MP3 pin and is not made again for
        // its own MP3 output, which would give 2; the crashing one is not tried a second time
        // after its failure.
        EXPECT_EQ(factory->creations.load(), 1);
        // The decoder's output is connected in both cases, so the sound gets past the decoder
        // whether the extra filter stayed or was removed.
        EXPECT_NE(DownstreamOf(graph.Builder(), L"FFmpeg Audio Decoder"), L"");
        if (c.crashes)
            EXPECT_FALSE(graph_test::HasFilterNamed(graph_test::FilterNames(graph.Builder()), c.name));
        else
            EXPECT_TRUE(DownstreamOf(graph.Builder(), c.name).starts_with(L"FFmpeg Audio Decoder"));
        graph.Close();
        // Has to run before the next round, or the first class would still be installed at the top
        // merit while the crashing one is being tried.
        factory->Uninstall();
    }
}

TEST_F(MediaGraphPinRoutesTest, CachedFiltersAreOfferedInListOrderAndARefusedOneEndsThePass)
{
    const std::wstring song = Clip("song.mp3", "-f lavfi -i sine=frequency=440:duration=0.4 -c:a libmp3lame");
    ComPtr<PassThroughFactory> factory = MakeComObject<PassThroughFactory>(false);
    // The class object registered here is also what lets the cached "Pass" entry be created. The
    // installed entry has a different name from the cached one, so the two can be told apart in
    // the graph.
    ASSERT_EQ(factory->Install(L"Installed Pass-Through"), S_OK);
    const std::string passThrough =
        "<filter name=\"Pass\" clsid=\"" + graph_test::GuidAttribute(Mp3PassThrough::Clsid) + "\"/>";
    const std::string decoder =
        "<filter name=\"Decoder\" clsid=\"" + graph_test::GuidAttribute(FfmpegAudioDecoder::Clsid) + "\"/>";
    // Both take MP3: the first in the list takes the source's MP3 pin (the pass-through
    // hands it on to the decoder). A pass-through refused once it is made ends the cache
    // pass at that pin, so the cached decoder after it is not offered the pin and the
    // installed decoder takes it.
    const struct {
        const char* name;
        std::string list;
        bool refused;
        // The name tells the route. A filter from the preferred list appears as "Pass" or
        // "Decoder", while the installed decoder appears as "FFmpeg Audio Decoder", although
        // "Decoder" is the same class.
        const wchar_t* sourceFeeds;
    } cases[] = {
        {"pass-through first", passThrough + decoder, false, L"Pass"},
        {"decoder first", decoder + passThrough, false, L"Decoder"},
        {"pass-through refused", passThrough + decoder, true, L"FFmpeg Audio Decoder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        graph_test::TestGraphHost host(256);
        host.LoadPrefs(fixtures_.File("prefs.xml"), "<preferredlist>" + c.list + "</preferredlist>");
        // The refusal goes by class id, which the cached and the installed pass-through share.
        // That is why the source ends up at the decoder even though the installed pass-through has
        // the higher merit.
        if (c.refused)
            host.refusedOnceMade.push_back(Mp3PassThrough::Clsid);
        MediaGraph graph(&host, 0x8002, false);
        // The graph has to exist before AddReaderOf, which adds the source through its builder.
        ASSERT_EQ(graph.CreateGraph(), S_OK);
        const ComPtr<IBaseFilter> reader = AddReaderOf(graph, song);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(graph.RenderFromFilter(reader.Get()), S_OK);
        EXPECT_EQ(DownstreamOf(graph.Builder(), L"Source"), c.sourceFeeds);
        const bool passThroughIn = graph_test::HasFilterNamed(graph_test::FilterNames(graph.Builder()), L"Pass");
        // Made into a wstring so that the text is compared; two wide character pointers would
        // compare by address.
        EXPECT_EQ(passThroughIn, std::wstring(c.sourceFeeds) == L"Pass");
        if (passThroughIn) {
            EXPECT_EQ(DownstreamOf(graph.Builder(), L"Pass"), L"Decoder");
        }
        graph.Close();
    }
    // After the loop, since every case needs the class to be creatable.
    factory->Uninstall();
}

TEST_F(MediaGraphPinRoutesTest, DecodedVideoTheVmr9TakesOnlyThroughTheDeacceleratorGetsIt)
{
    // A pin that shuns the VMR-9 gets there through "DA"; one that does not, straight.
    const struct {
        // The class of the filter that the source pin will not connect to directly; GUID_NULL
        // stands for none.
        CLSID shunned;
        const wchar_t* renderedBy;
    } cases[] = {{Vmr9Renderer::Clsid, L"DA"}, {GUID_NULL, L"VMR9 Renderer"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.renderedBy));
        // Two pictures of 16 by 16 pixels at four bytes each, so 1024 bytes per picture, all
        // filled with one value. The content plays no part, only the route of the pin.
        ComPtr<graph_test::Rgb32PictureSource> pictures = MakeComObject<graph_test::Rgb32PictureSource>(
            16, 16, std::vector<std::vector<BYTE>>(2, std::vector<BYTE>(16 * 16 * 4, 0x80)), c.shunned);
        graph_test::TestGraphHost host(1);
        MediaGraph graph(&host, 0x8002, false);
        ASSERT_EQ(graph.CreateGraph(), S_OK);
        ASSERT_EQ(graph.Builder()->AddFilter(pictures.Get(), L"Pictures"), S_OK);
        EXPECT_EQ(graph.RenderFromFilter(pictures.Get()), S_OK);
        EXPECT_EQ(DownstreamOf(graph.Builder(), L"Pictures"), c.renderedBy);
        // Read back from the renderer, this rules out a "DA" that is connected to the source but
        // leads elsewhere. Without shunning, the source itself must be the direct neighbour.
        EXPECT_EQ(UpstreamOf(graph.Builder(), L"VMR9 Renderer"), c.shunned == GUID_NULL ? L"Pictures" : L"DA");
        EXPECT_EQ(graph_test::HasFilterNamed(graph_test::FilterNames(graph.Builder()), L"DA"), c.shunned != GUID_NULL);
        graph.Close();
    }
}

TEST_F(MediaGraphPinRoutesTest, AnAbortAtAnyPollStopsTheBuildAndLeavesAGraphThatCloses)
{
    const std::wstring film =
        Clip("film.mp4", std::string(kPicture) + kTone + "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac");
    // The polls lie close together at the start and further apart later, to stop the build at
    // different stages. The last entry, 0, is the run without an abort.
    for (const int poll : {1, 2, 3, 5, 8, 13, 21, 34, 0}) {
        SCOPED_TRACE(poll);
        graph_test::TestGraphHost host(0);
        host.abortAtPoll = poll;
        MediaGraph graph(&host, 0x8002, false);
        const HRESULT hr = graph.Open(film.c_str(), L"", 0);
        // Control must be available even after an abort, since the state is read through it next.
        ASSERT_NE(graph.Control(), nullptr);
        OAFilterState state = State_Stopped;
        graph.Control()->GetState(0, &state);
        // An abort set for a poll that the build never reached has no effect. Were a build to
        // finish after 18 polls, the entries up to 13 would stop it, while 21 and 34 would have to
        // leave it running.
        if (poll == 0 || host.polls < poll) {
            // Built in fewer polls: it runs.
            EXPECT_EQ(hr, S_OK);
            EXPECT_EQ(state, State_Running);
        } else {
            EXPECT_EQ(state, State_Stopped);
        }
        graph.Close();
        // Holds for aborted and completed builds alike: Close lets go of the builder wherever the
        // build ended.
        EXPECT_EQ(graph.Builder(), nullptr);
    }
}

} // namespace
