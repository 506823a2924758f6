// The live settings: the 50 values a write applies at once, by name, with the type
// each takes and what it changes.
#include "Lumaro/player/PlayerHostInterface.h"
#include "Lumaro/settings/MainSettings.h"
#include "Lumaro/ui/SettingsObject.h"
#include "Lumaro/ui/XcardVGAModes.h"
#include "idl/FullScreenFrameInterface.h"
#include "idl/HostCallbacks.h"
#include "platform/registry/ShellRegistry.h"

#include <algorithm>
#include <cwchar>
#include <limits>
#include <string_view>
#include <unordered_map>

namespace {

// Names the cases OnSettingChanged switches on. These numbers are not stored; a setting is found
// by its text in kLiveSettings, which can differ from the name here ("lang" for Language).
enum class LiveSetting {
    DisableAnimation = 1,
    DisableSound,
    Language,
    TextSize,
    Theme,
    TVAspect,
    TVRes,
    VComp,
    ThickTextOutline,
    AntiflickerOverride,
    FlipVideo,
    Remote,
    COMPort,
    XcardSaturation,
    XcardContrast,
    XcardBrightness,
    XcardAudioMode,
    XcardOutputMode,
    XcardDefToPAL,
    XcardVGAMode,
    DisableAutoPlay,
    AutoPlayDataDisk,
    ScreenSaverTimeoutMinute,
    OverlaySaturation,
    OverlayContrast,
    OverlayBrightness,
    OverlaySharpness,
    OverlayHue,
    OverlayGamma,
    VMRSaturation,
    VMRContrast,
    VMRBrightness,
    AspectRatioAdjust,
    OverscanLeft,
    OverscanRight,
    OverscanTop,
    OverscanBottom,
    OverscanVideoLeft,
    OverscanVideoRight,
    OverscanVideoTop,
    OverscanVideoBottom,
    AVIDecode,
    SlideShowDelay,
    SlideShowEffect,
    UseAMG,
    UseFreeDB,
    UseAmazon,
    UseAudioScrobbler,
    AlwaysOnTop,
    AutoZoomLimit,
};

using Record = Settings::MainRecord;

// One row of the table: the live name, the variant type a write must carry and where the process
// keeps the number. processValue may be null only if the setting's branch in OnSettingChanged
// never calls storeProcessValue.
struct LiveSettingEntry {
    const wchar_t* name;
    LiveSetting id;
    // VT_EMPTY: a value of any type.
    VARTYPE type;
    // The process value the setting keeps, or null.
    DWORD Record::*processValue;
};

// The order of rows has no meaning, since the lookup goes by name. A new row needs a branch in
// OnSettingChanged unless storing its number in the process record is enough, as for the overscan
// values. VT_EMPTY rows yield no number, so they have no process value.
constexpr LiveSettingEntry kLiveSettings[] = {
    {L"DisableAnimation", LiveSetting::DisableAnimation, VT_BOOL, nullptr},
    {L"DisableSound", LiveSetting::DisableSound, VT_BOOL, nullptr},
    {L"lang", LiveSetting::Language, VT_BSTR, nullptr},
    {L"TextSize", LiveSetting::TextSize, VT_I4, nullptr},
    {L"theme", LiveSetting::Theme, VT_BSTR, nullptr},
    {L"TVAspect", LiveSetting::TVAspect, VT_I4, nullptr},
    {L"TVRes", LiveSetting::TVRes, VT_EMPTY, nullptr},
    {L"VComp", LiveSetting::VComp, VT_BOOL, &Record::vComp},
    {L"ThickTextOutline", LiveSetting::ThickTextOutline, VT_BOOL, &Record::thickTextOutline},
    {L"AntiflickerOverride", LiveSetting::AntiflickerOverride, VT_BOOL, &Record::antiflickerOverride},
    {L"FlipVideo", LiveSetting::FlipVideo, VT_BOOL, &Record::flipVideo},
    {L"Remote", LiveSetting::Remote, VT_EMPTY, nullptr},
    {L"COMPort", LiveSetting::COMPort, VT_EMPTY, nullptr},
    {L"XcardSaturation", LiveSetting::XcardSaturation, VT_I4, &Record::xcardSaturation},
    {L"XcardContrast", LiveSetting::XcardContrast, VT_I4, &Record::xcardContrast},
    {L"XcardBrightness", LiveSetting::XcardBrightness, VT_I4, &Record::xcardBrightness},
    {L"XcardAudioMode", LiveSetting::XcardAudioMode, VT_I4, &Record::xcardAudioMode},
    {L"XcardOutputMode", LiveSetting::XcardOutputMode, VT_I4, &Record::xcardOutputMode},
    {L"XcardDefToPAL", LiveSetting::XcardDefToPAL, VT_BOOL, &Record::xcardDefToPAL},
    {L"XcardVGAMode", LiveSetting::XcardVGAMode, VT_I4, &Record::xcardVGAMode},
    {L"DisableAutoPlay", LiveSetting::DisableAutoPlay, VT_BOOL, &Record::disableAutoPlay},
    {L"AutoPlayDataDisk", LiveSetting::AutoPlayDataDisk, VT_BOOL, &Record::autoPlayDataDisk},
    {L"ScreenSaverTimeoutMinute", LiveSetting::ScreenSaverTimeoutMinute, VT_I4, &Record::screenSaverTimeoutMinute},
    {L"OverlaySaturation", LiveSetting::OverlaySaturation, VT_I4, &Record::overlaySaturation},
    {L"OverlayContrast", LiveSetting::OverlayContrast, VT_I4, &Record::overlayContrast},
    {L"OverlayBrightness", LiveSetting::OverlayBrightness, VT_I4, &Record::overlayBrightness},
    {L"OverlaySharpness", LiveSetting::OverlaySharpness, VT_I4, &Record::overlaySharpness},
    {L"OverlayHue", LiveSetting::OverlayHue, VT_I4, &Record::overlayHue},
    {L"OverlayGamma", LiveSetting::OverlayGamma, VT_I4, &Record::overlayGamma},
    {L"VMRSaturation", LiveSetting::VMRSaturation, VT_I4, &Record::vmrSaturation},
    {L"VMRContrast", LiveSetting::VMRContrast, VT_I4, &Record::vmrContrast},
    {L"VMRBrightness", LiveSetting::VMRBrightness, VT_I4, &Record::vmrBrightness},
    {L"AspectRatioAdjust", LiveSetting::AspectRatioAdjust, VT_I4, &Record::aspectRatioAdjust},
    {L"OverscanLeft", LiveSetting::OverscanLeft, VT_I4, &Record::overscanLeft},
    {L"OverscanRight", LiveSetting::OverscanRight, VT_I4, &Record::overscanRight},
    {L"OverscanTop", LiveSetting::OverscanTop, VT_I4, &Record::overscanTop},
    {L"OverscanBottom", LiveSetting::OverscanBottom, VT_I4, &Record::overscanBottom},
    {L"OverscanVideoLeft", LiveSetting::OverscanVideoLeft, VT_I4, &Record::overscanVideoLeft},
    {L"OverscanVideoRight", LiveSetting::OverscanVideoRight, VT_I4, &Record::overscanVideoRight},
    {L"OverscanVideoTop", LiveSetting::OverscanVideoTop, VT_I4, &Record::overscanVideoTop},
    {L"OverscanVideoBottom", LiveSetting::OverscanVideoBottom, VT_I4, &Record::overscanVideoBottom},
    {L"AVIDecode", LiveSetting::AVIDecode, VT_I4, &Record::aviDecode},
    {L"SlideShowDelay", LiveSetting::SlideShowDelay, VT_I4, &Record::slideShowDelay},
    {L"SlideShowEffect", LiveSetting::SlideShowEffect, VT_BOOL, &Record::slideShowEffect},
    {L"UseAMG", LiveSetting::UseAMG, VT_BOOL, &Record::useAMG},
    {L"UseFreeDB", LiveSetting::UseFreeDB, VT_BOOL, &Record::useFreeDB},
    {L"UseAmazon", LiveSetting::UseAmazon, VT_BOOL, &Record::useAmazon},
    {L"UseAudioScrobbler", LiveSetting::UseAudioScrobbler, VT_BOOL, &Record::useAudioScrobbler},
    {L"AlwaysOnTop", LiveSetting::AlwaysOnTop, VT_BOOL, &Record::alwaysOnTop},
    {L"AutoZoomLimit", LiveSetting::AutoZoomLimit, VT_I4, &Record::autoZoomLimit},
};

// The live settings by name (case-sensitive), made once.
using SettingNameMap = std::unordered_map<std::wstring_view, const LiveSettingEntry*>;

// The keys are views of the table's literals and the values point at its rows. Both last as long
// as the program, so the map copies no text. Initialising the local static is thread-safe and
// happens on the first call.
const SettingNameMap& LiveSettingNames()
{
    static const SettingNameMap names = [] {
        SettingNameMap map(17);
        for (const LiveSettingEntry& entry : kLiveSettings)
            map.emplace(entry.name, &entry);
        return map;
    }();
    return names;
}

constexpr size_t kProfilePrefixLength = 7;

// The live setting a written name applies: a "Profile<n>" name only while display
// profile n (counted from 1) is current, and then by the rest of the name after its
// first digit.
const LiveSettingEntry* FindLiveSetting(const wchar_t* name, DWORD displayProfile)
{
    // "Profile2TextSize" with displayProfile 1 gives profile 2, equal to 1 + 1, and the name moves
    // on by 7 + 1 characters to "TextSize". With displayProfile 0 the result is null and the value
    // is not applied. A name without the prefix is looked up whichever profile is current.
    if (std::wcsncmp(name, L"Profile", kProfilePrefixLength) == 0) {
        const long profile = std::wcstol(name + kProfilePrefixLength, nullptr, 10);
        // wcstol gives 0 when no number follows, so a name such as "ProfileView" ends here instead
        // of being looked up.
        if (profile == 0 || profile != static_cast<long>(displayProfile) + 1)
            return nullptr;
        // A non-zero number leaves at least one character after the prefix.
        name += kProfilePrefixLength + 1;
    }
    const SettingNameMap& names = LiveSettingNames();
    const auto found = names.find(name);
    return found != names.end() ? found->second : nullptr;
}

// The frame's aspect ratio for a "TVAspect" value: 16:9 for wide, 0 (follow the
// monitor) for square pixels, else 4:3.
float AspectOf(LONG tvAspect)
{
    switch (tvAspect) {
    case tvaWide:
        return 16.0f / 9.0f;
    case tvaSquarePixel:
        return 0.0f;
    default:
        return 4.0f / 3.0f;
    }
}

// "TextSize" is a step from 0 whose middle, 2, is the skin's own size.
LONG TextSizeOffset(LONG textSize)
{
    // Widened first because subtracting 2 from the smallest LONG would overflow; the clamp then
    // brings the result back into range. Step 0 gives -2, 2 gives 0 and 4 gives 2.
    const long long offset = static_cast<long long>(textSize) - 2;
    return static_cast<LONG>(std::max<long long>(offset, std::numeric_limits<LONG>::min()));
}

}

