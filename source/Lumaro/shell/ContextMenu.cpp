/*
 * Holds an editable copy of the context menu, turns it into a flat list for the dialog program,
 * and maps the dialog's printed answer back to a command. Load makes the copy, the caller then
 * adjusts entries through At, FindCommand and SetFilterEntries, and DialogArguments lists the
 * result. ChosenCommand collects the entries afresh, so the menu should not change between showing
 * the list and reading the answer.
 */
#include "Lumaro/shell/ContextMenu.h"

#include "platform/text/Utf.h"

namespace {

using Items = std::vector<MenuItemResource>;

// Searches depth first in menu order, disabled entries included. The pointer leads into the menu's
// own vectors and lasts until the vector holding the entry is changed.
MenuItemResource* Find(Items& items, int command)
{
    for (MenuItemResource& item : items) {
        if (item.kind == MenuItemResource::Kind::Command && item.command == command)
            return &item;
        if (item.kind == MenuItemResource::Kind::Popup) {
            if (MenuItemResource* found = Find(item.items, command))
                return found;
        }
    }
    return nullptr;
}

// The enabled command entries in menu order, the enabled sub-menus' inline.
void CollectShown(const Items& items, std::vector<const MenuItemResource*>& shown)
{
    for (const MenuItemResource& item : items) {
        if (item.disabled)
            continue;
        if (item.kind == MenuItemResource::Kind::Command)
            shown.push_back(&item);
        else if (item.kind == MenuItemResource::Kind::Popup)
            CollectShown(item.items, shown);
    }
}

}

std::optional<ContextMenu> ContextMenu::Load(const ResourceLibrary* resources)
{
    const Items* bar = resources != nullptr ? resources->FindMenu(kContextMenuResource) : nullptr;
    if (bar == nullptr || bar->empty() || bar->front().kind != MenuItemResource::Kind::Popup)
        return std::nullopt;
    // The items are copied, so later changes leave the library's menu as it was.
    return ContextMenu(bar->front().items);
}

MenuItemResource* ContextMenu::At(size_t position)
{
    return position < items_.size() ? &items_[position] : nullptr;
}

MenuItemResource* ContextMenu::FindCommand(int command)
{
    return Find(items_, command);
}

void ContextMenu::SetFilterEntries(const std::vector<std::wstring>& names, const std::wstring& noFilterText)
{
    MenuItemResource* filters = At(kFilterMenuPosition);
    if (filters == nullptr || filters->kind != MenuItemResource::Kind::Popup)
        return;
    // Pointers obtained earlier to entries of this sub-menu are invalid from here on.
    filters->items.clear();
    for (size_t index = 0; index < names.size() && index < kMaxFilterEntries; ++index) {
        MenuItemResource entry;
        // The index is added to the first command, so the fourth name (index 3) gets 2003.
        entry.command = kFirstFilterCommand + static_cast<int>(index);
        entry.text = names[index];
        filters->items.push_back(std::move(entry));
    }
    // This entry is disabled, so Entries() contains it but the dialog's list leaves it out.
    if (filters->items.empty()) {
        MenuItemResource entry;
        entry.command = kFirstFilterCommand;
        entry.text = noFilterText;
        entry.disabled = true;
        filters->items.push_back(std::move(entry));
    }
}

std::vector<std::string> ContextMenu::DialogArguments() const
{
    // Each row has three cells: mark, text and command number. The number's column is hidden yet
    // is the one printed, which is what ChosenCommand expects. The closing "--" keeps an entry
    // text that starts with a dash from being taken as an option.
    std::vector<std::string> arguments{
        "--list",      "--title=Lumaro",  "--text=",          "--column=",     "--column=Command",
        "--column=Id", "--hide-column=3", "--print-column=3", "--hide-header", "--"};
    std::vector<const MenuItemResource*> shown;
    CollectShown(items_, shown);
    for (const MenuItemResource* item : shown) {
        arguments.push_back(item->radioMark ? "\u25CF" : "");
        arguments.push_back(WideToUtf8(item->text));
        arguments.push_back(std::to_string(item->command));
    }
    return arguments;
}

std::optional<int> ContextMenu::ChosenCommand(const std::string& output) const
{
    // Without a line break find gives npos, and substr then takes the whole output.
    std::string line = output.substr(0, output.find('\n'));
    std::vector<const MenuItemResource*> shown;
    CollectShown(items_, shown);
    for (const MenuItemResource* item : shown) {
        // Compared as text, so the empty output of a cancel matches no entry and needs no parsing.
        if (std::to_string(item->command) == line)
            return item->command;
    }
    return std::nullopt;
}
