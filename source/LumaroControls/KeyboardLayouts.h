#pragma once
// The on-screen keyboards' layouts, one list per module shared by every keyboard: the
// "*.keyboard" files beside the module, sorted by name, each mapping a key character to
// the characters its presses cycle through and the letters shown under it. The chosen
// layout is kept in the user's "Keyboard" value.
#include "platform/com/Unknown.h"

#include <map>
#include <string>
#include <vector>

struct KeyboardKey {
    std::wstring chars;
    std::wstring display;
    std::wstring alt;
};

struct KeyboardLayout {
    std::wstring name;
    std::map<wchar_t, KeyboardKey> keys;
};

class KeyboardLayouts {
public:
    // The module's list, loaded from the module's folder on first use.
    static KeyboardLayouts& Shared();

    // Replaces the list with the layouts of folder and chooses the current one: the
    // "Keyboard" value (compared without case), else "English", else the first.
    void LoadFrom(const std::string& folder);
    // The key in the current layout; empty strings when there is none.
    const KeyboardKey& Lookup(wchar_t key);
    // Moves to the next (or previous) layout, wrapping at both ends, and saves its name
    // as the user's "Keyboard" value; nothing without layouts.
    void Change(bool next);
    // Empty before a layout is chosen.
    std::wstring CurrentName();

private:
    void EnsureLoaded();

    std::vector<KeyboardLayout> layouts_;
    LONG current_ = -1;
    bool loaded_ = false;
};

// The folder of the file this module was loaded from, ending in "/"; empty when unknown.
std::string ModuleFolder();
