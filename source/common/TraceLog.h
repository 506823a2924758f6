#pragma once
// The trace log: one plain-text file per program in the data folder (name +
// ".log", UTF-8 without a byte-order mark), one line per event:
//   "I:2007-03-05T21:04:09 Started\r\n"
// The kind ("I" information, "E" error), the local time, one blank, the pieces of
// the line and CR LF. Nothing is written while the program's trace switch is off.
//
// One writer per program name: the writer holds an exclusive open-file-description
// lock on the file, and a second process of the same name that cannot take it
// counts its open as failed and drops its lines. The file is opened at the first
// line that passes the switch, once per process: a failed open is never retried
// and Close is final. The log never creates the data folder.
//
// A line is written whole or not at all. The log keeps the last free space of its
// folder for the databases beside it: before a line would leave less than
// kTraceLogReserve bytes free it writes one last line saying so ("Trace log stopped:
// disk full"), and it starts again, saying so, once twice that is free.
#include "common/TraceSwitch.h"
#include "platform/com/Guid.h"
#include "platform/com/UniqueFd.h"
#include "platform/com/Unknown.h"

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>

// The free space that the log leaves to the files beside it, in bytes.
inline constexpr std::uint64_t kTraceLogReserve = 1024 * 1024;

// Every subsystem writes through this interface. Text arguments are
// zero-terminated (null counts as empty). Error, Error1 to Error4 and ErrorGuid
// write nothing when hr is not negative; hr and hex numbers are written in
// lower-case hex without leading zeros after ", 0x"; decimals are 32-bit signed;
// a GUID is braced and upper-case; a four-character code is written lowest byte
// first and ends at a zero byte. Each returns S_OK when it wrote its line, else S_FALSE.
struct ITraceLog : IUnknown {
    static constexpr GUID Iid = MakeGuid("709B20EA-06B1-4F91-B9EE-E369EB4F83DF");

    // "E: text, 0x<hr>"
    virtual HRESULT Error(HRESULT hr, const wchar_t* text) = 0;
    // "E: text, 0x<hr>, a1" and so on up to a4.
    virtual HRESULT Error1(HRESULT hr, const wchar_t* text, const wchar_t* a1) = 0;
    virtual HRESULT Error2(HRESULT hr, const wchar_t* text, const wchar_t* a1, const wchar_t* a2) = 0;
    virtual HRESULT Error3(HRESULT hr, const wchar_t* text, const wchar_t* a1, const wchar_t* a2,
                           const wchar_t* a3) = 0;
    virtual HRESULT Error4(HRESULT hr, const wchar_t* text, const wchar_t* a1, const wchar_t* a2, const wchar_t* a3,
                           const wchar_t* a4) = 0;
    // "I: text"
    virtual HRESULT Info(const wchar_t* text) = 0;
    // "E: text, {GUID}, 0x<hr>"
    virtual HRESULT ErrorGuid(HRESULT hr, const wchar_t* text, REFGUID guid) = 0;
    // "I: text, FOURCC"
    virtual HRESULT InfoFourCC(const wchar_t* text, DWORD code) = 0;
    // "I: text, FOURCC, {GUID}"
    virtual HRESULT InfoFourCCGuid(const wchar_t* text, DWORD code, REFGUID guid) = 0;
    // "I: text, FOURCC, text2"
    virtual HRESULT InfoFourCCText(const wchar_t* text, DWORD code, const wchar_t* text2) = 0;
    // "I: texttext2" (no separator)
    virtual HRESULT Info2(const wchar_t* text, const wchar_t* text2) = 0;
    // "I: text, n"
    virtual HRESULT InfoInt(const wchar_t* text, LONG n) = 0;
    // "I: text, 0x<n>"
    virtual HRESULT InfoHex(const wchar_t* text, DWORD n) = 0;
    // "E: text, n", written whatever n is.
    virtual HRESULT ErrorInt(const wchar_t* text, LONG n) = 0;
    // "E: text, x, y, z"
    virtual HRESULT ErrorInts(const wchar_t* text, LONG x, LONG y, LONG z) = 0;
    // Keep a caller's lines together: the log's lock is re-entrant.
    virtual HRESULT Lock() = 0;
    virtual HRESULT Unlock() = 0;
};

class TraceLog final : public ITraceLog {
public:
    // Writes nothing until it is given a switch.
    TraceLog() = default;
    explicit TraceLog(const TraceSwitch* traceSwitch) : switch_(traceSwitch) {}
    ~TraceLog();
    TraceLog(const TraceLog&) = delete;
    TraceLog& operator=(const TraceLog&) = delete;

    // The log lives as long as the program: AddRef and Release count nothing.
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return 0; }
    ULONG Release() override { return 0; }

    HRESULT Error(HRESULT hr, const wchar_t* text) override;
    HRESULT Error1(HRESULT hr, const wchar_t* text, const wchar_t* a1) override;
    HRESULT Error2(HRESULT hr, const wchar_t* text, const wchar_t* a1, const wchar_t* a2) override;
    HRESULT Error3(HRESULT hr, const wchar_t* text, const wchar_t* a1, const wchar_t* a2, const wchar_t* a3) override;
    HRESULT Error4(HRESULT hr, const wchar_t* text, const wchar_t* a1, const wchar_t* a2, const wchar_t* a3,
                   const wchar_t* a4) override;
    HRESULT Info(const wchar_t* text) override;
    HRESULT ErrorGuid(HRESULT hr, const wchar_t* text, REFGUID guid) override;
    HRESULT InfoFourCC(const wchar_t* text, DWORD code) override;
    HRESULT InfoFourCCGuid(const wchar_t* text, DWORD code, REFGUID guid) override;
    HRESULT InfoFourCCText(const wchar_t* text, DWORD code, const wchar_t* text2) override;
    HRESULT Info2(const wchar_t* text, const wchar_t* text2) override;
    HRESULT InfoInt(const wchar_t* text, LONG n) override;
    HRESULT InfoHex(const wchar_t* text, DWORD n) override;
    HRESULT ErrorInt(const wchar_t* text, LONG n) override;
    HRESULT ErrorInts(const wchar_t* text, LONG x, LONG y, LONG z) override;
    HRESULT Lock() override;
    HRESULT Unlock() override;

    // Ends logging for the rest of the process: closes the file, and no later
    // line opens it again.
    void Close();

    // Gives the log its switch (once; later calls change nothing).
    void SetSwitch(const TraceSwitch* traceSwitch);

private:
    // Stopped: open, but writing nothing until there is room again.
    enum class FileState { NotOpened, Open, Stopped, Failed, Closed };

    HRESULT WriteLine(bool isError, std::initializer_list<std::wstring_view> pieces);
    // Appends the line unless the log is (or now gets) stopped for want of space;
    // true when it was written.
    bool WriteUtf8(std::wstring_view line);
    // One write of the whole line; a line cut short is taken back.
    bool Append(const std::string& bytes);
    void OpenForAppend();

    std::recursive_mutex lock_;
    std::atomic<const TraceSwitch*> switch_{nullptr};
    FileState state_ = FileState::NotOpened;
    UniqueFd file_;
};

// The log file of a program: the data folder + name + ".log".
std::string GetTraceLogPath(std::wstring_view programName);

// Builds the process's trace switch for the program (see ProgramNames.h) and
// gives it to the process's log. Call once at the top of main, after the
// environment is set; later calls change nothing.
void StartTracing(std::wstring_view programName);

// The process's switch; null before StartTracing.
const TraceSwitch* GetTraceSwitch();

// The process's log, through which every subsystem writes. It writes nothing
// before StartTracing.
TraceLog& GetTraceLog();
