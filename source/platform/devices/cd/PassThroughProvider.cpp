/*
 * Carries ASPI requests to optical drives as SCSI commands. Start probes the given nodes and keeps
 * the drives that answer; a drive's place in that list is its adapter number in later calls. Send
 * answers adapter and device-type questions from the list, INQUIRY from the bytes the probe
 * stored, and passes other SCSI commands to the transport. A descriptor opened for a command stays
 * open until CloseDevice, a retry or the destructor closes it.
 */
#include "platform/devices/cd/PassThroughProvider.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr DWORD kProbeTimeoutMs = 2000;
constexpr DWORD kCommandTimeoutMs = 5000;

int OpenNode(const std::string& node, int flags)
{
    // O_NONBLOCK lets the open succeed on a drive with no medium in it, and O_CLOEXEC keeps the
    // descriptor out of programs the process starts.
    return ::open(node.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
}

} // namespace

std::unique_ptr<PassThroughProvider> PassThroughProvider::Start(const std::vector<std::string>& deviceNodes,
                                                                ScsiTransport transport)
{
    std::unique_ptr<PassThroughProvider> provider(new PassThroughProvider(std::move(transport)));
    for (const std::string& node : deviceNodes) {
        Drive drive;
        drive.deviceNode = node;
        // SupportInfo reports the count in one byte, so the list stops at 255 drives; 256 would
        // read there as 0.
        if (provider->Probe(drive) && provider->drives_.size() < 255)
            provider->drives_.push_back(std::move(drive));
    }
    if (provider->drives_.empty())
        return nullptr;
    return provider;
}

PassThroughProvider::~PassThroughProvider()
{
    for (Drive& drive : drives_)
        CloseDescriptor(drive);
}

bool PassThroughProvider::OpenDescriptor(Drive& drive)
{
    if (drive.descriptor >= 0)
        return true;
    // Read-write comes first because the kernel may refuse some SCSI commands on a read-only
    // descriptor; read-only serves nodes the user may not write to.
    drive.descriptor = OpenNode(drive.deviceNode, O_RDWR);
    if (drive.descriptor < 0)
        drive.descriptor = OpenNode(drive.deviceNode, O_RDONLY);
    return drive.descriptor >= 0;
}

void PassThroughProvider::CloseDescriptor(Drive& drive)
{
    if (drive.descriptor >= 0)
        ::close(drive.descriptor);
    // The -1 marks the drive as closed, so a second close does nothing and the next OpenDescriptor
    // opens the node afresh.
    drive.descriptor = -1;
}

bool PassThroughProvider::Probe(Drive& drive)
{
    // A descriptor that was open on entry is left open; one opened here is closed again below, so
    // a drive that Start drops leaves none behind.
    const bool wasOpen = drive.descriptor >= 0;
    if (!OpenDescriptor(drive))
        return false;
    BYTE answer[100] = {};
    ScsiCommand inquiry;
    inquiry.cdb[0] = kScsiInquiry;
    // Byte 4 of the 6-byte INQUIRY is the allocation length. 100 bytes are asked for, and the copy
    // below keeps the first 36.
    inquiry.cdb[4] = sizeof answer;
    inquiry.cdbLength = 6;
    inquiry.data = answer;
    inquiry.dataLength = sizeof answer;
    inquiry.direction = 1;
    inquiry.timeoutMs = kProbeTimeoutMs;
    // Any outcome but Done counts as no answer, and the INQUIRY bytes from an earlier probe then
    // stay as they were.
    const bool answered = transport_(drive.descriptor, drive.deviceNode, inquiry) == ScsiOutcome::Done;
    if (answered)
        std::memcpy(drive.inquiry, answer, sizeof drive.inquiry);
    if (!wasOpen)
        CloseDescriptor(drive);
    return answered;
}

DWORD PassThroughProvider::SupportInfo()
{
    // Each probed drive is an adapter; adapter 0 always counts.
    const DWORD count = std::max<DWORD>(1, static_cast<DWORD>(drives_.size()));
    // The status sits in the second byte and the count in the low byte, which Send masks out again
    // with 0xFF.
    return SS_COMP << 8 | count;
}

