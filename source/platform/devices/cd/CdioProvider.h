#pragma once
// CD access over libcdio: each optical device node and each disc image that is opened
// (cue/bin, toc, nrg) is an adapter with one device (target 0, LUN 0). TEST UNIT READY,
// INQUIRY and PAUSE succeed without I/O; the audio reads become libcdio's audio sector
// reads and READ TOC its track table written as the MSF reply.
#include "platform/devices/cd/CdAspi.h"

#include <memory>
#include <mutex>
#include <vector>

struct _CdIo;

class CdioProvider final : public AspiProvider {
public:
    static constexpr int kMaxAdapters = 26;

    // Null when libcdio has neither a device nor an image driver.
    static std::unique_ptr<CdioProvider> Start(const std::vector<std::string>& deviceNodes);
    ~CdioProvider() override;

    DWORD SupportInfo() override;
    void Send(AspiRequest& request) override;
    int AdapterOf(const std::string& drivePath) override;
    std::string DrivePathOf(BYTE adapter, BYTE target, BYTE lun) override;
    bool OpenDevice(BYTE adapter, BYTE target, BYTE lun) override;
    void CloseDevice(BYTE adapter, BYTE target, BYTE lun) override;

private:
    struct Adapter {
        std::string drivePath;
        _CdIo* device = nullptr;
    };

    void ExecScsi(Adapter& adapter, AspiRequest& request);
    bool ReadToc(_CdIo* device, AspiRequest& request);

    // Guards the adapter list, which grows as images are opened.
    std::mutex lock_;
    std::vector<Adapter> adapters_;
};
