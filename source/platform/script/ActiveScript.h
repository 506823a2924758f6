#pragma once
// The Active Scripting interfaces through which hosts drive a script engine, and the
// interfaces a host's script site offers. The engine here is JavaScript on Duktape
// (ScriptEngine.h); its class is found with CLSIDFromProgID("javascript") once
// RegisterScriptEngine has run.
#include "platform/com/Dispatch.h"

#include <cstdint>

using DWORD_PTR = std::uintptr_t;
// The same handle type as the window layer's, so that both headers can meet.
struct HWND__;
using HWND = HWND__*;

enum SCRIPTSTATE : int {
    SCRIPTSTATE_UNINITIALIZED = 0,
    SCRIPTSTATE_STARTED = 1,
    SCRIPTSTATE_CONNECTED = 2,
    SCRIPTSTATE_DISCONNECTED = 3,
    SCRIPTSTATE_CLOSED = 4,
    SCRIPTSTATE_INITIALIZED = 5,
};

constexpr DWORD SCRIPTITEM_ISVISIBLE = 2;
constexpr DWORD SCRIPTITEM_ISSOURCE = 4;
constexpr DWORD SCRIPTTEXT_ISVISIBLE = 2;
constexpr DWORD SCRIPTINFO_IUNKNOWN = 1;
constexpr DWORD SCRIPTINFO_ITYPEINFO = 2;

constexpr HRESULT SCRIPT_E_REPORTED = MakeHResult(0x80020101);
constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = MakeHResult(0x8002802B);
constexpr HRESULT TYPE_E_LIBNOTREGISTERED = MakeHResult(0x8002801D);

// One script error: what went wrong and where. The source context is the cookie given
// to ParseScriptText, whole (a pointer fits). The line is zero-based and counts from
// the starting line given to ParseScriptText; the position is always 0 (the engine
// reports no column).
struct IActiveScriptError : IUnknown {
    static constexpr GUID Iid = MakeGuid("009BC41B-76FB-4460-8707-FA0626FF10BD");

    virtual HRESULT GetExceptionInfo(EXCEPINFO* exception) = 0;
    virtual HRESULT GetSourcePosition(DWORD_PTR* sourceContext, ULONG* lineNumber, LONG* characterPosition) = 0;
    virtual HRESULT GetSourceLineText(BSTR* sourceLine) = 0;
};

struct IActiveScriptSite : IUnknown {
    static constexpr GUID Iid = MakeGuid("3645130A-8B7B-4507-ADA6-5A752B52C9E9");

    virtual HRESULT GetLCID(LCID* lcid) = 0;
    // The object of a named item (mask SCRIPTINFO_IUNKNOWN) or its type information.
    virtual HRESULT GetItemInfo(LPCOLESTR name, DWORD returnMask, IUnknown** item, ITypeInfo** typeInfo) = 0;
    virtual HRESULT GetDocVersionString(BSTR* version) = 0;
    virtual HRESULT OnScriptTerminate(const VARIANT* result, const EXCEPINFO* exception) = 0;
    virtual HRESULT OnStateChange(SCRIPTSTATE state) = 0;
    virtual HRESULT OnScriptError(IActiveScriptError* error) = 0;
    virtual HRESULT OnEnterScript() = 0;
    virtual HRESULT OnLeaveScript() = 0;
};

struct IActiveScriptSiteWindow : IUnknown {
    static constexpr GUID Iid = MakeGuid("8BAC0656-F019-4A03-9F07-4E97609DE477");

    virtual HRESULT GetWindow(HWND* window) = 0;
    virtual HRESULT EnableModeless(BOOL enable) = 0;
};

// Asked about once per second of continuous script execution; S_FALSE stops the script.
struct IActiveScriptSiteInterruptPoll : IUnknown {
    static constexpr GUID Iid = MakeGuid("CDF024D6-6EB8-4EDA-B6B4-319F027B739A");

