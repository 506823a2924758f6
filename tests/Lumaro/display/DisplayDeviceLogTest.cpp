/*
 * Lays out a temporary folder like the kernel's list of graphics cards, runs LogDisplayDevices on
 * it and compares the info lines it writes. InfoLines only appends, so its lines are cleared
 * before each further run. The cards cover a device without driver or memory files, one with both,
 * and a folder entry that is no card.
 */
#include "Lumaro/display/DisplayDeviceLog.h"
#include "support/TemporaryFolder.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Keeps the info lines; the log's other lines do not occur here.
class InfoLines final : public ITraceLog {
public:
    // The log lives on the test's stack, so no references are counted and Release never deletes
    // it.
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 0; }
    ULONG Release() override { return 0; }
    HRESULT Info(const wchar_t* text) override
    {
        // Copies the text, so the caller's buffer need not outlive the call.
        lines.emplace_back(text);
        return S_OK;
    }
    HRESULT Error(HRESULT, const wchar_t*) override { return E_NOTIMPL; }
    HRESULT Error1(HRESULT, const wchar_t*, const wchar_t*) override { return E_NOTIMPL; }
    HRESULT Error2(HRESULT, const wchar_t*, const wchar_t*, const wchar_t*) override { return E_NOTIMPL; }
    HRESULT Error3(HRESULT, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*) override
    {
        return E_NOTIMPL;
    }
    HRESULT Error4(HRESULT, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*) override
    {
        return E_NOTIMPL;
    }
    HRESULT ErrorGuid(HRESULT, const wchar_t*, REFGUID) override { return E_NOTIMPL; }
    HRESULT InfoFourCC(const wchar_t*, DWORD) override { return E_NOTIMPL; }
    HRESULT InfoFourCCGuid(const wchar_t*, DWORD, REFGUID) override { return E_NOTIMPL; }
    HRESULT InfoFourCCText(const wchar_t*, DWORD, const wchar_t*) override { return E_NOTIMPL; }
    HRESULT Info2(const wchar_t*, const wchar_t*) override { return E_NOTIMPL; }
    HRESULT InfoInt(const wchar_t*, LONG) override { return E_NOTIMPL; }
    HRESULT InfoHex(const wchar_t*, DWORD) override { return E_NOTIMPL; }
    HRESULT ErrorInt(const wchar_t*, LONG) override { return E_NOTIMPL; }
    HRESULT ErrorInts(const wchar_t*, LONG, LONG, LONG) override { return E_NOTIMPL; }
    HRESULT Lock() override { return S_OK; }
    HRESULT Unlock() override { return S_OK; }

    std::vector<std::wstring> lines;
};

TEST(DisplayDeviceLogTest, OneLinePerDeviceInWholeMegabytes)
{
    namespace fs = std::filesystem;
    test_support::TemporaryFolder drm;
    // card0 stays a bare device: its line falls back to the folder's own name and two zeros.
    // card1-DP-1 has no device folder and must give no line.
    for (const char* name : {"card0/device", "card1/device", "card1-DP-1"})
        fs::create_directories(drm.File(name));
    // The expected name amdgpu is the last part of this link's target. The link can be made even
    // where that target does not exist.
    fs::create_directory_symlink("/sys/bus/pci/drivers/amdgpu", drm.File("card1/device/driver"));
    // 256 MB with 100 MB and a byte used: a byte short of 156 MB free, truncated.
    std::ofstream(drm.File("card1/device/mem_info_vram_total")) << "268435456\n";
    // The temporary stream closes at the end of the statement, so the number is on disk before the
    // log reads it.
    std::ofstream(drm.File("card1/device/mem_info_vram_used")) << "104857601\n";

    InfoLines log;
    LogDisplayDevices(log, drm.Path());
    // The comparison covers order and count too: card0 comes before card1, and nothing else is
    // logged.
    EXPECT_EQ(log.lines, (std::vector<std::wstring>{L"card0: 0, 0", L"amdgpu: 256, 155"}));

    // The list is made afresh each time.
    std::ofstream(drm.File("card1/device/mem_info_vram_used")) << "268435456\n";
    log.lines.clear();
    LogDisplayDevices(log, drm.Path());
    EXPECT_EQ(log.lines, (std::vector<std::wstring>{L"card0: 0, 0", L"amdgpu: 256, 0"}));

    test_support::TemporaryFolder noCards;
    log.lines.clear();
    LogDisplayDevices(log, noCards.Path());
    EXPECT_TRUE(log.lines.empty());
}

}
