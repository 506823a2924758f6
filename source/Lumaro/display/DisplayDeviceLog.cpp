/*
 * Asks for total and free video memory separately for each listed device and cuts both to whole
 * megabytes, so less than one megabyte free is logged as 0.
 */
#include "Lumaro/display/DisplayDeviceLog.h"

#include "platform/d3d/DisplayDevices.h"
#include "platform/text/Utf.h"

#include <mutex>
#include <vector>

namespace {

constexpr ULONGLONG kDeviceLogMegabyte = 0x100000;

// A function-local static is built on first use, and the language makes that safe when two threads
// arrive together.
std::mutex& DisplayDeviceListLock()
{
    static std::mutex lock;
    return lock;
}

}

void LogDisplayDevices(ITraceLog& log, const std::string& drmFolder)
{
    std::lock_guard guard(DisplayDeviceListLock());
    const std::vector<DisplayDevice> devices = EnumerateDisplayDevices(drmFolder);
    for (const DisplayDevice& device : devices) {
        const auto total = static_cast<int>(QueryVideoMemory(device, drmFolder) / kDeviceLogMegabyte);
        const auto free = static_cast<int>(QueryFreeVideoMemory(device, drmFolder) / kDeviceLogMegabyte);
        const std::wstring line =
            Utf8ToWide(device.description) + L": " + std::to_wstring(total) + L", " + std::to_wstring(free);
        log.Info(line.c_str());
    }
}
