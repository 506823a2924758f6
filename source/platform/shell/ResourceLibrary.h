#pragma once
// The program's resource library: message texts and dialog templates kept in a
// text file ("LumaroResource.txt" in the program folder), one entry a line:
//   text <id> <text>
//   dialog <id> <buttons> <message>      buttons: "OK", "Cancel" or "OK,Cancel"
//   check <dialog id> <box id> <label>   a check box of that dialog, in order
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

private:
    std::map<int, std::wstring> texts_;
    std::map<int, DialogTemplate> dialogs_;
};
