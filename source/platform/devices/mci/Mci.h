#pragma once
// The media control interface as far as the DVD device engine uses it: mciSendCommand
// with open, close, stop, status, set audio, set video, step and the DVD device's own
// command 0x900. The only device is the simulated REELmagic DVD device of the Xcard
// board, present with LUMARO_XCARD_SIMULATION=1; without it every open fails, as on a
// machine without the card.
#include "platform/com/HResult.h"
#include "platform/window/WindowTypes.h"

#include <cstdint>

using MCIDEVICEID = UINT;
using MCIERROR = DWORD;
using DWORD_PTR = std::uintptr_t;

constexpr UINT MCI_OPEN = 0x0803;
constexpr UINT MCI_CLOSE = 0x0804;
constexpr UINT MCI_STOP = 0x0808;
constexpr UINT MCI_STEP = 0x080E;
constexpr UINT MCI_STATUS = 0x0814;
constexpr UINT MCI_SETAUDIO = 0x0873;
constexpr UINT MCI_SETVIDEO = 0x0876;
// The DVD device's command; its parameters are an MCI_DVD_COMMAND_PARMS.
constexpr UINT MCI_DVD_COMMAND = 0x0900;

constexpr DWORD MCI_WAIT = 0x00000002;
constexpr DWORD MCI_OPEN_ELEMENT = 0x00000200;
constexpr DWORD MCI_OPEN_TYPE = 0x00002000;
constexpr DWORD MCI_DGV_OPEN_WS = 0x00010000;
constexpr DWORD MCI_DGV_OPEN_PARENT = 0x00020000;
constexpr DWORD MCI_STATUS_ITEM = 0x00000100;
constexpr DWORD MCI_STATUS_MODE = 0x00000004;
constexpr DWORD MCI_MODE_STOP = 525;
constexpr DWORD MCI_MODE_PLAY = 526;
constexpr DWORD MCI_MODE_PAUSE = 529;
constexpr DWORD MCI_DGV_SETAUDIO_ITEM = 0x00800000;
constexpr DWORD MCI_DGV_SETAUDIO_VALUE = 0x01000000;
constexpr DWORD MCI_DGV_SETAUDIO_VOLUME = 0x4002;
constexpr DWORD MCI_DGV_SETVIDEO_ITEM = 0x00100000;
constexpr DWORD MCI_DGV_SETVIDEO_VALUE = 0x01000000;
constexpr DWORD MCI_DGV_STEP_FRAMES = 0x00020000;

// The flags of MCI_DVD_COMMAND: which fields are valid.
constexpr DWORD MCI_DVD_ITEM = 0x00100000;
constexpr DWORD MCI_DVD_PARAM1 = 0x00200000;
constexpr DWORD MCI_DVD_PARAM2 = 0x00400000;

// Errors: the base of MCI's error numbers and those the device gives.
constexpr MCIERROR MCIERR_BASE = 256;
constexpr MCIERROR MCIERR_INVALID_DEVICE_ID = MCIERR_BASE + 1;
constexpr MCIERROR MCIERR_UNRECOGNIZED_COMMAND = MCIERR_BASE + 5;
constexpr MCIERROR MCIERR_INVALID_DEVICE_NAME = MCIERR_BASE + 7;
constexpr MCIERROR MCIERR_CANNOT_LOAD_DRIVER = MCIERR_BASE + 10;
constexpr MCIERROR MCIERR_MISSING_PARAMETER = MCIERR_BASE + 17;
// The device's answer to a disc of another region.
constexpr MCIERROR MCIERR_FILE_NOT_FOUND = MCIERR_BASE + 19;
constexpr MCIERROR MCIERR_UNSUPPORTED_FUNCTION = MCIERR_BASE + 18;
constexpr MCIERROR MCIERR_BAD_CONSTANT = MCIERR_BASE + 34;

struct MCI_GENERIC_PARMS {
    DWORD_PTR dwCallback = 0;
};

struct MCI_DGV_OPEN_PARMS {
    DWORD_PTR dwCallback = 0;
    MCIDEVICEID wDeviceID = 0;
    const wchar_t* lpstrDeviceType = nullptr;
    const wchar_t* lpstrElementName = nullptr;
    const wchar_t* lpstrAlias = nullptr;
    DWORD dwStyle = 0;
    HWND hWndParent = nullptr;
};

struct MCI_STATUS_PARMS {
    DWORD_PTR dwCallback = 0;
    DWORD_PTR dwReturn = 0;
    DWORD dwItem = 0;
    DWORD dwTrack = 0;
};

struct MCI_DGV_SETAUDIO_PARMS {
    DWORD_PTR dwCallback = 0;
    DWORD dwItem = 0;
    DWORD dwValue = 0;
    DWORD dwOver = 0;
    const wchar_t* lpstrAlgorithm = nullptr;
    const wchar_t* lpstrQuality = nullptr;
};

struct MCI_DGV_SETVIDEO_PARMS {
    DWORD_PTR dwCallback = 0;
    DWORD dwItem = 0;
    DWORD dwValue = 0;
    DWORD dwOver = 0;
    const wchar_t* lpstrAlgorithm = nullptr;
    const wchar_t* lpstrQuality = nullptr;
    DWORD dwSourceNumber = 0;
};

struct MCI_DGV_STEP_PARMS {
    DWORD_PTR dwCallback = 0;
    DWORD dwFrames = 0;
};

// The DVD device command's block: callback, return value, item code and two parameters.
// The fields are pointer-sized so that a buffer's address fits into parameter 2 and the
// return value.
struct MCI_DVD_COMMAND_PARMS {
    DWORD_PTR dwCallback = 0;
    DWORD_PTR dwReturn = 0;
    DWORD_PTR dwItem = 0;
    DWORD_PTR dwParam1 = 0;
    DWORD_PTR dwParam2 = 0;
};

// 0 on success, else an MCI error number.
MCIERROR mciSendCommand(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR parameters);
