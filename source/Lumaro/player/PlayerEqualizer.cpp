// The equalizer's eleven band gains and the page's preset name. The gains live in the
// per-user "Equalizer" value (44 bytes: little-endian 32-bit floats, band 0 first); the
// engine copies them under the lock when it applies them to the graph.
#include "Lumaro/player/PlayerObject.h"
#include "common/Settings.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryKey.h"

#include <cstring>

namespace {

constexpr wchar_t kEqualizerValue[] = L"Equalizer";
// Eleven bands of 4 bytes give 44. The same constant sizes the buffers, the copies and the check
// on load, so changing the band count makes LoadEqualizer ignore values stored with the old one.
constexpr DWORD kEqualizerBytes = kEqualizerBands * sizeof(float);

bool ValidBand(LONG band)
{
    return band >= 0 && band < kEqualizerBands;
}

} // namespace

// Leaves the gains as they are when the key or the value is missing or has another type or size.
// The size check matters because a shorter value is read successfully too, and would otherwise
// leave the last bands at zero.
void PlayerObject::LoadEqualizer()
{
    RegistryKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, Settings::ProductKey, 0, KEY_QUERY_VALUE, key.Put()) != ERROR_SUCCESS)
        return;
    BYTE bytes[kEqualizerBytes] = {};
    DWORD type = 0;
    DWORD size = sizeof(bytes);
    if (RegQueryValueExW(key.Get(), kEqualizerValue, nullptr, &type, bytes, &size) != ERROR_SUCCESS
        || type != REG_BINARY || size != kEqualizerBytes)
        return;
    CriticalSectionLock lock(equalizerLock_);
    std::memcpy(equalizerGains_.data(), bytes, kEqualizerBytes);
}

void PlayerObject::WriteEqualizer()
{
    BYTE bytes[kEqualizerBytes];
    {
        // The lock covers only the copy into the local buffer, so nobody waits for it during the
        // registry write.
        CriticalSectionLock lock(equalizerLock_);
        std::memcpy(bytes, equalizerGains_.data(), kEqualizerBytes);
    }
    RegistryKey key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, Settings::ProductKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                        nullptr, key.Put(), nullptr)
        == ERROR_SUCCESS)
        RegSetValueExW(key.Get(), kEqualizerValue, 0, REG_BINARY, bytes, kEqualizerBytes);
}

void PlayerObject::CopyEqualizerGains(float gains[kEqualizerBands])
{
    CriticalSectionLock lock(equalizerLock_);
    std::memcpy(gains, equalizerGains_.data(), kEqualizerBytes);
}

HRESULT PlayerObject::IsEqualizerEnabled(VARIANT_BOOL* enabled)
{
    if (enabled == nullptr)
        return E_POINTER;
    *enabled = Send(ecIsEqualizerActive) != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT PlayerObject::ResetEqualizer()
{
    equalizerName_.clear();
    {
        // The block ends the lock before WriteEqualizer, which takes the same lock itself.
        CriticalSectionLock lock(equalizerLock_);
        equalizerGains_.fill(0.0f);
    }
    WriteEqualizer();
    Send(ecApplyEqualizer);
    return S_OK;
}

HRESULT PlayerObject::GetEqualizerName(BSTR* name)
{
    return CopyTextOrNull(equalizerName_, name);
}

HRESULT PlayerObject::SetEqualizerName(BSTR name)
{
    // Only the name changes here: no gain is touched, nothing is stored and the engine is not
    // told.
    equalizerName_ = BstrView(name);
    return S_OK;
}

HRESULT PlayerObject::GetEqualizerGain(LONG band, float* gain)
{
    // The band is checked first, so band 11 with a null pointer gives E_INVALIDARG, not E_POINTER.
    if (!ValidBand(band))
        return E_INVALIDARG;
    if (gain == nullptr)
        return E_POINTER;
    CriticalSectionLock lock(equalizerLock_);
    *gain = equalizerGains_[band];
    return S_OK;
}

HRESULT PlayerObject::SetEqualizerGain(LONG band, float gain)
{
    if (!ValidBand(band))
        return E_INVALIDARG;
    {
        CriticalSectionLock lock(equalizerLock_);
        equalizerGains_[band] = gain;
    }
    // The new gain must be in the array before both calls: this one stores all bands from it, and
    // the engine copies them from it when it applies them.
    WriteEqualizer();
    Send(ecApplyEqualizer);
    return S_OK;
}
