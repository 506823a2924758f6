/*
 * Answers the scripts' simpler calls: paths and texts, library clearing, the daily message check,
 * import control and the statistics login. Most methods pass the request to the manager, the file
 * queue or the statistics client, then return the answer through CopyText or SetFlag, which reject
 * a null result pointer. The manager and the file queue may be absent, so each use tests for them
 * first; without a file queue the import methods report success and neutral values.
 */
#include "Lumaro/library/AppObject.h"

#include "Lumaro/library/ScriptTexts.h"
#include "avvocab/EscapeUpnpString.h"
#include "common/LocalTime.h"
#include "common/MediaFileTypes.h"
#include "common/Settings.h"
#include "common/SystemQueries.h"
#include "common/TraceLogReader.h"
#include "medialib/folders/ScanFolderSet.h"
#include "medialib/scripting/LumaroDatabase.h"
#include "medialib/store/MediaStore.h"
#include "medialib/store/MediaStoreRegistry.h"
#include "medialib/store/edits/ProgressSink.h"
#include "platform/com/Bstr.h"
#include "platform/registry/ShellRegistry.h"
#include "platform/window/Messages.h"

namespace {

constexpr DWORD kReadyWait = 1000;

HRESULT CopyText(std::wstring_view text, BSTR* out)
{
    if (!out)
        return E_POINTER;
    return Bstr(text).CopyTo(out);
}

// VARIANT_TRUE is -1 and not 1, so a C++ bool must be translated and cannot be stored as it is.
HRESULT SetFlag(bool value, VARIANT_BOOL* out)
{
    if (!out)
        return E_POINTER;
    *out = value ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

DATE LocalNow()
{
    const ULONGLONG ticks = GetLocalFileTime();
    // FILETIME holds the 64-bit tick count as two 32-bit halves, low half first.
    const FILETIME fileTime{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME time{};
    DATE date = 0;
    FileTimeToSystemTime(&fileTime, &time);
    SystemTimeToVariantTime(&time, &date);
    return date;
}

// Sends the clearing's progress to the host window in ten-thousandths.
class ClearProgress final : public ProgressSink {
public:
    explicit ClearProgress(HWND window) : window_(window) {}
    void OnProgress(float fraction) override
    {
        // SendMessageW returns only after the window has handled the message, so the clearing
        // waits for the host at each step. A fraction of 0.25 is sent as 2500.
        SendMessageW(window_, WM_LIBRARY_CLEAR_PROGRESS, static_cast<WPARAM>(fraction * 10000), 0);
    }

private:
    HWND window_;
};

} // namespace

HRESULT AppObject::IsReady(VARIANT_BOOL* pf)
{
    // Without a manager the answer is false at once, with no wait.
    return SetFlag(manager_ && manager_->WaitReady(kReadyWait), pf);
}

HRESULT AppObject::RescanNetwork()
{
    return manager_ ? manager_->Rescan() : E_FAIL;
}

HRESULT AppObject::GetApplicationPath(BSTR* pbstr)
{
    return CopyText(applicationPath_, pbstr);
}

HRESULT AppObject::GetUserDataPath(BSTR* pbstr)
{
    return CopyText(userDataPath_, pbstr);
}

HRESULT AppObject::get_Version(BSTR* pbstr)
{
    return CopyText(L"4.2.0505", pbstr);
}

HRESULT AppObject::GetLog(BSTR* pbstr)
{
    std::wstring messages;
    TraceLogReader reader;
    // A log that cannot be opened gives an empty text and not an error. The entries are joined as
    // they are, with no separator added.
    if (reader.Open()) {
        TraceLogEntry entry;
        while (reader.ReadEntry(&entry))
            messages += entry.text;
    }
    return CopyText(messages, pbstr);
}

HRESULT AppObject::NotifySuffixChange()
{
    MediaFileTypes::Reload();
    return S_OK;
}

HRESULT AppObject::get_database(ILumaroDatabase** ppDatabase)
{
    if (!ppDatabase)
        return E_POINTER;
    *ppDatabase = database_.Get();
    // The caller gets a reference of its own and must release it.
    if (*ppDatabase)
        (*ppDatabase)->AddRef();
    return S_OK;
}

HRESULT AppObject::EscapeUPnPString(BSTR bstr, BSTR* pbstr)
{
    return CopyText(EscapeUpnpString(BstrView(bstr)), pbstr);
}

HRESULT AppObject::QuoteXPathString(BSTR bstr, BSTR* pbstr)
{
    // The leading :: picks the free function; without it the name would mean this method itself.
    return CopyText(::QuoteXPathString(BstrView(bstr)), pbstr);
}

HRESULT AppObject::GetTrackCountFromTOC(BSTR bstrTOC, LONG* pcTrack)
{
    if (!pcTrack)
        return E_POINTER;
    return GetTrackCountFromToc(BstrView(bstrTOC), *pcTrack);
}

HRESULT AppObject::GetTotalTimeFromTOC(BSTR bstrTOC, LONG* psec)
{
    if (!psec)
        return E_POINTER;
    return GetTotalTimeFromToc(BstrView(bstrTOC), *psec);
}

HRESULT AppObject::ClearMediaLibrary()
{
    if (MediaStore* store = GetMediaStore(kScriptingStoreIndex)) {
        // Lives on the stack for the length of the clearing, which reports to it while it runs.
        ClearProgress progress(hostWindow_);
        store->ClearFolderLibrary(&progress);
    }
    return S_OK;
}

HRESULT AppObject::CheckMessage(VARIANT_BOOL* pf)
{
    const DATE now = LocalNow();
    // A DATE counts days, so 1.0 is 24 hours. After a check at 45000.25, a call at 45001.00
    // answers false, since 45001.25 is not yet past, and one at 45001.50 answers true.
    if (lastMessageCheck_ + 1.0 >= now)
        return SetFlag(false, pf);
    lastMessageCheck_ = now;
    // Writes the DATE's raw bytes under the name that the constructor reads, so the daily limit
    // also holds across restarts.
    SHRegSetUSValueW(Settings::ProductKey, L"LastMessageCheck", REG_BINARY, &now, sizeof(now), SHREGSET_FORCE_HKCU);
    return SetFlag(true, pf);
}

HRESULT AppObject::GetMonitorMode(LONG* pmode)
{
    if (!pmode)
        return E_POINTER;
    MonitorMode mode = mmNone;
    // The mode is written even when the queue reports a failure; it is then mmNone unless the
    // queue has changed it.
    HRESULT hr = fileQueue_ ? fileQueue_->GetMonitorMode(&mode) : S_OK;
    *pmode = mode;
    return hr;
}

HRESULT AppObject::SetMonitorMode(LONG mode)
{
    return fileQueue_ ? fileQueue_->SetMonitorMode(static_cast<MonitorMode>(mode)) : S_OK;
}

HRESULT AppObject::IsMediaImportPaused(VARIANT_BOOL* pf)
{
    BOOL paused = FALSE;
    HRESULT hr = fileQueue_ ? fileQueue_->IsImportPaused(&paused) : S_OK;
    // SetFlag skips a null pointer, and the return below turns that case into E_POINTER; otherwise
    // the queue's own result is returned.
    SetFlag(paused != FALSE, pf);
    return pf ? hr : E_POINTER;
}

HRESULT AppObject::PauseMediaImport(VARIANT_BOOL f)
{
    return fileQueue_ ? fileQueue_->SetImportPaused(f != VARIANT_FALSE) : S_OK;
}

HRESULT AppObject::StopMediaImport()
{
    return fileQueue_ ? fileQueue_->Clear() : S_OK;
}

HRESULT AppObject::GetImportingFilename(BSTR* pbstr)
{
    std::wstring filename;
    // The queue's result is not passed on: without a queue, or with no name filled in, the script
    // gets an empty text.
    if (fileQueue_)
        fileQueue_->GetImportingFilename(&filename);
    return CopyText(filename, pbstr);
}

HRESULT AppObject::GetImportedFilename(BSTR* pbstr)
{
    std::wstring filename;
    if (fileQueue_)
        fileQueue_->GetImportedFilename(&filename);
    return CopyText(filename, pbstr);
}

HRESULT AppObject::RemoveScanFolders()
{
    ResetMediaScanTypes();
    return S_OK;
}

HRESULT AppObject::CanEnableDisableUPnP(VARIANT_BOOL* pf)
{
    return SetFlag(IsUserAdminOrElevated() != FALSE, pf);
}

HRESULT AppObject::SetAudioscrobblerLogin(BSTR bstrUsername, BSTR bstrPassword)
{
    scrobbler_.SetLogin(bstrUsername, bstrPassword);
    return S_OK;
}

HRESULT AppObject::IsAudioscrobblerBadPassword(VARIANT_BOOL* pf)
{
    // Tested here although SetFlag tests it too: arguments are evaluated first, so TakeBadLogin
    // would otherwise be called with nowhere to put its answer.
    if (!pf)
        return E_POINTER;
    return SetFlag(scrobbler_.TakeBadLogin(), pf);
}
