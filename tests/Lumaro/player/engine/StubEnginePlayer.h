#pragma once
// The player as the engine sees it, with the answers of a player that plays one plain
// item: no repeat, no queue, no DVD state, flat equalizer. Tests override what they
// need and read what the engine handed back.
#include "Lumaro/player/engine/EnginePlayer.h"
#include "platform/fs/Drives.h"

#include <algorithm>
#include <string>

namespace engine_test {

class StubEnginePlayer : public EnginePlayer {
public:
    virtual ~StubEnginePlayer() = default;

    void ReadCurrentItemData() override {}
    int DefaultPlayMode() override { return 0; }
    LONG PendingStartSeconds() override { return startSeconds; }
    bool GetSavedDvdState(IStream**) override { return false; }
    bool IsRepeatSingle() override { return false; }
    void SetRepeatSingle(bool) override {}
    bool IsRepeatList() override { return false; }
    float UserAspectRatio() override { return userAspect; }
    void CopyEqualizerGains(float gains[11]) override { std::fill(gains, gains + 11, 0.0f); }
    void SetLastBookmark(const std::wstring& name) override { lastBookmark = name; }
    bool TakeQueueItem(int, std::wstring*) override { return false; }
    void AdvanceQueue() override {}
    void MakeDiscPartCurrent(int, int) override {}
    void StoreStopPosition(std::int64_t, IStream*) override {}
    bool LookUpDvd(const std::wstring&, const std::wstring&) override { return false; }
    bool LookUpCd(const std::wstring&, const std::wstring&) override { return false; }
    std::vector<Drive> Drives() override { return ListDrives(); }
    HRESULT SetOutputGeometry(LONG maxTextureWidth, LONG maxTextureHeight, LONG outputWidth, LONG outputHeight,
                              float pixelAspect) override
    {
        outputGeometry = {maxTextureWidth, maxTextureHeight, outputWidth, outputHeight, pixelAspect};
        return S_OK;
    }

    LONG startSeconds = 0;
    float userAspect = 0;
    std::wstring lastBookmark;
    struct OutputGeometry {
        LONG maxTextureWidth = 0;
        LONG maxTextureHeight = 0;
        LONG outputWidth = 0;
        LONG outputHeight = 0;
        float pixelAspect = 0;
    };
    // The last output the engine gave; all zero until then.
    OutputGeometry outputGeometry;
};

} // namespace engine_test
