/*
 * Receives infrared codes through a driver library loaded at run time. Open fetches the driver,
 * checks its version and tries each known device name, registering one callback for every device
 * that opens. The driver calls Receive with the object as context, and the text goes on to the
 * poster. Close hands the opened devices back to the driver.
 */
#include "platform/input/UsbUirt.h"

#include "platform/fs/KnownFolders.h"
#include "platform/text/Utf.h"

#include <dlfcn.h>

namespace {

const auto kInvalidDevice = reinterpret_cast<UsbUirtDriver::Handle>(-1);
constexpr unsigned int kDriverVersion = 0x100;
constexpr const char* kDeviceNames[] = {"USB-UIRT", "USB-UIRT-2", "USB-UIRT-3"};
// All ten must be there, though four are called.
constexpr const char* kEntryPoints[] = {
    "UUIRTOpen",         "UUIRTOpenEx",         "UUIRTClose",          "UUIRTGetDrvInfo",
    "UUIRTGetUUIRTInfo", "UUIRTGetUUIRTConfig", "UUIRTSetUUIRTConfig", "UUIRTSetReceiveCallback",
    "UUIRTTransmitIR",   "UUIRTLearnIR",
};

template <class Function>
void Resolve(void* library, const char* name, Function* function)
{
    *function = reinterpret_cast<Function>(dlsym(library, name));
}

}

std::optional<UsbUirtDriver> LoadUsbUirtDriver(const std::string& path)
{
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return std::nullopt;
    // The whole list is checked before any pointer is taken, so a library lacking one entry is
    // unloaded and refused instead of failing at a later call.
    for (const char* name : kEntryPoints) {
        if (dlsym(library, name) == nullptr) {
            dlclose(library);
            return std::nullopt;
        }
    }
    UsbUirtDriver driver;
    Resolve(library, "UUIRTGetDrvInfo", &driver.getDriverInfo);
    Resolve(library, "UUIRTOpenEx", &driver.openEx);
    Resolve(library, "UUIRTSetReceiveCallback", &driver.setReceiveCallback);
    Resolve(library, "UUIRTClose", &driver.close);
    // The library stays loaded on success, since the returned function pointers lead into it.
    return driver;
}

const UsbUirtDriver* UsbUirt::LoadDriver()
{
    // The search runs once per process and its result is kept, failure included; a driver
    // installed later is not noticed until a restart.
    static const std::optional<UsbUirtDriver> driver = [] {
        const std::string folder = GetExecutableFolder();
        if (!folder.empty()) {
            if (std::optional<UsbUirtDriver> beside = LoadUsbUirtDriver(folder + "libuuirtdrv.so"))
                return beside;
        }
        return LoadUsbUirtDriver("libuuirtdrv.so");
    }();
    return driver ? &*driver : nullptr;
}

UsbUirt::~UsbUirt()
{
    Close();
}

bool UsbUirt::Open(HWND target, DWORD interval)
{
    Close();
    const UsbUirtDriver* driver = LoadDriver();
    unsigned int version = 0;
    if (driver == nullptr || !driver->getDriverInfo(&version) || version != kDriverVersion)
        return false;
    // The target is set before any callback is registered, because a code may come in as soon as
    // one is.
    poster_.SetTarget(target, interval);
    for (std::size_t i = 0; i < std::size(kDeviceNames); ++i) {
        // openEx takes a writable string, so it gets a copy of the constant name.
        std::string name = kDeviceNames[i];
        devices_[i] = driver->openEx(name.data(), 0, 0, 0);
        // A null handle is turned into the invalid one, so a single comparison below covers both
        // kinds of failure. One opened device out of the three is enough for success.
        if (devices_[i] == nullptr)
            devices_[i] = kInvalidDevice;
        if (devices_[i] != kInvalidDevice) {
            open_ = true;
            driver->setReceiveCallback(devices_[i], Receive, this);
        }
    }
    return open_;
}

void UsbUirt::Close()
{
    if (!open_)
        return;
    const UsbUirtDriver* driver = LoadDriver();
    for (UsbUirtDriver::Handle& device : devices_) {
        if (device != kInvalidDevice && device != nullptr)
            driver->close(device);
        // Each slot is marked invalid, so no handle is closed twice.
        device = kInvalidDevice;
    }
    open_ = false;
}

void UsbUirt::Receive(char* eventText, void* receiver)
{
    // A callback without text is ignored.
    if (eventText != nullptr)
        static_cast<UsbUirt*>(receiver)->poster_.Post(Utf8ToWide(eventText));
}
