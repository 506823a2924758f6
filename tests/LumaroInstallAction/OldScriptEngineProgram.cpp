// The install action with a script engine that reports version 5.1 registered for
// "javascript", so that the engine check fails: the real engine, whose version
// functions a first script block replaces.
#include "LumaroInstallAction/InstallActionProgram.h"
#include "platform/com/ClassFactory.h"
#include "platform/script/ScriptEngine.h"

#include <clocale>

namespace {

constexpr CLSID CLSID_OldScriptEngine = MakeGuid("5E7D9A43-1C2B-4F60-9D8E-7A1B2C3D4E51");

class OldScriptEngine : public ScriptEngine {
public:
    HRESULT InitNew() override
    {
        const HRESULT hr = ScriptEngine::InitNew();
        if (FAILED(hr))
            return hr;
        return ParseScriptText(L"function ScriptEngineMajorVersion() { return 5; }\n"
                               L"function ScriptEngineMinorVersion() { return 1; }\n",
                               nullptr, nullptr, nullptr, 0, 0, 0, nullptr, nullptr);
    }
};

}

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    // The real engine registers first (the program does so again, which changes
    // nothing); then "javascript" names the old one.
    RegisterScriptEngine();
    ComPtr<ClassFactory<OldScriptEngine>> factory = MakeComObject<ClassFactory<OldScriptEngine>>();
    DWORD cookie = 0;
    CoRegisterClassObject(CLSID_OldScriptEngine, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    RegisterProgID(L"javascript", CLSID_OldScriptEngine);
    const int exitCode = RunInstallAction(JoinArguments(argc, argv));
    CoRevokeClassObject(cookie);
    return exitCode;
}
