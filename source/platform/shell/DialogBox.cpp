/*
 * Runs a modal dialog as a zero-sized window whose face is text on the terminal. DialogBoxParamW
 * keeps a DialogState on its stack, hands its address to the window at creation, then alternates
 * between delivering the thread's messages and looking briefly for a typed line. A typed answer
 * either toggles a check box in the state or reaches the dialog procedure as WM_COMMAND. The
 * procedure calls EndDialog, which only marks the state; the loop sees the mark, destroys the
 * window and returns the result.
 */
#include "platform/shell/DialogBox.h"

#include "platform/shell/ResourceLibrary.h"
#include "platform/text/Utf.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"

#include <cerrno>
#include <map>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr wchar_t DialogClass[] = L"LumaroTerminalDialog";
// How long one look at the terminal waits before the thread's messages are taken.
constexpr int TerminalPollMs = 20;

// Lives on the stack of DialogBoxParamW and is reached through the window's GWLP_USERDATA, so the
// window must be destroyed before it goes out of scope. The result stays -1 unless EndDialog sets
// it, which is what a dialog cut short by WM_QUIT returns.
struct DialogState {
    const DialogTemplate* dialogTemplate = nullptr;
    DLGPROC procedure = nullptr;
    std::map<int, bool> checks;
    bool ended = false;
    INT_PTR result = -1;
    LONG_PTR userData = 0;
};

// Null for a window that is gone, so the functions taking a dialog handle can answer with a
// default or FALSE after the dialog has closed.
DialogState* StateOf(HWND dialog)
{
    return IsWindow(dialog) ? reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, GWLP_USERDATA)) : nullptr;
}

LRESULT DialogWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The state pointer travels as the creation parameter and must be stored before later messages
    // look for it; messages that come before this one find no state and get the default handling.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return TRUE;
    }
    DialogState* state = StateOf(window);
    // WM_CREATE is kept from the dialog procedure, which is to see WM_INITDIALOG as its start.
    if (state != nullptr && state->procedure != nullptr && message != WM_CREATE) {
        const INT_PTR handled = state->procedure(window, message, wParam, lParam);
        if (handled != 0)
            return handled;
    }
    // A dialog ends through EndDialog only.
    return message == WM_CLOSE ? 0 : DefWindowProcW(window, message, wParam, lParam);
}

bool RegisterDialogClass()
{
    // The class is registered once for the process; the outcome is kept, so a failure is also
    // final and makes later dialogs return -1.
    static std::once_flag once;
    static bool registered = false;
    std::call_once(once, [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DialogWindowProc;
        windowClass.lpszClassName = DialogClass;
        registered = RegisterClassW(&windowClass) != 0;
    });
    return registered;
}

// The controlling terminal's output side, opened on the same device as standard input.
class Terminal {
public:
    Terminal()
    {
        if (!isatty(STDIN_FILENO))
            return;
        const char* name = ttyname(STDIN_FILENO);
        // O_NOCTTY keeps the open from making this device the controlling terminal, and O_CLOEXEC
        // keeps the descriptor out of programs the process starts. If the name or the open fails,
        // output_ stays -1 and IsOpen tells the caller.
        if (name != nullptr)
            output_ = open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    }
    ~Terminal()
    {
        if (output_ >= 0)
            close(output_);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool IsOpen() const { return output_ >= 0; }

    void Write(const std::string& text) const
    {
        // One write may take only part of the text, so it goes on from what was written. An
        // interrupted call is repeated; another error drops the rest, since a dialog has no one to
        // report it to.
        size_t written = 0;
        while (written < text.size()) {
            const ssize_t count = write(output_, text.data() + written, text.size() - written);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                return;
            written += static_cast<size_t>(count);
        }
    }

    // One whole line when it has come within the poll time; false at the end of input.
    bool ReadLine(std::string* line, bool* haveLine)
    {
        *haveLine = false;
        pollfd look{STDIN_FILENO, POLLIN, 0};
        // This wait also paces the dialog loop: with nothing typed the call returns after about 20
        // ms with no line, and the thread's timers and messages get their turn.
        if (poll(&look, 1, TerminalPollMs) <= 0)
            return true;
        char buffer[256];
        const ssize_t count = read(STDIN_FILENO, buffer, sizeof(buffer));
        if (count < 0)
            return errno == EINTR || errno == EAGAIN;
        if (count == 0)
            return false;
        // Input may come in pieces: "1" without its newline stays in pending_ until a later read
        // brings the rest.
        pending_.append(buffer, static_cast<size_t>(count));
        const size_t end = pending_.find('\n');
        if (end == std::string::npos)
            return true;
        *line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        *haveLine = true;
        return true;
    }

private:
    int output_ = -1;
    std::string pending_;
};

const char* ButtonName(int id)
{
    return id == IDOK ? "OK" : id == IDCANCEL ? "Cancel" : "?";
}

// Builds the whole text anew from the state, so a toggle is shown by printing it again. A box with
// id 10 and label "Remember" reads "  10 [ ] Remember", then "  10 [x] Remember" once checked. A
// box missing from the map counts as cleared.
std::string Render(const DialogState& state)
{
    std::string text = "\n" + WideToUtf8(state.dialogTemplate->message) + "\n";
    for (const DialogCheckBox& box : state.dialogTemplate->checkBoxes) {
        const auto checked = state.checks.find(box.id);
        text += "  " + std::to_string(box.id) + " [" + (checked != state.checks.end() && checked->second ? "x" : " ")
            + "] " + WideToUtf8(box.label) + "\n";
    }
    if (!state.dialogTemplate->checkBoxes.empty())
        text += "Type a box's number to check or clear it.\n";
    for (size_t i = 0; i < state.dialogTemplate->buttons.size(); ++i)
        text += "  [" + std::to_string(i + 1) + "] " + ButtonName(state.dialogTemplate->buttons[i]) + "\n";
    return text + "> ";
}

// Acts on one line: a button's number or a check box's id.
void TakeAnswer(HWND dialog, DialogState& state, const std::string& line, const Terminal& terminal)
{
    int number = 0;
    try {
        // Text without a leading number and numbers too large for int both throw and bring only a
        // new prompt. Characters after the number are ignored, so "2x" counts as 2.
        number = std::stoi(line);
    } catch (const std::exception&) {
        terminal.Write("> ");
        return;
    }
    const auto& buttons = state.dialogTemplate->buttons;
    // Buttons are tried before boxes, so a box can be toggled only if its id is greater than the
    // number of buttons. With the buttons IDOK and IDCANCEL, "2" picks index 1 and sends IDCANCEL.
    if (number >= 1 && static_cast<size_t>(number) <= buttons.size()) {
        SendMessageW(dialog, WM_COMMAND, static_cast<WPARAM>(buttons[static_cast<size_t>(number) - 1]), 0);
        if (!state.ended)
            terminal.Write("> ");
        return;
    }
    for (const DialogCheckBox& box : state.dialogTemplate->checkBoxes) {
        if (box.id == number) {
            // The first lookup creates the entry as false, so the first toggle checks the box.
            state.checks[box.id] = !state.checks[box.id];
            terminal.Write(Render(state));
            return;
        }
    }
    terminal.Write("> ");
}

}

