/*
 * Answers the ASPI-shaped requests through libcdio, with one adapter for each device node or disc
 * image. Start fills the adapter list from the device nodes, and AdapterOf appends an image when
 * it is first named. The libcdio device is opened by OpenDevice or by the first command that needs
 * the disc, and it stays with its adapter until CloseDevice or the destructor. The lock covers the
 * list but not an adapter's device, which is used after the lock is released, so calls that use or
 * close the same adapter's device must not overlap.
 */
#include "platform/devices/cd/CdioProvider.h"

#include "platform/devices/cd/CdAccess.h"
#include "platform/devices/cd/CdToc.h"

#include "platform/mediafile/MediaLog.h"

#include <cdio/cdio.h>
#include <cdio/logging.h>
#include <cdio/memory.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace {

// libcdio's own handler prints to stderr and ends the process on an error, which a disc
// image that goes away while it is read (an eject) raises: its messages go to the log.
void LogCdio(cdio_log_level_t, const char* message)
{
    // A null message is replaced first, because a string cannot be built from a null pointer.
    SendToMediaLog(std::string("libcdio: ") + (message != nullptr ? message : ""));
}

// stat follows symbolic links, so a link to a device node counts as one. A path that does not
// exist gives false.
bool IsBlockDevice(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISBLK(status.st_mode);
}

bool IsRegularFile(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Whether a name probe of libcdio answers a (freshly allocated) companion name.
bool ProbeNames(char* (*probe)(const char*), const std::string& path)
{
    char* companion = probe(path.c_str());
    cdio_free(companion);
    return companion != nullptr;
}

// The image driver that takes a file, by its contents; DRIVER_UNKNOWN for none.
driver_id_t ImageDriverOf(const std::string& path)
{
    // A cue sheet and its bin file both lead to the same driver. The probes run in order, and the
    // first that accepts the file decides.
    if (ProbeNames(cdio_is_cuefile, path) || ProbeNames(cdio_is_binfile, path))
        return DRIVER_BINCUE;
    if (cdio_is_tocfile(path.c_str()))
        return DRIVER_CDRDAO;
    if (cdio_is_nrg(path.c_str()))
        return DRIVER_NRG;
    return DRIVER_UNKNOWN;
}

// A device node through the device driver, a disc image through its image driver;
// null when neither takes it.
CdIo_t* OpenCdio(const std::string& path)
{
    if (IsBlockDevice(path))
        return cdio_open(path.c_str(), DRIVER_DEVICE);
    if (!IsRegularFile(path))
        return nullptr;
    const driver_id_t driver = ImageDriverOf(path);
    return driver != DRIVER_UNKNOWN ? cdio_open(path.c_str(), driver) : nullptr;
}

int CdbBlockAddress(const BYTE* cdb)
{
    // The reverse of WriteAddress in the read methods: 00 4E 20 gives 20000.
    return cdb[3] << 16 | cdb[4] << 8 | cdb[5];
}

} // namespace

std::unique_ptr<CdioProvider> CdioProvider::Start(const std::vector<std::string>& deviceNodes)
{
    // Installed before cdio_init, so messages from the initialization reach the log too.
    cdio_log_set_handler(&LogCdio);
    if (!cdio_init() || (!cdio_have_driver(DRIVER_BINCUE) && !cdio_have_driver(DRIVER_DEVICE)))
        return nullptr;
    std::unique_ptr<CdioProvider> provider(new CdioProvider);
    // The list never reallocates, so a device stays where a request found it.
    provider->adapters_.reserve(kMaxAdapters);
    for (const std::string& node : deviceNodes) {
        // Nodes beyond the limit are dropped; adding them would outgrow the reserved space and
        // move the adapters.
        if (static_cast<int>(provider->adapters_.size()) < kMaxAdapters)
            provider->adapters_.push_back(Adapter{node, nullptr});
    }
    return provider;
}

CdioProvider::~CdioProvider()
{
    for (Adapter& adapter : adapters_) {
        if (adapter.device != nullptr)
            cdio_destroy(adapter.device);
    }
}

DWORD CdioProvider::SupportInfo()
{
    std::lock_guard hold(lock_);
    if (adapters_.empty())
        return SS_NO_ADAPTERS << 8;
    // Three adapters give 0x0103. The count must stay below 256, or it would run into the status
    // byte.
    return SS_COMP << 8 | static_cast<DWORD>(adapters_.size());
}

