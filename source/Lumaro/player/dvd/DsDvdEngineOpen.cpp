// The graph DVD engine's life: Open builds the navigator's graph and runs it, Close
// takes it down, and the stream tables and the texts' names are read from the navigator.
#include "Lumaro/player/dvd/DsDvdEngine.h"

#include "Lumaro/graph/MediaGraph.h"
#include "Lumaro/player/engine/EngineHosts.h"
#include "common/TraceLog.h"
#include "common/playback/FilterPrefs.h"
#include "platform/com/ClassFactory.h"
#include "platform/dshow/dvd/DvdNavigator.h"
#include "platform/dshow/installed/Languages.h"
#include "platform/text/LanguageName.h"

#include <algorithm>
#include <vector>

namespace {

// Language names are kept as the ANSI texts of at most 80 bytes they were.
constexpr std::size_t kMaxLanguageName = 79;

// Asks an object for an interface and logs the given text when it is refused; found then stays
// empty. The object must not be null.
template <class Interface>
bool QueryLogged(IUnknown* object, ComPtr<Interface>& found, const wchar_t* failure)
{
    const HRESULT hr = object->QueryInterface(Interface::Iid, reinterpret_cast<void**>(found.GetAddressOf()));
    if (FAILED(hr))
        GetTraceLog().Error(hr, failure);
    return SUCCEEDED(hr);
}

// The stream's language name; empty when it names no language or none is known.
std::wstring StreamLanguageName(LCID language)
{
    // The empty name matters to the callers: both table refreshes leave out a stream without one.
    if (language == 0)
        return {};
    std::wstring name = LanguageDisplayName(language);
    if (name.size() > kMaxLanguageName)
        name.resize(kMaxLanguageName);
    return name;
}

// The LCID of a preferred language setting, 0 when none is set.
LCID PreferredLcid(const char* (*preferred)(LCID*))
{
    LCID lcid = 0;
    // Only the LCID is used, not the returned text. It starts at 0, so a setting that writes
    // nothing reads as not set.
    preferred(&lcid);
    return lcid;
}

} // namespace

bool DsDvdEngine::IsAborting() const
{
    return services_->IsAbortRequested() != 0;
}

bool DsDvdEngine::CreateNavigator(ComPtr<IBaseFilter>& navigator)
{
    graph::FilterEntry entry;
    if (FilterPrefs* prefs = services_->GetFilterPrefs(); prefs != nullptr)
        prefs->GetDvdNavigator(&entry);
    HRESULT hr = S_OK;
    // An empty class id means that no navigator was chosen in the preferences, or that there are
    // none; the system's own DVD Navigator is then created.
    if (entry.clsid == GUID_NULL) {
        hr = CoCreateInstance(dvd::DvdNavigator::Clsid, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::Iid,
                              reinterpret_cast<void**>(navigator.GetAddressOf()));
    } else {
        hr = graph::CreateFilterByClsid(entry, navigator);
    }
    // A creation that reports success but delivers no filter is a failure too and is logged as
    // E_NOINTERFACE.
    if (FAILED(hr) || !navigator) {
        GetTraceLog().Error(FAILED(hr) ? hr : E_NOINTERFACE, L"Failed to create DVD navigator");
        return false;
    }
    return true;
}

