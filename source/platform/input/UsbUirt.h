#pragma once
// The USB-UIRT infrared receiver through its vendor's driver library "libuuirtdrv.so"
// (looked for in the program folder, then on the library path), loaded once for the
// process. Up to three devices ("USB-UIRT", "USB-UIRT-2", "USB-UIRT-3") are opened;
// the driver calls back from its own threads with each code's text, which is posted
// to the target window (RemoteCodes.h).
#include "platform/input/RemoteCodes.h"

#include <optional>
#include <string>

// The driver's entry points this receiver calls, with the driver's C signatures.
struct UsbUirtDriver {
    using Handle = void*;
    using ReceiveCallback = void (*)(char* eventText, void* userData);

    int (*getDriverInfo)(unsigned int* version) = nullptr;
    Handle (*openEx)(char* name, int, int, int) = nullptr;
    int (*setReceiveCallback)(Handle device, ReceiveCallback callback, void* userData) = nullptr;
    int (*close)(Handle device) = nullptr;
};

// The driver at the path, when it has all ten entry points; the library stays loaded.
std::optional<UsbUirtDriver> LoadUsbUirtDriver(const std::string& path);

class UsbUirt {
public:
    ~UsbUirt();
    UsbUirt() = default;
    UsbUirt(const UsbUirt&) = delete;
    UsbUirt& operator=(const UsbUirt&) = delete;

    // The process's driver, loaded at the first call; null when there is none.
    static const UsbUirtDriver* LoadDriver();
    // Opens the devices of a driver of version 0x100; false when none opens.
    bool Open(HWND target, DWORD interval);
    void Close();
    bool IsOpen() const { return open_; }

private:
    static void Receive(char* eventText, void* receiver);

    bool open_ = false;
    UsbUirtDriver::Handle devices_[3] = {};
    RemoteCodePoster poster_;
};
