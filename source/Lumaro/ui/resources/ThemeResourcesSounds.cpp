// The engine's sounds: the table of the theme's and pages' sounds (a loading page's own
// until it is shown), the interface-sound player with its device and volume, and the
// control sounds of sites with their guard time.
#include "Lumaro/player/PlayerHostInterface.h"
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/pages/SoundResource.h"
#include "Lumaro/ui/resources/ThemeResources.h"
#include "Lumaro/ui/skin/SkinValues.h"
#include "Lumaro/ui/skin/ThemeDefinitions.h"
#include "Lumaro/ui/sound/UiSound.h"
#include "common/TraceLog.h"
#include "platform/sound/DirectSound.h"

namespace {

constexpr LONG kSoundGuardMilliseconds = 200;

} // namespace

SoundResource& ThemeResources::AddSound(const std::wstring& name)
{
    SoundResourcePtr sound(new SoundResource);
    sound->name = name;
    sounds_.push_back(std::move(sound));
    return *sounds_.back();
}

HRESULT ThemeResources::AcquireSound(const wchar_t* file, SoundResource** sound)
{
    if (!sound)
        return E_POINTER;
    *sound = nullptr;
    if (!file || !*file)
        return S_OK;
    // A page loading on the page-creation worker acquires its sounds while the interface
    // thread may load or read the table.
    Page* const loadingPage = engine_.Pages().LoadingPage();
    CriticalSectionLock hold(engine_.EngineLock());
    ++acquisitions_;
    for (const SoundResourcePtr& held : sounds_) {
        if (held->name == file) {
            *sound = held.get();
            return S_OK;
        }
    }
    try {
        if (!loadingPage) {
            // The next LoadPendingSounds reads it.
            *sound = &AddSound(file);
            return S_OK;
        }
        // A new sound of a loading page is the page's until the page is shown: the page
        // reads it with its other sounds, and takes it along when it goes unshown.
        for (SoundResource* own : loadingPage->Sounds()) {
            if (own->name == file) {
                *sound = own;
                return S_OK;
            }
        }
        std::vector<SoundResourcePtr>& owned = loadingSounds_[loadingPage];
        SoundResourcePtr added(new SoundResource);
        added->name = file;
        owned.push_back(std::move(added));
        loadingPage->Sounds().push_back(owned.back().get());
        *sound = owned.back().get();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

void ThemeResources::LoadPendingSounds()
{
    CriticalSectionLock hold(engine_.EngineLock());
    const SoundLoadContext context{&engine_, nullptr};
    for (std::size_t index = static_cast<std::size_t>(loadedSoundCount_); index < sounds_.size(); ++index)
        sounds_[index]->Load(context);
    loadedSoundCount_ = static_cast<LONG>(sounds_.size());
}

void ThemeResources::AdoptLoadingSounds(Page* page)
{
    // The page read its own sounds while it loaded.
    if (auto found = loadingSounds_.find(page); found != loadingSounds_.end()) {
        for (SoundResourcePtr& sound : found->second)
            sounds_.push_back(std::move(sound));
        loadingSounds_.erase(found);
        loadedSoundCount_ = static_cast<LONG>(sounds_.size());
    }
}

void ThemeResources::DestroySounds()
{
    sounds_.clear();
}

HRESULT ThemeResources::IsThrottledSoundKind(LONG kind, bool* throttled)
{
    // Focus and visibility sounds are throttled; select, page-in and page-out are not.
    if (kind < 0 || kind >= kControlSoundCount)
        return E_INVALIDARG;
    *throttled = kind == 0 || kind == 2 || kind == 3;
    return S_OK;
}

HRESULT ThemeResources::PlaySiteSound(ThemeSound* sound, bool force, bool throttled)
{
    if (engine_.Pages().FocusChangeCount() != 0 || !sound || disableSound_ || controlSoundsMuted_)
        return S_OK;
    const bool drop = soundGuardCountdown_ > 0 && throttled && !force;
    soundGuardCountdown_ = kSoundGuardMilliseconds;
    if (drop)
        return S_OK;
    return engine_.Hooks().playSound ? engine_.Hooks().playSound(*sound, force) : PlaySound(sound, force);
}

HRESULT ThemeResources::PlaySound(ThemeSound* sound, bool force)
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

void ThemeResources::SetSoundVolume(LONG volume)
{
    soundVolume_ = volume;
    if (soundPlayer_)
        soundPlayer_->SetVolume(volume);
}

HRESULT ThemeResources::OpenSoundDevice()
{
    if (disableSound_ || soundPlayer_)
        return S_OK;
    auto player = std::make_unique<UiSound>(soundVolume_);
    const HRESULT hr = player->CreateDevice(frame_ ? frame_->GetHostWindow() : nullptr, DSSCL_PRIORITY);
    if (FAILED(hr)) {
        GetTraceLog().Error(hr, L"Cannot open the interface sound device");
        return hr;
    }
    soundPlayer_ = std::move(player);
    return S_OK;
}

void ThemeResources::ReleaseSoundDevice()
{
    soundPlayer_.reset();
}

void ThemeResources::SetSoundDisabled(bool disabled)
{
    if (disabled == disableSound_)
        return;
    disableSound_ = disabled;
    soundPlayer_.reset();
    if (!disabled)
        OpenSoundDevice();
}
