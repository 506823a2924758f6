#pragma once
// CD access by SCSI pass-through on the optical device nodes: each drive that answers
// INQUIRY when probed is an adapter of its own (target 0, LUN 0), with the first 36
// bytes of its answer kept for later INQUIRY requests. Every other command goes through
// the transport on the drive's device node, opened on first use; a command that finds
// the medium changed or the descriptor gone probes the drive again and is retried once.
#include "platform/devices/cd/CdAccess.h"
#include "platform/devices/cd/CdAspi.h"

#include <memory>
#include <vector>

class PassThroughProvider final : public AspiProvider {
public:
    // Null when no drive answered the probe.
    static std::unique_ptr<PassThroughProvider> Start(const std::vector<std::string>& deviceNodes,
                                                      ScsiTransport transport);
    ~PassThroughProvider() override;

    DWORD SupportInfo() override;
    void Send(AspiRequest& request) override;
    int AdapterOf(const std::string&) override { return -1; }
    std::string DrivePathOf(BYTE adapter, BYTE target, BYTE lun) override;
    bool OpenDevice(BYTE adapter, BYTE target, BYTE lun) override;
    void CloseDevice(BYTE adapter, BYTE target, BYTE lun) override;

private:
    struct Drive {
        std::string deviceNode;
        int descriptor = -1;
        BYTE inquiry[36] = {};
    };

    explicit PassThroughProvider(ScsiTransport transport) : transport_(std::move(transport)) {}
    // Opens the node, asks INQUIRY and keeps the answer; the probe's descriptor is closed.
    bool Probe(Drive& drive);
    bool OpenDescriptor(Drive& drive);
    void CloseDescriptor(Drive& drive);
    Drive* Find(BYTE adapter, BYTE target, BYTE lun);
    void ExecScsi(Drive& drive, AspiRequest& request);

    ScsiTransport transport_;
    std::vector<Drive> drives_;
};
