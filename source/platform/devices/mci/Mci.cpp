/*
 * Serves mciSendCommand for the simulated DVD devices. A call takes the lock, is logged, and then
 * either opens a device or goes to the one found under its id. Opening reads the disc's structure
 * and gives it to a new device, which the map owns until MCI_CLOSE. The map, the id counter and
 * the log are used only with the lock held; the helpers rely on the caller for that and must not
 * take it again, as the mutex is not recursive.
 */
#include "platform/devices/mci/Mci.h"

#include "platform/devices/mci/ReelMagicDevice.h"
#include "platform/text/Utf.h"

#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <map>
#include <memory>
#include <mutex>

namespace {

std::mutex mciLock;
std::map<MCIDEVICEID, std::unique_ptr<ReelMagicDevice>> openDevices;
// Ids count upwards and a closed device's id is not put back, so a late command to it gets
// MCIERR_INVALID_DEVICE_ID instead of reaching a newer device.
MCIDEVICEID nextDeviceId = 1;
std::vector<MciCall> callLog;

bool SimulationEnabled()
{
    // Read at each open, so a change affects later opens but not devices already open. Only the
    // exact text "1" counts.
    const char* wanted = std::getenv("LUMARO_XCARD_SIMULATION");
    return wanted != nullptr && std::strcmp(wanted, "1") == 0;
}

bool IsReelMagicType(const wchar_t* type)
{
    static constexpr wchar_t kType[] = L"REELmagic";
    if (type == nullptr)
        return false;
    std::size_t i = 0;
    for (; kType[i] != L'\0' && type[i] != L'\0'; ++i) {
        if (std::towlower(type[i]) != std::towlower(kType[i]))
            return false;
    }
    // Both texts must end together: "reelmagic" matches, while "REELmagic2" and "REEL" do not.
    return kType[i] == L'\0' && type[i] == L'\0';
}

MCIERROR OpenReelMagic(DWORD_PTR flags, MCI_DGV_OPEN_PARMS* parameters)
{
    // The element needs both its flag and its pointer. A null device type passes here and is
    // answered below as an invalid device name.
    if (parameters == nullptr || (flags & MCI_OPEN_TYPE) == 0 || (flags & MCI_OPEN_ELEMENT) == 0
        || parameters->lpstrElementName == nullptr)
        return MCIERR_MISSING_PARAMETER;
    // Decided before the path is read, so without the simulation no disc is touched.
    if (!SimulationEnabled() || !IsReelMagicType(parameters->lpstrDeviceType))
        return MCIERR_INVALID_DEVICE_NAME;
    DvdDiscStructure disc;
    if (!ReadDvdDiscStructure(WideToUtf8(parameters->lpstrElementName), &disc))
        return MCIERR_CANNOT_LOAD_DRIVER;
    // A disc that excludes every region plays on no card.
    if (disc.regionMask == 0xFF)
        return MCIERR_FILE_NOT_FOUND;
    // Reached only when all checks have passed, so a refused open uses up no id and leaves
    // wDeviceID unchanged.
    const MCIDEVICEID id = nextDeviceId++;
    openDevices[id] = std::make_unique<ReelMagicDevice>(std::move(disc));
    parameters->wDeviceID = id;
    return 0;
}

void RecordCall(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR parameters)
{
    MciCall call{device, message, flags};
    if (parameters != 0) {
        // The message decides which block the parameters point to, so a cast is valid only under
        // its own case. Messages without a case are logged with device, message and flags alone.
        switch (message) {
        case MCI_DVD_COMMAND: {
            const auto* block = reinterpret_cast<const MCI_DVD_COMMAND_PARMS*>(parameters);
            // The values are copied, because the caller's block may be gone when the log is read.
            // An address in parameter 2 is kept as a number and not followed.
            call.item = block->dwItem;
            call.param1 = block->dwParam1;
            call.param2 = block->dwParam2;
            break;
        }
        case MCI_STATUS:
            call.item = reinterpret_cast<const MCI_STATUS_PARMS*>(parameters)->dwItem;
            break;
        case MCI_SETAUDIO:
            call.item = reinterpret_cast<const MCI_DGV_SETAUDIO_PARMS*>(parameters)->dwItem;
            call.param1 = reinterpret_cast<const MCI_DGV_SETAUDIO_PARMS*>(parameters)->dwValue;
            break;
        case MCI_SETVIDEO:
            call.item = reinterpret_cast<const MCI_DGV_SETVIDEO_PARMS*>(parameters)->dwItem;
            call.param1 = reinterpret_cast<const MCI_DGV_SETVIDEO_PARMS*>(parameters)->dwValue;
            break;
        case MCI_STEP:
            call.param1 = reinterpret_cast<const MCI_DGV_STEP_PARMS*>(parameters)->dwFrames;
            break;
        default:
            break;
        }
    }
    // The log grows with each call until ClearMciCallLog empties it.
    callLog.push_back(call);
}

} // namespace

