#include "Lumaro/player/PlayerObject.h"

#include "Lumaro/settings/MainSettings.h"

#include <algorithm>
#include <new>

PlayerObject::PlayerObject(IFullScreenFrame* frame) : frame_(frame)
{}

HRESULT PlayerObject::Start(OSDScreenMode displayMethod, const std::wstring&, const std::wstring&, const std::wstring&)
{
    displayMethod_ = displayMethod;
    return S_OK;
}

void PlayerObject::Stop()
{}

HRESULT PlayerObject::QueryInterface(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (riid == IUnknown::Iid || riid == ILumaroPlayer::Iid) {
        *object = static_cast<ILumaroPlayer*>(this);
        return S_OK;
    }
    return E_NOINTERFACE;
}

HRESULT PlayerObject::GetPlayerMode(PlayerMode* mode)
{
    if (mode == nullptr)
        return E_POINTER;
    *mode = playermodeSingle;
    return S_OK;
}

HRESULT PlayerObject::get_playing(VARIANT_BOOL* playing)
{
    if (playing == nullptr)
        return E_POINTER;
    *playing = VARIANT_FALSE;
    return S_OK;
}

void PlayerObject::Destroy()
{
    delete this;
}

HRESULT PlayerObject::QueryPlayer(REFIID riid, void** object)
{
    return QueryInterface(riid, object);
}

HRESULT PlayerObject::HaltGraph(LONG* pausedState)
{
    if (pausedState != nullptr)
        *pausedState = 0;
    return S_OK;
}

HRESULT PlayerObject::StoreInMethod(OSDScreenMode method, DWORD& field, LONG value)
{
    if (displayMethod_ == method)
        field = static_cast<DWORD>(value);
    return S_OK;
}

HRESULT PlayerObject::SetXcardSaturation(LONG value)
{
    return StoreInMethod(osmXcard, Settings::MainProcessRecord().xcardSaturation, std::clamp(value, 0, 1000));
}

HRESULT PlayerObject::SetXcardContrast(LONG value)
{
    return StoreInMethod(osmXcard, Settings::MainProcessRecord().xcardContrast, std::clamp(value, 0, 1000));
}

HRESULT PlayerObject::SetXcardBrightness(LONG value)
{
    return StoreInMethod(osmXcard, Settings::MainProcessRecord().xcardBrightness, std::clamp(value, 0, 1000));
}

HRESULT PlayerObject::SetTvAspect(LONG value)
{
    Settings::MainProcessRecord().tvAspect = static_cast<TVAspect>(value);
    return S_OK;
}

HRESULT PlayerObject::SetOverlaySaturation(LONG value)
{
    return StoreInMethod(osmOverlay, Settings::MainProcessRecord().overlaySaturation, value);
}

HRESULT PlayerObject::SetOverlayContrast(LONG value)
{
    return StoreInMethod(osmOverlay, Settings::MainProcessRecord().overlayContrast, value);
}

HRESULT PlayerObject::SetOverlayBrightness(LONG value)
{
    return StoreInMethod(osmOverlay, Settings::MainProcessRecord().overlayBrightness, value);
}

HRESULT PlayerObject::SetOverlaySharpness(LONG value)
{
    return StoreInMethod(osmOverlay, Settings::MainProcessRecord().overlaySharpness, value);
}

HRESULT PlayerObject::SetOverlayHue(LONG value)
{
    return StoreInMethod(osmOverlay, Settings::MainProcessRecord().overlayHue, value);
}

HRESULT PlayerObject::SetOverlayGamma(LONG value)
{
    return StoreInMethod(osmOverlay, Settings::MainProcessRecord().overlayGamma, value);
}

HRESULT PlayerObject::SetFlipVideo(LONG value)
{
    Settings::MainProcessRecord().flipVideo = static_cast<DWORD>(value);
    return S_OK;
}

HRESULT PlayerObject::GetCurrentItemInfo(LONG, std::wstring* first, std::wstring* second, BOOL* flag)
{
    if (first != nullptr)
        first->clear();
    if (second != nullptr)
        second->clear();
    if (flag != nullptr)
        *flag = FALSE;
    return S_OK;
}

HRESULT PlayerObject::SetDisplayArea(LONG screenWidth, LONG screenHeight, LONG outputWidth, LONG outputHeight,
                                     float aspect)
{
    displayArea_ = {screenWidth, screenHeight, outputWidth, outputHeight, aspect};
    return S_OK;
}

namespace Player {

HRESULT Create(IFullScreenFrame* frame, PlayerObject** player)
{
    if (player == nullptr)
        return E_POINTER;
    *player = new (std::nothrow) PlayerObject(frame);
    return *player != nullptr ? S_OK : E_OUTOFMEMORY;
}

void Destroy(PlayerObject* player)
{
    if (player != nullptr)
        player->Destroy();
}

HRESULT Start(PlayerObject* player, OSDScreenMode displayMethod, const std::wstring& dataFolder,
              const std::wstring& programFilterPrefs, const std::wstring& dataFilterPrefs)
{
    return player->Start(displayMethod, dataFolder, programFilterPrefs, dataFilterPrefs);
}

void Stop(PlayerObject* player)
{
    player->Stop();
}

void PlayPath(PlayerObject* player, const std::wstring& path, LONG flag)
{
    player->PlayPath(path, flag);
}

std::vector<GraphFilterEntry> GetGraphFilters(PlayerObject* player)
{
    return player->GetGraphFilters();
}

void ShowFilterPropertyPages(PlayerObject* player, const GraphFilterEntry& entry)
{
    player->ShowFilterPropertyPages(entry);
}

void PlayDriveLetter(PlayerObject* player, const std::wstring& mountPoint)
{
    player->PlayDriveLetter(mountPoint);
}

void AutoPlay(PlayerObject* player, const std::wstring& mountPoint, LONG flag)
{
    player->AutoPlay(mountPoint, flag);
}

void OnDriveInserted(PlayerObject* player, const std::wstring& mountPoint)
{
    player->OnDriveInserted(mountPoint);
}

void OnDriveMediaChanged(PlayerObject* player, const std::wstring& mountPoint)
{
    player->OnDriveMediaChanged(mountPoint);
}

void Suspend(PlayerObject* player)
{
    player->Suspend();
}

void Resume(PlayerObject* player, LONG value)
{
    player->Resume(value);
}
}

HRESULT StartCdAccess()
{
    return S_OK;
}

void StopCdAccess()
{}