bool DsDvdEngine::ApplyNavigatorSettings(const std::wstring& ifoPath, BOOL wide, int parentalLevel)
{
    // The navigator wants the folder, without a closing slash: "D:/VIDEO_TS/VIDEO_TS.IFO" and
    // "D:/VIDEO_TS/" both give "D:/VIDEO_TS". Only forward slashes count, and a path without one
    // gives an empty folder.
    std::wstring folder = ifoPath;
    if (!folder.empty() && folder.back() == L'/')
        folder.pop_back();
    else
        folder = folder.substr(0, folder.rfind(L'/') == std::wstring::npos ? 0 : folder.rfind(L'/'));
    // The language results are ignored, so a refused preference does not keep the disc from
    // opening.
    if (const LCID menu = PreferredLcid(&Languages::PreferredDvdMenu); menu != 0)
        control_->SelectDefaultMenuLanguage(menu);
    if (const LCID audio = PreferredLcid(&Languages::PreferredAudio); audio != 0)
        control_->SelectDefaultAudioLanguage(audio, DVD_AUD_EXT_NotSpecified);
    if (const LCID subtitle = PreferredLcid(&Languages::PreferredSubtitle); subtitle != 0)
        control_->SelectDefaultSubpictureLanguage(subtitle, DVD_SP_EXT_NotSpecified);
    // A folder the navigator cannot read as a disc plays nothing: the open fails.
    if (const HRESULT hr = control_->SetDVDDirectory(folder.c_str()); FAILED(hr)) {
        GetTraceLog().Error(hr, L"Failed to set DVD directory");
        return false;
    }
    // From here on a refusal no longer fails the open: it ends the chain with true and the
    // remaining settings are left out. With this option off a stop keeps the place on the disc;
    // Close switches it on for the final stop.
    if (FAILED(control_->SetOption(DVD_ResetOnStop, FALSE)))
        return true;
    // The parental level is applied by country, so the country is set before the level. It is a
    // two-letter code without a terminator.
    BYTE country[2] = {'U', 'S'};
    if (FAILED(control_->SelectParentalCountry(country)))
        return true;
    if (FAILED(control_->SelectParentalLevel(static_cast<ULONG>(parentalLevel))))
        return true;
    if (FAILED(control_->SetOption(DVD_NotifyParentalLevelChange, FALSE)))
        return true;
    // The display shape is set only when the time code option was accepted. On a 4:3 display wide
    // titles are preferably letterboxed.
    if (SUCCEEDED(control_->SetOption(DVD_HMSF_TimeCodeEvents, TRUE)))
        control_->SelectVideoModePreference(wide ? DISPLAY_16x9 : DISPLAY_4x3_LETTERBOX_PREFERRED);
    return true;
}

bool DsDvdEngine::QueryGraphInterfaces()
{
    // The event interface is held in a local until all the required ones are found, because
    // ProcessEvents on the UI thread starts using events_ as soon as it is set.
    ComPtr<IMediaEventEx> events;
    if (!QueryLogged(graph_.Get(), events, L"Failed to get mediaevent interface")
        || !QueryLogged(graph_.Get(), mediaControl_, L"Failed to get mediacontrol interface")
        || !QueryLogged(graph_.Get(), seeking_, L"Failed to get mediaseeking interface")
        || !QueryLogged(graph_.Get(), position_, L"Failed to get mediaposition interface"))
        return false;
    {
        std::lock_guard hold(eventsLock_);
        events_ = events;
    }
    // Frame stepping is optional. CanStep(0, ...) asks about single steps, and any answer but S_OK
    // drops the interface, which makes FrameStep return S_FALSE.
    if (SUCCEEDED(graph_->QueryInterface(IVideoFrameStep::Iid, reinterpret_cast<void**>(frameStep_.GetAddressOf())))
        && frameStep_->CanStep(0, nullptr) != S_OK)
        frameStep_.Reset();
    return QueryLogged(graph_.Get(), audio_, L"Failed to get basicaudio interface");
}

// The region error output is never written here; region errors arrive later as graph events, in
// HandleEvent.
BOOL DsDvdEngine::Open(HWND videoWindow, const std::wstring& ifoPath, BOOL wide, int parentalLevel, BOOL*)
{
    graphState_ = 0;
    if (services_ == nullptr)
        return FALSE;
    ComPtr<IBaseFilter> navigator;
    // The steps return false for a failure and true both for a finished and for an aborted open;
    // the abort request is asked for again below to tell those two apart. After an abort any of
    // the later interfaces may still be empty.
    const bool opened = [&] {
        if (FAILED(services_->CreateGraph(graph_.ReleaseAndGetAddressOf())) || !graph_)
            return false;
        if (IsAborting())
            return true;
        if (!CreateNavigator(navigator))
            return false;
        if (IsAborting())
            return true;
        if (!QueryLogged(navigator.Get(), info_, L"Failed to get dvdinfo2 interface")
            || !QueryLogged(navigator.Get(), control_, L"Failed to get dvdcontrol2 interface"))
            return false;
        if (IsAborting())
            return true;
        // The folder and the preferences go in before the graph is built and run, so playback
        // starts with them.
        if (!ApplyNavigatorSettings(ifoPath, wide, parentalLevel))
            return false;
        if (IsAborting())
            return true;
        if (const HRESULT hr = graph_->AddFilter(navigator.Get(), L"DVD Navigator"); FAILED(hr)) {
            GetTraceLog().Error(hr, L"Failed to add DVD Navigator");
            return false;
        }
        if (IsAborting())
            return true;
        if (FAILED(services_->BuildDvdGraph(navigator.Get())))
            return false;
        if (IsAborting())
            return true;
        if (!QueryGraphInterfaces())
            return false;
        // The graph's events reach the UI thread as the primary graph's notifications.
        if (videoWindow != nullptr) {
            std::lock_guard hold(eventsLock_);
            events_->SetNotifyWindow(reinterpret_cast<OAHWND>(videoWindow), WM_APP + 2, 0);
        }
        if (IsAborting())
            return true;
        services_->QueryVideoWindow();
        services_->RefreshVideoAspect();
        // The graph is started directly: this class's own Run acts only on graphState_ 1, and the
        // state is still 0 here.
        if (const HRESULT hr = mediaControl_->Run(); FAILED(hr)) {
            GetTraceLog().Error(hr, L"Failed to run DVD");
            return false;
        }
        if (IsAborting())
            return true;
        services_->AttachVideo();
        if (IsAborting())
            return true;
        ResetForOpen(ifoPath);
        ReadTitleTable();
        RefreshAudioTable();
        RefreshSubtitleTable();
        return true;
    }();
    if (!opened) {
        // No step fails once the graph runs, so graphState_ is still 0 and Close only releases.
        // StopAll may already have closed the engine, hence the test of graph_.
        services_->StopAll();
        // A failed open leaves no graph behind, whether or not the stop reached it.
        if (graph_)
            Close();
        return FALSE;
    }
    // An aborted open returns TRUE as well, so TRUE alone does not prove that a disc is playing.
    // Only a completed open sets graphState_ to 2.
    if (IsAborting())
        services_->StopAll();
    else
        graphState_ = 2;
    return TRUE;
}

