// What page scripts ask of "osd" beside navigation: texts, dates and times in the user's
// language, the window commands, closing the program, the screen saver, remote learning,
// playing dropped files and handing the screen to another program until it ends.
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/pages/PageStackEntry.h"
#include "Lumaro/ui/script/OsdScriptObject.h"
#include "common/TextEncoders.h"
#include "common/TraceLog.h"
#include "idl/HostWindowMessages.h"
#include "platform/com/Bstr.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Thread.h"
#include "platform/kernel/Time.h"
#include "platform/kernel/Wait.h"
#include "platform/service/ServiceRegistration.h"
#include "platform/shell/DroppedData.h"
#include "platform/shell/MessageBox.h"
#include "platform/shell/ShellProcess.h"
#include "platform/text/DateFormat.h"
#include "platform/text/MessageFormat.h"
#include "platform/text/Utf.h"
#include "platform/window/Messages.h"
#include "platform/window/ScreenTypes.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

namespace {

// What formatted dates and times may hold.
constexpr int kFormattedTextSize = 256;

// Milliseconds the Xcard display waits after handing the screen over.
constexpr DWORD kXcardHandOverPause = 1000;

// A script parameter as text: booleans as "True" and "False", a value that does not
// convert as the empty text.
std::wstring ParameterText(const VARIANT& parameter)
{
    Variant text;
    if (FAILED(VariantChangeType(&text, &parameter, VARIANT_ALPHABOOL, VT_BSTR)) || text.vt != VT_BSTR)
        return {};
    return std::wstring(BstrView(text.bstrVal));
}

HRESULT WrittenText(int written, const wchar_t* text, BSTR* result)
{
    *result = SysAllocString(written > 0 ? text : L"");
    return *result ? S_OK : E_OUTOFMEMORY;
}

// An external program the pages started: the host window to tell when it ends, the
// engine's stop event and the program. The watch thread owns it.
struct ExternalProgramWatch {
    HWND host = nullptr;
    HANDLE stop = nullptr;
    std::unique_ptr<StartedProcess> program;
};

// Waits for the program to end or the engine to stop; only an ended program gives the
// screen back. The program is reaped when it has ended; one still running when the
// engine stops is left running.
DWORD WatchExternalProgram(void* parameter)
{
    const std::unique_ptr<ExternalProgramWatch> watch(static_cast<ExternalProgramWatch*>(parameter));
    const HANDLE stop = watch->stop;
    if (WaitForMultipleObjectsOrDescriptor(1, &stop, FALSE, INFINITE, watch->program->EndDescriptor())
        == WAIT_OBJECT_0 + 1)
        PostMessageW(watch->host, WM_SCREEN_BACK, 0, 0);
    return 0;
}

} // namespace

HRESULT OsdScriptObject::FormatString(BSTR bstrFormat, VARIANT param1, VARIANT param2, VARIANT param3, VARIANT param4,
                                      BSTR* pbstr)
{
    if (!pbstr)
        return E_POINTER;
    *pbstr = nullptr;
    Bstr format;
    if (HRESULT hr = engine_.Resources().LookupString(bstrFormat, &format); FAILED(hr))
        return hr;
    const std::array<std::wstring, 4> texts = {ParameterText(param1), ParameterText(param2), ParameterText(param3),
                                               ParameterText(param4)};
    const std::wstring text = FormatInserts(format.view(), texts);
    *pbstr = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *pbstr ? S_OK : E_OUTOFMEMORY;
}

HRESULT OsdScriptObject::FormatDate(BSTR bstrFormat, LONG df, DATE dt, BSTR* pbstr)
{
    if (!pbstr)
        return E_POINTER;
    *pbstr = nullptr;
    wchar_t text[kFormattedTextSize] = L"";
    SYSTEMTIME time{};
    int written = 0;
    if (dt != 0 && VariantTimeToSystemTime(dt, &time)) {
        const DWORD flags = df == dfLong ? DATE_LONGDATE : df == dfYearMonth ? DATE_YEARMONTH : DATE_SHORTDATE;
        const wchar_t* picture = bstrFormat && *bstrFormat ? bstrFormat : nullptr;
        written = GetDateFormatW(LOCALE_USER_DEFAULT, picture ? 0 : flags, &time, picture, text, kFormattedTextSize);
    }
    return WrittenText(written, text, pbstr);
}

