#pragma once
// Another program on the test's X server that owns the clipboard: a child body offers its
// text with ServeClipboardText, while the test runs it through OtherClipboardProgram and
// pastes. The owner of a selection answers readers through its display's events, so both
// sides pump them while they wait. Header-only; nothing here asserts.
#include "ChildBody.h"
#include "TemporaryFolder.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

namespace test_support {

// Pumps the display's events until the condition holds or 20 s passed.
template <class Condition>
bool PumpDisplayUntil(Condition condition)
{
    const Uint32 start = SDL_GetTicks();
    while (!condition()) {
        if (SDL_GetTicks() - start > 20000)
            return false;
        SDL_WaitEventTimeout(nullptr, 10);
    }
    return true;
}

inline void TouchFile(const std::string& path)
{
    if (std::FILE* file = std::fopen(path.c_str(), "w"))
        std::fclose(file);
}

// For the child body (its video subsystem started): offers the text, says so by creating
// the ready path and serves it until the done path exists. 0 when it served, 3 when SDL
// refused the text, 1 when the test never said it was done.
inline int ServeClipboardText(const std::string& text, const std::string& ready, const std::string& done)
{
    if (SDL_SetClipboardText(text.c_str()) != 0)
        return 3;
    // Taking the selection is a request that waits in the connection's buffer; reading
    // the clipboard back is a round trip to the server, so once it answers the server
    // knows the owner and a reader that starts at the ready path finds the text.
    SDL_HasClipboardText();
    TouchFile(ready);
    return PumpDisplayUntil([&] { return std::filesystem::exists(done); }) ? 0 : 1;
}

// For the test (its video subsystem started): runs the body with the arguments followed
// by the ready and done paths, and waits until the body offers its text (or ended).
class OtherClipboardProgram {
public:
    OtherClipboardProgram(const ChildBody& body, ChildArguments arguments)
    {
        arguments.push_back(ready_);
        arguments.push_back(done_);
        thread_ = std::thread([this, &body, arguments] {
            exitCode_ = body.Run(arguments);
            ended_ = true;
        });
        offering_ = PumpDisplayUntil([this] { return ended_ || std::filesystem::exists(ready_); }) && !ended_;
    }
    ~OtherClipboardProgram() { Finish(); }
    OtherClipboardProgram(const OtherClipboardProgram&) = delete;
    OtherClipboardProgram& operator=(const OtherClipboardProgram&) = delete;

    // Whether the program offers its text now.
    bool Offering() const { return offering_; }

    // Lets the program end and answers its exit code (as ChildBody::Run does).
    int Finish()
    {
        if (thread_.joinable()) {
            TouchFile(done_);
            PumpDisplayUntil([this] { return ended_.load(); });
            thread_.join();
        }
        return exitCode_;
    }

private:
    TemporaryFolder folder_;
    std::string ready_ = folder_.Path() + "/ready";
    std::string done_ = folder_.Path() + "/done";
    std::atomic<int> exitCode_{-1};
    std::atomic<bool> ended_{false};
    bool offering_ = false;
    std::thread thread_;
};

} // namespace test_support
