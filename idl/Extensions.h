#pragma once
// What the plug-ins serve: the one object each module hands out through its
// DllGetClassObject, by class, and the faces the host asks of it.
#include "idl/ControlInterfaces.h"
#include "platform/com/Bstr.h"

struct IEffect;

// The controls module's object: answers IControlExtension.
inline constexpr CLSID CLSID_ControlExtension = MakeGuid("74AAB73C-4AA8-4BCA-B6DD-9339AE1D4EFF");
// The effects module's object: answers IEffectExtension.
inline constexpr CLSID CLSID_EffectExtension = MakeGuid("EC30432A-3DA2-46EA-888E-24687B839C49");
// A data provider's object: answers IDataProviderExtension.
inline constexpr CLSID CLSID_DataProviderExtension = MakeGuid("828243BB-108F-4309-89C8-A9BE6B28189B");

inline constexpr wchar_t kControlsNamespace[] = L"urn:schemas-kelo-com:ui:controls";
inline constexpr wchar_t kEffectsNamespace[] = L"urn:schemas-kelo-com:ui:effects";

struct IControlExtension : IUnknown {
    static constexpr GUID Iid = MakeGuid("48132200-535F-4415-8394-15A3139EFDDC");

    // E_FAIL for a namespace or element name the module does not serve.
    virtual HRESULT CreateControl(BSTR elementName, BSTR nameSpace, IControlElement** control) = 0;
    virtual HRESULT GetTypeLibInfo(GUID* library, LONG* major, LONG* minor) = 0;
};

struct IEffectExtension : IUnknown {
    static constexpr GUID Iid = MakeGuid("500C8532-5B9D-4BC9-BE65-A7AA2023CBC2");

    // Keeps host (the engine's screen service) in the effect; E_FAIL for a namespace or
    // element name the module does not serve.
    virtual HRESULT CreateEffect(BSTR elementName, BSTR nameSpace, IUnknown* host, IEffect** effect) = 0;
};

struct IDataProviderExtension : IUnknown {
    static constexpr GUID Iid = MakeGuid("03D36443-5E15-43AA-AF86-DE46ECC274A6");

    // The script object the provider offers and the name pages see it by.
    virtual HRESULT GetNamedObject(BSTR* name, IUnknown** object) = 0;
    virtual HRESULT GetTypeLibInfo(GUID* library, LONG* major, LONG* minor) = 0;
};