HRESULT OsdScriptObject::FormatTime(BSTR bstrFormat, LONG tf, VARIANT_BOOL fForce24, DATE dt, BSTR* pbstr)
{
    if (!pbstr)
        return E_POINTER;
    *pbstr = nullptr;
    wchar_t text[kFormattedTextSize] = L"";
    SYSTEMTIME time{};
    int written = 0;
    if (dt != 0 && VariantTimeToSystemTime(dt, &time)) {
        DWORD flags = tf == tfNoSeconds ? TIME_NOSECONDS : tf == tfNoMinuteSeconds ? TIME_NOMINUTESORSECONDS : 0;
        if (fForce24 != VARIANT_FALSE)
            flags |= TIME_FORCE24HOURFORMAT;
        const wchar_t* picture = bstrFormat && *bstrFormat ? bstrFormat : nullptr;
        written = GetTimeFormatW(LOCALE_USER_DEFAULT, flags, &time, picture, text, kFormattedTextSize);
    }
    return WrittenText(written, text, pbstr);
}

HRESULT OsdScriptObject::EscapeTextString(BSTR bstr, BSTR* pbstr)
{
    if (!pbstr)
        return E_POINTER;
    *pbstr = nullptr;
    if (!bstr)
        return S_OK;
    std::wstring escaped;
    XmlEscape(BstrView(bstr), escaped);
    if (escaped.empty() && SysStringLen(bstr) != 0)
        return E_OUTOFMEMORY;
    *pbstr = SysAllocStringLen(escaped.data(), static_cast<UINT>(escaped.size()));
    return *pbstr ? S_OK : E_OUTOFMEMORY;
}

HRESULT OsdScriptObject::alert(BSTR bstr)
{
    if (!bstr)
        return S_OK;
    MessageBoxW(frame_ ? frame_->GetHostWindow() : nullptr, bstr, L"Lumaro Script", MB_OK);
    return S_OK;
}

HRESULT OsdScriptObject::ShowWaitCursor(VARIANT_BOOL f)
{
    engine_.Waits().ShowWaitCursorNested(f != VARIANT_FALSE);
    return S_OK;
}

HRESULT OsdScriptObject::PostWindowCommand(WPARAM command)
{
    if (frame_)
        PostMessageW(frame_->GetHostWindow(), WM_SYSCOMMAND, command, -1);
    return S_OK;
}

HRESULT OsdScriptObject::MinimizeWindow()
{
    return PostWindowCommand(SC_MINIMIZE);
}

HRESULT OsdScriptObject::MaximizeWindow()
{
    return PostWindowCommand(SC_MAXIMIZE);
}

HRESULT OsdScriptObject::RestoreWindow()
{
    return PostWindowCommand(SC_RESTORE);
}

HRESULT OsdScriptObject::ToggleWindow()
{
    return PostWindowCommand(SC_DEFAULT);
}

