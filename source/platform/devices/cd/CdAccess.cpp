/*
 * Gives numbered handles to optical drives and sends them SCSI commands through a provider, either
 * libcdio or pass-through. CdAccessStartup picks the provider and creates the mutexes, so it comes
 * before any open. An open finds the drive's address, checks the device type and fills a record in
 * the shared handle table. Calls on a handle first check that it is open, then hold its mutex
 * while they work. Failures are left in the shared state as a last error, with the ASPI status
 * beside it when a request failed.
 */
#include "platform/devices/OpticalTrays.h"
#include "platform/devices/cd/CdAccessState.h"
#include "platform/devices/cd/CdToc.h"
#include "platform/devices/cd/CdioProvider.h"
#include "platform/devices/cd/PassThroughProvider.h"
#include "platform/fs/Drives.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kTocSenseLength = 14;

void SetCdError(int code)
{
    CdState().lastError = code;
}

bool IsCdTrackName(const std::string& name)
{
    // "track", two digits and ".cda" make exactly 11 characters, so this test also keeps the
    // indexes 5 and 6 below in range.
    if (name.size() != 11)
        return false;
    std::string lowered = name;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return lowered.starts_with("track") && lowered.ends_with(".cda") && lowered[5] >= '0' && lowered[5] <= '9'
        && lowered[6] >= '0' && lowered[6] <= '9';
}

// A mount point of an optical drive stands for its device node.
std::string ResolveMountPoint(const std::string& drivePath)
{
    for (const Drive& drive : ListDrives()) {
        if (drive.kind == DriveKind::CdRom && drive.mountPoint == drivePath && !drive.deviceNode.empty())
            return drive.deviceNode;
    }
    return drivePath;
}

// What an open does when another handle holds the drive.
enum class WhenHeld { Refuse, Wait };

// Returns a handle counted from 1, or 0 on failure with the last error set. The table mutex is
// held to the end, so two opens cannot claim the same drive or slot.
int OpenCdDevice(BYTE adapter, BYTE target, BYTE lun, WhenHeld whenHeld)
{
    CdAccessState& state = CdState();
    if (!TryLockCdMutex(*state.tableMutex)) {
        SetCdError(kCdErrorMutexTimeout);
        return 0;
    }
    // The mutex is already locked by TryLockCdMutex; the guard adopts it so that each return below
    // unlocks it.
    std::unique_lock table(*state.tableMutex, std::adopt_lock);
    const auto free = [&] {
        return std::none_of(state.handles.begin(), state.handles.end(), [&](const CdHandle& handle) {
            return handle.inUse && handle.adapter == adapter && handle.target == target && handle.lun == lun;
        });
    };
    // On the system clock, for the reason TryLockCdMutex gives.
    const auto deadline = std::chrono::system_clock::now() + std::chrono::milliseconds(kCdMutexWaitMs);
    // The wait releases the table mutex, which lets CloseCDROM take it and clear the record. The
    // condition is tested again at each wake-up, since the record cleared may be another drive's.
    if (!free() && (whenHeld == WhenHeld::Refuse || !state.recordCleared.wait_until(table, deadline, free))) {
        SetCdError(kCdErrorAlreadyOpen);
        return 0;
    }
    AspiRequest type;
    type.command = SC_GET_DEV_TYPE;
    type.adapter = adapter;
    type.target = target;
    type.lun = lun;
    SendAspi(type);
    if (type.status != SS_COMP || type.deviceType != kCdRomDeviceType) {
        SetCdError(kCdErrorNotCdRom);
        return 0;
    }
    int slot = -1;
    for (int tried = 0; tried < kCdHandleCount && slot < 0; ++tried) {
        // The search starts at the slot the last open took and wraps round. If that handle has
        // been closed since, its number is given out again.
        const int candidate = (state.nextSlot + tried) % kCdHandleCount;
        if (!state.handles[candidate].inUse)
            slot = candidate;
    }
    if (slot < 0) {
        SetCdError(kCdErrorNoFreeHandle);
        return 0;
    }
    // The provider opens the device before the record is filled, so a failure here leaves the slot
    // free.
    if (!state.provider->OpenDevice(adapter, target, lun)) {
        SetCdError(kCdErrorNotCdRom);
        return 0;
    }
    CdHandle& handle = state.handles[slot];
    handle = CdHandle{};
    handle.adapter = adapter;
    handle.target = target;
    handle.lun = lun;
    handle.readMethod = 0;
    handle.inUse = true;
    handle.options[0] = 1;
    handle.options[1] = 3;
    handle.read = CdReadFunctionOf(handle.readMethod);
    state.nextSlot = slot;
    return slot + 1;
}