// Works in three stages, and a setting stops at the first that handles it: the branches with
// effects of their own, then the player host's operations if a player is linked, then a plain
// store in the process record. The setters call this after their registry write, so a name or type
// refused here is still stored.
void SettingsObject::OnSettingChanged(const wchar_t* name, const VARIANT& value)
{
    Record& record = Settings::MainProcessRecord();
    const LiveSettingEntry* setting = FindLiveSetting(name, record.displayProfile);
    // Writing "TextSize" with SetStringValue ends here and changes the registry alone. The check
    // also decides which variant member may be read below, since only the one matching vt holds a
    // value.
    if (!setting || (setting->type != VT_EMPTY && value.vt != setting->type))
        return;
    // A BOOL is kept as the sign-extended VARIANT_BOOL (-1 or 0).
    const LONG number = setting->type == VT_BOOL ? value.boolVal : setting->type == VT_I4 ? value.lVal : 0;
    // Needs a non-null processValue. The cast keeps the bits: a BOOL that is on lands as
    // 0xFFFFFFFF, so readers have to test for non-zero rather than for 1, and an I4 of -5 lands as
    // 0xFFFFFFFB, which casts back to -5.
    auto storeProcessValue = [&] { record.*setting->processValue = static_cast<DWORD>(number); };
    PlayerHostInterface* player = links_.player;
    IFullScreenFrame* frame = links_.frame;

    switch (setting->id) {
    case LiveSetting::DisableAnimation:
        engine_.SetAnimationDisabled(number != 0);
        return;
    case LiveSetting::DisableSound:
        engine_.Resources().SetSoundDisabled(number != 0);
        return;
    case LiveSetting::Language:
        engine_.Resources().SetLanguage(value.bstrVal);
        return;
    case LiveSetting::TextSize:
        engine_.SetTextSize(TextSizeOffset(number));
        return;
    case LiveSetting::Theme:
        // A theme that cannot be loaded gives way to "default", for the next start too.
        if (FAILED(engine_.SetTheme(value.bstrVal ? value.bstrVal : L""))) {
            // The setter has already stored the name that failed, so this write replaces it. It
            // goes to the registry directly because SetStringValue would come back into this
            // branch, and without end if "default" failed to load as well. sizeof counts the
            // terminator: 8 characters, 16 bytes.
            static constexpr wchar_t kDefaultTheme[] = L"default";
            SHRegSetUSValueW(Settings::ProductKey, L"theme", REG_SZ, kDefaultTheme, sizeof(kDefaultTheme),
                             SHREGSET_FORCE_HKCU);
            engine_.SetTheme(kDefaultTheme);
        }
        return;
    case LiveSetting::TVAspect:
        if (frame)
            frame->SetAspectRatio(AspectOf(number));
        // The table row has no process value, so the record's field is set by hand, and only when
        // there is no player to take the number. The frame gets a ratio, the player the raw value.
        if (player)
            player->SetTvAspect(number);
        else
            record.tvAspect = static_cast<TVAspect>(number);
        return;
    case LiveSetting::TVRes:
        // The frame lays its window out again for the new line count; the frame's
        // interface offers no layout call yet.
        return;
    case LiveSetting::ThickTextOutline:
        // Compared as on or off, since "on" can be held as different non-zero numbers. Writing the
        // state already held then keeps the text textures.
        if ((record.thickTextOutline != 0) == (number != 0))
            return;
        storeProcessValue();
        engine_.Draw().ReleaseTextTextures();
        return;
    case LiveSetting::AntiflickerOverride:
        // Frame or record, not both: the value is stored here only when no frame is linked to
        // receive it.
        if (frame)
            frame->SetAntiflickerOverride(static_cast<DWORD>(number));
        else
            storeProcessValue();
        return;
    case LiveSetting::Remote:
        // The host gets a notice without the value; the setter has already made its registry write
        // by the time of this call. The same holds for the COM port below.
        if (links_.host)
            links_.host->RemoteChanged();
        return;
    case LiveSetting::COMPort:
        if (links_.host)
            links_.host->ComPortChanged();
        return;
    case LiveSetting::XcardDefToPAL:
        // Stored before the player is called, because the call does not carry the new value.
        storeProcessValue();
        if (player)
            player->Resume(1);
        return;
    case LiveSetting::XcardVGAMode:
        // SetLongValue has put the number under the product key for the user; this copy goes under
        // the board's key for the whole machine. The record is updated before
        // ApplyXcardOutputMode, which takes no argument.
        SHRegSetUSValueW(XcardProgressiveKey, L"Current", REG_DWORD, &number, sizeof(number), SHREGSET_FORCE_HKLM);
        storeProcessValue();
        if (player)
            player->ApplyXcardOutputMode();
        return;
    case LiveSetting::AlwaysOnTop:
        // UpdateTopmost takes no argument, so the record has to hold the new state first.
        storeProcessValue();
        if (frame)
            frame->UpdateTopmost();
        return;
    default:
        break;
    }

    // The player host's operations keep their process values themselves.
    if (player) {
        // Settings with no case in this switch, such as the VMR and overscan values, go on to the
        // plain store even with a player; without a player the ones listed here do too.
        switch (setting->id) {
        case LiveSetting::FlipVideo:
            player->SetFlipVideo(number);
            // "On" arrives as -1, not 1.
            return;
        case LiveSetting::XcardSaturation:
            player->SetXcardSaturation(number);
            return;
        case LiveSetting::XcardContrast:
            player->SetXcardContrast(number);
            return;
        case LiveSetting::XcardBrightness:
            player->SetXcardBrightness(number);
            return;
        case LiveSetting::XcardAudioMode:
            player->SetXcardAudioMode(number);
            return;
        case LiveSetting::XcardOutputMode:
            player->SetXcardOutputMode(number);
            return;
        case LiveSetting::OverlaySaturation:
            player->SetOverlaySaturation(number);
            return;
        case LiveSetting::OverlayContrast:
            player->SetOverlayContrast(number);
            return;
        case LiveSetting::OverlayBrightness:
            player->SetOverlayBrightness(number);
            return;
        case LiveSetting::OverlaySharpness:
            player->SetOverlaySharpness(number);
            return;
        case LiveSetting::OverlayHue:
            player->SetOverlayHue(number);
            return;
        case LiveSetting::OverlayGamma:
            player->SetOverlayGamma(number);
            return;
        default:
            break;
        }
    }
    // Each row without a process value has returned in the first switch; the test protects the
    // member pointer should a new row lack a branch.
    if (setting->processValue)
        storeProcessValue();
}
