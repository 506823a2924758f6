#pragma once
// The program's resource library: message texts and dialog templates kept in a
// text file ("LumaroResource.txt" in the program folder), one entry a line:
//   text <id> <text>
//   dialog <id> <buttons> <message>      buttons: "OK", "Cancel" or "OK,Cancel"
//   check <dialog id> <box id> <label>   a check box of that dialog, in order
//   menu <menu id> <level> <item> <marks> <text>
//                                        an entry of that menu, in order: level 0 is
//                                        the menu's bar, 1 the entries of the sub-menu
//                                        above it, and so on; item is a command id,
//                                        "popup" (a sub-menu, its entries follow one
//                                        level deeper) or "separator"; marks is "-" or
//                                        any of "d" (disabled) and "r" (radio mark)
// Blank lines and lines beginning with "#" are ignored, as are lines of another
// form. "\n" in a text or message stands for a line break.
#include <map>
#include <memory>
#include <string>
#include <vector>

struct DialogCheckBox {
    int id = 0;
    std::wstring label;
};

struct MenuItemResource {
    enum class Kind { Command, Popup, Separator };
    Kind kind = Kind::Command;
    int command = 0;
    std::wstring text;
    bool disabled = false;
    bool radioMark = false;
    // A sub-menu's entries.
    std::vector<MenuItemResource> items;
};

struct DialogTemplate {
    std::wstring message;
    // Command ids of the push buttons, in order (IDOK 1, IDCANCEL 2).
    std::vector<int> buttons;
    std::vector<DialogCheckBox> checkBoxes;
};

class ResourceLibrary {
public:
    // Null when the file cannot be read.
    static std::unique_ptr<ResourceLibrary> Load(const std::string& path);

    // The empty text for an id the file does not hold.
    std::wstring LoadString(int id) const;
    // Null for an id the file does not hold.
    const DialogTemplate* FindDialog(int id) const;
    // The bar's entries of the menu; null for an id the file does not hold.
    const std::vector<MenuItemResource>* FindMenu(int id) const;

private:
    // Appends the entry at its level; an entry whose level has no sub-menu above it is
    // dropped.
    void AddMenuItem(int id, size_t level, MenuItemResource item);

    std::map<int, std::wstring> texts_;
    std::map<int, DialogTemplate> dialogs_;
    std::map<int, std::vector<MenuItemResource>> menus_;
};
