/*
 * Finds the program's window among the root window's children, copies its rectangle into a
 * WindowPicture, and lets that picture be cut into boxes and its bright pixels counted. The window
 * id kept in the picture can be handed to RequestClose or TypeKey to act on the same window. Size,
 * capture and close request share the connection opened by the constructor, so Open must be true
 * before they are called.
 */
#include "integration/ServerScreen.h"

#include "platform/shell/ShellProcess.h"
#include "support/ProgramRun.h"

#include <bit>
#include <cstring>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace integration {

namespace {

// A window that goes while it is being read is skipped, not the end of the test.
int IgnoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}

} // namespace

std::string Xdotool(const std::vector<std::string>& arguments)
{
    // Only the exit status decides success. The failure text names the first argument, so the list
    // must not be empty.
    const std::string xdotool = FindOnPath("xdotool");
    if (xdotool.empty())
        return "xdotool is not installed (Debian package xdotool)";
    const test_support::ProgramOutput run = test_support::RunProgram(xdotool, arguments);
    return run.exitStatus == 0 ? std::string() : "xdotool " + arguments.front() + ": " + run.errors;
}

std::vector<std::uint32_t> WindowPicture::Box(const PageBox& box) const
{
    std::vector<std::uint32_t> inside;
    // Edges are cut down to whole pixels and the far edge is left out, so boxes sharing an edge
    // neither overlap nor leave a gap: at height 480, 0.25 to 0.5 gives rows 120 to 239. Fractions
    // must lie within 0 to 1, since the index is not checked.
    for (int row = int(box.top * height); row < int(box.bottom * height); ++row)
        for (int column = int(box.left * width); column < int(box.right * width); ++column)
            inside.push_back(pixels[std::size_t(row) * std::size_t(width) + std::size_t(column)]);
    return inside;
}

int WindowPicture::LitPixels(const PageBox& box) const
{
    int lit = 0;
    // Green sits in bits 8 to 15: 0x00FF00 counts, 0xFF00FF does not, and a green of exactly 0x80
    // does not either.
    for (const std::uint32_t pixel : Box(box))
        lit += ((pixel >> 8) & 0xFF) > 0x80 ? 1 : 0;
    return lit;
}

ServerScreen::ServerScreen() : display_(XOpenDisplay(nullptr))
{
    // The handler holds for the whole process and outlives this object; Xlib's default one would
    // end the program on such an error.
    XSetErrorHandler(IgnoreXErrors);
}

ServerScreen::~ServerScreen()
{
    if (display_)
        XCloseDisplay(display_);
}

int ServerScreen::Width() const
{
    return DisplayWidth(display_, DefaultScreen(display_));
}

int ServerScreen::Height() const
{
    return DisplayHeight(display_, DefaultScreen(display_));
}

std::optional<WindowPicture> ServerScreen::Capture() const
{
    const Window root = DefaultRootWindow(display_);
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display_, root, &rootReturn, &parent, &children, &count))
        return std::nullopt;
    std::optional<WindowPicture> picture;
    for (unsigned int i = 0; i < count && !picture; ++i) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display_, children[i], &attributes) || attributes.map_state != IsViewable
            || attributes.width < 64 || attributes.height < 64)
            continue;
        // Reading from the root gives what the screen shows in that rectangle, with whatever lies
        // over the window. A failed read gives null, and the search goes on with the next child.
        XImage* image = XGetImage(display_, root, attributes.x, attributes.y, unsigned(attributes.width),
                                  unsigned(attributes.height), AllPlanes, ZPixmap);
        if (!image)
            continue;
        picture.emplace();
        picture->window = children[i];
        picture->x = attributes.x;
        picture->y = attributes.y;
        picture->width = attributes.width;
        picture->height = attributes.height;
        picture->pixels.reserve(std::size_t(attributes.width) * std::size_t(attributes.height));
        // A screen of 32-bit pixels in this machine's byte order is read straight from the
        // rows: a call for each pixel makes every read of a full-screen window slow.
        const bool direct = image->bits_per_pixel == 32
            && image->byte_order == (std::endian::native == std::endian::little ? LSBFirst : MSBFirst);
        for (int row = 0; row < attributes.height; ++row) {
            if (direct) {
                // Rows may be padded, so bytes_per_line leads to the next one, not the width times
                // 4.
                const char* bytes = image->data + std::size_t(row) * std::size_t(image->bytes_per_line);
                for (int column = 0; column < attributes.width; ++column) {
                    std::uint32_t pixel = 0;
                    std::memcpy(&pixel, bytes + std::size_t(column) * 4, 4);
                    picture->pixels.push_back(pixel & 0xFFFFFFu);
                }
                continue;
            }
            for (int column = 0; column < attributes.width; ++column)
                picture->pixels.push_back(std::uint32_t(XGetPixel(image, column, row)) & 0xFFFFFFu);
        }
        XDestroyImage(image);
    }
    if (children)
        XFree(children);
    return picture;
}

bool ServerScreen::RequestClose(unsigned long window) const
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // True means the event was queued, not that the window closed. No reply is awaited, so the
    // flush is what pushes it out.
    const bool sent = XSendEvent(display_, window, False, NoEventMask, &event) != 0;
    XFlush(display_);
    return sent;
}

std::string TypeKey(unsigned long window, const std::string& key)
{
    std::string error = Xdotool({"windowfocus", "--sync", std::to_string(window)});
    // The key goes to whichever window has the focus, so it is not typed when focusing failed.
    if (error.empty())
        error = Xdotool({"key", key});
    return error;
}

} // namespace integration