int OpenCdDrive(const std::string& path, WhenHeld whenHeld)
{
    CdAccessState& state = CdState();
    if (!state.provider || !state.tableMutex) {
        SetCdError(kCdErrorNoEmulation);
        return 0;
    }
    const std::string drivePath = ResolveMountPoint(CdDrivePath(path));
    const int adapter = state.provider->AdapterOf(drivePath);
    // A drive the provider knows by path sits at target 0, lun 0 of its adapter. Otherwise the bus
    // is scanned and the path compared with each entry found.
    if (adapter >= 0)
        return OpenCdDevice(static_cast<BYTE>(adapter), 0, 0, whenHeld);
    CdList list;
    GetCdList(list);
    for (const CdListEntry& entry : list.entries) {
        if (entry.drivePath == drivePath)
            return OpenCdDevice(entry.adapter, entry.target, entry.lun, whenHeld);
    }
    SetCdError(kCdErrorNoCdRom);
    return 0;
}

} // namespace

CdAccessState& CdState()
{
    // Built at the first call and shared by the whole process, so it exists whichever caller comes
    // first.
    static CdAccessState state;
    return state;
}

// Waits for the handle's mutex for a limited time; on a timeout Held() tells the caller to give
// up. The handle must have passed IsOpenCdHandle, because neither the index nor the mutex array is
// checked here.
CdHandleLock::CdHandleLock(int handle)
{
    auto& mutexes = *CdState().handleMutexes;
    if (TryLockCdMutex(mutexes[handle - 1]))
        mutex_ = &mutexes[handle - 1];
    else
        SetCdError(kCdErrorMutexTimeout);
}

CdHandleLock::~CdHandleLock()
{
    if (mutex_ != nullptr)
        mutex_->unlock();
}

bool IsOpenCdHandle(int handle)
{
    CdAccessState& state = CdState();
    // The range test comes first because the handle indexes the table. Missing mutexes mean that
    // startup has not run or shutdown has, so no handle can be open.
    if (handle < 1 || handle > kCdHandleCount || !state.handleMutexes || !state.handles[handle - 1].inUse) {
        SetCdError(kCdErrorInvalidHandle);
        return false;
    }
    return true;
}

CdHandle& CdHandleRecord(int handle)
{
    return CdState().handles[handle - 1];
}

void SendAspi(AspiRequest& request)
{
    CdAccessState& state = CdState();
    if (!state.provider) {
        // Without a provider the request comes back with a failing status, so callers need just
        // the one status test.
        request.status = SS_NO_ASPI;
        return;
    }
    state.provider->Send(request);
}

// Sends one SCSI command to the handle's drive and waits for nothing beyond what the provider
// does. The handle must be open and cdbLength must fit the request's cdb array, as neither is
// checked. The last ASPI status is changed only on failure.
bool SendCdCommand(int handle, const BYTE* cdb, int cdbLength, BYTE* buffer, DWORD length, BYTE flags)
{
    const CdHandle& record = CdHandleRecord(handle);
    AspiRequest request;
    request.command = SC_EXEC_SCSI_CMD;
    request.adapter = record.adapter;
    request.target = record.target;
    request.lun = record.lun;
    request.flags = flags;
    request.buffer = buffer;
    request.bufferLength = length;
    request.senseLength = kTocSenseLength;
    request.cdbLength = static_cast<BYTE>(cdbLength);
    std::memcpy(request.cdb, cdb, static_cast<std::size_t>(cdbLength));
    SendAspi(request);
    if (request.status == SS_COMP)
        return true;
    CdState().lastStatus = request.status;
    SetCdError(kCdErrorRequestFailed);
    return false;
}

