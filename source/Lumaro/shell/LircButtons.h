#pragma once
// What each key name of lircd's standard namespace stands for on the media remote:
// one of its extra buttons (a media remote button code of the input map), a key the
// remote presents as a keyboard (a virtual key, and the character a keyboard would
// give), or a transport or volume button (an application command).
#include <cstdint>
#include <string_view>

struct LircAction {
    enum Kind { None, RemoteButton, Key, AppCommand } kind = None;
    // The media remote button code, virtual key or application command.
    int32_t code = 0;
    // The WM_CHAR after the key (0 for none); for a character alone the key is 0.
    wchar_t character = 0;
    // A digit of the remote's number pad: it is a command even on a text field.
    bool remoteDigit = false;
};

LircAction LircActionOf(std::string_view name);
