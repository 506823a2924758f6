#pragma once
// The test plug-in's classes, served through its DllGetClassObject: control elements
// built on the element base, which the contract tests load and drive as the host would.
#include "idl/ControlSite.h"
#include "platform/com/Bstr.h"

// A focusable element ("focusable"): answers IControlInput and records every call.
inline constexpr CLSID CLSID_TestFocusableControl = MakeGuid("FA3CF50A-D418-4145-A7A2-1C4E7C445FAE");
// An element without input ("plain").
inline constexpr CLSID CLSID_TestPlainControl = MakeGuid("1D64CE3E-408F-44C9-BEDB-2E12EBBF9FA2");

// What the focusable element saw, for the tests.
struct ITestControlRecord : IUnknown {
    static constexpr GUID Iid = MakeGuid("CA1D8F41-519E-4EA1-A48D-64BBCB682C70");

    // The calls the element received, oldest first, one line each: the operation's name
    // and its arguments ("Activate 2 10 20").
    virtual HRESULT GetCalls(BSTR* calls) = 0;
    // The object address and attribute tables the element hands to its site.
    virtual HRESULT GetPropertyArguments(void** object, LONG* tableCount, const ChildPropertyTable** tables) = 0;
};
