/*
 * Reads a line-based text file once into three maps keyed by id, then answers lookups from them.
 * Load takes the kind and id off each line and passes the remainder to the branch for that kind;
 * texts lose their escapes and become wide strings on the way. Menu entries arrive flat, each with
 * a level, and AddMenuItem rebuilds the tree from their order. An entry that does not parse is
 * skipped without failing the load.
 */
#include "platform/shell/ResourceLibrary.h"

#include "platform/shell/DialogBox.h"
#include "platform/text/Utf.h"

#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace {

// Replaces each backslash-n pair while the text is still UTF-8, where those two bytes cannot occur
// inside a longer character.
std::wstring Unescape(std::string text)
{
    for (size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 1))
        text.replace(at, 2, "\n");
    return Utf8ToWide(text);
}

// The rest of the line after the words already read, without its leading blanks.
std::string Rest(std::istringstream& words)
{
    std::string rest;
    std::getline(words >> std::ws, rest);
    return rest;
}

std::vector<int> ParseButtons(const std::string& text)
{
    std::vector<int> buttons;
    std::istringstream names(text);
    // Names other than these two are passed over, so "OK,Help" gives just IDOK.
    for (std::string name; std::getline(names, name, ',');) {
        if (name == "OK")
            buttons.push_back(IDOK);
        else if (name == "Cancel")
            buttons.push_back(IDCANCEL);
    }
    return buttons;
}

// "<level> <item> <marks> <text>"; nothing for a malformed entry.
std::optional<std::pair<size_t, MenuItemResource>> ParseMenuItem(std::istringstream& words)
{
    size_t level = 0;
    std::string item;
    std::string marks;
    if (!(words >> level >> item >> marks))
        return std::nullopt;
    MenuItemResource entry;
    if (item == "popup") {
        entry.kind = MenuItemResource::Kind::Popup;
    } else if (item == "separator") {
        entry.kind = MenuItemResource::Kind::Separator;
    } else {
        size_t used = 0;
        try {
            entry.command = std::stoi(item, &used);
        } catch (const std::exception&) {
            return std::nullopt;
        }
        // stoi stops at the first character that is no digit: "12x" gives 12 with used at 2, and
        // the length of 3 exposes the leftover.
        if (used != item.size())
            return std::nullopt;
    }
    if (marks != "-") {
        for (const char mark : marks) {
            if (mark == 'd')
                entry.disabled = true;
            else if (mark == 'r')
                entry.radioMark = true;
            else
                return std::nullopt;
        }
    }
    entry.text = Unescape(Rest(words));
    return std::make_pair(level, std::move(entry));
}
}

std::unique_ptr<ResourceLibrary> ResourceLibrary::Load(const std::string& path)
{
    std::ifstream file(path);
    if (!file)
        return nullptr;
    auto library = std::make_unique<ResourceLibrary>();
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream words(line);
        std::string kind;
        int id = 0;
        // A remark such as "# 5 dialogs" does parse here, with "#" as its kind, and then matches
        // no branch.
        if (!(words >> kind >> id))
            continue;
        if (kind == "text") {
            library->texts_[id] = Unescape(Rest(words));
        } else if (kind == "dialog") {
            std::string buttons;
            if (!(words >> buttons))
                continue;
            // Indexing creates the template or finds the one an earlier check line made, so check
            // boxes already read are kept.
            DialogTemplate& dialog = library->dialogs_[id];
            dialog.buttons = ParseButtons(buttons);
            dialog.message = Unescape(Rest(words));
        } else if (kind == "check") {
            int box = 0;
            if (words >> box)
                library->dialogs_[id].checkBoxes.push_back({box, Unescape(Rest(words))});
        } else if (kind == "menu") {
            if (auto entry = ParseMenuItem(words))
                library->AddMenuItem(id, entry->first, std::move(entry->second));
        }
    }
    return library;
}

std::wstring ResourceLibrary::LoadString(int id) const
{
    const auto found = texts_.find(id);
    return found != texts_.end() ? found->second : std::wstring();
}

const DialogTemplate* ResourceLibrary::FindDialog(int id) const
{
    const auto found = dialogs_.find(id);
    return found != dialogs_.end() ? &found->second : nullptr;
}

const std::vector<MenuItemResource>* ResourceLibrary::FindMenu(int id) const
{
    const auto found = menus_.find(id);
    return found != menus_.end() ? &found->second : nullptr;
}

void ResourceLibrary::AddMenuItem(int id, size_t level, MenuItemResource item)
{
    // Follows the last entry at each depth: level 2 goes through the bar's last popup and that
    // popup's last popup. The menu exists from here on, even when its entry is then dropped.
    std::vector<MenuItemResource>* items = &menus_[id];
    for (size_t depth = 0; depth < level; ++depth) {
        if (items->empty() || items->back().kind != MenuItemResource::Kind::Popup)
            return;
        items = &items->back().items;
    }
    items->push_back(std::move(item));
}
