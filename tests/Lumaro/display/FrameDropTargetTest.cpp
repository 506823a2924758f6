/*
 * Checks how a drag over the frame becomes drop flags, a drop effect and calls to the engine. One
 * group of tests calls FrameDropTarget directly, with DropHostRecord noting each request in order.
 * The last test sends SDL drop events through the registered IDropTarget instead, so data passes
 * from the event queue through FrameDropFace to the same target and record. The suffix list must
 * be loaded first in both fixtures, since files are sorted into audio, picture and video by their
 * suffix.
 */
#include "Lumaro/display/FrameDropTarget.h"
#include "common/MediaFileTypes.h"
#include "platform/com/ComObject.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/screen/ScreenTestHelpers.h"
#include "platform/screen/SdlWindowOf.h"
#include "platform/shell/DropTargets.h"
#include "platform/shell/DroppedData.h"
#include "platform/text/Utf.h"
#include "platform/window/ClipboardFormats.h"

#include <SDL.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// 640 x 480 with its corner at (100, 50), so that mixing up screen and client coordinates shows in
// the expected fractions.
constexpr RECT kFrameHostPlace{100, 50, 740, 530};

// Records what the drop target asks of the frame; keepFlags false plays an engine
// with no element under the drag.
class DropHostRecord final : public FrameDropHost {
public:
    void StopDemo() override { calls.push_back("StopDemo"); }
    void DropTargetAt(float x, float y, DWORD* flags) override
    {
        calls.push_back("DropTargetAt");
        atX = x;
        atY = y;
        // The flags are passed by pointer so that the host can withdraw them; zero here makes the
        // target answer with no effect.
        if (!keepFlags)
            *flags = 0;
    }
    void AcceptDrop(IDataObject* data, DWORD flags) override
    {
        calls.push_back("AcceptDrop");
        // Keeps a reference, so the test can check that the very object it dropped arrived.
        accepted = data;
        acceptedFlags.push_back(flags);
    }

    bool keepFlags = true;
    std::vector<std::string> calls;
    // Starts outside the range 0 to 1 of a point in the frame, so a position never reported cannot
    // pass for a real one.
    float atX = -1;
    float atY = -1;
    ComPtr<IDataObject> accepted;
    std::vector<DWORD> acceptedFlags;
};

// Data offering exactly the given formats, with no bytes behind them.
class FormatsOnly final : public ComObject<IDataObject> {
public:
    explicit FormatsOnly(std::vector<UINT> formats) : formats_(std::move(formats)) {}
    // Refuses to deliver anything, so the flags expected for these objects have to come from
    // QueryGetData alone.
    HRESULT GetData(FORMATETC*, STGMEDIUM*) override { return DV_E_FORMATETC; }
    HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT QueryGetData(FORMATETC* format) override
    {
        // Compares the clipboard format only; the medium and aspect asked for make no difference.
        return std::find(formats_.begin(), formats_.end(), format->cfFormat) != formats_.end() ? S_OK : DV_E_FORMATETC;
    }
    HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    HRESULT DUnadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

private:
    std::vector<UINT> formats_;
};

class FrameDropTest : public ::testing::Test {
protected:
    void SetUp() override { MediaFileTypes::Init(Utf8ToWide(LUMARO_SOURCE_DIR "/Suffixes.xml"), L""); }

    // Declared before the variable that uses its path: members are built in this order and
    // destroyed in reverse, so the folder outlasts the variable's object.
    folder_test::TemporaryFolder runtime_;
    folder_test::ScopedEnvironment runtimeVariable_{"LUMARO_RUNTIME_DIR", runtime_.Path()};
};