    virtual HRESULT QueryContinue() = 0;
};

// Debugger types are only named: no debugger is ever entered here.
struct IDebugDocumentContext;
struct IDebugApplication32;
struct IDebugApplicationNode;
struct IDebugStackFrame;

struct IActiveScriptErrorDebug : IActiveScriptError {
    static constexpr GUID Iid = MakeGuid("C629E7E8-F3A8-48BF-AFAC-A4C66A107AF9");
    using Base = IActiveScriptError;

    virtual HRESULT GetDocumentContext(IDebugDocumentContext** context) = 0;
    virtual HRESULT GetStackFrame(IDebugStackFrame** frame) = 0;
};

// A site that answers this decides in OnScriptErrorDebug whether OnScriptError is
// called (callOnScriptErrorWhenContinuing); enterDebugger is ignored.
struct IActiveScriptSiteDebug32 : IUnknown {
    static constexpr GUID Iid = MakeGuid("E5E46955-45BB-4EB9-8EE2-F62158EE7A0F");

    virtual HRESULT GetDocumentContextFromPosition(DWORD sourceContext, ULONG characterOffset, ULONG characterCount,
                                                   IDebugDocumentContext** context) = 0;
    virtual HRESULT GetApplication(IDebugApplication32** application) = 0;
    virtual HRESULT GetRootApplicationNode(IDebugApplicationNode** node) = 0;
    virtual HRESULT OnScriptErrorDebug(IActiveScriptErrorDebug* error, BOOL* enterDebugger,
                                       BOOL* callOnScriptErrorWhenContinuing) = 0;
};

// The engine. Calls from a thread other than the creator's, and every call after
// Close, give E_UNEXPECTED.
struct IActiveScript : IUnknown {
    static constexpr GUID Iid = MakeGuid("0A5A19B7-7731-4BF4-951F-145290EAEE69");

    virtual HRESULT SetScriptSite(IActiveScriptSite* site) = 0;
    // STARTED (or CONNECTED) runs the blocks parsed so far, in parse order.
    virtual HRESULT SetScriptState(SCRIPTSTATE state) = 0;
    virtual HRESULT GetScriptState(SCRIPTSTATE* state) = 0;
    // Releases every object the scripts hold and ends the script heap.
    virtual HRESULT Close() = 0;
    // A global of that name whose object is asked from the site at its first use.
    virtual HRESULT AddNamedItem(LPCOLESTR name, DWORD flags) = 0;
    // Defines a registered type library's constants as read-only globals;
    // TYPE_E_LIBNOTREGISTERED for an unknown library (TypeLibraries.h).
    virtual HRESULT AddTypeLib(REFGUID libid, DWORD major, DWORD minor, DWORD flags) = 0;
    // With no item name, an IDispatch over the global object.
    virtual HRESULT GetScriptDispatch(LPCOLESTR itemName, IDispatch** dispatch) = 0;
};

struct IActiveScriptParse : IUnknown {
    static constexpr GUID Iid = MakeGuid("18CEB83C-9D8F-4A6B-882A-9A15B7CCF03C");

    virtual HRESULT InitNew() = 0;
    // Compiles at once: a syntax error is reported to the site and gives
    // SCRIPT_E_REPORTED. The code runs when the engine starts, or at once when it has.
    virtual HRESULT ParseScriptText(LPCOLESTR code, LPCOLESTR itemName, IUnknown* context, LPCOLESTR delimiter,
                                    DWORD_PTR sourceContextCookie, ULONG startingLineNumber, DWORD flags,
                                    VARIANT* result, EXCEPINFO* exception) = 0;
};

inline constexpr IID IID_IActiveScript = IActiveScript::Iid;
inline constexpr IID IID_IActiveScriptParse = IActiveScriptParse::Iid;
inline constexpr IID IID_IActiveScriptSite = IActiveScriptSite::Iid;
