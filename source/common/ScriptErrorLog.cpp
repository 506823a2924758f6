/*
 * Turns a script engine's error into trace lines, using the source context cookie to find the
 * script it came from.
 */
#include "common/ScriptErrorLog.h"

#include "common/TraceLog.h"
#include "platform/com/Bstr.h"

HRESULT LogScriptError(IActiveScriptError* error)
{
    if (!error)
        return S_OK;
    ITraceLog& log = GetTraceLog();
    EXCEPINFO exception{};
    if (SUCCEEDED(error->GetExceptionInfo(&exception))) {
        // GetExceptionInfo leaves its strings to the caller to free, so they are attached even
        // when they are not logged.
        Bstr source, description, helpFile;
        source.Attach(exception.bstrSource);
        description.Attach(exception.bstrDescription);
        helpFile.Attach(exception.bstrHelpFile);
        if (!source.empty())
            log.Info(source.Get());
        if (!description.empty())
            log.InfoHex(description.Get(), static_cast<DWORD>(exception.scode));
    }
    DWORD_PTR cookie = 0;
    ULONG line = 0;
    LONG position = 0;
    if (FAILED(error->GetSourcePosition(&cookie, &line, &position)))
        return S_OK;
    if (const auto* script = reinterpret_cast<const ScriptSource*>(cookie))
        log.Info(script->path.empty() ? script->text.c_str() : script->path.c_str());
    const std::wstring where =
        L"line " + std::to_wstring(line + 1) + L", pos " + std::to_wstring(static_cast<long long>(position) + 1);
    log.Info(where.c_str());
    return S_OK;
}