TEST_F(FrameDropTest, FlagsSayWhatTheDataOffers)
{
    struct Case {
        std::vector<std::string> files;
        std::vector<std::string> texts;
        DWORD flags;
    };
    // The rows show that suffix case does not matter, that several files combine their flags, and
    // that only the last part of a path counts: /m/.mp3/x is no audio file. An unknown suffix adds
    // no flag.
    const Case cases[] = {
        {{"/m/song.mp3"}, {}, kDropAudio},
        {{"/m/notes.txt"}, {}, 0},
        {{"/m/Photo.JPG"}, {}, kDropPicture},
        {{"/m/shot.png"}, {}, kDropPicture},
        {{"/m/film.mkv", "/m/song.mp3"}, {}, kDropVideo | kDropAudio},
        {{"/m/dotted.dir/no-extension", "/m/.mp3/x"}, {}, 0},
        {{}, {"some words"}, kDropText},
        {{"/m/song.mp3"}, {"some words"}, kDropAudio | kDropText},
    };
    for (const Case& test : cases) {
        // Falls back to the first text, so a row needs at least one file or one text.
        SCOPED_TRACE(test.files.empty() ? test.texts[0] : test.files[0]);
        EXPECT_EQ(DropFlagsOf(CreateDroppedData(test.files, test.texts).Get()), test.flags);
    }
    EXPECT_EQ(DropFlagsOf(MakeComObject<FormatsOnly>(std::vector<UINT>{CF_DIB}).Get()), kDropBitmap);
    EXPECT_EQ(DropFlagsOf(MakeComObject<FormatsOnly>(std::vector<UINT>{CF_TEXT}).Get()), kDropText);
    EXPECT_EQ(DropFlagsOf(MakeComObject<FormatsOnly>(std::vector<UINT>{CF_UNICODETEXT, CF_DIB}).Get()),
              kDropText | kDropBitmap);
    EXPECT_EQ(DropFlagsOf(nullptr), 0u);
}

TEST_F(FrameDropTest, EffectIsACopyWhileFlagsRemain)
{
    TestWindow host(WS_POPUP, kFrameHostPlace, nullptr);
    // The child fills the host from its corner, so a frame position is the screen point less (100,
    // 50).
    TestWindow frame(WS_CHILD | WS_VISIBLE, RECT{0, 0, 640, 480}, host.Get());
    DropHostRecord record;
    FrameDropTarget target(frame.Get(), record);
    const ComPtr<IDataObject> song = CreateDroppedData({"/m/song.mp3"}, {});
    const DWORD all = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;

    DWORD effect = all;
    // The point is (420, 170) on screen and (320, 120) in the frame: 320 / 640 = 0.5 and 120 / 480
    // = 0.25. The effect goes in as what the source allows and comes back as the one chosen.
    EXPECT_EQ(target.DragEnter(song.Get(), 0, POINTL{100 + 320, 50 + 120}, &effect), S_OK);
    EXPECT_EQ(effect, DROPEFFECT_COPY);
    EXPECT_EQ(target.Flags(), kDropAudio);
    EXPECT_FLOAT_EQ(record.atX, 0.5f);
    EXPECT_FLOAT_EQ(record.atY, 0.25f);
    // A drag that offers no copy gets none.
    effect = DROPEFFECT_MOVE;
    // No data object is passed here, so the target relies on the flags kept from DragEnter.
    target.DragOver(0, POINTL{100, 50}, &effect);
    EXPECT_EQ(effect, DROPEFFECT_NONE);
    EXPECT_FLOAT_EQ(record.atX, 0.0f);
    effect = all;
    EXPECT_EQ(target.Drop(song.Get(), 0, POINTL{100, 50}, &effect), S_OK);
    EXPECT_EQ(effect, DROPEFFECT_COPY);
    // The refused move before this changed only the effect; the audio flag was still there for the
    // drop.
    EXPECT_EQ(record.acceptedFlags, std::vector<DWORD>{kDropAudio});
    EXPECT_EQ(record.accepted.Get(), song.Get());
    EXPECT_EQ(target.Flags(), 0u);
    EXPECT_EQ(
        record.calls,
        (std::vector<std::string>{"StopDemo", "DropTargetAt", "StopDemo", "DropTargetAt", "StopDemo", "AcceptDrop"}));

    // No element under the drag: the engine clears the flags, the drop still reaches it.
    record.keepFlags = false;
    effect = all;
    target.DragEnter(song.Get(), 0, POINTL{200, 200}, &effect);
    EXPECT_EQ(effect, DROPEFFECT_NONE);
    effect = all;
    target.Drop(song.Get(), 0, POINTL{200, 200}, &effect);
    EXPECT_EQ(effect, DROPEFFECT_NONE);
    // The record keeps adding up, so the first drop's flags stand before the zero of this one.
    EXPECT_EQ(record.acceptedFlags, (std::vector<DWORD>{kDropAudio, 0}));

    // Leaving clears the flags of the entry.
    record.keepFlags = true;
    effect = all;
    // With the flags kept again, this entry leaves some behind; otherwise the check after
    // DragLeave would prove nothing.
    target.DragEnter(song.Get(), 0, POINTL{200, 200}, &effect);
    EXPECT_EQ(target.DragLeave(), S_OK);
    EXPECT_EQ(target.Flags(), 0u);
}

