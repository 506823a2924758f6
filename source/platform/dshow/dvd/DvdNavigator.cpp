/*
 * Copies finished stream units into samples for the three output pins, and sets up the navigator
 * that feeds them: its queues, its reader's start and stop, the opening of a disc and the viewer's
 * preferences. A disc can be set only while the filter is stopped; Pause out of the stopped state
 * then starts the reader. Preferences may come before or after the disc: they are stored under
 * navLock_, and the languages are handed to libdvdnav at once if a disc is open, else when one is
 * opened.
 */
#include "platform/dshow/dvd/DvdNavigator.h"
#include "platform/dshow/dvd/DvdLibraries.h"

#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/Guids.h"
#include "platform/text/Locale.h"
#include "platform/text/Utf.h"

#include <algorithm>
#include <cstring>

namespace dvd {

using namespace dvdlib;

namespace {

void LogNavigatorMessage(void*, dvdnav_logger_level_t level, const char* format, va_list arguments)
{
    if (level != DVDNAV_LOGGER_LEVEL_DEBUG)
        LogDvdLibraryMessage(format, arguments);
}

constexpr dvdnav_logger_cb kNavigatorLogger = {LogNavigatorMessage};

// The two-letter language code libdvdnav takes; empty for an LCID without one.
std::string LanguageCodeOf(LCID language)
{
    if (language == 0)
        return {};
    const std::string name = LcidToLocaleName(language);
    // Only a two-letter language passes: "en" and "en-US" give "en", while "fil-PH" is refused
    // because its third character is no separator.
    if (name.size() < 2 || (name.size() > 2 && name[2] != '_' && name[2] != '-'))
        return {};
    return name.substr(0, 2);
}

} // namespace

DvdOutputPin::DvdOutputPin(DvdNavigator& navigator, CriticalSection& lock, std::wstring name, LONG bufferBytes,
                           LONG buffers)
        : CBaseOutputPin(navigator, lock, std::move(name)),
          bufferBytes_(bufferBytes),
          buffers_(buffers)
{}

HRESULT DvdOutputPin::CheckMediaType(const CMediaType* type)
{
    if (!type)
        return E_POINTER;
    // The format block is not compared, so a type with another picture size or sample rate still
    // passes.
    return type->majortype == type_.majortype && type->subtype == type_.subtype ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT DvdOutputPin::GetMediaType(int position, CMediaType* type)
{
    if (!type)
        return E_POINTER;
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    *type = type_;
    return S_OK;
}

HRESULT DvdOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    // The larger of both wishes wins for count and size: a request for 10 buffers on a pin made
    // with 8 gets 10 asked for.
    return RequestFixedBuffers(allocator, request, std::max(request->cBuffers, buffers_),
                               std::max(request->cbBuffer, bufferBytes_));
}

HRESULT DvdOutputPin::DeliverUnit(std::span<const std::uint8_t> bytes, REFERENCE_TIME start, bool discontinuity)
{
    // An unconnected pin counts as delivered, so a graph without, say, subpictures does not look
    // like a failure.
    if (!IsConnected())
        return S_OK;
    ComPtr<IMediaSample> sample;
    HRESULT hr = GetDeliveryBuffer(sample.GetAddressOf(), nullptr, nullptr, 0);
    if (FAILED(hr))
        return hr;
    // A unit that does not fit is dropped whole rather than cut; S_FALSE still passes SUCCEEDED.
    if (bytes.size() > static_cast<size_t>(sample->GetSize()))
        return S_FALSE;
    BYTE* target = nullptr;
    hr = sample->GetPointer(&target);
    if (FAILED(hr))
        return hr;
    std::memcpy(target, bytes.data(), bytes.size());
    sample->SetActualDataLength(static_cast<LONG>(bytes.size()));
    // The unit's duration is not known here, so the stop time is merely 100 ns after the start.
    if (start != kNoSampleTime) {
        REFERENCE_TIME stop = start + 1;
        sample->SetTime(&start, &stop);
    } else {
        // Samples are reused by the allocator, so times left from an earlier unit have to be
        // cleared.
        sample->SetTime(nullptr, nullptr);
    }
    sample->SetSyncPoint(TRUE);
    sample->SetDiscontinuity(discontinuity ? TRUE : FALSE);
    return Deliver(sample.Get());
}

DvdNavigator::DvdNavigator() : WithInterfaces(Clsid, filterLock_)
{
    constexpr LONG kKiB = 1024;
    pins_[kVideoPin] = std::make_unique<DvdOutputPin>(*this, filterLock_, L"Video", 1024 * kKiB, 8);
    pins_[kAudioPin] = std::make_unique<DvdOutputPin>(*this, filterLock_, L"Audio", 64 * kKiB, 16);
    pins_[kSubpicturePin] = std::make_unique<DvdOutputPin>(*this, filterLock_, L"SubPicture", 64 * kKiB, 8);
    // Units a pin's queue holds: over a second of each stream (more than the disc
    // interleaves them by), so that one renderer holding its first sample leaves the
    // others room to get theirs.
    constexpr size_t kQueuedUnits[kPinCount] = {32, 64, 32};
    // Each queue hands its units to DeliverQueued with its own pin index. The flag starts true
    // because a pin's first unit continues nothing.
    for (PinIndex pin : {kVideoPin, kAudioPin, kSubpicturePin}) {
        discontinuity_[pin] = true;
        queues_[pin] = std::make_unique<PinQueue>(kQueuedUnits[pin],
                                                  [this, pin](const QueuedUnit& unit) { DeliverQueued(pin, unit); });
    }
    // With no disc yet, the defaults of DiscFacts stand in: 720x576 at 25 frames a second and
    // two-channel AC-3 at 48000 Hz, so the pins have types to offer before SetDVDDirectory.
    CMediaType type;
    if (SUCCEEDED(MakeVideoType(facts_.video, &type)))
        pins_[kVideoPin]->SetType(type);
    if (SUCCEEDED(MakeAudioType(facts_.audioCoding, facts_.audioChannels, facts_.audioSampleRate, &type)))
        pins_[kAudioPin]->SetType(type);
    if (SUCCEEDED(MakeSubpictureType(facts_.video, &type)))
        pins_[kSubpicturePin]->SetType(type);
}

DvdNavigator::~DvdNavigator()
{
    // The reader uses nav_, so it has to end before the handle is closed.
    StopReader();
    if (nav_)
        dvdnav_close(nav_);
}

CBasePin* DvdNavigator::GetPin(int index)
{
    return index >= 0 && index < kPinCount ? pins_[index].get() : nullptr;
}

HRESULT DvdNavigator::Pause()
{
    // Read before the base class changes the state: only a pause out of stopped starts a reader,
    // since one already runs when the filter was running.
    const bool starting = IsStopped();
    const HRESULT hr = CBaseFilter::Pause();
    if (SUCCEEDED(hr) && starting)
        StartReader();
    return hr;
}

HRESULT DvdNavigator::Stop()
{
    StopReader();
    const HRESULT hr = CBaseFilter::Stop();
    // Taken only after StopReader returns, since the reader itself needs this lock to read a
    // block.
    std::lock_guard lock(navLock_);
    if (resetOnStop_ && nav_) {
        dvdnav_reset(nav_);
        lastTitle_ = lastChapter_ = -1;
        lastDomain_ = ::DVD_DOMAIN_Stop;
    }
    return hr;
}

HRESULT DvdNavigator::SetDVDDirectory(LPCWSTR path)
{
    if (!path)
        return E_POINTER;
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    HRESULT hr = LoadFfmpeg();
    if (FAILED(hr))
        return hr;
    std::wstring folder(path);
    // Trailing slashes go, but a lone "/" stays: "/media/disc//" becomes "/media/disc".
    while (folder.size() > 1 && folder.back() == L'/')
        folder.pop_back();
    const std::string utf8 = WideToUtf8(folder);
    // Facts and handle are first gathered in locals, so a folder that cannot be read or opened
    // leaves the previous disc in place. Past the lock below, nothing returns an error.
    DiscFacts facts;
    hr = ReadDiscFacts(utf8, &facts);
    if (FAILED(hr))
        return hr;
    dvdnav_t* nav = nullptr;
    if (dvdnav_open2(&nav, nullptr, &kNavigatorLogger, utf8.c_str()) != DVDNAV_STATUS_OK || !nav)
        return E_FAIL;
    dvdnav_set_readahead_flag(nav, 1);
    dvdnav_set_PGC_positioning_flag(nav, 1);
    std::lock_guard lock(navLock_);
    if (nav_)
        dvdnav_close(nav_);
    nav_ = nav;
    folder_ = folder;
    facts_ = facts;
    videoFramer_ = std::make_unique<ElementaryFramer>(AV_CODEC_ID_MPEG2VIDEO);
    subpictureFramer_ = std::make_unique<ElementaryFramer>(AV_CODEC_ID_DVD_SUBTITLE);
    // Unlike video and subpictures, whose codecs are fixed, audio has several codings, so its
    // framer is left empty here.
    audioFramer_.reset();
    audioCoding_.reset();
    audioChoice_ = subpictureChoice_ = subpictureShown_ = -1;
    stopped_ = failed_ = inStill_ = false;
    lastTitle_ = lastChapter_ = -1;
    lastDomain_ = ::DVD_DOMAIN_Stop;
    // The new handle knows nothing of languages chosen earlier.
    ApplyLanguages();
    CMediaType type;
    // A connected pin keeps the type it agreed on with its peer; only unconnected pins take the
    // new disc's types.
    if (!pins_[kVideoPin]->IsConnected() && SUCCEEDED(MakeVideoType(facts_.video, &type)))
        pins_[kVideoPin]->SetType(type);
    if (!pins_[kAudioPin]->IsConnected()
        && SUCCEEDED(MakeAudioType(facts_.audioCoding, facts_.audioChannels, facts_.audioSampleRate, &type)))
        pins_[kAudioPin]->SetType(type);
    if (!pins_[kSubpicturePin]->IsConnected() && SUCCEEDED(MakeSubpictureType(facts_.video, &type)))
        pins_[kSubpicturePin]->SetType(type);
    return S_OK;
}

// Call with navLock_ held. A language without a two-letter code is skipped, which leaves the
// library's own setting as it is.
void DvdNavigator::ApplyLanguages()
{
    if (!nav_)
        return;
    if (const std::string code = LanguageCodeOf(menuLanguage_); !code.empty())
        dvdnav_menu_language_select(nav_, const_cast<char*>(code.c_str()));
    if (const std::string code = LanguageCodeOf(audioLanguage_); !code.empty())
        dvdnav_audio_language_select(nav_, const_cast<char*>(code.c_str()));
    if (const std::string code = LanguageCodeOf(subpictureLanguage_); !code.empty())
        dvdnav_spu_language_select(nav_, const_cast<char*>(code.c_str()));
}

HRESULT DvdNavigator::SetOption(DVD_OPTION_FLAG option, BOOL enabled)
{
    std::lock_guard lock(navLock_);
    switch (option) {
    case DVD_ResetOnStop:
        resetOnStop_ = enabled != FALSE;
        return S_OK;
    // Accepted without any effect, so that callers setting them do not fail.
    case DVD_NotifyParentalLevelChange:
    case DVD_HMSF_TimeCodeEvents:
        return S_OK;
    }
    return E_INVALIDARG;
}

HRESULT DvdNavigator::SelectParentalLevel(ULONG level)
{
    if (level != 0xFFFFFFFF && (level < 1 || level > 8))
        return E_INVALIDARG;
    std::lock_guard lock(navLock_);
    parentalLevel_ = level;
    return S_OK;
}

HRESULT DvdNavigator::SelectParentalCountry(BYTE country[2])
{
    if (!country)
        return E_POINTER;
    std::lock_guard lock(navLock_);
    parentalCountry_[0] = country[0];
    parentalCountry_[1] = country[1];
    return S_OK;
}

HRESULT DvdNavigator::SelectVideoModePreference(ULONG mode)
{
    // The mode is unsigned, so the upper bound alone checks the range.
    if (mode > DISPLAY_4x3_LETTERBOX_PREFERRED)
        return E_INVALIDARG;
    std::lock_guard lock(navLock_);
    videoMode_ = mode;
    return S_OK;
}

HRESULT DvdNavigator::SelectDefaultMenuLanguage(LCID language)
{
    std::lock_guard lock(navLock_);
    menuLanguage_ = language;
    ApplyLanguages();
    return S_OK;
}

// The language extension is ignored; only the language itself is kept.
HRESULT DvdNavigator::SelectDefaultAudioLanguage(LCID language, DVD_AUDIO_LANG_EXT)
{
    std::lock_guard lock(navLock_);
    audioLanguage_ = language;
    ApplyLanguages();
    return S_OK;
}

HRESULT DvdNavigator::SelectDefaultSubpictureLanguage(LCID language, DVD_SUBPICTURE_LANG_EXT)
{
    std::lock_guard lock(navLock_);
    subpictureLanguage_ = language;
    ApplyLanguages();
    return S_OK;
}

} // namespace dvd
