// The on-screen keyboard: cycling a key's characters, handing back the character reached,
// layouts from the files beside the module and the user's choice in the registry.
#include "LumaroControls/Keyboard.h"
#include "LumaroControls/ControlsTestHelpers.h"
#include "LumaroControls/KeyboardLayouts.h"
#include "common/Settings.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryKey.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace controls_test;

namespace {

using Events = std::vector<std::string>;

// Each test writes its layout files, calls Load and then presses keys. The layouts live in a
// shared object that outlasts the fixture, so a test must load its own set, even an empty one,
// before it relies on what a key gives. The element and the keyboard are two interfaces of one
// control.
class KeyboardTest : public testing::Test {
protected:
    // The temporary stream closes at the end of the statement, so the file is complete before Load
    // reads it. The name is appended directly to the path, which therefore has to end in a
    // separator.
    void Write(const std::string& name, const std::string& xml) { std::ofstream(layouts.Path() + name) << xml; }

    // The layouts written so far, loaded as the module loads its own.
    void Load() { KeyboardLayouts::Shared().LoadFrom(layouts.Path()); }

    // The text of the pending key as it stands now. The string returned belongs to the caller and
    // is freed here; a null one becomes "(null)" so that it cannot pass for an empty text.
    std::wstring Key()
    {
        BSTR key = nullptr;
        EXPECT_EQ(keyboard->GetKey(&key), S_OK);
        std::wstring text = key ? key : L"(null)";
        SysFreeString(key);
        return text;
    }

    // The character handed back by a press; "(none)" when none was.
    std::wstring Press(const wchar_t* button)
    {
        // Null and empty mean different things here: the same key pressed again hands back null,
        // shown as "(none)", while a new key with nothing pending before it hands back an empty
        // string.
        Bstr text(button);
        BSTR old = nullptr;
        EXPECT_EQ(keyboard->PressButton(text.Get(), &old), S_OK);
        std::wstring handed = old ? old : L"(none)";
        SysFreeString(old);
        return handed;
    }

    folder_test::IsolatedFolders folders;
    folder_test::TemporaryFolder layouts;
    ComPtr<IControlElement> element = CreateControl(L"keyboard");
    ComPtr<ILumaroKeyboard> keyboard = Face<ILumaroKeyboard>(element.Get());
};

// Key 2 has alternative letters, key 3 has only plain ones and key 4 has none to show. Key 4 also
// appears twice and one element has no button, to show which elements count.
const char kPhone[] = "<keyboard><key button='2' chars='abc2' display='abc' alt='ABC'/>"
                      "<key button='3' chars='def3' display='def'/><!-- a comment -->"
                      "<key button='4' chars='x'/><key chars='ignored'/>"
                      "<key button='4' chars='ghi4'/></keyboard>";

} // namespace

TEST_F(KeyboardTest, RepeatedPressesCycleAndAnotherKeyHandsBackTheCharacter)
{
    Write("English.keyboard", kPhone);
    Load();
    // Key 2 has four characters, so the fifth press comes round to the first again.
    const wchar_t* const cycle[] = {L"a", L"b", L"c", L"2", L"a"};
    EXPECT_EQ(Press(L"2"), L"") << "no key was pending";
    EXPECT_EQ(Key(), cycle[0]);
    for (int press = 1; press < 5; ++press) {
        EXPECT_EQ(Press(L"2"), L"(none)") << "the same key hands nothing back";
        EXPECT_EQ(Key(), cycle[press]);
    }
    // The star hands back the pending character but does not become the pending key, so the press
    // of 3 that follows is handed the same "a". Key 5 further down is not in the layout either,
    // yet it does become the pending key.
    EXPECT_EQ(Press(L"*"), L"a") << "the pending character";
    EXPECT_EQ(Key(), L"a") << "the key and index stay";
    EXPECT_EQ(Press(L"3"), L"a");
    EXPECT_EQ(Key(), L"d");
    // Key 3 is pending here and has four characters; after key 5, which has none, the answer turns
    // to false.
    VARIANT_BOOL multiple = VARIANT_FALSE;
    keyboard->IsMultiple(&multiple);
    EXPECT_EQ(multiple, VARIANT_TRUE);
    EXPECT_EQ(Press(L"4"), L"d");
    EXPECT_EQ(Key(), L"g") << "a later element for the key replaces an earlier one";
    EXPECT_EQ(Press(L"5"), L"g");
    EXPECT_EQ(Key(), L"") << "a key not in the layout has no characters";
    keyboard->IsMultiple(&multiple);
    EXPECT_EQ(multiple, VARIANT_FALSE);
    EXPECT_EQ(keyboard->PressButton(nullptr, nullptr), E_INVALIDARG);
    // Resetting drops the pending key, so the next press has only an empty string to hand back.
    element->ResetState();
    EXPECT_EQ(Press(L"#"), L"");
}

TEST_F(KeyboardTest, TheLettersHighlightFollowsThePendingCharacter)
{
    Write("English.keyboard", kPhone);
    Load();
    // The highlighted letter is read from the class itself, so the element is cast to it.
    Keyboard& control = *static_cast<Keyboard*>(element.Get());
    Press(L"2");
    Press(L"2");
    // Letters count from zero: two presses reach "b", which is index 1. Two more reach "2", the
    // fourth character, which has no place among the three letters.
    EXPECT_EQ(control.HighlightedLetter(), 1) << "the second letter of \"ABC\"";
    Press(L"2");
    Press(L"2");
    EXPECT_EQ(control.HighlightedLetter(), -1) << "\"2\" is not among the letters";
    Press(L"4");
    EXPECT_EQ(control.HighlightedLetter(), -1) << "no letters shown";
}

