/*
 * Translates a remote key name into the action it stands for. LircActionOf first looks for the
 * whole name in a fixed table, then tries the regular families of digits and function keys, whose
 * codes it computes. A name that fits nowhere yields an action of kind None. The functions keep no
 * state, so calls do not depend on one another.
 */
#include "Lumaro/shell/LircButtons.h"

#include "platform/input/KeyMessages.h"

namespace {

struct NamedAction {
    std::string_view name;
    LircAction action;
};

constexpr LircAction Button(int32_t code)
{
    return {LircAction::RemoteButton, code, 0, false};
}

// A character of 0 means that the key produces no text, as with the arrows.
constexpr LircAction Key(int32_t key, wchar_t character = 0)
{
    return {LircAction::Key, key, character, false};
}

constexpr LircAction Command(int32_t command)
{
    return {LircAction::AppCommand, command, 0, false};
}

// Names must match in full and the first match wins. Several names may share an action, as KEY_OK,
// KEY_ENTER and KEY_SELECT do. KEY_NUMERIC_POUND has key 0 because it is sent as a character
// alone.
constexpr NamedAction kActions[] = {
    {"KEY_DVD", Button(3)},
    {"KEY_INFO", Button(2)},
    {"KEY_LANGUAGE", Button(4)},
    {"KEY_ANGLE", Button(5)},
    {"KEY_SUBTITLE", Button(6)},
    {"KEY_TV", Button(7)},
    {"KEY_AUDIO", Button(8)},
    {"KEY_VIDEO", Button(9)},
    {"KEY_CAMERA", Button(10)},
    {"KEY_PVR", Button(11)},
    {"KEY_EPG", Button(12)},
    {"KEY_TUNER", Button(13)},
    {"KEY_UP", Key(0x26)},
    {"KEY_DOWN", Key(0x28)},
    {"KEY_LEFT", Key(0x25)},
    {"KEY_RIGHT", Key(0x27)},
    {"KEY_OK", Key(VK_RETURN, L'\r')},
    {"KEY_ENTER", Key(VK_RETURN, L'\r')},
    {"KEY_SELECT", Key(VK_RETURN, L'\r')},
    {"KEY_BACK", Key(VK_BACK, L'\b')},
    {"KEY_EXIT", Key(VK_BACK, L'\b')},
    {"KEY_ESC", Key(VK_ESCAPE, 27)},
    {"KEY_CLEAR", Key(VK_ESCAPE, 27)},
    {"KEY_PAGEUP", Key(0x21)},
    {"KEY_PAGEDOWN", Key(0x22)},
    {"KEY_HOME", Key(0x24)},
    {"KEY_END", Key(0x23)},
    {"KEY_NUMERIC_STAR", Key(0x6A, L'*')},
    {"KEY_NUMERIC_POUND", Key(0, L'#')},
    {"KEY_PLAY", Command(APPCOMMAND_MEDIA_PLAY)},
    {"KEY_PAUSE", Command(APPCOMMAND_MEDIA_PAUSE)},
    {"KEY_PLAYPAUSE", Command(APPCOMMAND_MEDIA_PLAY_PAUSE)},
    {"KEY_STOP", Command(APPCOMMAND_MEDIA_STOP)},
    {"KEY_NEXT", Command(APPCOMMAND_MEDIA_NEXTTRACK)},
    {"KEY_PREVIOUS", Command(APPCOMMAND_MEDIA_PREVIOUSTRACK)},
    {"KEY_FASTFORWARD", Command(APPCOMMAND_MEDIA_FAST_FORWARD)},
    {"KEY_REWIND", Command(APPCOMMAND_MEDIA_REWIND)},
    {"KEY_RECORD", Command(APPCOMMAND_MEDIA_RECORD)},
    {"KEY_VOLUMEUP", Command(APPCOMMAND_VOLUME_UP)},
    {"KEY_VOLUMEDOWN", Command(APPCOMMAND_VOLUME_DOWN)},
    {"KEY_MUTE", Command(APPCOMMAND_VOLUME_MUTE)},
    {"KEY_CHANNELUP", Command(APPCOMMAND_MEDIA_CHANNEL_UP)},
    {"KEY_CHANNELDOWN", Command(APPCOMMAND_MEDIA_CHANNEL_DOWN)},
    {"KEY_HOMEPAGE", Command(APPCOMMAND_BROWSER_HOME)},
    {"KEY_SEARCH", Command(APPCOMMAND_BROWSER_SEARCH)},
    {"KEY_MEDIA", Command(APPCOMMAND_LAUNCH_MEDIA_SELECT)},
};

// "KEY_<digit>" and "KEY_NUMERIC_<digit>" give the digit, else -1.
int DigitOf(std::string_view name, std::string_view prefix)
{
    // The exact length leaves one character after the prefix, so "KEY_5" passes with "KEY_" but
    // "KEY_UP" does not.
    if (name.size() != prefix.size() + 1 || name.substr(0, prefix.size()) != prefix)
        return -1;
    const char digit = name.back();
    return digit >= '0' && digit <= '9' ? digit - '0' : -1;
}

// "KEY_F1" .. "KEY_F24" give 1 .. 24, else 0.
int FunctionKeyOf(std::string_view name)
{
    constexpr std::string_view prefix = "KEY_F";
    // Allows one or two characters after the prefix, which also keeps the number below 100.
    if (name.size() < prefix.size() + 1 || name.size() > prefix.size() + 2 || name.substr(0, prefix.size()) != prefix)
        return 0;
    int number = 0;
    for (const char digit : name.substr(prefix.size())) {
        if (digit < '0' || digit > '9')
            return 0;
        number = number * 10 + (digit - '0');
    }
    // Refuses 0, 25 and above, and a leading zero: "KEY_F12" gives 12, "KEY_F05" gives 0.
    return number >= 1 && number <= 24 && name[prefix.size()] != '0' ? number : 0;
}

}

LircAction LircActionOf(std::string_view name)
{
    for (const NamedAction& named : kActions) {
        if (named.name == name)
            return named.action;
    }
    // The virtual key of a digit equals its character code, so "KEY_5" gives key 0x35 with L'5'.
    if (const int digit = DigitOf(name, "KEY_"); digit >= 0)
        return Key('0' + digit, static_cast<wchar_t>(L'0' + digit));
    if (const int digit = DigitOf(name, "KEY_NUMERIC_"); digit >= 0) {
        LircAction action = Key('0' + digit, static_cast<wchar_t>(L'0' + digit));
        action.remoteDigit = true;
        return action;
    }
    // F1 is 0x70, hence the base one below it.
    if (const int number = FunctionKeyOf(name); number != 0)
        return Key(0x6F + number);
    return {};
}
