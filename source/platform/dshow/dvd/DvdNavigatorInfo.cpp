// What the navigator answers about the disc and its place on it (IDvdInfo2).
#include "platform/dshow/dvd/DvdLibraries.h"
#include "platform/dshow/dvd/DvdNavigator.h"

#include "platform/dshow/dvd/DvdTimeCodes.h"
#include "platform/text/Locale.h"

#include <cstdlib>
#include <cstring>

namespace dvd {

using namespace dvdlib;

namespace {

constexpr int kMaxAudioStreams = 8;
constexpr int kMaxSubpictureStreams = 32;
constexpr std::uint16_t kNoStream = 0xFFFF;

LCID LcidOfLanguageCode(std::uint16_t code)
{
    if (code == 0 || code == kNoStream)
        return 0;
    const char name[3] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF), 0};
    return LocaleNameToLcid(name);
}

DVD_AUDIO_FORMAT FormatOf(unsigned coding)
{
    switch (coding) {
    case 0:
        return DVD_AudioFormat_AC3;
    case 2:
        return DVD_AudioFormat_MPEG1;
    case 3:
        return DVD_AudioFormat_MPEG2;
    case 4:
        return DVD_AudioFormat_LPCM;
    case 6:
        return DVD_AudioFormat_DTS;
    case 7:
        return DVD_AudioFormat_SDDS;
    default:
        return DVD_AudioFormat_Other;
    }
}

} // namespace

int DvdNavigator::CurrentTitle()
{
    int32_t title = 0;
    int32_t chapter = 0;
    return nav_ && dvdnav_current_title_info(nav_, &title, &chapter) == DVDNAV_STATUS_OK ? title : 0;
}

DVD_DOMAIN DvdNavigator::Domain()
{
    if (!nav_ || stopped_)
        return ::DVD_DOMAIN_Stop;
    if (dvdnav_is_domain_vts(nav_))
        return ::DVD_DOMAIN_Title;
    if (dvdnav_is_domain_vtsm(nav_))
        return ::DVD_DOMAIN_VideoTitleSetMenu;
    if (dvdnav_is_domain_vmgm(nav_))
        return ::DVD_DOMAIN_VideoManagerMenu;
    if (dvdnav_is_domain_fp(nav_))
        return ::DVD_DOMAIN_FirstPlay;
    return ::DVD_DOMAIN_Stop;
}

int DvdNavigator::LogicalAudioCount()
{
    int count = 0;
    while (nav_ && count < kMaxAudioStreams
           && dvdnav_audio_stream_to_lang(nav_, static_cast<uint8_t>(count)) != kNoStream)
        ++count;
    return count;
}

int DvdNavigator::LogicalSubpictureCount()
{
    int count = 0;
    while (nav_ && count < kMaxSubpictureStreams
           && dvdnav_spu_stream_to_lang(nav_, static_cast<uint8_t>(count)) != kNoStream)
        ++count;
    return count;
}

// The physical stream the pins carry: the viewer's choice of logical stream, else the
// disc's.
int DvdNavigator::ChosenAudioStream()
{
    if (audioChoice_ >= 0) {
        for (int physical = 0; physical < kMaxAudioStreams; ++physical) {
            if (dvdnav_get_audio_logical_stream(nav_, static_cast<uint8_t>(physical)) == audioChoice_)
                return physical;
        }
    }
    const int active = dvdnav_get_active_audio_stream(nav_);
    return active >= 0 ? active : 0;
}

int DvdNavigator::ChosenSubpictureStream()
{
    if (subpictureChoice_ >= 0) {
        for (int physical = 0; physical < kMaxSubpictureStreams; ++physical) {
            if (dvdnav_get_spu_logical_stream(nav_, static_cast<uint8_t>(physical)) == subpictureChoice_)
                return physical;
        }
    }
    const int active = dvdnav_get_active_spu_stream(nav_);
    return active >= 0 ? active & 0x1F : 0;
}

// Whether units other than forced ones show.
bool DvdNavigator::SubpictureShown()
{
    if (Domain() != ::DVD_DOMAIN_Title)
        return true;
    if (subpictureShown_ >= 0)
        return subpictureShown_ == 1;
    const int active = dvdnav_get_active_spu_stream(nav_);
    return active >= 0 && (active & 0x80) == 0;
}

DvdPlace DvdNavigator::CurrentPlace()
{
    DvdPlace place;
    place.discId = facts_.discId;
    int32_t title = 0;
    int32_t chapter = 0;
    if (const Presented shown = PresentedPlace(); shown.valid) {
        place.title = static_cast<std::uint32_t>(shown.title);
        place.chapter = static_cast<std::uint32_t>(shown.chapter);
        place.time = shown.titleTime;
    } else if (nav_ && Domain() == ::DVD_DOMAIN_Title
               && dvdnav_current_title_info(nav_, &title, &chapter) == DVDNAV_STATUS_OK) {
        place.title = static_cast<std::uint32_t>(title);
        place.chapter = static_cast<std::uint32_t>(chapter);
        place.time = dvdnav_get_current_time(nav_);
    }
    place.audio = audioChoice_;
    place.subpicture = subpictureChoice_;
    place.subpictureShown = subpictureShown_;
    int32_t angle = 1;
    int32_t angles = 1;
    if (nav_ && dvdnav_get_angle_info(nav_, &angle, &angles) == DVDNAV_STATUS_OK)
        place.angle = static_cast<std::uint32_t>(std::max(angle, 1));
    place.parentalLevel = parentalLevel_;
    return place;
}