void FillAdapterInquiry(AspiRequest& request, int adapterCount)
{
    request.haCount = static_cast<BYTE>(adapterCount);
    request.haScsiId = 7;
    std::memcpy(request.haManagerId, "ASPI v0.00000001", 16);
    std::memcpy(request.haIdentifier, "SCSI Adapter    ", 16);
    // Position 13 follows "SCSI Adapter ", so adapter 2 reads "SCSI Adapter 2". One character is
    // written, which suits adapters 0 to 9.
    request.haIdentifier[13] = static_cast<char>('0' + request.adapter);
    std::memset(request.haUnique, 0, sizeof request.haUnique);
    // The number of targets on the adapter; GetCdList reads this byte to bound its scan.
    request.haUnique[3] = 8;
    request.haUnique[6] = 1;
    request.status = SS_COMP;
}

// Returns 1 even when no provider could be started; CdAccessProvider then answers cdpNone and
// opens fail with kCdErrorNoEmulation.
int CdAccessStartup(const CdAccessOptions& options)
{
    CdAccessState& state = CdState();
    if (state.provider)
        CdAccessShutdown();
    const std::vector<std::string> nodes =
        options.passThroughDevices.empty() ? ListOpticalDevices() : options.passThroughDevices;
    if (options.offerLibcdio) {
        // libcdio is tried first and looks at the system's optical drives, not at the pass-through
        // list. Pass-through is the fallback if libcdio is not offered or does not start.
        if (auto provider = CdioProvider::Start(ListOpticalDevices())) {
            state.provider = std::move(provider);
            state.kind = cdpLibcdio;
        }
    }
    if (!state.provider) {
        if (auto provider = PassThroughProvider::Start(nodes, options.transport)) {
            state.provider = std::move(provider);
            state.kind = cdpPassThrough;
        }
    }
    if (!state.provider) {
        state.kind = cdpNone;
        SetCdError(kCdErrorNoEmulation);
    }
    state.handles = {};
    state.nextSlot = 0;
    state.handleMutexes = std::make_unique<std::array<std::recursive_timed_mutex, kCdHandleCount>>();
    state.tableMutex = std::make_unique<std::recursive_timed_mutex>();
    return 1;
}

// No other thread may be inside a call here, since the mutexes it could hold or wait for are
// destroyed. The last error and status stay readable afterwards.
void CdAccessShutdown()
{
    CdAccessState& state = CdState();
    state.provider.reset();
    state.kind = cdpNone;
    state.handles = {};
    state.handleMutexes.reset();
    state.tableMutex.reset();
}

CdProvider CdAccessProvider()
{
    return CdState().kind;
}

int CdAccessLastError()
{
    return CdState().lastError;
}

BYTE CdAccessLastAspiStatus()
{
    return CdState().lastStatus;
}

// Returns 1 in each case, so callers judge by the entries and the last error. Drives beyond the
// list's capacity are left out.
int GetCdList(CdList& list)
{
    list.entries.clear();
    CdAccessState& state = CdState();
    const DWORD info = state.provider ? state.provider->SupportInfo() : SS_NO_ASPI;
    // The low byte holds the adapter count and the next byte the status: 0x0102 is status 1 with
    // two adapters.
    const BYTE status = static_cast<BYTE>(info >> 8);
    if (status != SS_COMP && status != SS_NO_ADAPTERS) {
        state.lastStatus = status;
        SetCdError(kCdErrorRequestFailed);
        return 1;
    }
    const int adapters = static_cast<int>(info & 0xFF);
    if (adapters == 0) {
        SetCdError(kCdErrorNoAdapters);
        return 1;
    }
    for (int adapter = 0; adapter < adapters; ++adapter) {
        AspiRequest inquiry;
        inquiry.command = SC_HA_INQUIRY;
        inquiry.adapter = static_cast<BYTE>(adapter);
        SendAspi(inquiry);
        // An adapter that reports no target count is scanned as if it had 8.
        const int targets = inquiry.haUnique[3] != 0 ? inquiry.haUnique[3] : 8;
        for (int target = 0; target < targets; ++target) {
            for (int lun = 0; lun < 8; ++lun) {
                AspiRequest type;
                type.command = SC_GET_DEV_TYPE;
                type.adapter = static_cast<BYTE>(adapter);
                type.target = static_cast<BYTE>(target);
                type.lun = static_cast<BYTE>(lun);
                SendAspi(type);
                if (type.status != SS_COMP || type.deviceType != kCdRomDeviceType)
                    continue;
                if (static_cast<int>(list.entries.size()) >= list.capacity)
                    continue;
                CdListEntry entry;
                entry.adapter = type.adapter;
                entry.target = type.target;
                entry.lun = type.lun;
                entry.drivePath = state.provider->DrivePathOf(type.adapter, type.target, type.lun);
                BYTE answer[100] = {};
                AspiRequest device;
                device.command = SC_EXEC_SCSI_CMD;
                device.adapter = type.adapter;
                device.target = type.target;
                device.lun = type.lun;
                device.flags = SRB_DIR_IN;
                device.buffer = answer;
                device.bufferLength = sizeof answer;
                device.cdbLength = 6;
                device.cdb[0] = kScsiInquiry;
                device.cdb[4] = sizeof answer;
                SendAspi(device);
                list.entries.push_back(std::move(entry));
            }
        }
    }
    if (list.entries.empty())
        SetCdError(kCdErrorNoCdRom);
    return 1;
}

