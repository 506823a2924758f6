#pragma once
// The simulated REELmagic DVD device of the Xcard board, behind mciSendCommand. It reads
// the disc's real structure, keeps a position that runs with the current clock at the
// device's speed, a domain (title or menu), the selected streams and angle and the
// paused state, and applies the commands a real card would. It draws no picture (the
// card has its own output). Every call is kept in a log that tests read.
#include "platform/devices/mci/DvdDiscStructure.h"
#include "platform/devices/mci/Mci.h"

#include <cstdint>
#include <map>
#include <vector>

// One call as the device received it: the message, its flags, and for the DVD command its
// item and parameters (for the others the status or set item and the value).
struct MciCall {
    MCIDEVICEID device = 0;
    UINT message = 0;
    DWORD_PTR flags = 0;
    DWORD_PTR item = 0;
    DWORD_PTR param1 = 0;
    DWORD_PTR param2 = 0;
};

// The calls since the last clear, in order, for every device.
std::vector<MciCall> MciCallLog();
void ClearMciCallLog();

// Domains of the domain word's low byte, and the play states of its high 16 bits (1, a
// still picture, does not occur: the simulated discs have no still cells).
enum ReelMagicDomain : std::uint8_t { rmdTitleMenu = 3, rmdRootMenu = 4, rmdTitle = 5 };
enum ReelMagicPlayStatus : std::uint16_t { rmpPlaying = 0, rmpScanning = 2, rmpPaused = 4 };

class ReelMagicDevice {
public:
    explicit ReelMagicDevice(DvdDiscStructure disc);

    MCIERROR Command(MCI_DVD_COMMAND_PARMS* parameters, DWORD_PTR flags);
    MCIERROR Status(MCI_STATUS_PARMS* parameters);
    MCIERROR SetAudio(const MCI_DGV_SETAUDIO_PARMS& parameters);
    MCIERROR SetVideo(const MCI_DGV_SETVIDEO_PARMS& parameters);
    MCIERROR Step(DWORD frames);
    void Stop();

private:
    // Position in the current title (milliseconds) at the clock's now.
    std::int64_t PositionMs() const;
    // Fixes the position so the speed or pause can change from here.
    void Settle();
    const DvdTitleStructure& Title() const { return disc_.titles[static_cast<std::size_t>(title_ - 1)]; }
    int ChapterAt(std::int64_t positionMs) const;
    void PlayFrom(int title, std::int64_t positionMs);
    // Numerators over 8: 8 normal, 16 ×2, 4 ×1/2, -16 ×2 backwards.
    void SetRate(int rateEighths);
    bool Allows(DWORD_PTR item) const;
    DWORD_PTR Query(DWORD_PTR what, DWORD_PTR argument);
    MCIERROR Apply(DWORD_PTR item, DWORD_PTR param1, DWORD_PTR param2);
    std::uint32_t TimeCode(std::int64_t ms) const;
    void FillTitleTable(std::uint8_t* table) const;
    void FillAudioTable(std::uint8_t* table) const;
    void FillSubtitleTable(std::uint8_t* table) const;

    DvdDiscStructure disc_;
    int title_ = 1;
    std::uint8_t domain_ = rmdTitle;
    bool paused_ = false;
    bool stopped_ = false;
    int rateEighths_ = 8;
    // The position at anchorTime_ (clock milliseconds).
    std::int64_t anchorPositionMs_ = 0;
    std::uint64_t anchorTime_ = 0;
    int audio_ = 0;
    int subpicture_ = 0;
    bool subpictureShown_ = false;
    int angle_ = 1;
    std::map<DWORD, DWORD> properties_;
    std::map<DWORD, DWORD> videoSettings_;
    DWORD volume_ = 1000;
};
