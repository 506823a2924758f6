/*
 * Pushes SDL drop events at offscreen windows and checks which registered drop target gets them,
 * at which point and with which data. A drop arrives as a run of SDL events (begin, files or
 * texts, complete), and delivery to the target starts only when the run is complete.
 * RecordingDropTarget notes each call and keeps the data objects, which the tests then read back
 * as file paths through GetDroppedFiles and as text through DroppedText. Events sit in SDL's queue
 * until PumpUntilQuiet runs, so each check follows a pump.
 */
#include "platform/com/ComObject.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/screen/ScreenTestHelpers.h"
#include "platform/screen/SdlWindowOf.h"
#include "platform/shell/DropTargets.h"
#include "platform/shell/DroppedData.h"

#include <SDL.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The client origin is (200, 100) on the screen, so a pointer at (30, 20) in the window is (230,
// 120) to a drop target.
constexpr RECT kDropHostPlace{200, 100, 840, 580};

// Each call as the target saw it: the call, the point, the keys and the effect offered.
struct DropCall {
    // The call's name; the other fields keep their zeros for a call that carries no point.
    std::string call;
    LONG x = 0;
    LONG y = 0;
    DWORD keys = 0;
    DWORD effect = 0;
    bool operator==(const DropCall&) const = default;
};

void PrintTo(const DropCall& call, std::ostream* out)
{
    *out << call.call << " at (" << call.x << ", " << call.y << ") keys " << call.keys << " effect " << call.effect;
}

