/*
 * Loads menus from a line-based resource text and checks the tree that comes out of it. Describe
 * flattens a tree into one string, so a single comparison covers order, nesting, kinds and marks.
 * One test feeds the loader a small text with good and malformed entries; the other loads the
 * program's own resource file and checks places in its context menu and two dialogs.
 */
#include <gtest/gtest.h>

#include "platform/shell/ResourceLibrary.h"
#include "support/TemporaryFolder.h"

#include <fstream>
#include <string>

namespace {

using Kind = MenuItemResource::Kind;

// "<kind><command>[d][r]:<text>" per entry, sub-menus in brackets.
std::string Describe(const std::vector<MenuItemResource>& items)
{
    std::string text;
    for (const MenuItemResource& item : items) {
        if (!text.empty())
            text += " ";
        if (item.kind == Kind::Separator) {
            text += "-";
            continue;
        }
        // A popup prints P in place of its command, so a command number set on a popup would not
        // show in a comparison.
        text += item.kind == Kind::Popup ? "P" : std::to_string(item.command);
        // The marks print as d then r whatever their order in the text: the "rd" of command 20
        // comes out as "20dr".
        text += item.disabled ? "d" : "";
        text += item.radioMark ? "r" : "";
        text += ":" + std::string(item.text.begin(), item.text.end());
        if (item.kind == Kind::Popup)
            text += "[" + Describe(item.items) + "]";
    }
    return text;
}

TEST(ResourceLibraryTest, MenuLinesNestByLevel)
{
    test_support::TemporaryFolder folder;
    // The number after the menu's id is the level. Sub opens at level 1, so the level 2 entry goes
    // into it, and the level 1 lines after that belong to Bar again.
    std::ofstream(folder.File("resources.txt")) << "text 1 One\n"
                                                   "menu 7 0 popup - Bar\n"
                                                   "menu 7 1 10 - Open\n"
                                                   "menu 7 1 popup d Sub\n"
                                                   "menu 7 2 20 rd Two words\n"
                                                   "menu 7 1 separator -\n"
                                                   "menu 7 1 30 r Last\n"
                                                   // Malformed entries are dropped:
                                                   // a level without a sub-menu
                                                   // above it, an unknown mark, a
                                                   // command that is no number.
                                                   "menu 7 3 40 - Too deep\n"
                                                   "menu 7 1 50 x Bad mark\n"
                                                   "menu 7 1 6x - Bad command\n"
                                                   "menu 8 1 60 - No bar\n";
    const std::unique_ptr<ResourceLibrary> library = ResourceLibrary::Load(folder.File("resources.txt"));
    ASSERT_NE(library, nullptr);
    const std::vector<MenuItemResource>* menu = library->FindMenu(7);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Describe(*menu), "P:Bar[10:Open Pd:Sub[20dr:Two words] - 30r:Last]");
    EXPECT_EQ(library->LoadString(1), L"One");
    EXPECT_EQ(library->FindMenu(9), nullptr);
    // Menu 8 is found though its only entry was dropped for having no popup at level 0; an id the
    // text never names, such as 9, gives null.
    ASSERT_NE(library->FindMenu(8), nullptr);
    EXPECT_TRUE(library->FindMenu(8)->empty());
}

TEST(ResourceLibraryTest, TheProgramsContextMenuHasItsSubMenusInPlace)
{
    const std::unique_ptr<ResourceLibrary> library = ResourceLibrary::Load(LUMARO_RESOURCE_FILE);
    ASSERT_NE(library, nullptr);
    const std::vector<MenuItemResource>* menu = library->FindMenu(0x6E);
    ASSERT_NE(menu, nullptr);
    ASSERT_FALSE(menu->empty());
    const std::vector<MenuItemResource>& context = menu->front().items;
    // This has to be an ASSERT, because index 14 is read below.
    ASSERT_GT(context.size(), 14u);
    EXPECT_EQ(context[2].kind, Kind::Popup);
    EXPECT_EQ(context[14].kind, Kind::Popup);
    EXPECT_EQ(context[14].items.size(), 6u);
    EXPECT_NE(library->FindDialog(0x81), nullptr);
    EXPECT_NE(library->FindDialog(0x8C), nullptr);
}

}
