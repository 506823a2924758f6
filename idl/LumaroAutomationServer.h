#pragma once
// The program's automation object (type library LumaroUIExt): the library object, the
// page engine, the player, the status page, the settings, and the engine's events for
// receivers the client advises.
#include "idl/Lumaro.h"
#include "idl/LumaroOSD.h"
#include "idl/LumaroPlayer.h"
#include "idl/LumaroSettings.h"
#include "platform/com/DispatchTable.h"

struct ILumaroAutomationServer : IDispatch {
    static constexpr GUID Iid = MakeGuid("EE199760-F37A-4792-8FC9-0795B2FF908C");

    virtual HRESULT get_lumaro(ILumaro** ppLumaro) = 0;
    virtual HRESULT get_osd(ILumaroOSD** ppOSD) = 0;
    virtual HRESULT get_player(ILumaroPlayer** ppPlayer) = 0;
    // E_UNEXPECTED when the engine has no status page object.
    virtual HRESULT get_status(IDispatch** ppStatus) = 0;
    virtual HRESULT get_settings(ILumaroSettings** ppSettings) = 0;
    virtual HRESULT AdviseEvent(IDispatch* pDisp) = 0;
    virtual HRESULT UnadviseEvent(IDispatch* pDisp) = 0;
};

inline constexpr DispatchEntry LumaroAutomationServerDispatch[] = {
    DispatchPropertyGet<&ILumaroAutomationServer::get_lumaro>(L"lumaro", 0x64),
    DispatchPropertyGet<&ILumaroAutomationServer::get_osd>(L"osd", 0x65),
    DispatchPropertyGet<&ILumaroAutomationServer::get_player>(L"player", 0x66),
    DispatchPropertyGet<&ILumaroAutomationServer::get_status>(L"status", 0x67),
    DispatchPropertyGet<&ILumaroAutomationServer::get_settings>(L"settings", 0x68),
    DispatchMethod<&ILumaroAutomationServer::AdviseEvent>(L"AdviseEvent", 0x69),
    DispatchMethod<&ILumaroAutomationServer::UnadviseEvent>(L"UnadviseEvent", 0x6A),
};