PassThroughProvider::Drive* PassThroughProvider::Find(BYTE adapter, BYTE target, BYTE lun)
{
    if (target != 0 || lun != 0 || adapter >= drives_.size())
        return nullptr;
    // The pointer stays valid because the list no longer grows once Start has returned.
    return &drives_[adapter];
}

std::string PassThroughProvider::DrivePathOf(BYTE adapter, BYTE target, BYTE lun)
{
    Drive* drive = Find(adapter, target, lun);
    return drive != nullptr ? drive->deviceNode : std::string();
}

bool PassThroughProvider::OpenDevice(BYTE adapter, BYTE target, BYTE lun)
{
    Drive* drive = Find(adapter, target, lun);
    return drive != nullptr && OpenDescriptor(*drive);
}

void PassThroughProvider::CloseDevice(BYTE adapter, BYTE target, BYTE lun)
{
    if (Drive* drive = Find(adapter, target, lun))
        CloseDescriptor(*drive);
}

void PassThroughProvider::Send(AspiRequest& request)
{
    const int count = static_cast<int>(SupportInfo() & 0xFF);
    switch (request.command) {
    case SC_HA_INQUIRY:
        if (request.adapter >= count) {
            request.status = SS_INVALID_HA;
            return;
        }
        FillAdapterInquiry(request, count);
        return;
    case SC_GET_DEV_TYPE:
        // Answered from the list without touching the drive, so an empty drive is still reported
        // as a CD-ROM device.
        if (Find(request.adapter, request.target, request.lun) != nullptr) {
            request.deviceType = kCdRomDeviceType;
            request.status = SS_COMP;
        } else {
            request.deviceType = kUnknownDeviceType;
            request.status = SS_NO_DEVICE;
        }
        return;
    case SC_EXEC_SCSI_CMD:
        if (Drive* drive = Find(request.adapter, request.target, request.lun)) {
            ExecScsi(*drive, request);
            return;
        }
        request.status = SS_ERR;
        return;
    default:
        request.status = SS_ERR;
        return;
    }
}

void PassThroughProvider::ExecScsi(Drive& drive, AspiRequest& request)
{
    if (request.cdb[0] == kScsiInquiry) {
        // The shorter length wins: a 20-byte buffer gets 20 bytes, a 96-byte one gets 36 and keeps
        // the rest unchanged.
        std::memcpy(request.buffer, drive.inquiry, std::min<DWORD>(request.bufferLength, sizeof drive.inquiry));
        request.status = SS_COMP;
        return;
    }
    ScsiCommand command;
    command.cdbLength = std::min<int>(request.cdbLength, sizeof command.cdb);
    std::memcpy(command.cdb, request.cdb, command.cdbLength);
    command.data = request.buffer;
    command.dataLength = request.bufferLength;
    // 1 reads from the device, 2 writes to it and 0 leaves the direction open; when both flags are
    // set, reading wins.
    command.direction = (request.flags & SRB_DIR_IN) != 0 ? 1 : (request.flags & SRB_DIR_OUT) != 0 ? 2 : 0;
    command.timeoutMs = kCommandTimeoutMs;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!OpenDescriptor(drive)) {
            request.status = SS_ERR;
            return;
        }
        const ScsiOutcome outcome = transport_(drive.descriptor, drive.deviceNode, command);
        // Copied before the outcome is looked at, so a failing request carries the sense data too.
        std::memcpy(request.sense, command.sense, std::min<std::size_t>(request.senseLength, sizeof request.sense));
        if (outcome == ScsiOutcome::Done) {
            request.status = SS_COMP;
            return;
        }
        // Set before the retry is prepared, so a failed probe or a second failed attempt ends with
        // the error in place.
        request.status = SS_ERR;
        if (outcome != ScsiOutcome::MediaChanged && outcome != ScsiOutcome::InvalidHandle)
            return;
        // The drive is asked again as at start, then the command once more.
        CloseDescriptor(drive);
        // Probe refreshes the stored INQUIRY bytes and closes its own descriptor, so the next
        // attempt opens a new one.
        if (!Probe(drive))
            return;
    }
}