void DsDvdEngine::ReadTitleTable()
{
    // The speed and still marks are reset before the navigator is asked, so they are fresh even
    // when the query fails and the title count stays 0. A still left over from an earlier disc
    // would make TestBackToNormal answer FALSE until the next still-off event.
    speedState_ = dssNormal;
    rate_ = 1.0;
    stillFlag_ = 0;
    stillEvent_ = 0;
    titleCount_ = 0;
    chaptersPerTitle_.fill(0);
    ULONG volumes = 0;
    ULONG volume = 0;
    DVD_DISC_SIDE side = DVD_SIDE_A;
    ULONG titles = 0;
    if (FAILED(info_->GetDVDVolumeInfo(&volumes, &volume, &side, &titles)))
        return;
    // The cap keeps the loop below inside chaptersPerTitle_.
    titleCount_ = static_cast<std::uint8_t>(std::min<ULONG>(titles, kMaxTitles));
    // Titles count from 1 and the array from 0, so title 1 is in slot 0. A failed chapter query
    // leaves 0 chapters, and counts above 65535 are cut to fit 16 bits.
    for (int title = 1; title <= titleCount_; ++title) {
        ULONG chapters = 0;
        info_->GetNumberOfChapters(static_cast<ULONG>(title), &chapters);
        chaptersPerTitle_[static_cast<std::size_t>(title - 1)] =
            static_cast<std::uint16_t>(std::min<ULONG>(chapters, 0xFFFF));
    }
}

// Releasing control_ makes IsOpen false. events_ is cleared under the lock because ProcessEvents
// reads it on the UI thread and ends its loop when it finds it empty.
void DsDvdEngine::ReleaseInterfaces()
{
    control_.Reset();
    info_.Reset();
    {
        std::lock_guard hold(eventsLock_);
        events_.Reset();
    }
    seeking_.Reset();
    position_.Reset();
    mediaControl_.Reset();
    audio_.Reset();
    frameStep_.Reset();
    graph_.Reset();
}

HRESULT DsDvdEngine::Close()
{
    // A graph that was never started, or is already closed, has state 0 and is not stopped. For
    // this stop the navigator is told to go back to the start of the disc, and the option is
    // switched off again afterwards.
    if ((graphState_ == 1 || graphState_ == 2) && mediaControl_) {
        if (control_)
            control_->SetOption(DVD_ResetOnStop, TRUE);
        mediaControl_->Stop();
        if (control_)
            control_->SetOption(DVD_ResetOnStop, FALSE);
    }
    // The engine's own references go before the services close the graph, as each of them would
    // keep the graph alive.
    ReleaseInterfaces();
    services_->CloseGraph();
    ResetForClose();
    graphState_ = 0;
    return S_OK;
}

