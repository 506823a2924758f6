#include "common/TraceLog.h"

#include "platform/fs/KnownFolders.h"
#include "platform/text/Utf.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <cwchar>
#include <optional>

namespace {

std::wstring_view Text(const wchar_t* text)
{
    return text ? std::wstring_view(text) : std::wstring_view();
}

std::wstring Hex(DWORD value)
{
    wchar_t digits[9];
    std::swprintf(digits, 9, L"%x", static_cast<unsigned>(value));
    return digits;
}

std::wstring Decimal(LONG value)
{
    return std::to_wstring(value);
}

std::wstring GuidText(REFGUID guid)
{
    wchar_t text[GuidStringLength + 1];
    return StringFromGUID2(guid, text, GuidStringLength + 1) ? text : L"";
}

std::wstring FourCCText(DWORD code)
{
    std::wstring text;
    for (int shift = 0; shift < 32; shift += 8) {
        auto character = static_cast<wchar_t>((code >> shift) & 0xFF);
        if (character == L'\0')
            break;
        text += character;
    }
    return text;
}

// A lock on the whole file that only one open file description can hold.
bool LockExclusively(int file)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(file, F_OFD_SETLK, &lock) == 0;
}

// The switch is declared before the log so that the log, which points to it, goes first at exit.
struct ProcessTracing {
    std::once_flag started;
    std::optional<TraceSwitch> traceSwitch;
    std::atomic<const TraceSwitch*> startedSwitch{nullptr};
    TraceLog log;
};

ProcessTracing& Process()
{
    static ProcessTracing tracing;
    return tracing;
}

}

TraceLog::~TraceLog()
{
    Close();
}

