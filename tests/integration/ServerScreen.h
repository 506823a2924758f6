#pragma once
// The X server's view of the main program's window, for the suites that run the program
// on an X server of their own: its one shown top-level window read back through Xlib, a
// close request as a window manager's close box sends it, and keys typed into it through
// xdotool. Nothing here asserts.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct _XDisplay;

namespace integration {

// A rectangle of the window as fractions of its size.
struct PageBox {
    const char* name;
    double left;
    double top;
    double right;
    double bottom;
};

struct WindowPicture {
    unsigned long window = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // 0xRRGGBB, top row first.
    std::vector<std::uint32_t> pixels;

    // The box's pixels, row by row.
    std::vector<std::uint32_t> Box(const PageBox& box) const;
    // Pixels of the box whose green is bright: text, not the black behind it.
    int LitPixels(const PageBox& box) const;
};

class ServerScreen {
public:
    // Opens the display that DISPLAY names; errors about a window that goes while it is
    // read are ignored.
    ServerScreen();
    ~ServerScreen();
    ServerScreen(const ServerScreen&) = delete;
    ServerScreen& operator=(const ServerScreen&) = delete;

    bool Open() const { return display_ != nullptr; }
    int Width() const;
    int Height() const;

    // The shown window and what it shows; nothing while no window is shown.
    std::optional<WindowPicture> Capture() const;
    // Asks the window to close as a window manager's close box does.
    bool RequestClose(unsigned long window) const;

private:
    _XDisplay* display_;
};

// Runs xdotool with the arguments to its end; empty, or what went wrong.
std::string Xdotool(const std::vector<std::string>& arguments);
// Gives the window the keyboard's focus and types the key into it (xdotool's key names:
// "Down", "Return", "ctrl+p", "alt+F4"); empty, or what went wrong.
std::string TypeKey(unsigned long window, const std::string& key);

} // namespace integration
