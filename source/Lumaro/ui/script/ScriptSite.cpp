// The script site's items, errors and host window, and its debug face.
#include "Lumaro/ui/script/ScriptSite.h"

#include "Lumaro/ui/OsdEngine.h"
#include "common/ScriptErrorLog.h"
#include "platform/com/AsciiCase.h"

namespace {

// The locale of the scripts' number and date conversions (en-US).
constexpr LCID kScriptLocale = 1033;

// Gives the item out with a reference added for the caller, who must release it. A null face is no
// error: the item becomes null and the result is S_OK.
template <class Interface>
HRESULT HandOut(Interface* face, IUnknown** item)
{
    *item = static_cast<IUnknown*>(face);
    if (face)
        face->AddRef();
    return S_OK;
}

} // namespace

HRESULT ScriptSite::QueryInterface(REFIID riid, void** object)
{
    return engine_.QueryInterface(riid, object);
}

HRESULT ScriptSite::GetLCID(LCID* lcid)
{
    if (!lcid)
        return E_POINTER;
    *lcid = kScriptLocale;
    return S_OK;
}

HRESULT ScriptSite::GetItemInfo(LPCOLESTR name, DWORD returnMask, IUnknown** item, ITypeInfo** typeInfo)
{
    if (typeInfo)
        *typeInfo = nullptr;
    // Asking for type information fails the whole call, even when the flags ask for the object
    // too; the item is then left unwritten.
    if (returnMask & SCRIPTINFO_ITYPEINFO)
        return TYPE_E_ELEMENTNOTFOUND;
    if (!item || !(returnMask & SCRIPTINFO_IUNKNOWN))
        return S_OK;
    *item = nullptr;
    const std::wstring_view itemName = name ? name : L"";
    if (EqualsIgnoringAsciiCase(itemName, L"player"))
        return HandOut(engine_.PlayerObject(), item);
    if (EqualsIgnoringAsciiCase(itemName, L"osd"))
        return HandOut(static_cast<ILumaroOSD*>(&engine_.Script()), item);
    if (EqualsIgnoringAsciiCase(itemName, L"status")) {
        // Without a chrome script this name is reported as not found, whereas a null player,
        // settings or application object goes out as a null item with S_OK.
        IDispatch* chromeScript = engine_.Pages().ChromeScriptDispatch();
        if (!chromeScript)
            return TYPE_E_ELEMENTNOTFOUND;
        return HandOut(chromeScript, item);
    }
    if (EqualsIgnoringAsciiCase(itemName, L"settings"))
        return HandOut(engine_.SettingsObject(), item);
    if (EqualsIgnoringAsciiCase(itemName, L"lumaro"))
        return HandOut(engine_.ApplicationObject(), item);
    if (EqualsIgnoringAsciiCase(itemName, L"control")) {
        // Null between script texts, and also during one whose control does not offer
        // ILumaroControl.
        if (!control_)
            return TYPE_E_ELEMENTNOTFOUND;
        return HandOut(control_.Get(), item);
    }
    // An unknown name, or a null one read as empty, ends here: S_OK with the item null.
    return S_OK;
}

HRESULT ScriptSite::OnScriptError(IActiveScriptError* error)
{
    return LogScriptError(error);
}

HRESULT ScriptSite::GetWindow(HWND* window)
{
    if (!window)
        return E_POINTER;
    *window = frame_ ? frame_->GetHostWindow() : nullptr;
    return S_OK;
}

HRESULT ScriptSite::EnableModeless(BOOL enable)
{
    if (frame_)
        frame_->EnableHostWindow(enable);
    return S_OK;
}

HRESULT ScriptSite::OnScriptErrorDebug(IActiveScriptErrorDebug*, BOOL* enterDebugger,
                                       BOOL* callOnScriptErrorWhenContinuing)
{
    if (enterDebugger)
        *enterDebugger = engine_.DebugFlag() ? TRUE : FALSE;
    // TRUE asks the script engine to go on to OnScriptError, where the error is logged, when it
    // continues.
    if (callOnScriptErrorWhenContinuing)
        *callOnScriptErrorWhenContinuing = TRUE;
    return S_OK;
}