std::string CdDrivePath(const std::string& path)
{
    std::string drive = path;
    const std::size_t slash = drive.find_last_of('/');
    if (slash != std::string::npos && IsCdTrackName(drive.substr(slash + 1)))
        drive.erase(slash);
    // The size test keeps the root path "/" from being stripped to nothing. "/mnt/cd/Track03.cda"
    // has become "/mnt/cd/" without its last slash above, and "/mnt/cd/" gives the same result
    // here.
    while (drive.size() > 1 && drive.back() == '/')
        drive.pop_back();
    return drive;
}

int CdTrackNumber(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!IsCdTrackName(name))
        return 0;
    // "Track07.cda" gives 7. A name that is no track gives 0, as does "track00.cda".
    return (name[5] - '0') * 10 + (name[6] - '0');
}

int OpenCDROM(const std::string& path)
{
    return OpenCdDrive(path, WhenHeld::Refuse);
}

int OpenCDROMWhenFree(const std::string& path)
{
    return OpenCdDrive(path, WhenHeld::Wait);
}

int CloseCDROM(int handle)
{
    if (!IsOpenCdHandle(handle))
        return 0;
    // The handle's mutex is taken before the table mutex; code that needs both must keep this
    // order, or two threads could block each other until a timeout.
    CdHandleLock hold(handle);
    if (!hold.Held())
        return 0;
    // An open scans every record and opens the provider's device under the table mutex,
    // so the device is closed and the record cleared under it too.
    CdAccessState& state = CdState();
    if (!TryLockCdMutex(*state.tableMutex)) {
        SetCdError(kCdErrorMutexTimeout);
        return 0;
    }
    std::unique_lock table(*state.tableMutex, std::adopt_lock);
    CdHandle& record = CdHandleRecord(handle);
    if (record.close != nullptr)
        record.close(handle);
    // The device is closed while the record still holds its address; clearing the record first
    // would lose it.
    state.provider->CloseDevice(record.adapter, record.target, record.lun);
    record = CdHandle{};
    state.recordCleared.notify_all();
    return 1;
}

// The buffer must hold kCdTocSize bytes. It is written only after the reply has passed the check,
// so a failure leaves it as it was.
int ReadTOC(int handle, BYTE* buffer)
{
    if (!IsOpenCdHandle(handle))
        return kCdFailure;
    CdHandleLock hold(handle);
    if (!hold.Held())
        return kCdFailure;
    const bool msf = CdHandleRecord(handle).msf;
    BYTE cdb[10] = {kScsiReadToc};
    cdb[1] = msf ? 0x02 : 0x00;
    // SCSI wants the allocation length with its high byte first.
    cdb[7] = kCdTocSize >> 8;
    cdb[8] = kCdTocSize & 0xFF;
    BYTE reply[kCdTocSize] = {};
    if (!SendCdCommand(handle, cdb, sizeof cdb, reply, sizeof reply, SRB_DIR_IN))
        return kCdFailure;
    // libcdio always answers in MSF form.
    if (!IsValidCdToc(reply, msf || CdState().kind == cdpLibcdio)) {
        CdState().lastStatus = SS_ERR;
        SetCdError(kCdErrorRequestFailed);
        return kCdFailure;
    }
    std::memcpy(buffer, reply, sizeof reply);
    return kCdSuccess;
}