std::vector<MciCall> MciCallLog()
{
    std::lock_guard hold(mciLock);
    // The copy is made while the lock is held, so the caller can read it while other threads go on
    // sending commands.
    return callLog;
}

void ClearMciCallLog()
{
    std::lock_guard hold(mciLock);
    callLog.clear();
}

MCIERROR mciSendCommand(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR parameters)
{
    std::lock_guard hold(mciLock);
    // Logged before anything is checked, so refused calls and unknown device ids appear in the log
    // too.
    RecordCall(device, message, flags, parameters);
    // An open comes before the lookup because its device has no id yet.
    if (message == MCI_OPEN)
        return OpenReelMagic(flags, reinterpret_cast<MCI_DGV_OPEN_PARMS*>(parameters));
    const auto found = openDevices.find(device);
    if (found == openDevices.end())
        return MCIERR_INVALID_DEVICE_ID;
    ReelMagicDevice& open = *found->second;
    switch (message) {
    case MCI_CLOSE:
        // This destroys the device, so the reference taken above must not be used afterwards.
        openDevices.erase(found);
        return 0;
    case MCI_STOP:
        open.Stop();
        return 0;
    case MCI_STATUS:
        if ((flags & MCI_STATUS_ITEM) == 0)
            return MCIERR_MISSING_PARAMETER;
        return open.Status(reinterpret_cast<MCI_STATUS_PARMS*>(parameters));
    case MCI_SETAUDIO:
        // Either flag is enough to pass; the call is refused only when both are missing.
        if (parameters == 0 || (flags & (MCI_DGV_SETAUDIO_ITEM | MCI_DGV_SETAUDIO_VALUE)) == 0)
            return MCIERR_MISSING_PARAMETER;
        return open.SetAudio(*reinterpret_cast<const MCI_DGV_SETAUDIO_PARMS*>(parameters));
    case MCI_SETVIDEO:
        if (parameters == 0 || (flags & (MCI_DGV_SETVIDEO_ITEM | MCI_DGV_SETVIDEO_VALUE)) == 0)
            return MCIERR_MISSING_PARAMETER;
        return open.SetVideo(*reinterpret_cast<const MCI_DGV_SETVIDEO_PARMS*>(parameters));
    case MCI_STEP: {
        const auto* step = reinterpret_cast<const MCI_DGV_STEP_PARMS*>(parameters);
        // One frame is the default: the block's count is used only when the flag is set and a
        // block is given.
        return open.Step((flags & MCI_DGV_STEP_FRAMES) != 0 && step != nullptr ? step->dwFrames : 1);
    }
    case MCI_DVD_COMMAND:
        // The flags go along because they tell which fields of the block are valid.
        return open.Command(reinterpret_cast<MCI_DVD_COMMAND_PARMS*>(parameters), flags);
    default:
        return MCIERR_UNRECOGNIZED_COMMAND;
    }
}
