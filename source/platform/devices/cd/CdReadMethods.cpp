// The read methods of CD access: the command each sends for one run of frames, the
// one-time preparation some need, and the automatic detection that finds the method a
// drive answers.
#include "platform/devices/cd/CdAccessState.h"

#include <array>
#include <cstring>

namespace {

// The block-size parameter list of MODE SELECT(6): header 0, 0, 0, 8 and a block
// descriptor with the density and block length.
void WriteBlockDescriptor(BYTE* list, BYTE density, DWORD blockLength)
{
    // Byte 3 is the length of the block descriptor that fills bytes 4 to 11. The bytes not written
    // here must already be zero. The block length is big-endian: 2352 is 0x000930 and becomes 00
    // 09 30.
    list[3] = 8;
    list[4] = density;
    list[9] = static_cast<BYTE>(blockLength >> 16);
    list[10] = static_cast<BYTE>(blockLength >> 8);
    list[11] = static_cast<BYTE>(blockLength);
}

bool ModeSelect(int handle, BYTE* list, BYTE length, bool pageFormat)
{
    BYTE cdb[6] = {kScsiModeSelect6};
    cdb[1] = pageFormat ? 0x10 : 0x00;
    cdb[4] = length;
    return SendCdCommand(handle, cdb, sizeof cdb, list, length, SRB_DIR_OUT);
}

// The drive's block size back to 2048-byte data blocks.
void RestoreBlockSize(int handle)
{
    BYTE list[12] = {};
    WriteBlockDescriptor(list, 0x53, 2048);
    // The result is dropped, because this runs as the record's close function, which returns
    // nothing.
    ModeSelect(handle, list, sizeof list, false);
}

// A: 2352-byte blocks.
bool PrepareA(int handle)
{
    BYTE list[12] = {};
    WriteBlockDescriptor(list, 0, kCdFrameSize);
    if (!ModeSelect(handle, list, sizeof list, false))
        return false;
    // Set only after the drive took the new size, so a refused change leads to no restore on
    // closing.
    CdHandleRecord(handle).close = RestoreBlockSize;
    return true;
}

// B: 2352-byte blocks with pages 23h and 01h.
bool PrepareB(int handle)
{
    BYTE first[20] = {};
    WriteBlockDescriptor(first, 0, kCdFrameSize);
    // From byte 12 on comes a mode page: its code, its length of 6 and six bytes of content, so
    // the list is 4 + 8 + 8 = 20 bytes long.
    first[12] = 0x23;
    first[13] = 6;
    first[14] = 0x80;
    BYTE second[20] = {};
    WriteBlockDescriptor(second, 0, kCdFrameSize);
    second[12] = 0x01;
    second[13] = 6;
    second[14] = 0x20;
    second[15] = 0x07;
    if (!ModeSelect(handle, first, sizeof first, true) || !ModeSelect(handle, second, sizeof second, true))
        return false;
    CdHandleRecord(handle).close = RestoreBlockSize;
    return true;
}

// C: 2352-byte blocks in page format.
bool PrepareC(int handle)
{
    BYTE list[12] = {};
    WriteBlockDescriptor(list, 0, kCdFrameSize);
    return ModeSelect(handle, list, sizeof list, true);
}

bool PauseDrive(int handle)
{
    // The resume bit in byte 8 stays zero, which makes the command a pause.
    BYTE cdb[10] = {kScsiPauseResume};
    return SendCdCommand(handle, cdb, sizeof cdb, nullptr, 0, 0);
}

// The product is taken in 64 bits, so a large frame count cannot wrap around and pass. Three
// frames need 7056 bytes; zero frames pass when data is not null and the size is not negative.
bool CheckRequest(const CdReadRequest& request)
{
    if (request.frameCount < 0 || request.data == nullptr
        || static_cast<long long>(request.bufferSize) < static_cast<long long>(request.frameCount) * kCdFrameSize) {
        CdState().lastError = kCdErrorBufferTooSmall;
        return false;
    }
    return true;
}

// Byte 2 stays zero in the callers' arrays, so 24 bits of address are sent: 200000 is 0x030D40 and
// goes out as 03 0D 40.
void WriteAddress(BYTE* cdb, int startAddress)
{
    cdb[3] = static_cast<BYTE>(startAddress >> 16);
    cdb[4] = static_cast<BYTE>(startAddress >> 8);
    cdb[5] = static_cast<BYTE>(startAddress);
}

// After a failure the request keeps its old values, and SendCdCommand has already set the last
// error.
int Finish(bool read, CdReadRequest& request)
{
    if (!read)
        return kCdFailure;
    request.bytesRead = request.frameCount * kCdFrameSize;
    request.startOffset = 0;
    request.status = 1;
    return kCdSuccess;
}

// Must follow CheckRequest: a negative frame count would become a huge unsigned length.
DWORD DataLength(const CdReadRequest& request)
{
    return static_cast<DWORD>(request.frameCount) * kCdFrameSize;
}

// The last argument becomes byte 9 of READ CD, which selects the parts of the sector to return.
// Byte 10, the sub-channel selection, stays zero, so a frame is the 2352 bytes that CheckRequest
// counts on.
int ReadCd(int handle, CdReadRequest& request, BYTE subChannelByte)
{
    if (!IsOpenCdHandle(handle) || !CheckRequest(request))
        return kCdFailure;
    CdHandleLock hold(handle);
    if (!hold.Held())
        return kCdFailure;
    BYTE ready[6] = {kScsiTestUnitReady};
    // The answer is ignored; the read below decides the result.
    SendCdCommand(handle, ready, sizeof ready, nullptr, 0, 0);
    BYTE cdb[12] = {kScsiReadCd};
    WriteAddress(cdb, request.startAddress);
    cdb[8] = static_cast<BYTE>(request.frameCount);
    cdb[9] = subChannelByte;
    return Finish(SendCdCommand(handle, cdb, sizeof cdb, request.data, DataLength(request), SRB_DIR_IN), request);
}

int ReadMethod1(int handle, CdReadRequest& request)
{
    return ReadCd(handle, request, 0x10);
}

// 0xF0 asks for sync, headers and user data, where method 1 asks for user data alone.
int ReadMethod2(int handle, CdReadRequest& request)
{
    return ReadCd(handle, request, 0xF0);
}

// READ(10) after a block-size preparation; runs under the caller's hold.
int ReadTen(int handle, CdReadRequest& request, bool (*prepare)(int))
{
    if (!IsOpenCdHandle(handle) || !CheckRequest(request))
        return kCdFailure;
    CdHandle& record = CdHandleRecord(handle);
    // One preparation serves all later reads by the same method. The flag is set only after
    // success, so a refused preparation is tried again by the next read.
    if (!record.prepared) {
        if (!prepare(handle))
            return kCdFailure;
        record.prepared = true;
    }
    BYTE cdb[10] = {kScsiRead10};
    // The LUN takes the top three bits of byte 1: LUN 1 gives 0x20.
    cdb[1] = static_cast<BYTE>(record.lun << 5);
    WriteAddress(cdb, request.startAddress);
    cdb[8] = static_cast<BYTE>(request.frameCount);
    return Finish(SendCdCommand(handle, cdb, sizeof cdb, request.data, DataLength(request), SRB_DIR_IN), request);
}

int ReadMethod3(int handle, CdReadRequest& request)
{
    return ReadTen(handle, request, PrepareA);
}

int ReadMethod8(int handle, CdReadRequest& request)
{
    return ReadTen(handle, request, PrepareB);
}

int ReadMethod5(int handle, CdReadRequest& request)
{
    if (!IsOpenCdHandle(handle) || !CheckRequest(request))
        return kCdFailure;
    CdHandleLock hold(handle);
    if (!hold.Held())
        return kCdFailure;
    CdHandle& record = CdHandleRecord(handle);
    if (!record.prepared) {
        if (!PauseDrive(handle))
            return kCdFailure;
        record.prepared = true;
    }
    BYTE cdb[12] = {kScsiReadCdD8};
    WriteAddress(cdb, request.startAddress);
    cdb[9] = static_cast<BYTE>(request.frameCount);
    return Finish(SendCdCommand(handle, cdb, sizeof cdb, request.data, DataLength(request), SRB_DIR_IN), request);
}

int ReadD4(int handle, CdReadRequest& request, bool withPreparationC)
{
    if (!IsOpenCdHandle(handle) || !CheckRequest(request))
        return kCdFailure;
    CdHandleLock hold(handle);
    if (!hold.Held())
        return kCdFailure;
    CdHandle& record = CdHandleRecord(handle);
    if (!record.prepared) {
        // The pause goes first; a drive that refuses it is not sent the mode parameters.
        if (!PauseDrive(handle) || (withPreparationC && !PrepareC(handle)))
            return kCdFailure;
        record.prepared = true;
    }
    BYTE cdb[10] = {kScsiReadCdD4};
    WriteAddress(cdb, request.startAddress);
    cdb[8] = static_cast<BYTE>(request.frameCount);
    return Finish(SendCdCommand(handle, cdb, sizeof cdb, request.data, DataLength(request), SRB_DIR_IN), request);
}

int ReadMethod6(int handle, CdReadRequest& request)
{
    return ReadD4(handle, request, false);
}

int ReadMethod7(int handle, CdReadRequest& request)
{
    return ReadD4(handle, request, true);
}

// A drive that read nothing leaves the fill pattern: eight words of AAAAAAAAh in a row.
bool HoldsFillPattern(const BYTE* data, DWORD length)
{
    // Any other word sets the count back to 0, so 32 filled bytes in a row, starting at a multiple
    // of 4, are needed. Data shorter than 32 bytes never matches.
    int run = 0;
    for (DWORD offset = 0; offset + 4 <= length; offset += 4) {
        run = std::memcmp(data + offset, "\xAA\xAA\xAA\xAA", 4) == 0 ? run + 1 : 0;
        if (run == 8)
            return true;
    }
    return false;
}

// This is a read function itself: the frames that prove a method are the ones the caller asked
// for, and the method found is stored in the record for later reads. At most 7 methods times 3
// attempts, 21 reads, are made.
int DetectReadMethod(int handle, CdReadRequest& request)
{
    if (!IsOpenCdHandle(handle) || !CheckRequest(request))
        return kCdFailure;
    // Method 3 is left out because it shares its read function with 4.
    static constexpr std::array<BYTE, 7> kOrder = {2, 1, 8, 4, 5, 6, 7};
    CdHandle& record = CdHandleRecord(handle);
    for (const BYTE method : kOrder) {
        const CdReadFunction read = CdReadFunctionOf(method);
        // Each method makes its own preparation.
        record.prepared = false;
        for (int attempt = 0; attempt < 3; ++attempt) {
            // Filled again for each attempt, since an earlier one may have overwritten the buffer.
            std::memset(request.data, 0xAA, DataLength(request));
            if (read(handle, request) == kCdSuccess && !HoldsFillPattern(request.data, DataLength(request))) {
                record.readMethod = method;
                record.read = read;
                return kCdSuccess;
            }
        }
    }
    // The record goes back to automatic detection, so the next read through it starts over.
    record.prepared = false;
    record.readMethod = 0;
    record.read = DetectReadMethod;
    return kCdFailure;
}

} // namespace

CdReadFunction CdReadFunctionOf(BYTE method)
{
    switch (method) {
    case 1:
        return ReadMethod1;
    case 2:
        return ReadMethod2;
    case 3:
    case 4:
        return ReadMethod3;
    case 5:
        return ReadMethod5;
    case 6:
        return ReadMethod6;
    case 7:
        return ReadMethod7;
    case 8:
        return ReadMethod8;
    default:
        return DetectReadMethod;
    }
}
