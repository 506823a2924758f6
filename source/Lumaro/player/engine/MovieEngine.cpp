// The movie engine over the QuickTime source and the audio renderer. Its graph is
// the controller: run is play at rate 1, pause is rate 0, and the timer window takes
// the graph's completion as the movie's end.
#include "Lumaro/player/engine/MovieEngine.h"

#include "Lumaro/graph/GraphPins.h"
#include "Lumaro/graph/MediaGraph.h"
#include "Lumaro/graph/sources/QuickTimeSource.h"
#include "common/TraceLog.h"
#include "common/UrlScheme.h"
#include "common/playback/QuickTime.h"
#include "platform/com/ClassFactory.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/GraphInterfaces.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/Types.h"
#include "platform/dshow/core/VideoInterfaces.h"
#include "platform/dshow/installed/DirectSoundRenderer.h"
#include "platform/text/Utf.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <mutex>
#include <vector>

namespace {

constexpr wchar_t kMovieTimerClass[] = L"LumaroMovieTimer";
constexpr UINT_PTR kIdleTimer = 100;
constexpr UINT kIdleMs = 50;
// A movie's header is read whole; larger ones are not movies this engine plays.
constexpr std::uint64_t kLargestMovieHeader = 64ull * 1024 * 1024;

bool RegisterMovieTimerClass(WNDPROC procedure)
{
    static std::once_flag once;
    static bool registered = false;
    std::call_once(once, [procedure] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = procedure;
        windowClass.lpszClassName = kMovieTimerClass;
        registered = RegisterClassW(&windowClass) != 0;
    });
    return registered;
}

std::uint32_t BigEndian32(const unsigned char* at)
{
    return static_cast<std::uint32_t>(at[0]) << 24 | static_cast<std::uint32_t>(at[1]) << 16
        | static_cast<std::uint32_t>(at[2]) << 8 | at[3];
}

bool IsEncryptedEntry(const unsigned char* type)
{
    static constexpr const char* kEncrypted[] = {"drms", "drmi", "drmp", "enca", "encv", "enct", "encs"};
    return std::any_of(std::begin(kEncrypted), std::end(kEncrypted),
                       [type](const char* name) { return std::memcmp(type, name, 4) == 0; });
}

// Walks the atoms of [begin, end); containers on the way to the sample descriptions
// are entered, the sample descriptions' entries are checked.
bool HasEncryptedEntry(const unsigned char* begin, const unsigned char* end, int depth)
{
    static constexpr const char* kContainers[] = {"trak", "mdia", "minf", "stbl"};
    const unsigned char* at = begin;
    while (depth < 8 && end - at >= 8) {
        std::uint64_t size = BigEndian32(at);
        size_t header = 8;
        if (size == 1) {
            if (end - at < 16)
                return false;
            size = static_cast<std::uint64_t>(BigEndian32(at + 8)) << 32 | BigEndian32(at + 12);
            header = 16;
        } else if (size == 0) {
            size = static_cast<std::uint64_t>(end - at);
        }
        if (size < header || size > static_cast<std::uint64_t>(end - at))
            return false;
        const unsigned char* type = at + 4;
        const unsigned char* body = at + header;
        const unsigned char* next = at + size;
        if (std::memcmp(type, "stsd", 4) == 0) {
            // Version, flags and the entry count come before the entries.
            if (next - body >= 8) {
                for (const unsigned char* entry = body + 8; next - entry >= 8;) {
                    const std::uint32_t entrySize = BigEndian32(entry);
                    if (IsEncryptedEntry(entry + 4))
                        return true;
                    if (entrySize < 8 || entrySize > static_cast<std::uint64_t>(next - entry))
                        break;
                    entry += entrySize;
                }
            }
        } else if (std::any_of(std::begin(kContainers), std::end(kContainers),
                               [type](const char* name) { return std::memcmp(type, name, 4) == 0; })) {
            if (HasEncryptedEntry(body, next, depth + 1))
                return true;
        }
        at = next;
    }
    return false;
}

} // namespace

bool Mp4HasEncryptedTrack(const std::wstring& path)
{
    std::ifstream file(WideToUtf8(path), std::ios::binary);
    unsigned char header[16];
    while (file.read(reinterpret_cast<char*>(header), 8)) {
        std::uint64_t size = BigEndian32(header);
        std::uint64_t headerSize = 8;
        if (size == 1) {
            if (!file.read(reinterpret_cast<char*>(header + 8), 8))
                return false;
            size = static_cast<std::uint64_t>(BigEndian32(header + 8)) << 32 | BigEndian32(header + 12);
            headerSize = 16;
        }
        if (size < headerSize)
            return false;
        if (std::memcmp(header + 4, "moov", 4) == 0) {
            if (size - headerSize > kLargestMovieHeader)
                return false;
            std::vector<unsigned char> movie(static_cast<size_t>(size - headerSize));
            if (!file.read(reinterpret_cast<char*>(movie.data()), static_cast<std::streamsize>(movie.size())))
                return false;
            return HasEncryptedEntry(movie.data(), movie.data() + movie.size(), 0);
        }
        file.seekg(static_cast<std::streamoff>(size - headerSize), std::ios::cur);
    }
    return false;
}

MovieEngine::MovieEngine(HWND notifyWindow) : notifyWindow_(notifyWindow)
{}

MovieEngine::~MovieEngine()
{
    Close();
}

