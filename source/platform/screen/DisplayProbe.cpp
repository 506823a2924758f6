/*
 * Tries a real connection to the server that DISPLAY names and, when that fails, to the socket
 * that WAYLAND_DISPLAY names; a variable that is set but empty counts as unset.
 */
#include "platform/screen/DisplayProbe.h"

#include "platform/com/UniqueFd.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* SetVariable(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

bool CanOpenXServer(const char* display)
{
    // xcb_connect gives back an object even when it fails, so the error is asked of that object,
    // which is disconnected either way.
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    const bool open = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return open;
}

// The compositor's socket: the name itself when absolute, else below XDG_RUNTIME_DIR.
bool CanOpenCompositor(const char* name)
{
    std::string path = name;
    // The name has a first character here, as SetVariable returns null for an empty one.
    if (path.front() != '/') {
        const char* runtime = SetVariable("XDG_RUNTIME_DIR");
        if (runtime == nullptr)
            return false;
        path = std::string(runtime) + "/" + path;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path exactly as long as the field is refused too, since the copy below adds a terminating
    // zero.
    if (path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    return socket.Get() >= 0
        && connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
}

}

bool CanOpenDisplay()
{
    const char* x11 = SetVariable("DISPLAY");
    if (x11 != nullptr && CanOpenXServer(x11))
        return true;
    const char* wayland = SetVariable("WAYLAND_DISPLAY");
    return wayland != nullptr && CanOpenCompositor(wayland);
}
