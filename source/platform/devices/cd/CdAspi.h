#pragma once
// The ASPI-shaped request interface under CD access: every provider answers the support
// information and three request kinds (adapter inquiry, device type, SCSI command).
#include "platform/com/HResult.h"

#include <string>

// Request kinds.
inline constexpr BYTE SC_HA_INQUIRY = 0;
inline constexpr BYTE SC_GET_DEV_TYPE = 1;
inline constexpr BYTE SC_EXEC_SCSI_CMD = 2;

// Request statuses.
inline constexpr BYTE SS_PENDING = 0x00;
inline constexpr BYTE SS_COMP = 0x01;
inline constexpr BYTE SS_ERR = 0x04;
inline constexpr BYTE SS_INVALID_HA = 0x81;
inline constexpr BYTE SS_NO_DEVICE = 0x82;
inline constexpr BYTE SS_NO_ASPI = 0xE3;
inline constexpr BYTE SS_NO_ADAPTERS = 0xE8;

// Request flags of a SCSI command.
inline constexpr BYTE SRB_DIR_IN = 0x08;
inline constexpr BYTE SRB_DIR_OUT = 0x10;

inline constexpr BYTE kCdRomDeviceType = 5;
inline constexpr BYTE kUnknownDeviceType = 31;

// SCSI operation codes CD access sends.
inline constexpr BYTE kScsiTestUnitReady = 0x00;
inline constexpr BYTE kScsiInquiry = 0x12;
inline constexpr BYTE kScsiModeSelect6 = 0x15;
inline constexpr BYTE kScsiRead10 = 0x28;
inline constexpr BYTE kScsiReadToc = 0x43;
inline constexpr BYTE kScsiPauseResume = 0x4B;
inline constexpr BYTE kScsiSetCdSpeed = 0xBB;
inline constexpr BYTE kScsiReadCd = 0xBE;
inline constexpr BYTE kScsiReadCdD4 = 0xD4;
inline constexpr BYTE kScsiReadCdD8 = 0xD8;

// One request; the fields of its kind are used.
struct AspiRequest {
    BYTE command = 0;
    BYTE status = SS_PENDING;
    BYTE adapter = 0;
    BYTE flags = 0;
    // SC_HA_INQUIRY
    BYTE haCount = 0;
    BYTE haScsiId = 0;
    char haManagerId[16] = {};
    char haIdentifier[16] = {};
    BYTE haUnique[16] = {};
    // SC_GET_DEV_TYPE and SC_EXEC_SCSI_CMD
    BYTE target = 0;
    BYTE lun = 0;
    BYTE deviceType = 0;
    // SC_EXEC_SCSI_CMD
    BYTE* buffer = nullptr;
    DWORD bufferLength = 0;
    BYTE senseLength = 0;
    BYTE cdbLength = 0;
    BYTE cdb[16] = {};
    BYTE sense[32] = {};
    DWORD timeoutMs = 0;
};

class AspiProvider {
public:
    virtual ~AspiProvider() = default;
    // Adapter count in the low byte, SS_COMP (or SS_NO_ADAPTERS) in the high byte.
    virtual DWORD SupportInfo() = 0;
    virtual void Send(AspiRequest& request) = 0;
    // The adapter of a drive path for providers that make one per drive; -1 otherwise
    // (the drive is then found in the CD list).
    virtual int AdapterOf(const std::string& drivePath) = 0;
    // The drive path of a listed device.
    virtual std::string DrivePathOf(BYTE adapter, BYTE target, BYTE lun) = 0;
    // The device handle of an open CD handle.
    virtual bool OpenDevice(BYTE adapter, BYTE target, BYTE lun) = 0;
    virtual void CloseDevice(BYTE adapter, BYTE target, BYTE lun) = 0;
};

// The adapter inquiry answer both emulations give.
void FillAdapterInquiry(AspiRequest& request, int adapterCount);
