/*
 * Answers a script host's questions about one script error from the details the object was built
 * with. Strings go out as new BSTRs that the caller must free, and what the details don't cover is
 * answered with E_NOTIMPL.
 */
#include "platform/script/ScriptErrorInfo.h"

#include "platform/com/Bstr.h"

HRESULT ScriptErrorInfo::GetExceptionInfo(EXCEPINFO* exception)
{
    if (!exception)
        return E_POINTER;
    *exception = EXCEPINFO{};
    Bstr source(details_.source);
    Bstr description(details_.description);
    // Both copies are checked before either is handed over, so a failed allocation leaves the
    // caller's structure zeroed and no string without an owner.
    if (!source.Get() || !description.Get())
        return E_OUTOFMEMORY;
    exception->bstrSource = source.Detach();
    exception->bstrDescription = description.Detach();
    exception->scode = details_.number;
    return S_OK;
}

// Each output is optional, and a null pointer is skipped. The column is always given as 0.
HRESULT ScriptErrorInfo::GetSourcePosition(DWORD_PTR* sourceContext, ULONG* lineNumber, LONG* characterPosition)
{
    if (sourceContext)
        *sourceContext = details_.cookie;
    if (lineNumber)
        *lineNumber = details_.line;
    if (characterPosition)
        *characterPosition = 0;
    return S_OK;
}

HRESULT ScriptErrorInfo::GetSourceLineText(BSTR* sourceLine)
{
    if (!sourceLine)
        return E_POINTER;
    *sourceLine = nullptr;
    if (details_.lineText.empty())
        return E_FAIL;
    return Bstr(details_.lineText).CopyTo(sourceLine);
}

HRESULT ScriptErrorInfo::GetDocumentContext(IDebugDocumentContext** context)
{
    if (context)
        *context = nullptr;
    return E_NOTIMPL;
}

HRESULT ScriptErrorInfo::GetStackFrame(IDebugStackFrame** frame)
{
    if (frame)
        *frame = nullptr;
    return E_NOTIMPL;
}