INT_PTR DialogBoxParamW(const ResourceLibrary* resources, int templateId, HWND parent, DLGPROC procedure,
                        LPARAM parameter)
{
    const DialogTemplate* dialogTemplate = resources != nullptr ? resources->FindDialog(templateId) : nullptr;
    Terminal terminal;
    if (dialogTemplate == nullptr || procedure == nullptr || !terminal.IsOpen() || !RegisterDialogClass())
        return -1;
    DialogState state;
    state.dialogTemplate = dialogTemplate;
    state.procedure = procedure;
    HWND dialog = CreateWindowExW(0, DialogClass, L"", WS_POPUP, 0, 0, 0, 0, parent, nullptr, nullptr, &state);
    if (dialog == nullptr)
        return -1;
    // Sent before the first rendering, so the procedure can set its user data or end the dialog
    // before its text is printed.
    SendMessageW(dialog, WM_INITDIALOG, 0, parameter);
    if (!state.ended)
        terminal.Write(Render(state));
    while (!state.ended) {
        MSG message;
        while (!state.ended && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                // The quit belongs to the thread's own loop.
                PostQuitMessage(static_cast<int>(message.wParam));
                // Ending the loop here matters: another PeekMessageW would take the reposted
                // WM_QUIT again, and the thread's own loop would not get it.
                state.ended = true;
                break;
            }
            DispatchMessageW(&message);
        }
        // A message may have ended the dialog; leaving now avoids taking a line typed for whatever
        // comes next.
        if (state.ended)
            break;
        std::string line;
        bool haveLine = false;
        if (!terminal.ReadLine(&line, &haveLine)) {
            state.result = -1;
            break;
        }
        if (haveLine)
            TakeAnswer(dialog, state, line, terminal);
    }
    terminal.Write("\n");
    // The procedure still gets the messages of the destruction, which need the state alive.
    DestroyWindow(dialog);
    return state.result;
}

BOOL EndDialog(HWND dialog, INT_PTR result)
{
    DialogState* state = StateOf(dialog);
    if (state == nullptr)
        return FALSE;
    // Only marks the end, so the procedure that called it can finish with a valid window. A second
    // call before the loop notices replaces the result.
    state->ended = true;
    state->result = result;
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id)
{
    const DialogState* state = StateOf(dialog);
    if (state == nullptr)
        return BST_UNCHECKED;
    const auto found = state->checks.find(id);
    return found != state->checks.end() && found->second ? BST_CHECKED : BST_UNCHECKED;
}

LONG_PTR GetDialogUserData(HWND dialog)
{
    const DialogState* state = StateOf(dialog);
    return state != nullptr ? state->userData : 0;
}

BOOL SetDialogUserData(HWND dialog, LONG_PTR value)
{
    DialogState* state = StateOf(dialog);
    if (state == nullptr)
        return FALSE;
    state->userData = value;
    return TRUE;
}
