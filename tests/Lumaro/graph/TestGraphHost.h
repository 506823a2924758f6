#pragma once
// The owner every media graph test gives its graph: a fixed output kind, an abort
// switch, refused classes, the filter preferences and the calls it received.
#include "Lumaro/graph/GraphHost.h"
#include "common/playback/FilterPrefs.h"
#include "platform/com/Guid.h"
#include "platform/text/Utf.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace graph_test {

// A GUID as the filter preferences write it: without braces.
inline std::string GuidAttribute(REFGUID guid)
{
    return WideToUtf8(BracedGuidText(guid).substr(1, 36));
}

class TestGraphHost : public GraphHost {
public:
    explicit TestGraphHost(int outputKind) : outputKind_(outputKind) {}

    // Counts the polls; the poll numbered abortAtPoll (from 1) and every later one see
    // the abort.
    int IsAbortRequested() override
    {
        if (++polls == abortAtPoll)
            abort = 1;
        return abort.load();
    }
    int GetOutputKind() override { return outputKind_; }
    void StartSubtitles(const wchar_t* path, std::int64_t frameTime) override
    {
        subtitleStarts.emplace_back(path ? path : L"", frameTime);
    }
    void ApplyXcardAudioMode() override {}
    void SetVolume() override {}
    void ApplyAudioChannel() override {}
    HRESULT OnVideoFormatKnown(bool) override { return S_OK; }
    HRESULT OnXcardOutputReset(bool) override { return S_OK; }
    void Pause() override {}
    void GetTvFrameSize(int, long* width, long* height) override
    {
        *width = tvWidth;
        *height = tvHeight;
    }
    void GetSubtitleFilter(IUnknown**) override {}
    int ShouldSkipFilter(int, int, REFGUID clsid, REFGUID) override
    {
        const bool askedBefore = std::find(skipQueries.begin(), skipQueries.end(), clsid) != skipQueries.end();
        skipQueries.push_back(clsid);
        const auto listed = [&clsid](const std::vector<GUID>& classes) {
            return std::find(classes.begin(), classes.end(), clsid) != classes.end();
        };
        return listed(refusedClasses) || (askedBefore && listed(refusedOnceMade)) ? 1 : 0;
    }
    void CloseSideGraph() override {}
    HRESULT Stop(int, int, int) override { return S_OK; }
    float GetUserAspectRatio() override { return 0; }
    FilterPrefs* GetFilterPrefs() override { return &prefs; }
    void SetResumeStart(std::int64_t position) override { resumeStarts.push_back(position); }
    void ApplyEqualizer() override { ++equalizerApplied; }

    // Filter preferences of these elements, written to the file and loaded in place of
    // the ones before.
    void LoadPrefs(const std::string& file, const std::string& elements)
    {
        std::ofstream(file, std::ios::trunc) << "<?xml version=\"1.0\"?><prefs>" << elements << "</prefs>";
        prefs.Clear();
        prefs.Load(Utf8ToWide(file));
        prefs.BuildIndexes();
    }

    std::atomic<int> abort{0};
    // 0: never set by the host itself.
    int abortAtPoll = 0;
    std::atomic<int> polls{0};
    std::vector<GUID> refusedClasses;
    // Classes let through at their first query, when the graph makes them for its cache,
    // and refused at every later one, when a pin is offered to them.
    std::vector<GUID> refusedOnceMade;
    // The classes asked about, in order.
    std::vector<GUID> skipQueries;
    FilterPrefs prefs;
    std::vector<std::int64_t> resumeStarts;
    // The TV subtitler's starts: the item's path and its time per frame.
    std::vector<std::pair<std::wstring, std::int64_t>> subtitleStarts;
    int equalizerApplied = 0;
    // The TV picture the Xcard picture path is made for.
    long tvWidth = 720;
    long tvHeight = 480;

private:
    int outputKind_;
};

} // namespace graph_test
