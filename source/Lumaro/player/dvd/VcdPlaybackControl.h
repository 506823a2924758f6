#pragma once
// The video CD navigator behind the engine's VcdNavigator: it reads a video CD's,
// super video CD's or "HQVCD" disc's description files, builds the play lists and
// selection lists of its play sequence and moves through them on the user's keys and
// its own timers. It plays nothing itself: every item becomes a file of the disc's track
// folder or "SEGMENT" folder and a start time handed to the engine (VcdPlayerHost).
// Called on the engine thread only.
#include "Lumaro/player/dvd/VcdPsd.h"
#include "Lumaro/player/engine/VcdNavigator.h"
#include "platform/com/HResult.h"

#include <cstdint>
#include <string>
#include <vector>

class VcdPlayerHost;

class VcdPlaybackControl final : public VcdNavigator {
public:
    explicit VcdPlaybackControl(VcdPlayerHost* host) : host_(host) {}

    bool Load(const std::wstring& rootPath) override;
    bool IsOnDrive(const std::wstring& drivePath) override;
    bool Start() override;
    HRESULT SelectList(int index, std::int64_t start) override;
    HRESULT PlayItem(int item, std::int64_t start) override;
    void ItemEnded() override;
    void Tick() override;
    bool IsSelectionList() override;
    void SelectByNumber(int number) override;
    void SelectNext() override;
    void SelectPrevious() override;
    void SelectReturn() override;
    void SelectDefault() override;
    void Stop() override;

    // What Load found, for the tests.
    const std::vector<VcdList>& Lists() const { return lists_; }
    const std::vector<std::int64_t>& EntryTimes() const { return entryTimes_; }
    int CurrentList() const { return currentList_; }

private:
    const VcdList* Current() const;
    // Starts a timer that runs out after the given milliseconds.
    void Arm(bool& timer, unsigned long long& deadline, std::int64_t milliseconds);
    static bool Passed(unsigned long long deadline);
    void ArmItemTimer(const VcdList& list);
    void ArmListTimer(const VcdList& list);
    void ClearTimers();

    VcdPlayerHost* host_;
    std::wstring rootPath_;
    std::vector<std::int64_t> entryTimes_;
    std::vector<VcdList> lists_;
    std::vector<std::wstring> trackFiles_;
    std::vector<std::wstring> segmentFiles_;
    int currentList_ = 0;
    int currentItem_ = 0;
    bool listTimer_ = false;
    unsigned long long listDeadline_ = 0;
    bool itemTimer_ = false;
    unsigned long long itemDeadline_ = 0;
};
