#pragma once
// The error object a script site receives in OnScriptError (and OnScriptErrorDebug).
#include "platform/com/ComObject.h"
#include "platform/script/ActiveScript.h"
#include "platform/script/ScriptCore.h"

class ScriptErrorInfo : public ComObject<IActiveScriptErrorDebug> {
public:
    explicit ScriptErrorInfo(ScriptErrorDetails details) : details_(std::move(details)) {}

    // A new copy of the source, the description and the error number.
    HRESULT GetExceptionInfo(EXCEPINFO* exception) override;
    HRESULT GetSourcePosition(DWORD_PTR* sourceContext, ULONG* lineNumber, LONG* characterPosition) override;
    // E_FAIL when the line is not known.
    HRESULT GetSourceLineText(BSTR* sourceLine) override;
    HRESULT GetDocumentContext(IDebugDocumentContext** context) override;
    HRESULT GetStackFrame(IDebugStackFrame** frame) override;

private:
    ScriptErrorDetails details_;
};
