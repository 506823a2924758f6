#pragma once
// The desktop's dialogs: each runs as a child process of the dialog program
// "lumaro-dialog", which lies beside the running executable (or one its owner names),
// started with its arguments as a list (no shell reads them), its standard output on a
// socket the caller reads, in the process's environment or in one its owner gives.
// Without the program or without a display (DISPLAY or WAYLAND_DISPLAY in that
// environment) no dialog is shown, which counts as Cancel. Every process is reaped; one
// still open when its owner ends is ended by its process id.
#include "platform/com/UniqueFd.h"
#include "platform/shell/StartedProcess.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// What a modal dialog ended with.
struct DialogAnswer {
    // What the program printed: empty when the dialog was cancelled or not shown.
    std::string output;
    // The thread's quit message came while the dialog was open: the dialog was ended
    // and the quit must be posted again with this code.
    bool quitRequested = false;
    int quitCode = 0;
};

// The environment a dialog starts in ("NAME=value" entries); none: the process's own.
using DialogEnvironment = std::optional<std::vector<std::string>>;

// How a dialog starts.
struct DialogLaunch {
    // The dialog program; empty: "lumaro-dialog" beside the running executable.
    std::string program;
    DialogEnvironment environment;
};

namespace DialogProgram {

// Runs the dialog with the arguments (after the program's name) and delivers the
// thread's messages until it ends, as a modal dialog does.
DialogAnswer RunModal(const std::vector<std::string>& arguments, const DialogLaunch& launch = {});

}

// A modeless dialog whose standard input is fed, one line at a time, while it is open:
// the progress dialog takes a percentage per line.
class FedDialog {
public:
    FedDialog() = default;
    ~FedDialog() { Close(); }
    FedDialog(const FedDialog&) = delete;
    FedDialog& operator=(const FedDialog&) = delete;

    // False when no dialog can be shown or the program cannot start.
    bool Open(const std::vector<std::string>& arguments, const DialogLaunch& launch = {});
    bool IsOpen() const { return process_ != nullptr; }
    // Writes the line; a dialog that has gone is closed.
    void Feed(const std::string& line);
    // Ends the dialog and reaps it.
    void Close();

private:
    std::unique_ptr<StartedProcess> process_;
    UniqueFd input_;
};
