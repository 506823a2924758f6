#pragma once
// Audio CDs below the file system: the CD-ROM drives are listed, a drive is opened as a
// numbered handle (1..16), its table of contents read and its raw 2352-byte audio frames
// read by block address. Everything goes through the ASPI-shaped request interface of
// the active provider (CdAspi.h): libcdio, where a device node ("/dev/sr0") or a disc
// image (cue/bin, toc, nrg) is an adapter, or SCSI pass-through (SG_IO) on the optical
// device nodes. The functions are process-wide; each handle has a recursive mutex, and
// opening takes the table mutex, each waited for at most 10000 ms.
//
// Results follow the ASPI convention: 1 success, 4 failure with the last error (and for
// a failed SCSI request the last ASPI status) set. Neither is cleared by success.
#include "platform/com/HResult.h"

#include <functional>
#include <string>
#include <vector>

// Last error codes.
inline constexpr int kCdErrorNoLibrary = -1;
inline constexpr int kCdErrorRequestFailed = -4;
inline constexpr int kCdErrorBufferTooSmall = -6;
inline constexpr int kCdErrorInvalidHandle = -7;
inline constexpr int kCdErrorNoFreeHandle = -8;
inline constexpr int kCdErrorNotCdRom = -10;
inline constexpr int kCdErrorMutexTimeout = -11;
inline constexpr int kCdErrorAlreadyOpen = -12;
inline constexpr int kCdErrorNoOpenRecord = -13;
inline constexpr int kCdErrorShortOpenRecord = -14;
inline constexpr int kCdErrorNoAdapters = -16;
inline constexpr int kCdErrorNoCdRom = -17;
inline constexpr int kCdErrorNoEmulation = -18;

inline constexpr int kCdSuccess = 1;
inline constexpr int kCdFailure = 4;

inline constexpr int kCdHandleCount = 16;
inline constexpr int kCdFrameSize = 2352;
// The READ TOC format 0 reply: 4 header bytes and up to 100 descriptors of 8 bytes.
inline constexpr int kCdTocSize = 804;
// Frames between MSF 00:00:00 and block address 0.
inline constexpr int kCdLeadInFrames = 150;

enum CdProvider : int { cdpNone = 0, cdpAspiLibrary = 1, cdpPassThrough = 2, cdpLibcdio = 3 };

struct CdListEntry {
    BYTE adapter = 0;
    BYTE target = 0;
    BYTE lun = 0;
    // The device node or disc image the entry reads.
    std::string drivePath;
};

struct CdList {
    // At most this many entries are listed.
    int capacity = 8;
    std::vector<CdListEntry> entries;
};

// One read of whole frames. The data must hold bufferSize bytes.
struct CdReadRequest {
    // Its three low bytes form the block address sent to the drive.
    int startAddress = 0;
    // Its low byte goes to the drive.
    int frameCount = 0;
    int bufferSize = 0;
    int bytesRead = 0;
    int status = 0;
    int startOffset = 0;
    BYTE* data = nullptr;
};

// The CD database summary of a disc.
struct CddbSummary {
    static constexpr int kLengthsAt = 103;
    // [0] disc id, [1] track count N, [2..N+1] track starts in frames (lead-in included),
    // [N+2] lead-out in whole seconds, [103..] each track's length in frames.
    int values[206] = {};
};

// One SCSI command as the pass-through provider hands it to its transport.
struct ScsiCommand {
    BYTE cdb[16] = {};
    int cdbLength = 0;
    BYTE* data = nullptr;
    DWORD dataLength = 0;
    // 1 data in, 2 data out, 0 unspecified.
    int direction = 0;
    DWORD timeoutMs = 0;
    BYTE sense[32] = {};
};

enum class ScsiOutcome { Done, Failed, MediaChanged, InvalidHandle };

// Sends one command to the open device node; the machine's transport is SG_IO.
using ScsiTransport = std::function<ScsiOutcome(int descriptor, const std::string& deviceNode, ScsiCommand& command)>;
ScsiOutcome SgIoTransport(int descriptor, const std::string& deviceNode, ScsiCommand& command);

// What CdAccessStartup chooses from; tests name their own drives and transport.
struct CdAccessOptions {
    // Provider 3, tried first.
    bool offerLibcdio = true;
    // The pass-through provider's device nodes; the machine's optical drives when empty.
    std::vector<std::string> passThroughDevices;
    ScsiTransport transport = SgIoTransport;
};

// Picks the provider, clears the handle table and makes the mutexes; 1 when all exist.
// A started provider is shut down first.
int CdAccessStartup(const CdAccessOptions& options = {});
void CdAccessShutdown();
CdProvider CdAccessProvider();

int CdAccessLastError();
BYTE CdAccessLastAspiStatus();

// 1; the CD-ROM devices (at most the list's capacity).
int GetCdList(CdList& list);
// The drive of the path: a device node, a disc image, a mount point of an optical drive,
// each optionally followed by "/TrackNN.cda". A handle 1..16, or 0 with the last error.
int OpenCDROM(const std::string& path);
// As OpenCDROM, but a drive that another handle holds is waited for, up to 10000 ms: what
// plays a disc must not fail on the short reads (its identity, its table) that other
// parts of the program make of the same disc at that moment.
int OpenCDROMWhenFree(const std::string& path);
// 1 closed (the drive's block size restored when a read method changed it); 0 invalid.
int CloseCDROM(int handle);
// The 804-byte READ TOC reply, checked before it is handed out: first <= last <= 99,
// every descriptor within the data length, addresses increasing.
int ReadTOC(int handle, BYTE* buffer);
int ReadCDAudioLBA(int handle, CdReadRequest& request);
// ' ' read speed (kB per second), '$' MSF addressing, '&', '%' and '\'' stored options.
// 1 done, 0 another code or a bad handle, 4 when the mutex was not obtained.
int ModifyCdParameter(int handle, char code, int value);
// From the given table, or a fresh one when toc is null.
int ComputeCddbSummary(int handle, const BYTE* toc, CddbSummary& summary);

// The drive part of a CD path: "/dev/sr0/Track03.cda" gives "/dev/sr0".
std::string CdDrivePath(const std::string& path);
// The track number of a "TrackNN.cda" path; 0 when the path names none.
int CdTrackNumber(const std::string& path);
