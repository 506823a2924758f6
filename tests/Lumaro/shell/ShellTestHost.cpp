// The main program's start with a recording frame and a recording player, for the
// tests that need the program as a process of its own. Every call of the frame and the
// player, and every message box, is appended with its arguments as one line to the
// file LUMARO_TEST_RECORD names. The environment steers the run:
//   LUMARO_TEST_FAIL="<operation> <hex result>"   that frame or player operation
//       (InitXcardOutput, Create, InitMainEngine, CreatePlayer, PlayerStart) fails
//   LUMARO_TEST_DISPLAY_FAILED=1                 the frame reports a failed display
//   LUMARO_TEST_BLOCK_DESTROY=1                  the frame's Destroy never returns
//   LUMARO_TEST_REFUSE=1                          both refusal tests fail
//   LUMARO_TEST_BOX_ANSWER=yes|no                 the answer of every box (no by default)
//   LUMARO_TEST_EXIT_ACTION=<ShutdownMethod>      once the start is over, the pages ask
//       for that exit and confirm it (WM_APP+20, then WM_APP+24 with 1)
//   LUMARO_TEST_FILTER_GRAPH=1                    the player's creation records "FilterGraph"
//       when the player could make a filter graph by its class identifier
// Started with "/restart", the program only records its arguments and ends, so a test
// that restarts it sees the new process without starting a second run.
#include "Lumaro/shell/HostApp.h"
#include "Lumaro/shell/HostWindow.h"
#include "RecordingParts.h"
#include "common/Folders.h"
#include "platform/dshow/core/Guids.h"
#include "platform/shell/MessageBox.h"
#include "platform/shell/ResourceLibrary.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace shell_test;

// Answers every box as the environment says and records the text's id and the box type.
void AnswerBoxes()
{
    std::shared_ptr<ResourceLibrary> resources =
        ResourceLibrary::Load(WideToUtf8(GetInstallPath() + L"LumaroResource.txt"));
    const int answer = Environment("LUMARO_TEST_BOX_ANSWER") == "yes" ? IDYES : IDNO;
    SetMessageBoxAnswer([resources, answer](const std::wstring& text, const std::wstring& caption, UINT type) {
        int id = 0;
        for (int candidate = 10000; candidate <= 10023 && id == 0 && resources; ++candidate)
            id = !text.empty() && resources->LoadString(candidate) == text ? candidate : 0;
        Record("MessageBox " + std::to_string(id) + " type=" + std::to_string(type) + " " + WideToUtf8(caption));
        return (type & 0xF) == MB_YESNO ? answer : IDOK;
    });
}

}

int main(int argc, char** argv)
{
    HostApp::BlockExitSignals();
    std::vector<std::wstring> arguments;
    std::string line = "Run";
    for (int i = 1; i < argc; ++i) {
        arguments.push_back(Utf8ToWide(argv[i]));
        line += std::string(" ") + argv[i];
    }
    Record(line);
    if (argc > 1 && std::strcmp(argv[1], "/restart") == 0)
        return 0;
    AnswerBoxes();
    HostApp::StartParts parts;
    parts.createFrame = [](IFullScreenFrame** frame, HWND host) {
        Record("CreateFrame");
        const HRESULT hr = ResultOf("CreateFrame");
        *frame = SUCCEEDED(hr) ? new RecordingFrame(host) : nullptr;
        return hr;
    };
    parts.createPlayer = [](IFullScreenFrame* frame, PlayerObject** player) {
        Record("CreatePlayer");
        IUnknown* graph = nullptr;
        if (Environment("LUMARO_TEST_FILTER_GRAPH") == "1"
            && SUCCEEDED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                          reinterpret_cast<void**>(&graph)))) {
            Record("FilterGraph");
            graph->Release();
        }
        const HRESULT hr = ResultOf("CreatePlayer");
        *player = SUCCEEDED(hr) ? new RecordingHostPlayer(frame) : nullptr;
        return hr;
    };
    if (Environment("LUMARO_TEST_REFUSE") == "1") {
        parts.processorTest = [] { return false; };
        parts.xmlTest = [] { return false; };
    }
    const int result = HostApp::Run(arguments, parts);
    Record("Exit " + std::to_string(result));
    return result;
}