// The frame's IDropTarget face, as the frame registers it for its window.
class FrameDropFace final : public ComObject<IDropTarget> {
public:
    explicit FrameDropFace(FrameDropTarget& target) : target_(target) {}
    HRESULT DragEnter(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override
    {
        return target_.DragEnter(data, keys, point, effect);
    }
    HRESULT DragOver(DWORD keys, POINTL point, DWORD* effect) override { return target_.DragOver(keys, point, effect); }
    HRESULT DragLeave() override { return target_.DragLeave(); }
    HRESULT Drop(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override
    {
        return target_.Drop(data, keys, point, effect);
    }

private:
    // Not owned: the target must outlive this object and its registration.
    FrameDropTarget& target_;
};

class FrameDropScreenTest : public OffscreenTest {
protected:
    void SetUp() override
    {
        OffscreenTest::SetUp();
        MediaFileTypes::Init(Utf8ToWide(LUMARO_SOURCE_DIR "/Suffixes.xml"), L"");
    }

    folder_test::TemporaryFolder runtime_;
    folder_test::ScopedEnvironment runtimeVariable_{"LUMARO_RUNTIME_DIR", runtime_.Path()};
};

void PushFrameDrop(HWND window, Uint32 type, const char* text = nullptr)
{
    SDL_Event event{};
    event.type = type;
    event.drop.windowID = SDL_GetWindowID(GetTopLevelSdlWindow(window));
    // The receiver of an SDL drop event frees the text with SDL_free, so it needs a copy from
    // SDL's own allocator. Begin and complete events carry none.
    event.drop.file = text != nullptr ? SDL_strdup(text) : nullptr;
    SDL_PushEvent(&event);
}

TEST_F(FrameDropScreenTest, DesktopDropsReachTheEngineWithTheirFlags)
{
    TestWindow host(kHostStyle | WS_VISIBLE, kFrameHostPlace, nullptr);
    TestWindow frame(WS_CHILD | WS_VISIBLE, RECT{0, 0, 640, 480}, host.Get());
    DropHostRecord record;
    FrameDropTarget target(frame.Get(), record);
    const ComPtr<FrameDropFace> face = MakeComObject<FrameDropFace>(target);
    // Registered on the child, while the events name the host's top-level window, so the drop has
    // to find its way down to the frame.
    ASSERT_EQ(RegisterDragDrop(frame.Get(), face.Get()), S_OK);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = SDL_GetWindowID(GetTopLevelSdlWindow(host.Get()));
    // SDL 2 drop events carry no position, so this motion goes first to place the pointer: 160 /
    // 640 = 0.25 and 360 / 480 = 0.75.
    motion.motion.x = 160;
    motion.motion.y = 360;
    SDL_PushEvent(&motion);
    for (const char* file : {"/music/song.mp3", "/music/notes.txt"}) {
        // Each begin, content and complete makes one separate drop, hence one entry in
        // acceptedFlags per round.
        PushFrameDrop(host.Get(), SDL_DROPBEGIN);
        PushFrameDrop(host.Get(), SDL_DROPFILE, file);
        PushFrameDrop(host.Get(), SDL_DROPCOMPLETE);
    }
    PushFrameDrop(host.Get(), SDL_DROPBEGIN);
    PushFrameDrop(host.Get(), SDL_DROPTEXT, "a dropped text");
    PushFrameDrop(host.Get(), SDL_DROPCOMPLETE);
    // The events have only been queued so far; the target sees them while this runs.
    PumpUntilQuiet();

    // The text file matches no kind, yet its drop is still handed over, with flags of zero.
    EXPECT_EQ(record.acceptedFlags, (std::vector<DWORD>{kDropAudio, 0, kDropText}));
    EXPECT_FLOAT_EQ(record.atX, 0.25f);
    EXPECT_FLOAT_EQ(record.atY, 0.75f);
    // Ends the registration while the face and its target still exist.
    EXPECT_EQ(RevokeDragDrop(frame.Get()), S_OK);
}

}