// Accepts every drag as a copy, so that a drop is never turned away by the target itself, and
// records what it was told.
class RecordingDropTarget final : public ComObject<IDropTarget> {
public:
    HRESULT DragEnter(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override
    {
        // Kept to compare with the object that Drop receives.
        entered = data;
        // Recorded before the answer overwrites *effect, so the list holds the effects offered and
        // not the one chosen.
        calls.push_back(DropCall{"DragEnter", point.x, point.y, keys, *effect});
        *effect = DROPEFFECT_COPY;
        return S_OK;
    }
    HRESULT DragOver(DWORD keys, POINTL point, DWORD* effect) override
    {
        calls.push_back(DropCall{"DragOver", point.x, point.y, keys, *effect});
        *effect = DROPEFFECT_COPY;
        return S_OK;
    }
    HRESULT DragLeave() override
    {
        calls.push_back(DropCall{"DragLeave"});
        return S_OK;
    }
    HRESULT Drop(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override
    {
        dropped = data;
        calls.push_back(DropCall{"Drop", point.x, point.y, keys, *effect});
        *effect = DROPEFFECT_COPY;
        return S_OK;
    }

    std::vector<DropCall> calls;
    ComPtr<IDataObject> entered;
    ComPtr<IDataObject> dropped;
};

// Queues one event of a drop on the SDL window that holds the given window. It sets no position;
// the pointer's place has to come from an earlier motion event.
void PushDrop(HWND window, Uint32 type, const char* text = nullptr)
{
    SDL_Event event{};
    event.type = type;
    event.drop.windowID = SDL_GetWindowID(GetTopLevelSdlWindow(window));
    // By SDL's convention the receiver of a drop event frees this string with SDL_free, so it has
    // to be SDL's own copy and not the literal.
    event.drop.file = text != nullptr ? SDL_strdup(text) : nullptr;
    SDL_PushEvent(&event);
}

// The UTF-8 text in the data object, or "none" when it refuses the format. The memory is read as a
// string up to its terminating zero.
std::string DroppedText(IDataObject* data)
{
    FORMATETC request{static_cast<CLIPFORMAT>(RegisterClipboardFormatW(kUtf8TextFormat)), nullptr, DVASPECT_CONTENT, -1,
                      TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (data->GetData(&request, &medium) != S_OK)
        return "none";
    // Copied while the memory is locked, since the medium is released before the text is returned.
    std::string text(static_cast<const char*>(GlobalLock(medium.hGlobal)));
    GlobalUnlock(medium.hGlobal);
    ReleaseStgMedium(&medium);
    return text;
}

class DropEventsTest : public OffscreenTest {
protected:
    // Declared before the variable that takes its path: members are built in this order and
    // destroyed in reverse, so the folder exists for as long as the variable names it.
    folder_test::TemporaryFolder runtime_;
    folder_test::ScopedEnvironment runtimeVariable_{"LUMARO_RUNTIME_DIR", runtime_.Path()};
};

TEST_F(DropEventsTest, CollectedDropGoesThroughTheThreeCallsOfTheTargetUnderThePointer)
{
    TestWindow host(kHostStyle | WS_VISIBLE, kDropHostPlace, nullptr);
    TestWindow frame(WS_CHILD | WS_VISIBLE, RECT{0, 0, 640, 480}, host.Get());
    // Covers the pointer's place (30, 20) but gets no target, so the search has to climb to the
    // frame.
    TestWindow plain(WS_CHILD | WS_VISIBLE, RECT{10, 10, 110, 60}, frame.Get());
    const ComPtr<RecordingDropTarget> hostTarget = MakeComObject<RecordingDropTarget>();
    const ComPtr<RecordingDropTarget> frameTarget = MakeComObject<RecordingDropTarget>();
    ASSERT_EQ(RegisterDragDrop(host.Get(), hostTarget.Get()), S_OK);
    ASSERT_EQ(RegisterDragDrop(frame.Get(), frameTarget.Get()), S_OK);
    // A second registration is refused even with a different target, and the first one stays in
    // force, as the drop below shows.
    EXPECT_EQ(RegisterDragDrop(frame.Get(), hostTarget.Get()), DRAGDROP_E_ALREADYREGISTERED);
    PumpUntilQuiet();

    // Over a child without a target of its own: its parent, the frame, takes the drop.
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = SDL_GetWindowID(GetTopLevelSdlWindow(host.Get()));
    motion.motion.x = 30;
    motion.motion.y = 20;
    SDL_PushEvent(&motion);
    PushDrop(host.Get(), SDL_DROPBEGIN);
    PushDrop(host.Get(), SDL_DROPFILE, "/music/one.mp3");
    PushDrop(host.Get(), SDL_DROPFILE, "/music/two words.flac");
    PushDrop(host.Get(), SDL_DROPTEXT, "some text");
    // Nothing is delivered before the drop completes.
    PumpUntilQuiet();
    EXPECT_TRUE(frameTarget->calls.empty());
    PushDrop(host.Get(), SDL_DROPCOMPLETE);
    PumpUntilQuiet();

    // Each of the three calls is offered the full set again, although the target answered the call
    // before with a copy alone.
    const DWORD offered = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    EXPECT_EQ(frameTarget->calls,
              (std::vector<DropCall>{{"DragEnter", 230, 120, 0, offered},
                                     {"DragOver", 230, 120, 0, offered},
                                     {"Drop", 230, 120, 0, offered}}));
    EXPECT_EQ(hostTarget->calls, std::vector<DropCall>{});
    ASSERT_TRUE(frameTarget->dropped);
    // One data object serves the whole drop, from entering to dropping.
    EXPECT_EQ(frameTarget->entered.Get(), frameTarget->dropped.Get());
    std::vector<std::wstring> paths;
    EXPECT_EQ(GetDroppedFiles(frameTarget->dropped.Get(), &paths), S_OK);
    EXPECT_EQ(paths, (std::vector<std::wstring>{L"/music/one.mp3", L"/music/two words.flac"}));
    EXPECT_EQ(DroppedText(frameTarget->dropped.Get()), "some text");

    // The next drop starts afresh; once the frame's target is revoked the host takes it.
    frameTarget->calls.clear();
    EXPECT_EQ(RevokeDragDrop(frame.Get()), S_OK);
    EXPECT_EQ(RevokeDragDrop(frame.Get()), DRAGDROP_E_NOTREGISTERED);
    PushDrop(host.Get(), SDL_DROPBEGIN);
    PushDrop(host.Get(), SDL_DROPTEXT, "only text");
    PushDrop(host.Get(), SDL_DROPCOMPLETE);
    PumpUntilQuiet();
    EXPECT_TRUE(frameTarget->calls.empty());
    ASSERT_EQ(hostTarget->calls.size(), 3u);
    EXPECT_EQ(DroppedText(hostTarget->dropped.Get()), "only text");
    // A drop of text alone offers no file list, rather than an empty one.
    EXPECT_EQ(GetDroppedFiles(hostTarget->dropped.Get(), &paths), DV_E_FORMATETC);
    EXPECT_EQ(RevokeDragDrop(host.Get()), S_OK);
}

TEST_F(DropEventsTest, RegistrationNeedsAWindowAndATarget)
{
    const ComPtr<RecordingDropTarget> target = MakeComObject<RecordingDropTarget>();
    // A handle value that no window here was given.
    EXPECT_EQ(RegisterDragDrop(reinterpret_cast<HWND>(0x7FFFFFF0), target.Get()), DRAGDROP_E_INVALIDHWND);
    TestWindow window(kHostStyle, kDropHostPlace, nullptr);
    EXPECT_EQ(RegisterDragDrop(window.Get(), nullptr), E_INVALIDARG);
    // The refused null target left no registration behind.
    EXPECT_FALSE(FindDropTarget(window.Get()));
}

}