// Paths are compared as text, and a path already listed gives its old index. A device node that
// Start was not given yields -1, since only regular files are added here.
int CdioProvider::AdapterOf(const std::string& drivePath)
{
    std::lock_guard hold(lock_);
    for (std::size_t index = 0; index < adapters_.size(); ++index) {
        if (adapters_[index].drivePath == drivePath)
            return static_cast<int>(index);
    }
    // A disc image becomes an adapter when it is first named.
    if (static_cast<int>(adapters_.size()) >= kMaxAdapters || !IsRegularFile(drivePath)
        || ImageDriverOf(drivePath) == DRIVER_UNKNOWN)
        return -1;
    adapters_.push_back(Adapter{drivePath, nullptr});
    return static_cast<int>(adapters_.size()) - 1;
}

std::string CdioProvider::DrivePathOf(BYTE adapter, BYTE, BYTE)
{
    std::lock_guard hold(lock_);
    // An adapter number outside the list gives an empty path.
    return adapter < adapters_.size() ? adapters_[adapter].drivePath : std::string();
}

bool CdioProvider::OpenDevice(BYTE adapter, BYTE, BYTE)
{
    Adapter* found = nullptr;
    {
        std::lock_guard hold(lock_);
        if (adapter >= adapters_.size())
            return false;
        found = &adapters_[adapter];
    }
    // The device is opened after the lock is released, so a slow disc does not hold up lookups in
    // the list. A device that is already open is kept. Opens are not counted: one CloseDevice ends
    // it.
    if (found->device == nullptr)
        found->device = OpenCdio(found->drivePath);
    return found->device != nullptr;
}

void CdioProvider::CloseDevice(BYTE adapter, BYTE, BYTE)
{
    Adapter* found = nullptr;
    {
        std::lock_guard hold(lock_);
        if (adapter >= adapters_.size())
            return;
        found = &adapters_[adapter];
    }
    if (found->device != nullptr) {
        cdio_destroy(found->device);
        // Cleared so that the destructor does not destroy it a second time and the next command
        // that needs the disc opens it afresh.
        found->device = nullptr;
    }
}

// The adapter pointer and the count are taken under the lock and used after it. The pointer stays
// good because the list never reallocates.
void CdioProvider::Send(AspiRequest& request)
{
    int count = 0;
    Adapter* adapter = nullptr;
    {
        std::lock_guard hold(lock_);
        count = static_cast<int>(adapters_.size());
        if (request.adapter < adapters_.size())
            adapter = &adapters_[request.adapter];
    }
    switch (request.command) {
    case SC_HA_INQUIRY:
        if (adapter == nullptr) {
            request.status = SS_INVALID_HA;
            return;
        }
        FillAdapterInquiry(request, count);
        return;
    // The path is looked up on disk for each request, so an image that was deleted answers as no
    // device although its adapter remains in the list.
    case SC_GET_DEV_TYPE:
        // One device per adapter, at target 0 and LUN 0.
        if (adapter != nullptr && request.target == 0 && request.lun == 0
            && (IsBlockDevice(adapter->drivePath) || IsRegularFile(adapter->drivePath))) {
            request.deviceType = kCdRomDeviceType;
            request.status = SS_COMP;
        } else {
            request.deviceType = kUnknownDeviceType;
            request.status = SS_NO_DEVICE;
        }
        return;
    case SC_EXEC_SCSI_CMD:
        if (adapter == nullptr || request.target != 0 || request.lun != 0) {
            request.status = SS_ERR;
            return;
        }
        ExecScsi(*adapter, request);
        return;
    default:
        request.status = SS_ERR;
        return;
    }
}

