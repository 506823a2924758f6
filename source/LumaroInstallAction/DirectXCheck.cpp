/*
 * Tests the DirectX version and the Direct3D 9 runtime, then either goes on to the video-memory
 * and driver messages or offers the web set-up. Once the set-up has been started and waited for,
 * the tests run again from the beginning, at most one more time. The Direct3D object made for the
 * capability test is passed on to the hardware checks, which use it to tell which display device
 * is the default adapter. Without a user the tests still run, but nothing is shown.
 */
#include "LumaroInstallAction/DirectXCheck.h"

#include "LumaroInstallAction/InstallDialogs.h"
#include "common/SystemQueries.h"
#include "common/TraceLog.h"
#include "platform/com/AsciiCase.h"
#include "platform/com/ComPtr.h"
#include "platform/d3d/D3DCapsCheck.h"
#include "platform/d3d/Direct3D9.h"
#include "platform/d3d/DisplayDevices.h"
#include "platform/devices/DirectXSetup.h"
#include "platform/shell/ShellProcess.h"
#include "platform/shell/StartedProcess.h"
#include "platform/text/Utf.h"

#include <cctype>
#include <memory>
#include <vector>

namespace {

constexpr ULONGLONG Megabyte = 1024 * 1024;
constexpr ULONGLONG LowVideoMemory = 64 * Megabyte;

constexpr const char* VendorWords[] = {"3dfx", "ati", "intel", "matrox",  "nvidia", "powervr",
                                       "via",  "s3",  "sis",   "trident", "xgi"};

ULONGLONG RoundUp(ULONGLONG bytes, ULONGLONG step)
{
    // Integer division drops the remainder after step - 1 is added: 9 MB with a step of 8 MB gives
    // 2 steps, 16 MB, while 8 MB stays 8 MB and 0 stays 0.
    return (bytes + step - 1) / step * step;
}

// Whether Direct3D passes the capability test; *missing when its runtime is not
// there at all. The object stays in `direct3D` for the hardware checks.
bool CheckDirect3D9(ComPtr<IDirect3D9>& direct3D, bool* missing)
{
    *missing = !IsDirect3D9RuntimePresent();
    if (*missing)
        return false;
    ComPtr<IDirect3D9> created;
    created.Attach(Direct3DCreate9(D3D_SDK_VERSION));
    if (!created)
        return false;
    // Handed out before the capability test, so that the hardware checks can identify the adapter
    // even when its driver turns out insufficient.
    direct3D = created;
    D3DCAPS9 caps{};
    return SUCCEEDED(created->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps))
        && D3DCapsCheck::IsSufficient(caps);
}

void RunHardwareChecks(const InstallContext& context, IDirect3D9* direct3D, bool driverSufficient)
{
    std::vector<DisplayDevice> devices = EnumerateDisplayDevices();
    for (DisplayDevice& device : devices)
        device.videoMemory = RoundVideoMemory(QueryVideoMemory(device));

    D3DADAPTER_IDENTIFIER9 identifier{};
    const bool identified =
        direct3D != nullptr && SUCCEEDED(direct3D->GetAdapterIdentifier(D3DADAPTER_DEFAULT, 0, &identifier));
    if (identified) {
        for (const DisplayDevice& device : devices) {
            // The device name is what links the enumerated devices to Direct3D's default adapter;
            // only the first match is judged.
            if (!EqualsIgnoringAsciiCase(device.deviceName, identifier.DeviceName))
                continue;
            // The size is already rounded, so 60 MB counts as 64 MB and passes, while 30 MB counts
            // as 32 MB and is reported. A size of 0 gives no message.
            if (device.videoMemory > 0 && device.videoMemory < LowVideoMemory)
                ShowMessageDialog(context, IDD_LOW_VIDEO_MEMORY);
            break;
        }
    }
    // The memory message above does not depend on the driver; what follows is only for an
    // insufficient driver in a local session.
    if (driverSufficient || IsRemoteSession())
        return;
    // An adapter that could not be identified gives an empty description, which finds no vendor
    // and leads to the unknown-vendor dialog.
    const std::wstring vendor = FindVendorWord(identified ? identifier.Description : "");
    if (vendor.empty()) {
        ShowMessageDialog(context, IDD_DRIVER_VENDOR_UNKNOWN);
        return;
    }
    if (ShowMessageDialog(context, IDD_DRIVER_VENDOR_KNOWN) == IDOK
        && !ShellOpen(context.Text(IDS_DRIVER_PAGE_PREFIX) + vendor))
        GetTraceLog().Info(L"Could not open the graphics driver page");
}

}

std::wstring FindVendorWord(const std::string& description)
{
    std::vector<std::string> words;
    std::string word;
    // The added blank closes the last word, which would otherwise never reach the list. Comparing
    // whole words keeps "Compatible" from matching "ati".
    for (const char c : description + " ") {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            word += LowerAscii(c);
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    // The table's order decides, not the description's: a text with both "intel" and "ati" gives
    // "ati".
    for (const char* vendor : VendorWords) {
        for (const std::string& candidate : words) {
            if (candidate == vendor)
                return Utf8ToWide(vendor);
        }
    }
    return {};
}

ULONGLONG RoundVideoMemory(ULONGLONG bytes)
{
    // The step grows with the size: 17 MB becomes 32 MB and 65 MB becomes 128 MB.
    if (bytes <= 16 * Megabyte)
        return RoundUp(bytes, 8 * Megabyte);
    if (bytes <= 64 * Megabyte)
        return RoundUp(bytes, 32 * Megabyte);
    return RoundUp(bytes, 64 * Megabyte);
}

void RunDirectXCheck(const InstallContext& context)
{
    bool webSetupRan = false;
    for (;;) {
        ComPtr<IDirect3D9> direct3D;
        bool usable = false;
        bool sufficient = false;
        DWORD version = 0;
        DWORD revision = 0;
        // Both comparisons are strict and both must hold; otherwise Direct3D is not tried and the
        // result stays unusable.
        if (DirectXSetupGetVersion(&version, &revision) && version > 0x40008 && revision > 902) {
            bool missing = false;
            sufficient = CheckDirect3D9(direct3D, &missing);
            // Usable means only that the runtime is there. A failed capability test leads to the
            // driver messages, not to the web set-up offer.
            usable = !missing;
        }
        if (!context.HasUserInterface())
            return;
        if (usable) {
            RunHardwareChecks(context, direct3D.Get(), sufficient);
            return;
        }
        // Ends the loop after one set-up run, even if the runtime is still not found.
        if (webSetupRan) {
            ShowMessageDialog(context, IDD_DIRECTX_STILL_MISSING);
            return;
        }
        if (ShowMessageDialog(context, IDD_DIRECTX_MISSING) == IDOK) {
            const std::unique_ptr<StartedProcess> setup = StartedProcess::Start(
                {WideToUtf8(context.ProgramFolderFile(L"dxwebsetup"))}, StartedProcess::Streams::Quiet);
            if (setup) {
                // The dialog's answer is not used: a wait that the user ends early also leads to
                // the second round of tests.
                ShowWaitForProcessDialog(context, *setup);
                webSetupRan = true;
                continue;
            }
        }
        // Reached both when the offer is declined and when the set-up could not be started.
        ShowMessageDialog(context, IDD_WEB_SETUP_NOT_RUN);
        return;
    }
}
