// A stand-in for the USB-UIRT driver library: the ten entry points, devices that open
// as the test configures them, and codes fired from a thread of the driver's own.
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

using Callback = void (*)(char* eventText, void* userData);

// The default value is a closed device, which is what closing assigns.
struct Device {
    bool open = false;
    Callback callback = nullptr;
    void* userData = nullptr;
};

// Guards the three variables below, which the test and the receiver both reach through the
// exported functions.
std::mutex lock;
unsigned int version = 0x100;
int devicesPresent = 3;
// Handles are addresses of these elements, so the array must not move or change size while a
// device is open.
Device devices[3];

void* HandleOf(int index)
{
    return &devices[index];
}

// Compares addresses without following the pointer, so an unknown handle, such as the -1 of a
// failed open, is harmless and gives -1.
int IndexOf(void* handle)
{
    for (int i = 0; i < 3; ++i) {
        if (handle == &devices[i])
            return i;
    }
    return -1;
}

}

extern "C" {

// The driver version and how many of the three devices are plugged in.
__attribute__((visibility("default"))) void FakeUirtConfigure(unsigned int driverVersion, int present)
{
    // Devices already open stay open; the number present matters only to the next UUIRTOpenEx.
    const std::lock_guard<std::mutex> hold(lock);
    version = driverVersion;
    devicesPresent = present;
}

// How many devices are open.
__attribute__((visibility("default"))) int FakeUirtOpenDevices()
{
    const std::lock_guard<std::mutex> hold(lock);
    int open = 0;
    for (const Device& device : devices)
        open += device.open ? 1 : 0;
    return open;
}

// Calls the device's receive callback with the text from a thread of its own; false
// when the device is not open.
__attribute__((visibility("default"))) int FakeUirtFire(int index, const char* text)
{
    // The callback is copied under the lock and called after it is released. A callback that
    // entered the driver again, say to close the device, would otherwise wait for a lock its own
    // caller holds.
    Callback callback = nullptr;
    void* userData = nullptr;
    {
        const std::lock_guard<std::mutex> hold(lock);
        if (index < 0 || index >= 3 || !devices[index].open || devices[index].callback == nullptr)
            return 0;
        callback = devices[index].callback;
        userData = devices[index].userData;
    }
    // The callback takes a writable char*, so it gets a copy. The join keeps that copy alive
    // during the call and means the callback has finished when this returns.
    std::string copy = text;
    std::thread([&] { callback(copy.data(), userData); }).join();
    return 1;
}

__attribute__((visibility("default"))) int UUIRTGetDrvInfo(unsigned int* driverVersion)
{
    const std::lock_guard<std::mutex> hold(lock);
    *driverVersion = version;
    return 1;
}

__attribute__((visibility("default"))) void* UUIRTOpenEx(char* name, int, int, int)
{
    const std::lock_guard<std::mutex> hold(lock);
    const std::string device = name;
    // An unknown name becomes -1 and fails the range check below. With two devices present,
    // "USB-UIRT-3" is index 2 and fails it too.
    const int index = device == "USB-UIRT" ? 0 : device == "USB-UIRT-2" ? 1 : device == "USB-UIRT-3" ? 2 : -1;
    if (index < 0 || index >= devicesPresent)
        return reinterpret_cast<void*>(-1);
    devices[index].open = true;
    return HandleOf(index);
}

// Before this is called, an open device has no callback and FakeUirtFire returns 0 for it.
__attribute__((visibility("default"))) int UUIRTSetReceiveCallback(void* handle, Callback callback, void* userData)
{
    const std::lock_guard<std::mutex> hold(lock);
    const int index = IndexOf(handle);
    if (index < 0)
        return 0;
    devices[index].callback = callback;
    devices[index].userData = userData;
    return 1;
}

__attribute__((visibility("default"))) int UUIRTClose(void* handle)
{
    const std::lock_guard<std::mutex> hold(lock);
    const int index = IndexOf(handle);
    if (index < 0)
        return 0;
    // Clears the callback and its data along with the open flag, so a closed device cannot call
    // into a receiver that may be gone.
    devices[index] = Device{};
    return 1;
}

// From here on the entry points do nothing but report failure; they exist so that a lookup by name
// finds them.
__attribute__((visibility("default"))) void* UUIRTOpen()
{
    return reinterpret_cast<void*>(-1);
}

__attribute__((visibility("default"))) int UUIRTGetUUIRTInfo(void*, void*)
{
    return 0;
}

__attribute__((visibility("default"))) int UUIRTGetUUIRTConfig(void*, unsigned int*)
{
    return 0;
}

__attribute__((visibility("default"))) int UUIRTSetUUIRTConfig(void*, unsigned int)
{
    return 0;
}

__attribute__((visibility("default"))) int UUIRTTransmitIR(void*, char*, int, int, int, void*, void*, void*)
{
    return 0;
}

#ifndef FAKE_UIRT_WITHOUT_LEARNING
// Leaving this one out gives a library with nine of the ten entry points.
__attribute__((visibility("default"))) int UUIRTLearnIR(void*, int, char*, void*, void*, void*, unsigned int*, void*,
                                                        void*)
{
    return 0;
}
#endif
}
