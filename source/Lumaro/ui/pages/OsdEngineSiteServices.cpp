// What the engine answers for control sites: language strings, buddies, interface
// sounds with their guard, and the page script's notifications.
#include "Lumaro/player/PlayerHostInterface.h"
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/pages/SoundResource.h"
#include "Lumaro/ui/skin/SkinValues.h"
#include "Lumaro/ui/skin/ThemeDefinitions.h"
#include "Lumaro/ui/sound/UiSound.h"
#include "platform/com/Bstr.h"

namespace {

constexpr LONG kSoundGuardMilliseconds = 200;

} // namespace

HRESULT OsdEngine::LookupString(const wchar_t* text, BSTR* result) const
{
    if (!result)
        return E_POINTER;
    const std::wstring_view value = text ? text : L"";
    std::wstring_view answer = value;
    if (value.size() >= 3 && value.front() == L'$' && value.back() == L'$') {
        if (auto found = strings_.find(std::wstring(value.substr(1, value.size() - 2))); found != strings_.end())
            answer = found->second;
    }
    *result = SysAllocStringLen(answer.data(), static_cast<UINT>(answer.size()));
    return *result ? S_OK : E_OUTOFMEMORY;
}

HRESULT OsdEngine::GetBuddies(Page& page, const wchar_t* idList, LONG* count, IBuddyControl*** buddies)
{
    return page.GetBuddyControls(idList, count, buddies);
}

HRESULT OsdEngine::IsThrottledSoundKind(LONG kind, bool* throttled)
{
    // Focus and visibility sounds are throttled; select, page-in and page-out are not.
    if (kind < 0 || kind >= kControlSoundCount)
        return E_INVALIDARG;
    *throttled = kind == 0 || kind == 2 || kind == 3;
    return S_OK;
}

HRESULT OsdEngine::PlaySiteSound(ThemeSound* sound, bool force, bool throttled)
{
    if (pages_.FocusChangeCount() != 0 || !sound || disableSound_ || controlSoundsMuted_)
        return S_OK;
    const bool drop = soundGuardCountdown_ > 0 && throttled && !force;
    soundGuardCountdown_ = kSoundGuardMilliseconds;
    if (drop)
        return S_OK;
    return hooks_.playSound ? hooks_.playSound(*sound, force) : PlaySound(sound, force);
}

HRESULT OsdEngine::PlaySound(ThemeSound* sound, bool force)
{
    if (!sound || !sound->sound || !soundPlayer_)
        return S_OK;
    if (!force) {
        PlayerHostInterface* player = frame_ ? frame_->GetPlayerHost() : nullptr;
        if (player && !player->MaySoundUi())
            return S_OK;
    }
    return soundPlayer_->Play(sound->sound->sound, false);
}

HRESULT OsdEngine::NotifyPage(Page* page, IControlElement* control, LONG code, const VARIANT& param1,
                              const VARIANT& param2, VARIANT* result)
{
    if (!page)
        return S_OK;
    ScriptCallDepthScope depth(Waits());
    return page->CallOnControlNotify(control, code, param1, param2, result);
}

HRESULT OsdEngine::SelectControl(Page* page, IDispatch* control)
{
    if (!page || !page->ScriptPage())
        return S_OK;
    PageHold hold(*page);
    ScriptCallDepthScope depth(Waits());
    ComPtr<ILumaroPage> script = page->ScriptPage();
    VARIANT_BOOL handled = VARIANT_FALSE;
    return script->OnSelect(control, &handled);
}
