#pragma once
// Another program on the test's X server, speaking Xlib on connections of its own: it
// owns a selection (the clipboard, or a drag's XdndSelection) with the data it offers,
// answering TARGETS and each offered target on a thread of its own (in parts, INCR, when
// it is larger than partsAbove bytes), and it drags over a window as an XDND source
// (version 5), keeping what the target answers. Nothing here asserts. X windows are
// unsigned long, as Xlib defines them, so that Xlib's macros stay out of the tests.
#include <cstddef>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace test_support {

// An XdndStatus or XdndFinished as the source got it.
struct DragAnswer {
    std::string message;
    bool accepted = false;
    std::string action;
    bool operator==(const DragAnswer&) const = default;
};

inline void PrintTo(const DragAnswer& answer, std::ostream* out)
{
    *out << answer.message << (answer.accepted ? " accepted " : " refused ") << answer.action;
}

class XlibDesktopProgram;

class DesktopProgram {
public:
    // offers maps a target's name to its bytes; selection is the selection to own.
    DesktopProgram(const char* selection, std::map<std::string, std::string> offers,
                   std::size_t partsAbove = std::size_t(-1));
    ~DesktopProgram();
    DesktopProgram(const DesktopProgram&) = delete;
    DesktopProgram& operator=(const DesktopProgram&) = delete;

    bool Owning() const;
    // How many times a target other than TARGETS was asked for.
    int DataRequests() const;

    // The drag messages, sent to the target's drag proxy when it names one. types are
    // the names the drag offers; x and y are in the target's coordinates.
    void Enter(unsigned long target, const std::vector<std::string>& types);
    void Position(unsigned long target, int x, int y);
    void Leave(unsigned long target);
    void Drop(unsigned long target);
    // The answers so far, oldest first.
    std::vector<DragAnswer> Answers();

private:
    std::unique_ptr<XlibDesktopProgram> program_;
};

}
