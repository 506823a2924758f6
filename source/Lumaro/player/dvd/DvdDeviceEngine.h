#pragma once
// What the two engines over the Xcard's DVD devices (the MCI device and the card's own
// DVD control) share: the angle count of each title read at open, the ISO 639 names of
// the stream languages, and the card's audio format codes.
#include "Lumaro/player/dvd/DvdEngineBase.h"

#include <array>
#include <cstdint>

// The format text of the card's audio codes ("DD " for 0), empty for unknown codes.
const wchar_t* DvdDeviceAudioFormatText(int format);

class DvdDeviceEngine : public DvdEngineBase {
public:
    using DvdEngineBase::DvdEngineBase;

protected:
    int AngleCount() override;
    std::wstring LanguageName(const std::wstring& name) const override;
    const wchar_t* AudioFormatText(int format) const override;

    // The angles of titles 1..kMaxTitles, as the device's title table gave them.
    std::array<std::uint8_t, kMaxTitles + 1> anglesPerTitle_{};
};