HRESULT MovieEngine::Open(const std::wstring& path)
{
    if (!QuickTime::Startup())
        return E_FAIL;
    Close();
    if (!IsNetworkUrl(path) && Mp4HasEncryptedTrack(path)) {
        GetTraceLog().Error(E_FAIL, L"The movie's tracks are protected");
        return E_FAIL;
    }
    HRESULT hr = E_FAIL;
    ComPtr<QuickTimeSource> source = CreateQuickTimeSource(nullptr, &hr);
    ComPtr<IBaseFilter> renderer;
    ComPtr<IGraphBuilder> movieGraph;
    if (!source
        || FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IGraphBuilder::Iid,
                                   reinterpret_cast<void**>(movieGraph.GetAddressOf())))
        || FAILED(CoCreateInstance(DirectSoundRenderer::Clsid, nullptr, CLSCTX_INPROC, IBaseFilter::Iid,
                                   reinterpret_cast<void**>(renderer.GetAddressOf())))
        || FAILED(movieGraph->AddFilter(source.Get(), L"QuickTime Source"))
        || FAILED(movieGraph->AddFilter(renderer.Get(), L"Audio Renderer"))
        || FAILED(source->Load(path.c_str(), nullptr)))
        return E_FAIL;
    ComPtr<IPin> output;
    ComPtr<IPin> input;
    if (FAILED(source->FindPin(L"OutputAudio", output.GetAddressOf()))
        || FAILED(graph::FindInputPin(renderer.Get(), true, input))
        || FAILED(movieGraph->Connect(output.Get(), input.Get())))
        return E_FAIL;
    movieGraph.As(&control_);
    movieGraph.As(&seeking_);
    movieGraph.As(&events_);
    renderer.As(&audio_);
    if (!control_ || !seeking_ || !events_) {
        Close();
        return E_FAIL;
    }
    graph_ = movieGraph;
    LONGLONG duration = 0;
    seeking_->GetDuration(&duration);
    duration_ = duration;
    // Opened, stopped at the start.
    control_->Pause();
    return S_OK;
}

HRESULT MovieEngine::Play(std::int64_t start)
{
    if (!graph_)
        return E_FAIL;
    if (timerWindow_ == nullptr && RegisterMovieTimerClass(&MovieEngine::TimerWindowProc)) {
        timerWindow_ = CreateWindowExW(0, kMovieTimerClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, this);
        if (timerWindow_ != nullptr)
            SetTimer(timerWindow_, kIdleTimer, kIdleMs, nullptr);
    }
    SeekTo(start);
    SetRate(true);
    paused_ = false;
    return S_OK;
}

void MovieEngine::Pause()
{
    if (!graph_)
        return;
    SetRate(false);
    paused_ = true;
}

void MovieEngine::Resume()
{
    if (!graph_)
        return;
    SetRate(true);
    paused_ = false;
}

void MovieEngine::Restart()
{
    SeekTo(0);
    if (paused_) {
        SetRate(true);
        paused_ = false;
    }
}

void MovieEngine::Stop()
{
    if (graph_)
        SetRate(false);
    StopTimer();
    paused_ = false;
}

void MovieEngine::Close()
{
    duration_ = 0;
    paused_ = false;
    if (control_)
        control_->Stop();
    audio_.Reset();
    events_.Reset();
    seeking_.Reset();
    control_.Reset();
    graph_.Reset();
    StopTimer();
}

void MovieEngine::SeekTo(std::int64_t time)
{
    if (!seeking_)
        return;
    LONGLONG position = time;
    seeking_->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
}

void MovieEngine::SkipForward(int seconds)
{
    std::int64_t position = 0;
    GetPosition(&position);
    SeekTo(std::clamp<std::int64_t>(position + seconds * UNITS, 0, std::max<std::int64_t>(duration_ - UNITS, 0)));
}

void MovieEngine::SkipBack(int seconds)
{
    SkipForward(-seconds);
}

void MovieEngine::GetPosition(std::int64_t* position)
{
    LONGLONG current = 0;
    if (seeking_ && SUCCEEDED(seeking_->GetCurrentPosition(&current)))
        *position = current;
}

void MovieEngine::GetDuration(std::int64_t* duration)
{
    *duration = duration_;
}

void MovieEngine::GetPositionText(std::wstring* text)
{
    std::int64_t position = 0;
    GetPosition(&position);
    *text = FormatSeconds(position / UNITS);
}

void MovieEngine::GetDurationText(std::wstring* text)
{
    *text = FormatSeconds(duration_ / UNITS);
}

void MovieEngine::SetVolume(bool mute, int level)
{
    if (!graph_)
        return;
    const int volume = level * 100 / 256;
    movieVolume_ = mute ? -volume : volume;
    ApplyVolume();
}

void MovieEngine::ApplyVolume()
{
    if (!audio_)
        return;
    // A movie volume v of 256 is the gain v / 256; none is silence.
    LONG level = -10000;
    if (movieVolume_ > 0)
        level = std::max<LONG>(static_cast<LONG>(2000 * std::log10(std::min(movieVolume_, 256) / 256.0)), -10000);
    audio_->put_Volume(level);
}

void MovieEngine::SetRate(bool playing)
{
    if (!control_)
        return;
    if (playing)
        control_->Run();
    else
        control_->Pause();
}

void MovieEngine::StopTimer()
{
    if (timerWindow_ == nullptr)
        return;
    KillTimer(timerWindow_, kIdleTimer);
    DestroyWindow(timerWindow_);
    timerWindow_ = nullptr;
}

void MovieEngine::Idle()
{
    if (!events_)
        return;
    LONG code = 0;
    LONG_PTR first = 0;
    LONG_PTR second = 0;
    while (events_ && events_->GetEvent(&code, &first, &second, 0) == S_OK) {
        events_->FreeEventParams(code, first, second);
        if (code == EC_COMPLETE && notifyWindow_ != nullptr)
            PostMessageW(notifyWindow_, WM_APP + 1, 0, 0);
    }
}

LRESULT MovieEngine::TimerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    if (message == WM_TIMER) {
        if (auto* engine = reinterpret_cast<MovieEngine*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
            engine->Idle();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