void DsDvdEngine::RefreshAudioTable()
{
    std::vector<DvdAudioEntry> entries;
    ULONG available = 0;
    ULONG current = 0;
    // When the navigator cannot answer, the empty list is stored all the same.
    if (info_ && SUCCEEDED(info_->GetCurrentAudio(&available, &current))) {
        // The limit counts the entries kept, not the streams seen, so skipped streams take no room
        // in the table.
        for (ULONG stream = 0; stream < available && entries.size() < kMaxAudio; ++stream) {
            DVD_AudioAttributes attributes{};
            if (FAILED(info_->GetAudioAttributes(stream, &attributes)))
                continue;
            std::wstring name = StreamLanguageName(attributes.Language);
            if (name.empty())
                continue;
            // The entry keeps the navigator's stream number: if stream 1 of streams 0 to 2 has no
            // name, table index 1 holds stream 2, and SelectAudioStream(1) selects stream 2.
            entries.push_back({static_cast<int>(stream), std::move(name), attributes.Language,
                               static_cast<int>(attributes.AudioFormat), attributes.bNumberOfChannels});
        }
    }
    StoreAudioTable(entries);
}

void DsDvdEngine::RefreshSubtitleTable()
{
    std::vector<DvdSubtitleEntry> entries;
    ULONG available = 0;
    ULONG current = 0;
    BOOL disabled = FALSE;
    // Built by the same rules as the audio table: unreadable and nameless streams are left out and
    // each entry keeps its stream number. Only the number of streams is used from this answer.
    if (info_ && SUCCEEDED(info_->GetCurrentSubpicture(&available, &current, &disabled))) {
        for (ULONG stream = 0; stream < available && entries.size() < kMaxSubtitles; ++stream) {
            DVD_SubpictureAttributes attributes{};
            if (FAILED(info_->GetSubpictureAttributes(stream, &attributes)))
                continue;
            std::wstring name = StreamLanguageName(attributes.Language);
            if (name.empty())
                continue;
            entries.push_back({static_cast<int>(stream), std::move(name), attributes.Language,
                               static_cast<int>(attributes.LanguageExtension)});
        }
    }
    StoreSubtitleTable(entries);
}

int DsDvdEngine::CurrentAudioIndex()
{
    ULONG available = 0;
    ULONG current = 0;
    if (!info_ || FAILED(info_->GetCurrentAudio(&available, &current)))
        return 0;
    // The navigator names a stream, the callers want a table index. Only the filled part of the
    // array is searched, so the table must have been refreshed for the current title.
    return CurrentStreamIndex(std::span<const DvdAudioEntry>(audioStreams_.data(), audioCount_),
                              static_cast<int>(current));
}

void DsDvdEngine::ReadSubpicture(int* index, bool* shown)
{
    ULONG available = 0;
    ULONG current = 0;
    // Both outputs are written on every path, so the pointers must not be null; without an answer
    // the result is index 0, not shown.
    BOOL disabled = TRUE;
    if (!info_ || FAILED(info_->GetCurrentSubpicture(&available, &current, &disabled))) {
        *index = 0;
        *shown = false;
        return;
    }
    *shown = !disabled;
    *index = CurrentStreamIndex(std::span<const DvdSubtitleEntry>(subtitleStreams_.data(), subtitleCount_),
                                static_cast<int>(current));
}

int DsDvdEngine::CurrentAngle()
{
    ULONG available = 0;
    ULONG current = 0;
    // Angles count from 1, so without an answer this and AngleCount together say angle 1 of 1.
    return info_ && SUCCEEDED(info_->GetCurrentAngle(&available, &current)) ? static_cast<int>(current) : 1;
}

int DsDvdEngine::AngleCount()
{
    ULONG available = 0;
    ULONG current = 0;
    return info_ && SUCCEEDED(info_->GetCurrentAngle(&available, &current)) ? static_cast<int>(available) : 1;
}

const wchar_t* DsDvdEngine::AudioFormatText(int format) const
{
    // Each text ends in a space so that more can follow it directly; an unknown format adds
    // nothing. The DRC variants share the text of their plain format.
    switch (format) {
    case DVD_AudioFormat_AC3:
        return L"DD ";
    case DVD_AudioFormat_MPEG1:
    case DVD_AudioFormat_MPEG1_DRC:
        return L"MPEG1 ";
    case DVD_AudioFormat_MPEG2:
    case DVD_AudioFormat_MPEG2_DRC:
        return L"MPEG2 ";
    case DVD_AudioFormat_LPCM:
        return L"PCM ";
    case DVD_AudioFormat_DTS:
        return L"DTS ";
    case DVD_AudioFormat_SDDS:
        return L"SDDS ";
    default:
        return L"";
    }
}
