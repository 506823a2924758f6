#pragma once
// The one way a script host logs a script error, as information lines: the error's
// source and description (with its code) when present, the script's name (its text when
// the name is empty) and "line <n>, pos <m>", both counted from 1.
#include "platform/script/ActiveScript.h"

#include <string>

// The texts a host keeps for one parsed script. Hosts pass the address of their
// ScriptSource as the source context cookie, so an error leads back to its script.
struct ScriptSource {
    std::wstring text;
    std::wstring path;
};

// The cookie for a kept script source.
inline DWORD_PTR ScriptSourceCookie(const ScriptSource& source)
{
    return reinterpret_cast<DWORD_PTR>(&source);
}

// Logs the error; its cookie must be 0 or the address of a ScriptSource that still
// lives. Returns S_OK.
HRESULT LogScriptError(IActiveScriptError* error);
