// The machine's SCSI transport: one SG_IO ioctl on the device node.
#include "platform/devices/cd/CdAccess.h"

#include <scsi/sg.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace {

constexpr BYTE kSenseUnitAttention = 0x06;
constexpr BYTE kSenseMediumChanged = 0x28;

int TransferDirection(const ScsiCommand& command)
{
    // The length decides first: without data the stated direction does not matter.
    if (command.dataLength == 0)
        return SG_DXFER_NONE;
    if (command.direction == 1)
        return SG_DXFER_FROM_DEV;
    if (command.direction == 2)
        return SG_DXFER_TO_DEV;
    return SG_DXFER_TO_FROM_DEV;
}

// The sense key and additional sense code of fixed or descriptor format sense data.
void ReadSense(const BYTE* sense, int length, BYTE* key, BYTE* code)
{
    *key = 0;
    *code = 0;
    // Three bytes reach the key in both layouts; the fixed format needs 13, as its additional code
    // is in byte 12.
    if (length < 3)
        return;
    // The top bit is not part of the format code: 0xF0 reads as 0x70, the fixed format.
    const BYTE format = sense[0] & 0x7F;
    if (format == 0x72 || format == 0x73) {
        *key = sense[1] & 0x0F;
        *code = sense[2];
    } else if (length >= 13) {
        *key = sense[2] & 0x0F;
        *code = sense[12];
    }
}

} // namespace

ScsiOutcome SgIoTransport(int descriptor, const std::string&, ScsiCommand& command)
{
    sg_io_hdr_t header{};
    header.interface_id = 'S';
    header.cmd_len = static_cast<unsigned char>(command.cdbLength);
    header.cmdp = command.cdb;
    header.dxfer_direction = TransferDirection(command);
    header.dxfer_len = command.dataLength;
    header.dxferp = command.data;
    header.sbp = command.sense;
    header.mx_sb_len = sizeof command.sense;
    header.timeout = command.timeoutMs;
    // These three errors mean that the descriptor or its device is gone, which the caller can cure
    // by reopening the node.
    if (::ioctl(descriptor, SG_IO, &header) < 0)
        return errno == EBADF || errno == ENODEV || errno == ENXIO ? ScsiOutcome::InvalidHandle : ScsiOutcome::Failed;
    // A successful ioctl only says that the request was carried through; this flag tells whether
    // the command itself ended without a reported condition.
    if ((header.info & SG_INFO_OK_MASK) == SG_INFO_OK)
        return ScsiOutcome::Done;
    BYTE key = 0;
    BYTE code = 0;
    // Only the sense bytes written count; with none, the key stays 0 and the outcome is Failed.
    ReadSense(command.sense, header.sb_len_wr, &key, &code);
    // Both must match, since a unit attention also reports other events, such as a reset.
    if (key == kSenseUnitAttention && code == kSenseMediumChanged)
        return ScsiOutcome::MediaChanged;
    return ScsiOutcome::Failed;
}