int ReadCDAudioLBA(int handle, CdReadRequest& request)
{
    if (!IsOpenCdHandle(handle))
        return kCdFailure;
    CdHandleLock hold(handle);
    if (!hold.Held())
        return kCdFailure;
    // The reading routine was chosen when the drive was opened and runs with the handle's mutex
    // held.
    return CdHandleRecord(handle).read(handle, request);
}

int ModifyCdParameter(int handle, char code, int value)
{
    if (!IsOpenCdHandle(handle))
        return 0;
    CdHandleLock hold(handle);
    if (!hold.Held())
        return kCdFailure;
    CdHandle& record = CdHandleRecord(handle);
    switch (code) {
    case ' ': {
        BYTE cdb[12] = {kScsiSetCdSpeed};
        // The read speed goes high byte first: 706 is sent as 02 C2. FF FF in the next two bytes
        // asks for the highest write speed.
        cdb[2] = static_cast<BYTE>(value >> 8);
        cdb[3] = static_cast<BYTE>(value);
        cdb[4] = 0xFF;
        cdb[5] = 0xFF;
        return SendCdCommand(handle, cdb, sizeof cdb, nullptr, 0, 0) ? kCdSuccess : kCdFailure;
    }
    case '$':
        // Changes the address form that later ReadTOC calls ask the drive for.
        record.msf = value != 0;
        return kCdSuccess;
    case '&':
        record.options[0] = value;
        return kCdSuccess;
    case '%':
        record.options[1] = value;
        return kCdSuccess;
    case '\'':
        record.options[2] = value;
        return kCdSuccess;
    default:
        return 0;
    }
}

int ComputeCddbSummary(int handle, const BYTE* toc, CddbSummary& summary)
{
    if (!IsOpenCdHandle(handle))
        return kCdFailure;
    CdHandleLock hold(handle);
    if (!hold.Held())
        return kCdFailure;
    CdHandle& record = CdHandleRecord(handle);
    const bool previousMsf = record.msf;
    // The sums below need minutes and seconds, so MSF is forced for the read and the caller's
    // setting restored even on failure. ReadTOC locks the same handle again, which works because
    // the mutex is recursive.
    record.msf = true;
    BYTE fresh[kCdTocSize] = {};
    bool read = true;
    if (toc == nullptr) {
        read = ReadTOC(handle, fresh) == kCdSuccess;
        toc = fresh;
    } else if (!IsValidCdToc(toc, true)) {
        CdState().lastStatus = SS_ERR;
        SetCdError(kCdErrorRequestFailed);
        read = false;
    }
    record.msf = previousMsf;
    if (!read)
        return kCdFailure;
    summary = CddbSummary{};
    int* values = summary.values;
    const int first = toc[2];
    const int last = toc[3];
    const int count = last - first + 1;
    int digitSum = 0;
    for (int index = 0; index < count; ++index) {
        const BYTE* descriptor = CdTocDescriptor(toc, index);
        values[2 + index] = CdTocFrames(toc, index);
        // Adds the decimal digits of the start time in seconds: 3:25 is 205 seconds and adds 2 + 0
        // + 5 = 7.
        for (int seconds = descriptor[5] * 60 + descriptor[6]; seconds > 0; seconds /= 10)
            digitSum += seconds % 10;
        // For the last track, the next descriptor is the lead-out, so its length needs no special
        // case.
        values[CddbSummary::kLengthsAt + index] = CdTocFrames(toc, index + 1) - CdTocFrames(toc, index);
    }
    const BYTE* leadOut = CdTocDescriptor(toc, count);
    const BYTE* firstTrack = CdTocDescriptor(toc, 0);
    const int leadOutSeconds = leadOut[5] * 60 + leadOut[6];
    const int firstSeconds = firstTrack[5] * 60 + firstTrack[6];
    // The disc ID packs digit sum, playing time and track count. Tracks at 2 and 205 seconds with
    // a lead-out at 402 give 9, 400 and 2, hence 0x09019002.
    values[0] =
        static_cast<int>(static_cast<unsigned>(digitSum % 255) << 24
                         | static_cast<unsigned>(leadOutSeconds - firstSeconds) << 8 | static_cast<unsigned>(count));
    values[1] = count;
    values[2 + count] = leadOutSeconds;
    return kCdSuccess;
}