HRESULT DvdNavigator::GetCurrentDomain(DVD_DOMAIN* domain)
{
    if (!domain)
        return E_POINTER;
    std::lock_guard lock(navLock_);
    *domain = Domain();
    return S_OK;
}

HRESULT DvdNavigator::GetCurrentLocation(DVD_PLAYBACK_LOCATION2* location)
{
    if (!location)
        return E_POINTER;
    std::lock_guard lock(navLock_);
    if (!nav_)
        return E_FAIL;
    *location = DVD_PLAYBACK_LOCATION2{};
    location->TimeCodeFlags = facts_.video.pal ? DVD_TC_FLAG_25fps : DVD_TC_FLAG_30fps;
    // What the viewer sees: after a move, the place moved to until a picture of it goes
    // out; the disc's own place when neither is known.
    if (const Presented shown = PresentedPlace(); shown.valid) {
        location->TitleNum = static_cast<ULONG>(shown.title);
        location->ChapterNum = static_cast<ULONG>(shown.chapter);
        location->TimeCode = HmsfOfTicks(shown.titleTime, FramesPerSecond());
        return S_OK;
    }
    int32_t title = 0;
    int32_t chapter = 0;
    if (dvdnav_current_title_info(nav_, &title, &chapter) != DVDNAV_STATUS_OK)
        return E_FAIL;
    if (Domain() == ::DVD_DOMAIN_Title) {
        location->TitleNum = static_cast<ULONG>(title);
        location->ChapterNum = static_cast<ULONG>(chapter);
        location->TimeCode = HmsfOfTicks(dvdnav_get_current_time(nav_), FramesPerSecond());
    }
    return S_OK;
}

HRESULT DvdNavigator::GetTotalTitleTime(DVD_HMSF_TIMECODE* time, ULONG* timeCodeFlags)
{
    if (!time)
        return E_POINTER;
    std::lock_guard lock(navLock_);
    *time = kUnknownTimeCode;
    if (timeCodeFlags)
        *timeCodeFlags = facts_.video.pal ? DVD_TC_FLAG_25fps : DVD_TC_FLAG_30fps;
    const Presented shown = PresentedPlace();
    const int title = shown.valid ? shown.title : Domain() == ::DVD_DOMAIN_Title ? CurrentTitle() : 0;
    if (title <= 0)
        return E_FAIL;
    uint64_t* chapterTimes = nullptr;
    uint64_t duration = 0;
    const uint32_t chapters = dvdnav_describe_title_chapters(nav_, title, &chapterTimes, &duration);
    std::free(chapterTimes);
    if (chapters == 0)
        return E_FAIL;
    *time = HmsfOfTicks(static_cast<std::int64_t>(duration), FramesPerSecond());
    return S_OK;
}

HRESULT DvdNavigator::GetCurrentButton(ULONG* available, ULONG* current)
{
    if (!available || !current)
        return E_POINTER;
    std::lock_guard lock(navLock_);
    *available = 0;
    *current = 0;
    if (!nav_)
        return E_FAIL;
    int32_t button = 0;
    if (dvdnav_get_current_highlight(nav_, &button) == DVDNAV_STATUS_OK)
        *current = static_cast<ULONG>(std::max(button, 0));
    if (const pci_t* pci = dvdnav_get_current_nav_pci(nav_))
        *available = pci->hli.hl_gi.btn_ns;
    return S_OK;
}

HRESULT DvdNavigator::GetCurrentAngle(ULONG* available, ULONG* current)
{
    if (!available || !current)
        return E_POINTER;
    std::lock_guard lock(navLock_);
    int32_t angle = 0;
    int32_t angles = 0;
    if (!nav_ || dvdnav_get_angle_info(nav_, &angle, &angles) != DVDNAV_STATUS_OK)
        return E_FAIL;
    *available = static_cast<ULONG>(std::max(angles, 1));
    *current = static_cast<ULONG>(std::max(angle, 1));
    return S_OK;
}

HRESULT DvdNavigator::GetCurrentAudio(ULONG* available, ULONG* current)
{
    if (!available || !current)
        return E_POINTER;
    std::lock_guard lock(navLock_);
    if (!nav_)
        return E_FAIL;
    *available = static_cast<ULONG>(LogicalAudioCount());
    const int logical = dvdnav_get_audio_logical_stream(nav_, static_cast<uint8_t>(ChosenAudioStream()));
    *current = static_cast<ULONG>(std::max(logical, 0));
    return S_OK;
}