HRESULT OsdScriptObject::IsFullScreen(VARIANT_BOOL* pf)
{
    if (!pf)
        return E_POINTER;
    *pf = engine_.Input().FullScreenDisplay() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT OsdScriptObject::SetFullScreenMode(VARIANT_BOOL f)
{
    if (engine_.Frame().DisplayMode() != osmXcard && frame_)
        SendMessageW(frame_->GetHostWindow(), WM_SYSCOMMAND, f != VARIANT_FALSE ? SC_MAXIMIZE : SC_RESTORE, 0);
    return S_OK;
}

HRESULT OsdScriptObject::Close(LONG sm)
{
    if (frame_)
        PostMessageW(frame_->GetHostWindow(), WM_EXIT_REQUEST, static_cast<WPARAM>(sm), 0);
    return S_OK;
}

HRESULT OsdScriptObject::FinalizeClose(VARIANT_BOOL fClose)
{
    if (frame_)
        PostMessageW(frame_->GetHostWindow(), WM_EXIT_CONFIRM, static_cast<WPARAM>(static_cast<LONG_PTR>(fClose)), 0);
    return S_OK;
}

// Without the host's callbacks (the start-up screen's engine) there is no receiver to
// tell: nothing to do.
HRESULT OsdScriptObject::NotifyRemoteCodeChange()
{
    HostCallbacks* host = frame_ ? frame_->GetHostCallbacks() : nullptr;
    return host ? host->ReloadLearnedCodes() : S_OK;
}

HRESULT OsdScriptObject::StartLearnRemote(IDispatch* pdispOnButton)
{
    HostCallbacks* host = frame_ ? frame_->GetHostCallbacks() : nullptr;
    return host ? host->StartLearning(pdispOnButton) : S_OK;
}

HRESULT OsdScriptObject::StopLearnRemote()
{
    HostCallbacks* host = frame_ ? frame_->GetHostCallbacks() : nullptr;
    return host ? host->StopLearning() : S_OK;
}

HRESULT OsdScriptObject::PlayDroppedFiles()
{
    std::vector<std::wstring> files;
    IDataObject* dropped = engine_.Input().DroppedData();
    if (!dropped || FAILED(GetDroppedFiles(dropped, &files)) || files.empty() || !frame_)
        return S_OK;
    // Several files go as a folder-and-names list whose folder is empty.
    std::wstring names;
    if (files.size() > 1)
        names.push_back(L'\0');
    for (const std::wstring& file : files) {
        names += file;
        names.push_back(L'\0');
    }
    names.push_back(L'\0');
    frame_->PlayFiles(names.c_str());
    return S_OK;
}

HRESULT OsdScriptObject::StartScreenSaver(VARIANT_BOOL fPlayVideo)
{
    if (frame_)
        frame_->StartScreenSaver(fPlayVideo != VARIANT_FALSE ? TRUE : FALSE);
    return S_OK;
}

HRESULT OsdScriptObject::StartAndSwitchToExternalProgram(BSTR bstrProgram)
{
    const std::vector<std::wstring> words = SplitCommandLine(std::wstring(BstrView(bstrProgram)));
    if (words.empty() || words.front().empty())
        return S_OK;
    // A page from the network starts no program, as it runs none with "exec".
    if (PageStackEntry* context = engine_.Pages().ScriptContext();
        context && context->page && !context->page->IsLocal())
        return E_FAIL;
    const HWND host = frame_ ? frame_->GetHostWindow() : nullptr;
    SendMessageW(host, WM_HAND_OVER_SCREEN, 0, 0);
    // The Xcard board needs a moment to let go of the screen.
    if (engine_.Frame().DisplayMode() == osmXcard) {
        if (engine_.Hooks().handOverPause)
            engine_.Hooks().handOverPause(kXcardHandOverPause);
        else
            Sleep(kXcardHandOverPause);
    }

    std::vector<std::string> arguments;
    for (const std::wstring& word : words)
        arguments.push_back(WideToUtf8(word));
    if (arguments.front().find('/') == std::string::npos) {
        if (std::string found = FindOnPath(arguments.front()); !found.empty())
            arguments.front() = std::move(found);
    }
    auto watch = std::make_unique<ExternalProgramWatch>();
    watch->host = host;
    watch->stop = stopEvent_.Get();
    watch->program = StartedProcess::Start(arguments, StartedProcess::Streams::SharedOwnGroup);
    const int startError = errno;
    HANDLE thread = nullptr;
    if (watch->program)
        thread = CreateThread(nullptr, 0, WatchExternalProgram, watch.get(), 0, nullptr);
    if (!thread) {
        GetTraceLog().Error(HRESULT_FROM_WIN32(Win32ErrorFromErrno(watch->program ? errno : startError)),
                            (L"Cannot start " + words.front()).c_str());
        SendMessageW(host, WM_SCREEN_BACK, 0, 0);
        engine_.Resources().OpenSoundDevice();
        return S_OK;
    }
    static_cast<void>(watch.release());
    AddWatchedHandle(thread);
    return S_OK;
}
