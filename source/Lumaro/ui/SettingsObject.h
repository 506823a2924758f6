#pragma once
// The settings object (ILumaroSettings, the script item "settings"): page scripts and
// automation clients read and write the product key's values by name through it. The
// object keeps no values: reads come from the registry (per user, else for the
// machine, else the caller's default), writes go to the current user's hive, and a
// write of one of the live settings also applies it at once to the running program
// (OnSettingChanged). A registry failure is not reported: a read gives the default, a
// write is lost.
//
// The object belongs to the engine that made it and calls into that engine, the frame,
// the player host and the host window on the calling thread (the interface thread),
// without a lock of its own. A live setting whose target is not linked is still
// written and kept as the process value.
#include "Lumaro/ui/OsdEngine.h"
#include "idl/LumaroSettings.h"
#include "platform/com/ComObject.h"

struct HostCallbacks;
struct IFullScreenFrame;
struct PlayerHostInterface;

// What the live settings reach besides the engine; each may be missing.
struct SettingsObjectLinks {
    IFullScreenFrame* frame = nullptr;
    PlayerHostInterface* player = nullptr;
    HostCallbacks* host = nullptr;
};

class SettingsObject final : public ComObject<DispatchImpl<ILumaroSettings, LumaroSettingsDispatch>> {
public:
    SettingsObject(OsdEngine& engine, const SettingsObjectLinks& links);

    HRESULT SetStringValue(BSTR bstrName, BSTR bstrValue) override;
    // The text is read into a buffer of kStringCharacters characters.
    HRESULT GetStringValue(BSTR bstrName, BSTR bstrValueDef, BSTR* pbstrValue) override;
    HRESULT SetLongValue(BSTR bstrName, LONG lValue) override;
    // A missing value, or one that is not a REG_DWORD, gives the default.
    HRESULT GetLongValue(BSTR bstrName, LONG lValueDef, LONG* plValue) override;
    // Stored as the REG_DWORD 1 or 0.
    HRESULT SetBoolValue(BSTR bstrName, VARIANT_BOOL fValue) override;
    // Any non-zero value reads as VARIANT_TRUE.
    HRESULT GetBoolValue(BSTR bstrName, VARIANT_BOOL fDef, VARIANT_BOOL* pfValue) override;
    // Stored as the date's 8 bytes (REG_BINARY).
    HRESULT SetDateValue(BSTR bstrName, DATE dt) override;
    HRESULT GetDateValue(BSTR bstrName, DATE dtDef, DATE* pdt) override;
    // The bag of that name, encrypted under the product key for the current user.
    HRESULT SetPropertyBag(BSTR bstrName, ILumaroPropertyBag* pbag) override;
    HRESULT GetPropertyBag(BSTR bstrName, ILumaroPropertyBag** ppbag) override;
    HRESULT GetXcardVGAModes(ILumaroXcardVGAModes** ppmodes) override;

    // Applies a value just written when its name (after a "Profile<n>" of the current
    // display profile) is one of the live settings and the value has the type that
    // setting takes; anything else changes nothing.
    void OnSettingChanged(const wchar_t* name, const VARIANT& value);

    static constexpr DWORD kStringCharacters = 2048;

private:
    OsdEngine& engine_;
    SettingsObjectLinks links_;
};

// The factory an engine makes its settings object with.
SettingsObjectFactory MakeSettingsObjectFactory(const SettingsObjectLinks& links);
