#pragma once
// What the engine command tests run the engine with: a player that records the
// bookmark it was told, a DVD engine and a CD player that answer fixed positions and
// record what they were asked, and the probe that sets up what plays.
#include "Lumaro/graph/MediaGraph.h"
#include "Lumaro/player/engine/CdPlayer.h"
#include "Lumaro/player/engine/DvdEngine.h"
#include "Lumaro/player/engine/PlaybackEngine.h"
#include "Lumaro/player/engine/StubDvdEngine.h"
#include "Lumaro/player/engine/StubEnginePlayer.h"
#include "platform/com/Bstr.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

// Sets up what the engine plays, as the engine's open would have.
class EngineCommandsProbe {
public:
    explicit EngineCommandsProbe(PlaybackEngine& engine) : engine_(engine) {}

    // The engine's active graph; a graph of the given owner when the engine has none.
    MediaGraph& Graph(GraphHost* host)
    {
        if (!engine_.primaryGraph_)
            engine_.primaryGraph_ = std::make_unique<MediaGraph>(host, 0x8002, false);
        engine_.activeGraph_ = engine_.primaryGraph_.get();
        return *engine_.activeGraph_;
    }
    void Playing(int mediaKind)
    {
        engine_.stopped_ = 0;
        engine_.mediaKind_ = mediaKind;
    }
    // As the play start leaves them: the previous window open and the resume position.
    void Started(std::int64_t resumeStart)
    {
        engine_.previousWindowMs_ = 10000;
        engine_.resumeStart_ = resumeStart;
    }
    // The aspect ratio the engine last stored for the picture.
    void StoreAspect(float ratio) { engine_.xcardAspect_ = ratio; }
    void UseDvd(DvdEngine* dvd) { engine_.currentDvd_ = dvd; }
    void UseCd(CdPlayer* cd) { engine_.cd_ = cd; }
    // Forgets the fakes and the graph before the test's own objects go.
    void Reset()
    {
        if (engine_.activeGraph_)
            engine_.activeGraph_->Close();
        engine_.currentDvd_ = nullptr;
        engine_.cd_ = nullptr;
        engine_.stopped_ = 1;
        engine_.mediaKind_ = emkFile;
    }

private:
    PlaybackEngine& engine_;
};

namespace engine_test {

using FakeEnginePlayer = StubEnginePlayer;

// A DVD at a fixed place of a title of fixed length; records seeks, menu keys and jumps.
class FakeDvdEngine final : public StubDvdEngine {
public:
    std::int64_t position = 0;
    std::int64_t duration = 0;
    std::vector<std::int64_t> seeks;
    std::vector<int> menuKeys;

    BOOL MenuAction(int key) override
    {
        menuKeys.push_back(key);
        return TRUE;
    }
    void GetTimes(std::int64_t* positionOut, std::int64_t* durationOut) override
    {
        *positionOut = position;
        *durationOut = duration;
    }
    void Seek(std::int64_t time) override { seeks.push_back(time); }
    HRESULT PlayAtTime(int title, int chapter, int hours, int minutes, int seconds) override
    {
        jumps.push_back({title, chapter, hours, minutes, seconds});
        return S_OK;
    }
    // The title, chapter, hours, minutes and seconds of each PlayAtTime.
    std::vector<std::array<int, 5>> jumps;
};

// The text a text command of the engine answers (the DVD place, times, streams).
inline std::wstring CommandText(PlaybackEngine& engine, EngineCommand command)
{
    BSTR text = nullptr;
    engine.SendCommand(command, reinterpret_cast<LONG_PTR>(&text));
    std::wstring value(BstrView(text));
    SysFreeString(text);
    return value;
}

// An audio CD at a fixed place of its play order.
class FakeCdPlayer final : public CdPlayer {
public:
    int current = 0;
    std::vector<int> order;

    int Load(const std::wstring&) override { return static_cast<int>(order.size()); }
    bool PlayFrom(int) override { return false; }
    int PlayAt(int, std::int64_t) override { return 0; }
    void Next() override {}
    void Previous() override {}
    void PlayTrack(int) override {}
    void SetShuffle(bool) override {}
    bool IsOnDrive(const std::wstring&) override { return false; }
    void Stop() override {}
    void StopCdAccess() override {}
    int Current() const override { return current; }
    const std::vector<int>& PlayOrder() const override { return order; }
};

} // namespace engine_test