TEST_F(KeyboardTest, EnglishIsChosenFirstAndTheChoiceIsSaved)
{
    // Greek is written first and yet English is chosen. The unclosed file and the one with another
    // extension must not become layouts: the steps below meet only two names before they wrap.
    Write("Greek.keyboard", "<keyboard><key button='2' chars='xyz'/></keyboard>");
    Write("English.keyboard", kPhone);
    Write("Broken.keyboard", "<keyboard>");
    Write("notes.txt", "<keyboard/>");
    Load();
    EXPECT_EQ(KeyboardLayouts::Shared().CurrentName(), L"English");
    Press(L"2");
    EXPECT_EQ(keyboard->ChangeKeyboard(VARIANT_TRUE), S_OK);
    EXPECT_EQ(Key(), L"") << "the pending key is cleared";
    EXPECT_EQ(KeyboardLayouts::Shared().CurrentName(), L"Greek");
    wchar_t saved[128] = {};
    // The size goes in as bytes, not as a count of characters.
    DWORD size = sizeof(saved);
    Settings::GetString(L"Keyboard", L"", saved, &size);
    EXPECT_STREQ(saved, L"Greek");
    Press(L"2");
    EXPECT_EQ(Key(), L"x");
    keyboard->ChangeKeyboard(VARIANT_TRUE);
    EXPECT_EQ(KeyboardLayouts::Shared().CurrentName(), L"English") << "wraps at the end";
    keyboard->ChangeKeyboard(VARIANT_FALSE);
    EXPECT_EQ(KeyboardLayouts::Shared().CurrentName(), L"Greek") << "and at the start";

    // The saved name wins on the next load, compared without case.
    RegistryKey key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, Settings::ProductKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_SET_VALUE, nullptr, key.Put(), nullptr),
              ERROR_SUCCESS);
    // The array's size includes the terminating zero, which belongs to the data of a REG_SZ value.
    // The capitals differ from the file name on purpose, for the comparison without case.
    const wchar_t greek[] = L"GREEK";
    RegSetValueExW(key.Get(), L"Keyboard", 0, REG_SZ, reinterpret_cast<const BYTE*>(greek), sizeof(greek));
    Load();
    EXPECT_EQ(KeyboardLayouts::Shared().CurrentName(), L"Greek");
}

TEST_F(KeyboardTest, NoLayoutLeavesEveryKeyEmpty)
{
    // Loading the empty folder clears out the layouts that an earlier test may have left in the
    // shared object.
    Load();
    EXPECT_EQ(keyboard->ChangeKeyboard(VARIANT_TRUE), S_OK);
    EXPECT_EQ(KeyboardLayouts::Shared().CurrentName(), L"");
    // An empty string and not "(none)": the key counts as newly pressed even though no layout
    // gives it characters.
    EXPECT_EQ(Press(L"2"), L"");
    EXPECT_EQ(Key(), L"");
}

TEST_F(KeyboardTest, DrawHighlightsThePendingCharacterInTheNumberOrTheLetters)
{
    Write("English.keyboard", kPhone);
    Load();
    PlacedControl placed(L"keyboard",
                         L"<keyboard image-button='key' font-number='num' font-number-pressed='numP' "
                         L"font-letter='let' font-letter-pressed='letP' button-height='10' "
                         L"margin-number='1,1,1,1' margin-letter='2,2,0,0'/>");
    // Twelve keys in three columns and four rows make cells of 30 x 20. A button height of 10
    // leaves the lower 10 pixels of each cell for the letters.
    placed.site->width = 90;
    placed.site->height = 80;
    // From here on Press works on the placed control, whose drawing is recorded, and not on the
    // one the fixture made.
    keyboard = Face<ILumaroKeyboard>(placed.element.Get());
    // Both pressed fonts have names that end in a capital P, so "P " picks out the highlight lines
    // and no others.
    const auto highlights = [&placed] {
        Events pressed;
        for (const std::string& line : placed.Drawn())
            if (line.find("P ") != std::string::npos)
                pressed.push_back(line);
        return pressed;
    };
    const Events first = placed.Drawn();
    // One clear, an image and a number for each of twelve keys, and letters for keys 2 and 3 make
    // 27 lines; key 4 has no letters to show.
    ASSERT_EQ(first.size(), 1u + 12 * 2 + 2) << "every key and number; letters where the layout has them";
    EXPECT_EQ(Events(first.begin(), first.begin() + 3),
              (Events{"L0 clear", "image key/key 0,0 30x10 L0", "text '1' num 0,0 30x10 margin 1,1,1,1/0 L0"}));
    EXPECT_EQ(first[24], "text '#' num 60,60 30x10 margin 1,1,1,1/0 L0");
    EXPECT_EQ(first[25], "text 'ABC' let 30,10 30x10 margin 2,2,0,0/0 L0") << "the alternative letters are shown";
    Press(L"2");
    Press(L"2");
    // The range is a start and a length: 1,1 covers only the "B".
    EXPECT_EQ(highlights(), Events{"text 'ABC' letP 30,10 30x10 margin 2,2,0,0/0 range 1,1 L0"});
    Press(L"2");
    Press(L"2");
    EXPECT_EQ(highlights(), Events{"text '2' numP 30,0 30x10 margin 1,1,1,1/0 range 0,1 L0"});
    // Keys as high as their row leave no room for letters.
    placed.site->height = 40;
    // Four rows in 40 pixels are 10 high, the same as the button, so both letter lines go and the
    // highlight is the one line added to the 25 of the clear, images and numbers.
    const Events low = placed.Drawn();
    EXPECT_EQ(low.size(), 1u + 12 * 2 + 1);
    EXPECT_EQ(low[5], "text '2' numP 30,0 30x10 margin 1,1,1,1/0 range 0,1 L0") << "over the number it highlights";
}