HRESULT TraceLog::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (iid == IUnknown::Iid || iid == ITraceLog::Iid) {
        *object = static_cast<ITraceLog*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT TraceLog::Error(HRESULT hr, const wchar_t* text)
{
    if (SUCCEEDED(hr))
        return S_FALSE;
    return WriteLine(true, {Text(text), L", 0x", Hex(hr)});
}

HRESULT TraceLog::Error1(HRESULT hr, const wchar_t* text, const wchar_t* a1)
{
    if (SUCCEEDED(hr))
        return S_FALSE;
    return WriteLine(true, {Text(text), L", 0x", Hex(hr), L", ", Text(a1)});
}

HRESULT TraceLog::Error2(HRESULT hr, const wchar_t* text, const wchar_t* a1, const wchar_t* a2)
{
    if (SUCCEEDED(hr))
        return S_FALSE;
    return WriteLine(true, {Text(text), L", 0x", Hex(hr), L", ", Text(a1), L", ", Text(a2)});
}

HRESULT TraceLog::Error3(HRESULT hr, const wchar_t* text, const wchar_t* a1, const wchar_t* a2, const wchar_t* a3)
{
    if (SUCCEEDED(hr))
        return S_FALSE;
    return WriteLine(true, {Text(text), L", 0x", Hex(hr), L", ", Text(a1), L", ", Text(a2), L", ", Text(a3)});
}

HRESULT TraceLog::Error4(HRESULT hr, const wchar_t* text, const wchar_t* a1, const wchar_t* a2, const wchar_t* a3,
                         const wchar_t* a4)
{
    if (SUCCEEDED(hr))
        return S_FALSE;
    return WriteLine(
        true, {Text(text), L", 0x", Hex(hr), L", ", Text(a1), L", ", Text(a2), L", ", Text(a3), L", ", Text(a4)});
}

HRESULT TraceLog::Info(const wchar_t* text)
{
    return WriteLine(false, {Text(text)});
}

HRESULT TraceLog::ErrorGuid(HRESULT hr, const wchar_t* text, REFGUID guid)
{
    if (SUCCEEDED(hr))
        return S_FALSE;
    return WriteLine(true, {Text(text), L", ", GuidText(guid), L", 0x", Hex(hr)});
}

HRESULT TraceLog::InfoFourCC(const wchar_t* text, DWORD code)
{
    return WriteLine(false, {Text(text), L", ", FourCCText(code)});
}

HRESULT TraceLog::InfoFourCCGuid(const wchar_t* text, DWORD code, REFGUID guid)
{
    return WriteLine(false, {Text(text), L", ", FourCCText(code), L", ", GuidText(guid)});
}

HRESULT TraceLog::InfoFourCCText(const wchar_t* text, DWORD code, const wchar_t* text2)
{
    return WriteLine(false, {Text(text), L", ", FourCCText(code), L", ", Text(text2)});
}

HRESULT TraceLog::Info2(const wchar_t* text, const wchar_t* text2)
{
    return WriteLine(false, {Text(text), Text(text2)});
}

HRESULT TraceLog::InfoInt(const wchar_t* text, LONG n)
{
    return WriteLine(false, {Text(text), L", ", Decimal(n)});
}

HRESULT TraceLog::InfoHex(const wchar_t* text, DWORD n)
{
    return WriteLine(false, {Text(text), L", 0x", Hex(n)});
}

HRESULT TraceLog::ErrorInt(const wchar_t* text, LONG n)
{
    return WriteLine(true, {Text(text), L", ", Decimal(n)});
}

HRESULT TraceLog::ErrorInts(const wchar_t* text, LONG x, LONG y, LONG z)
{
    return WriteLine(true, {Text(text), L", ", Decimal(x), L", ", Decimal(y), L", ", Decimal(z)});
}

HRESULT TraceLog::Lock()
{
    lock_.lock();
    return S_OK;
}

HRESULT TraceLog::Unlock()
{
    lock_.unlock();
    return S_OK;
}

void TraceLog::Close()
{
    std::lock_guard guard(lock_);
    file_.Reset();
    state_ = FileState::Closed;
}

void TraceLog::SetSwitch(const TraceSwitch* traceSwitch)
{
    const TraceSwitch* none = nullptr;
    switch_.compare_exchange_strong(none, traceSwitch);
}

HRESULT TraceLog::WriteLine(bool isError, std::initializer_list<std::wstring_view> pieces)
{
    std::lock_guard guard(lock_);
    const TraceSwitch* traceSwitch = switch_.load();
    if (!traceSwitch || !traceSwitch->IsOn() || state_ == FileState::Failed || state_ == FileState::Closed)
        return S_FALSE;
    WriteStamp(isError);
    WriteText(L" ");
    for (std::wstring_view piece : pieces)
        WriteText(piece);
    WriteText(L"\r\n");
    return state_ == FileState::Open ? S_OK : S_FALSE;
}

void TraceLog::WriteStamp(bool isError)
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    wchar_t stamp[64];
    std::swprintf(stamp, 64, L"%lc:%04d-%02d-%02dT%02d:%02d:%02d", static_cast<wint_t>(isError ? L'E' : L'I'),
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    WriteText(stamp);
}

void TraceLog::WriteText(std::wstring_view text)
{
    std::lock_guard guard(lock_);
    WriteUtf8(text);
}

int TraceLog::WriteUtf8(std::wstring_view text)
{
    OpenForAppend();
    if (state_ != FileState::Open)
        return -1;
    std::string bytes = WideToUtf8(text);
    return static_cast<int>(::write(file_.Get(), bytes.data(), bytes.size()));
}

void TraceLog::OpenForAppend()
{
    std::lock_guard guard(lock_);
    if (state_ != FileState::NotOpened)
        return;
    state_ = FileState::Failed;
    const TraceSwitch* traceSwitch = switch_.load();
    if (!traceSwitch)
        return;
    std::string path = GetTraceLogPath(traceSwitch->Name());
    UniqueFd file(::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (!file || !LockExclusively(file.Get()))
        return;
    file_ = std::move(file);
    state_ = FileState::Open;
}

std::string GetTraceLogPath(std::wstring_view programName)
{
    return GetDataFolder() + WideToUtf8(programName) + ".log";
}

void StartTracing(std::wstring_view programName)
{
    ProcessTracing& tracing = Process();
    std::call_once(tracing.started, [&] {
        tracing.traceSwitch.emplace(std::wstring(programName));
        tracing.startedSwitch = &*tracing.traceSwitch;
        tracing.log.SetSwitch(&*tracing.traceSwitch);
    });
}

const TraceSwitch* GetTraceSwitch()
{
    return Process().startedSwitch.load();
}

TraceLog& GetTraceLog()
{
    return Process().log;
}
