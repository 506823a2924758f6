/*
 * Builds and tears down the world a frame test runs in: skin files on disk, a manual clock, a host
 * window, then a frame with its player. SetUp stops short of the frame, so a test can still add
 * files or remake the host before MakeFrame or MakeAndCreate. TearDown works whether or not a
 * frame was made, and undoes things in reverse order.
 */
#include "Lumaro/display/FrameTestHelpers.h"

#include "common/LumaroUIExtTypeLibrary.h"
#include "platform/screen/ScreenInstall.h"
#include "platform/script/ScriptEngine.h"
#include "platform/text/Utf.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"

#include <filesystem>
#include <fstream>

namespace frame_test {

namespace {

constexpr wchar_t kHostClass[] = L"FrameTestHost";

const char kStyle[] = "<style/>\n";

// The main skin's pages.
const char kMainPage[] = "<page><layout><group id='root' root='yes'><group id='mainmenu'/><group id='title'/>"
                         "</group></layout></page>\n";
const char kStatusPage[] = "<page><layout><group id='root' root='yes'><group id='resizer'/></group></layout></page>\n";

} // namespace

// Derives Recorder from the current baseClass and then puts it in that class's place. Its OnEvent
// does not call the inherited one.
const char kEventRecordingScript[] = "<behavior scriptlang='javascript'>function Recorder(){}\n"
                                     "Recorder.prototype = new baseClass();\n"
                                     "Recorder.prototype.OnEvent = function(e){\n"
                                     "  settings.SetStringValue(\"FiredEvent\", e);\n"
                                     "};\n"
                                     "baseClass = Recorder;</behavior>";

void FrameFixture::SetUp()
{
    SetCurrentClock(&clock);
    ASSERT_EQ(RegisterScriptEngine(), S_OK);
    RegisterLumaroUIExtTypeLibrary();
    for (const char* root : {"skin/", "startup/"}) {
        WriteProgramFile(std::string(root) + "themes/default/classes.style", kStyle);
        WriteProgramFile(std::string(root) + "Strings/English.xml", "<strings/>\n");
    }
    WriteProgramFile("skin/themes/default/main.page", kMainPage);
    WriteProgramFile("skin/themes/default/status.page", kStatusPage);
    WriteProgramFile("startup/themes/default/main.page",
                     std::string("<page><layout><group id='root' root='yes'><group id='progress'/>"
                                 "<group id='copyright'/><group id='lumarooverlay'/></group></layout>")
                         + kEventRecordingScript + "</page>\n");
    WriteProgramFile("startup/themes/default/status.page", kStatusPage);
    // The name is appended without a slash here and in Params, so Path() has to end in a
    // separator.
    std::filesystem::create_directories(program.Path() + "Extensions");

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.lpszClassName = kHostClass;
    // The result is not checked, since later tests in the same process register the same name
    // again; the assertion on host catches a real failure.
    RegisterClassW(&windowClass);
    RemakeHost(0);
    ASSERT_NE(host, nullptr);
}

void FrameFixture::RemakeHost(DWORD style)
{
    if (host)
        DestroyWindow(host);
    // Any bit of WS_CAPTION (0x00C00000) is enough, so WS_BORDER alone also installs the screen
    // windows, while SetUp's style 0 does not.
    if (style & WS_CAPTION)
        InstallScreenWindows();
    host = CreateWindowExW(0, kHostClass, L"Lumaro", style, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
}

void FrameFixture::TearDown()
{
    if (frame) {
        // The player was created with this frame, so the frame's reference is released only after
        // the player is gone.
        frame->Destroy();
        Player::Destroy(player);
        frame->Release();
    }
    if (host)
        DestroyWindow(host);
    Pump();
    // The clock is a member of the fixture, so it must stop being current before the fixture dies,
    // but after the last messages have run.
    SetCurrentClock(nullptr);
}

void FrameFixture::WriteProgramFile(const std::string& relativePath, const std::string& text)
{
    const std::filesystem::path path = std::filesystem::path(program.Path()) / relativePath;
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the text is on disk on return;
    // binary mode keeps "\n" as written.
    std::ofstream(path, std::ios::binary) << text;
}

FrameCreateParams FrameFixture::Params(DWORD displayMethod)
{
    FrameCreateParams params;
    const std::wstring root = Utf8ToWide(program.Path());
    params.programFolder = root;
    params.dataFolder = Utf8ToWide(folders.DataFolder());
    params.extensionsFolder = root + L"Extensions";
    params.skinFolder = root + L"skin";
    params.startupFolder = root + L"startup";
    params.theme = L"default";
    params.language = L"English";
    params.mode = displayMethod;
    params.width = 640;
    params.height = 480;
    params.monitorWidth = 1280;
    params.monitorHeight = 720;
    // Still null when called before MakeFrame.
    params.player = player;
    return params;
}

void FrameFixture::MakeFrame()
{
    ASSERT_EQ(FullScreenFrame::CreateInstance(&frame, host), S_OK);
    object = static_cast<FullScreenFrame*>(frame);
    ASSERT_EQ(Player::Create(frame, &player), S_OK);
}

HRESULT FrameFixture::MakeAndCreate(const FrameCreateParams& params)
{
    MakeFrame();
    // A failed assertion leaves only MakeFrame, not this method, hence the check.
    if (!frame)
        return E_FAIL;
    FrameCreateParams withPlayer = params;
    // Callers usually build params before the player exists, so the copy gets the new one.
    withPlayer.player = player;
    return frame->Create(withPlayer);
}

void FrameFixture::Pump()
{
    MSG message;
    // The null window takes messages for all of this thread's windows, including those posted by
    // handlers during the loop.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageW(&message);
    }
}

}
