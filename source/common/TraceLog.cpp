/*
 * Formats events as stamped lines and appends them to the program's log file. The Error and Info
 * families turn their arguments into pieces for WriteLine, which checks the switch and the file
 * state, builds the line and passes it to WriteUtf8; that opens the file on first use, weighs the
 * free space and lets Append do the writing. File and state are shared by all threads under one
 * re-entrant lock. The process-wide log stays silent until StartTracing has handed it a switch.
 */
#include "common/TraceLog.h"

#include "common/DiskFull.h"
#include "platform/fs/KnownFolders.h"
#include "platform/text/Utf.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <cwchar>
#include <limits>
#include <optional>

namespace {

// A null pointer must be caught here, because building a string_view from one is undefined.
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

// Takes the bytes from the lowest up, so 0x3134504D gives 4D, 50, 34, 31 and thus "MP41"; a code
// of 0 gives an empty text.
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

// Once stopped for want of space, the log starts again only with this much free, so
// that it does not stop and start by turns.
constexpr std::uint64_t kResumeSpace = 2 * kTraceLogReserve;

// "I:2007-03-05T21:04:09" in local time.
std::wstring Stamp(bool isError)
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    wchar_t stamp[64];
    std::swprintf(stamp, 64, L"%lc:%04d-%02d-%02dT%02d:%02d:%02d", static_cast<wint_t>(isError ? L'E' : L'I'),
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return stamp;
}

// The views may point into temporaries such as the result of Hex, which live only until the
// caller's statement ends, so the pieces are copied here and must not be kept.
std::wstring LineText(bool isError, std::initializer_list<std::wstring_view> pieces)
{
    std::wstring line = Stamp(isError) + L" ";
    for (std::wstring_view piece : pieces)
        line += piece;
    line += L"\r\n";
    return line;
}

// The bytes an unprivileged writer may still use on the file's file system; the most
// there can be when that cannot be told.
std::uint64_t FreeBytes(int file)
{
    struct statvfs status {};
    if (::fstatvfs(file, &status) != 0)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(status.f_bavail) * status.f_frsize;
}

// A lock on the whole file that only one open file description can hold.
bool LockExclusively(int file)
{
    // Zero start and length cover the file to its end however far it grows, and
    // open-file-description locks require l_pid to be 0. F_OFD_SETLK does not wait: a lock held
    // elsewhere makes it fail at once.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(file, F_OFD_SETLK, &lock) == 0;
}

// The switch is declared before the log so that the log, which points to it, goes first at exit.
struct ProcessTracing {
    std::once_flag started;
    std::optional<TraceSwitch> traceSwitch;
    // Set once traceSwitch is complete, so that other threads can ask for the switch without
    // reading the optional while it is being built.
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
    // Hex takes the code as unsigned, so E_FAIL with the text "Open" gives "Open, 0x80004005".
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
    // This is the mutex that WriteLine takes, so the holder can go on writing while other threads'
    // lines wait. The same thread must call Unlock once for each Lock.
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
    // Only a null pointer is replaced, so a switch given to the constructor also stays. The log
    // does not own the switch, which must outlive its use here.
    switch_.compare_exchange_strong(none, traceSwitch);
}

HRESULT TraceLog::WriteLine(bool isError, std::initializer_list<std::wstring_view> pieces)
{
    std::lock_guard guard(lock_);
    const TraceSwitch* traceSwitch = switch_.load();
    // Stopped is let through, because WriteUtf8 has to find out whether there is room again. The
    // switch is asked for every line, so a change takes effect at the next one.
    if (!traceSwitch || !traceSwitch->IsOn() || state_ == FileState::Failed || state_ == FileState::Closed)
        return S_FALSE;
    return WriteUtf8(LineText(isError, pieces)) ? S_OK : S_FALSE;
}

bool TraceLog::WriteUtf8(std::wstring_view line)
{
    OpenForAppend();
    if (state_ != FileState::Open && state_ != FileState::Stopped)
        return false;
    const std::string bytes = WideToUtf8(line);
    // With 1048600 bytes free, a line of 40 bytes would need 1048616 and so stops an open log.
    const std::uint64_t free = FreeBytes(file_.Get());
    if (state_ == FileState::Stopped) {
        if (free < kResumeSpace)
            return false;
        // Set before the write, since Append may put the state back to Stopped when the space is
        // gone again.
        state_ = FileState::Open;
        if (!Append(WideToUtf8(LineText(false, {L"Trace log resumed"}))))
            return false;
    } else if (free < kTraceLogReserve + bytes.size()) {
        // This notice is written out of the reserve itself; whether or not it fits, the log stops
        // and the line at hand is dropped.
        Append(WideToUtf8(LineText(true, {L"Trace log stopped: disk full, 0x", Hex(static_cast<DWORD>(kDiskFull))})));
        state_ = FileState::Stopped;
        return false;
    }
    return Append(bytes);
}

bool TraceLog::Append(const std::string& bytes)
{
    const ssize_t written = ::write(file_.Get(), bytes.data(), bytes.size());
    if (written == static_cast<ssize_t>(bytes.size()))
        return true;
    // Saved at once, because lseek and ftruncate can overwrite errno.
    const int error = errno;
    // The file is opened for appending and this process is its only writer.
    if (written > 0) {
        // If 30 of 50 bytes went into a file of 1000, the end is 1030 and the file is cut back to
        // 1000.
        if (const off_t end = ::lseek(file_.Get(), 0, SEEK_END); end >= written)
            static_cast<void>(::ftruncate(file_.Get(), end - written));
    }
    // Someone else took the space first: wait for room as after the last line.
    if (written >= 0 || IsDiskFullErrno(error))
        state_ = FileState::Stopped;
    // Other errors leave the state Open, so the next line tries again.
    return false;
}

void TraceLog::OpenForAppend()
{
    std::lock_guard guard(lock_);
    if (state_ != FileState::NotOpened)
        return;
    // Assumed until the end, so that each early return below leaves the log failed for good.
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
    // A second thread calling at the same time waits until the first has finished. The switch is
    // built completely before its address is given out, and the optional is not refilled, so the
    // address stays valid.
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