void CdioProvider::ExecScsi(Adapter& adapter, AspiRequest& request)
{
    const BYTE operation = request.cdb[0];
    // These are answered without opening the disc, so the pause that some read methods send as
    // preparation succeeds here.
    if (operation == kScsiTestUnitReady || operation == kScsiInquiry || operation == kScsiPauseResume) {
        request.status = SS_COMP;
        return;
    }
    // A device that could not be opened stays null, so each later command tries again.
    if (adapter.device == nullptr)
        adapter.device = OpenCdio(adapter.drivePath);
    if (adapter.device == nullptr) {
        request.status = SS_ERR;
        return;
    }
    bool done = false;
    switch (operation) {
    case kScsiRead10:
    case kScsiReadCd:
    case kScsiReadCdD4:
    case kScsiReadCdD8: {
        const DWORD frames = request.cdb[8];
        // Refused before libcdio can write past the buffer: 255 frames need 599760 bytes.
        if (static_cast<std::uint64_t>(frames) * kCdFrameSize > request.bufferLength) {
            done = false;
        } else {
            // Zero frames succeed without a call to libcdio.
            done = frames == 0
                || cdio_read_audio_sectors(adapter.device, request.buffer, CdbBlockAddress(request.cdb), frames)
                    == DRIVER_OP_SUCCESS;
        }
        break;
    }
    case kScsiReadToc:
        done = ReadToc(adapter.device, request);
        break;
    case kScsiSetCdSpeed: {
        const int kilobytes = request.cdb[2] << 8 | request.cdb[3];
        // libcdio takes a multiple of single speed, about 176 kB per second: 706 gives 4. Anything
        // below 176 is raised to 1.
        done = cdio_set_speed(adapter.device, std::max(1, kilobytes / 176)) == DRIVER_OP_SUCCESS;
        break;
    }
    // MODE SELECT ends here, so the read methods that change the block size fail in their
    // preparation with this provider.
    default:
        done = false;
        break;
    }
    request.status = done ? SS_COMP : SS_ERR;
}

// Builds the format 0 reply from libcdio's track queries in a local table. The caller's buffer is
// written only at the end, so a failure leaves it untouched.
bool CdioProvider::ReadToc(_CdIo* device, AspiRequest& request)
{
    const track_t first = cdio_get_first_track_num(device);
    const track_t last = cdio_get_last_track_num(device);
    if (first == CDIO_INVALID_TRACK || last == CDIO_INVALID_TRACK || first < 1 || first > last || last > 99)
        return false;
    BYTE toc[kCdTocSize] = {};
    const int descriptors = last - first + 2;
    // The length leaves out its own two bytes: 10 tracks and the lead-out make 11 descriptors, so
    // 90 is stored for a reply of 92 bytes. IsValidCdToc relies on this.
    const int dataLength = 2 + 8 * descriptors;
    toc[0] = static_cast<BYTE>(dataLength >> 8);
    toc[1] = static_cast<BYTE>(dataLength);
    toc[2] = first;
    toc[3] = last;
    for (int index = 0; index < descriptors; ++index) {
        const bool leadOut = index == descriptors - 1;
        const track_t track = static_cast<track_t>(leadOut ? int{CDIO_CDROM_LEADOUT_TRACK} : first + index);
        // libcdio's LBA includes the 150 lead-in frames, as the MSF form needs: a track at block 0
        // gives 150, which is 00:02:00. The read commands use block addresses without them.
        const lba_t address = cdio_get_track_lba(device, track);
        if (address == CDIO_INVALID_LBA || address < 0)
            return false;
        BYTE control = 0;
        // The lead-out is not a track with a format or flags to ask for, so its control bits stay
        // zero.
        if (!leadOut) {
            if (cdio_get_track_format(device, track) != TRACK_FORMAT_AUDIO)
                control |= kCdDataTrackControl;
            if (cdio_get_track_copy_permit(device, track) == CDIO_TRACK_FLAG_TRUE)
                control |= 0x02;
            if (cdio_get_track_preemphasis(device, track) == CDIO_TRACK_FLAG_TRUE)
                control |= 0x01;
        }
        BYTE* descriptor = toc + 4 + 8 * index;
        // The high half is ADR 1, the low half the control bits.
        descriptor[1] = static_cast<BYTE>(0x10 | control);
        descriptor[2] = leadOut ? kCdLeadOutTrack : static_cast<BYTE>(track);
        // 20000 frames split into 4 minutes, 26 seconds and 50 frames; CdTocFrames puts them
        // together again.
        descriptor[5] = static_cast<BYTE>(address / 4500);
        descriptor[6] = static_cast<BYTE>(address / 75 % 60);
        descriptor[7] = static_cast<BYTE>(address % 75);
    }
    // A shorter buffer gets the start of the table and the request still succeeds. Bytes after the
    // last descriptor are zero.
    std::memcpy(request.buffer, toc, std::min<DWORD>(request.bufferLength, kCdTocSize));
    return true;
}