HRESULT DvdNavigator::GetCurrentSubpicture(ULONG* available, ULONG* current, BOOL* disabled)
{
    if (!available || !current || !disabled)
        return E_POINTER;
    std::lock_guard lock(navLock_);
    if (!nav_)
        return E_FAIL;
    *available = static_cast<ULONG>(LogicalSubpictureCount());
    const int logical = dvdnav_get_spu_logical_stream(nav_, static_cast<uint8_t>(ChosenSubpictureStream()));
    *current = static_cast<ULONG>(std::max(logical, 0));
    *disabled = SubpictureShown() ? FALSE : TRUE;
    return S_OK;
}

HRESULT DvdNavigator::GetAudioAttributes(ULONG stream, DVD_AudioAttributes* attributes)
{
    if (!attributes)
        return E_POINTER;
    std::lock_guard lock(navLock_);
    if (!nav_ || stream >= static_cast<ULONG>(LogicalAudioCount()))
        return E_INVALIDARG;
    audio_attr_t attr{};
    if (dvdnav_get_audio_attr(nav_, static_cast<uint8_t>(stream), &attr) != DVDNAV_STATUS_OK)
        return E_FAIL;
    *attributes = DVD_AudioAttributes{};
    attributes->AudioFormat = FormatOf(attr.audio_format);
    attributes->Language = attr.lang_type == 1 ? LcidOfLanguageCode(attr.lang_code) : 0;
    attributes->LanguageExtension = static_cast<DVD_AUDIO_LANG_EXT>(attr.code_extension <= 4 ? attr.code_extension : 0);
    attributes->dwFrequency = attr.sample_frequency == 1 ? 96000 : 48000;
    attributes->bQuantization = static_cast<BYTE>(16 + 4 * std::min<unsigned>(attr.quantization, 2));
    attributes->bNumberOfChannels = static_cast<BYTE>(attr.channels + 1);
    return S_OK;
}

HRESULT DvdNavigator::GetSubpictureAttributes(ULONG stream, DVD_SubpictureAttributes* attributes)
{
    if (!attributes)
        return E_POINTER;
    std::lock_guard lock(navLock_);
    if (!nav_ || stream >= static_cast<ULONG>(LogicalSubpictureCount()))
        return E_INVALIDARG;
    subp_attr_t attr{};
    if (dvdnav_get_spu_attr(nav_, static_cast<uint8_t>(stream), &attr) != DVDNAV_STATUS_OK)
        return E_FAIL;
    attributes->Language = attr.type == 1 ? LcidOfLanguageCode(attr.lang_code) : 0;
    attributes->LanguageExtension = attr.code_extension == 1 ? DVD_SP_EXT_Caption_Normal : DVD_SP_EXT_NotSpecified;
    return S_OK;
}

HRESULT DvdNavigator::GetDVDVolumeInfo(ULONG* volumes, ULONG* volume, DVD_DISC_SIDE* side, ULONG* titles)
{
    std::lock_guard lock(navLock_);
    int32_t count = 0;
    if (!nav_ || dvdnav_get_number_of_titles(nav_, &count) != DVDNAV_STATUS_OK)
        return E_FAIL;
    if (volumes)
        *volumes = 1;
    if (volume)
        *volume = 1;
    if (side)
        *side = DVD_SIDE_A;
    if (titles)
        *titles = static_cast<ULONG>(std::max(count, 0));
    return S_OK;
}

HRESULT DvdNavigator::GetNumberOfChapters(ULONG title, ULONG* chapters)
{
    if (!chapters)
        return E_POINTER;
    std::lock_guard lock(navLock_);
    int32_t parts = 0;
    if (!nav_ || dvdnav_get_number_of_parts(nav_, static_cast<int32_t>(title), &parts) != DVDNAV_STATUS_OK)
        return E_INVALIDARG;
    *chapters = static_cast<ULONG>(std::max(parts, 0));
    return S_OK;
}

HRESULT DvdNavigator::GetPlayerParentalLevel(ULONG* level, BYTE country[2])
{
    if (!level)
        return E_POINTER;
    std::lock_guard lock(navLock_);
    *level = parentalLevel_;
    if (country) {
        country[0] = parentalCountry_[0];
        country[1] = parentalCountry_[1];
    }
    return S_OK;
}

HRESULT DvdNavigator::GetDVDDirectory(LPWSTR path, ULONG size, ULONG* actual)
{
    std::lock_guard lock(navLock_);
    const ULONG needed = static_cast<ULONG>(folder_.size() + 1);
    if (actual)
        *actual = needed;
    if (!path)
        return S_OK;
    if (size < needed)
        return E_INVALIDARG;
    std::memcpy(path, folder_.c_str(), needed * sizeof(wchar_t));
    return S_OK;
}

HRESULT DvdNavigator::GetState(IDvdState** state)
{
    if (!state)
        return E_POINTER;
    *state = nullptr;
    std::lock_guard lock(navLock_);
    if (!nav_)
        return E_FAIL;
    const DvdPlace place = CurrentPlace();
    if (place.title == 0)
        return E_FAIL;
    ComPtr<DvdPlaceState> saved = MakeComObject<DvdPlaceState>(place);
    if (!saved)
        return E_OUTOFMEMORY;
    *state = saved.Detach();
    return S_OK;
}

} // namespace dvd
