#pragma once
// The media remote as lircd reports it: a reader thread waits on lircd's socket (the
// one lirc_get_local_socket names, LIRC_SOCKET_PATH honoured) and turns each line
// "code repeat button remote" into a WM_INPUT whose lParam is an owned LircButton that
// the handler deletes. Held buttons go through the repeat rule of RemoteCodes.h, with
// the button and remote names as the code. When lircd goes away the reader posts one
// WM_INPUT with lParam 0 and ends.
#include "platform/input/RemoteCodes.h"
#include "platform/kernel/Handle.h"
#include "platform/window/WorkerThread.h"

#include <string>

struct LircButton {
    // The key name lircd gives ("KEY_UP").
    std::string name;
    // Within the repeat interval of the same button's accepted press.
    bool repeat = false;
};

class LircReader {
public:
    ~LircReader();
    LircReader() = default;
    LircReader(const LircReader&) = delete;
    LircReader& operator=(const LircReader&) = delete;

    // Connects to lircd and starts the reader; false when lircd cannot be reached.
    bool Start(HWND target, DWORD interval);
    // Ends the reader and closes the connection.
    void Stop();
    bool IsConnected() const { return socket_.Get() != nullptr; }

    // The button of one line; false for a line that is not a button line.
    static bool ParseLine(const std::string& line, std::string* name, std::string* remote);

private:
    static DWORD ReadLoop(void* reader);
    void Read();
    void TakeLine(const std::string& line);

    UniqueHandle socket_;
    HWND target_ = nullptr;
    RemoteRepeatFilter repeats_;
    WorkerThread reader_;
};

// Takes the buttons still queued for the window (of the calling thread) and frees them.
void DiscardQueuedLircButtons(HWND window);
