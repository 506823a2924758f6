#pragma once
// The desktop's context menu: the first sub-menu of the resource menu 0x6E, with the
// entries the program sets at run time, shown by the dialog program as a list of its
// enabled entries in menu order (sub-menus inline, separators and disabled entries
// left out, radio marks in a column of their own).
#include "platform/shell/ResourceLibrary.h"

#include <optional>
#include <string>
#include <vector>

inline constexpr int kContextMenuResource = 0x6E;
// Where the filter entries and the display profiles' entries sit in the context menu.
inline constexpr size_t kFilterMenuPosition = 2;
inline constexpr size_t kProfileMenuPosition = 14;
// The commands of the filter entries: 2000 + the filter's index, at most 100.
inline constexpr int kFirstFilterCommand = 2000;
inline constexpr size_t kMaxFilterEntries = 100;

class ContextMenu {
public:
    // The context menu of the library's menu 0x6E; nothing when there is none.
    static std::optional<ContextMenu> Load(const ResourceLibrary* resources);

    // The entry at the position of the context menu; null past its end.
    MenuItemResource* At(size_t position);
    // The first entry of the command, searched through the sub-menus; null when none.
    MenuItemResource* FindCommand(int command);
    // Empties the filter sub-menu and fills it with one entry per name (at most 100),
    // or with one disabled entry of that text when there are none.
    void SetFilterEntries(const std::vector<std::wstring>& names, const std::wstring& noFilterText);

    // The entries, with what was set at run time.
    const std::vector<MenuItemResource>& Entries() const { return items_; }

    // The dialog program's arguments that list the enabled entries.
    std::vector<std::string> DialogArguments() const;
    // The command of the listed entry the dialog printed; nothing for a cancel or for
    // a line that names no listed entry.
    std::optional<int> ChosenCommand(const std::string& output) const;

private:
    explicit ContextMenu(std::vector<MenuItemResource> items) : items_(std::move(items)) {}

    std::vector<MenuItemResource> items_;
};
