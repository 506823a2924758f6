/*
 * Checks the input map and its name tables through text: each case writes a few map files, loads
 * them, turns one lookup into a string and compares that with the expected one. LoadedInputMap
 * does the writing and loading, while small helpers turn rows, records and lists into text in
 * which "not found" and "found but empty" stay apart. A second test loads the shipped maps instead
 * and follows every bound name to its button.
 */
#include <gtest/gtest.h>

#include "Lumaro/shell/InputMap.h"
#include "Lumaro/shell/InputNames.h"
#include "common/LumaroUIExtTypeLibrary.h"
#include "platform/script/TypeLibraries.h"
#include "platform/text/Utf.h"
#include "support/TemporaryFolder.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

namespace {

using MapFiles = std::map<std::string, std::string>;

// A program folder and a data folder holding the given files ("data/" names go to the
// data folder), with an input map loaded from them.
class LoadedInputMap {
public:
    // A case without files still loads the map, so it also runs with every map file absent.
    explicit LoadedInputMap(const MapFiles& files)
    {
        // The folder has to exist before the loop, since a stream does not create the directories
        // of its path.
        std::filesystem::create_directory(folder_.File("data"));
        for (const auto& [name, text] : files)
            std::ofstream(folder_.File(name)) << text;
        // The streams above are temporaries, closed at the end of their statements, so the files
        // are complete on disk here. Learned codes are a separate step after Load, which has told
        // the map its folders.
        map_.Load(ProgramFolder(), ProgramFolder() + L"data/");
        map_.LoadLearnedCodes();
    }
    // Ends with a slash, so that a file or folder name can be appended directly, as the
    // constructor does with "data/".
    std::wstring ProgramFolder() const { return Utf8ToWide(folder_.Path() + "/"); }
    std::string File(const std::string& name) const { return folder_.File(name); }
    InputMap& Map() { return map_; }

private:
    // Declared before the map, so the folder exists before the map is built and is destroyed after
    // it.
    test_support::TemporaryFolder folder_;
    InputMap map_;
};

// Gives "none" for a missing row, because 0 is a real value: vmsgNil is found and gives "0".
std::wstring Found(const NameTableRow* row)
{
    return row ? std::to_wstring(row->value) : L"none";
}

// Joins the values with single blanks, in their order: 5 and 7 give "5 7". An empty list gives an
// empty text.
std::wstring Listed(const std::vector<int32_t>& values)
{
    std::wstring text;
    for (int32_t value : values)
        text += (text.empty() ? L"" : L" ") + std::to_wstring(value);
    return text;
}

// A missing button gives "none", whereas a button without commands gives an empty text.
std::wstring Commands(const ButtonRecord* record)
{
    return record ? Listed(record->vmsgs) : L"none";
}

// Makes an observation that builds a fresh name table from the rows and looks the name up, leaving
// the loaded map unused. The name is captured as a pointer, so it must outlive the case, as the
// string literals passed here do.
std::function<std::wstring(LoadedInputMap&)> InTable(std::span<const NameTableRow> (*rows)(), const wchar_t* name)
{
    return [rows, name](LoadedInputMap&) {
        NameTable table;
        table.Build(rows());
        return Found(table.Find(name));
    };
}

// The two Play buttons are kept apart by Stop, so merging has to work for buttons that are not
// neighbours. The first brings 21 and the second adds 22 and vmsgStop, which is 23, giving "21 22
// 23". Only the first has a menu command, and looking up 40001 must reach the merged list too.
const char kTwoPlays[] = R"(<buttons>
  <button name="Play" cmd="40001"><vkey code="21"/></button>
  <button name="Stop"><vkey code="vmsgStop"/></button>
  <button name="Play"><vkey code="22"/><vkey code="vmsgStop"/></button>
</buttons>)";

// The first two entries mean the same key, as VK_F5 is 0x74, which is 116. The one given by name
// keeps its ctrl state and is found with modifier 2; the one given by number loses it and is found
// with modifier 0. VK_F6 (0x75) has no type and VK_F7 (0x76) an unknown one, so both must stay
// unbound.
const char kKeys[] = R"(<keys>
  <key name="VK_F5" type="vk" state="ctrl" mapto="Refresh"/>
  <key name="116" type="vk" state="ctrl" mapto="Plain"/>
  <key name="VK_F6" mapto="Untyped"/>
  <key name="VOLUME_UP" type="appcmd" state="shift" mapto="Louder"/>
  <key name="OEM2" type="remote" mapto="Extra"/>
  <key name="VK_F7" type="key" mapto="Unknown type"/>
</keys>)";

TEST(InputMapTest, NameTablesAndMapFiles)
{
    // One row of the test: the files to write, the lookup to make on the loaded map, and the text
    // it must give. The description is used only to name the case when it fails.
    struct Case {
        const char* what;
        MapFiles files;
        std::function<std::wstring(LoadedInputMap&)> observe;
        std::wstring expected;
    };
    // Modifiers appear in two forms here. ModifierFromName gives them shifted by 30, so ctrl is 2
    // << 30 = 2147483648, while KeyName and AppCommandName take the plain number, 2 for ctrl and 1
    // for shift.
    const Case cases[] = {
        {"a command name in the wrong case is not found", {}, InTable(VmsgNames, L"vmsgnil"), L"none"},
        {"a command name as written is found", {}, InTable(VmsgNames, L"vmsgNil"), L"0"},
        {"the last command", {}, InTable(VmsgNames, L"vmsgQANStart"), L"87"},
        {"VK_F24 is 0x87", {}, InTable(VirtualKeyNames, L"VK_F24"), L"135"},
        {"VK_OEM_COMMA is 0xBC", {}, InTable(VirtualKeyNames, L"VK_OEM_COMMA"), L"188"},
        {"an application command with its prefix is not found",
         {},
         InTable(AppCommandNames, L"APPCOMMAND_VOLUME_UP"),
         L"none"},
        {"VOLUME_UP is 10", {}, InTable(AppCommandNames, L"VOLUME_UP"), L"10"},
        {"MEDIA_CHANNEL_DOWN is 52", {}, InTable(AppCommandNames, L"MEDIA_CHANNEL_DOWN"), L"52"},
        {"the Xcard SEL button is 7", {}, InTable(XcardButtonNames, L"SEL"), L"7"},
        {"the Xcard ENT button is 37", {}, InTable(XcardButtonNames, L"ENT"), L"37"},
        {"the media remote's OEM2 is 15", {}, InTable(MediaRemoteButtonNames, L"OEM2"), L"15"},
        {"Ctrl in capitals is no modifier",
         {},
         [](LoadedInputMap&) { return std::to_wstring(InputMap::ModifierFromName(L"Ctrl")); },
         L"0"},
        {"ctrl is 2 shifted by 30",
         {},
         [](LoadedInputMap&) { return std::to_wstring(InputMap::ModifierFromName(L"ctrl")); },
         L"2147483648"},
        {"a document element Buttons gives no buttons",
         {{"remote.xml", R"(<Buttons><button name="Play"><vkey code="21"/></button></Buttons>)"}},
         [](LoadedInputMap& loaded) { return Commands(loaded.Map().MessagesForName(L"Play")); },
         L"none"},
        {"two buttons named Play are merged in order",
         {{"remote.xml", kTwoPlays}},
         [](LoadedInputMap& loaded) { return Commands(loaded.Map().MessagesForName(L"Play")); },
         L"21 22 23"},
        {"the merged button keeps the first menu command",
         {{"remote.xml", kTwoPlays}},
         [](LoadedInputMap& loaded) { return Commands(loaded.Map().MessagesForCommand(40001)); },
         L"21 22 23"},
        {"a number and a command name give the same command, 0 and other text nothing",
         {{"remote.xml",
           R"(<buttons><button name="Go"><vkey code="21"/><vkey code="0"/><vkey code="vmsgPlay"/>)"
           R"(<vkey code="Play"/></button></buttons>)"}},
         [](LoadedInputMap& loaded) { return Commands(loaded.Map().MessagesForName(L"Go")); },
         L"21 21"},
        {"hand-indented and namespaced maps read alike",
         {{"remote.xml",
           "<m:buttons xmlns:m=\"urn:x\">\n\t<m:button name=\"Go\">\n\t\t<vkey code=\"7\"/>\n"
           "\t</m:button>\n</m:buttons>\n"}},
         [](LoadedInputMap& loaded) { return Commands(loaded.Map().MessagesForName(L"Go")); },
         L"7"},
        {"a broken file is skipped",
         {{"remote.xml", "<buttons><button name=\"Go\">"}},
         [](LoadedInputMap& loaded) { return Commands(loaded.Map().MessagesForName(L"Go")); },
         L"none"},
        {"VK_F5 with ctrl maps 0x74 with Ctrl",
         {{"keyboard.xml", kKeys}},
         [](LoadedInputMap& loaded) { return loaded.Map().KeyName(0x74, 2); },
         L"Refresh"},
        {"the same key named 116 maps the plain key, ignoring the state",
         {{"keyboard.xml", kKeys}},
         [](LoadedInputMap& loaded) { return loaded.Map().KeyName(116, 0); },
         L"Plain"},
        {"a key without a type is skipped",
         {{"keyboard.xml", kKeys}},
         [](LoadedInputMap& loaded) { return loaded.Map().KeyName(0x75, 0); },
         L""},
        {"a key of an unknown type is skipped",
         {{"keyboard.xml", kKeys}},
         [](LoadedInputMap& loaded) { return loaded.Map().KeyName(0x76, 0); },
         L""},
        {"an application command with shift",
         {{"keyboard.xml", kKeys}},
         [](LoadedInputMap& loaded) { return loaded.Map().AppCommandName(10, 1); },
         L"Louder"},
        {"a media remote button",
         {{"keyboard.xml", kKeys}},
         [](LoadedInputMap& loaded) { return loaded.Map().RemoteButtonName(15); },
         L"Extra"},
        {"an Xcard button by its label, the later entry winning",
         {{"xcardremote.xml",
           R"(<buttons><button name="SEL" mapto="Ok"/><button name="SEL" mapto="Enter"/>)"
           R"(<button name="Nope" mapto="Lost"/></buttons>)"}},
         [](LoadedInputMap& loaded) { return loaded.Map().XcardButtonName(7); },
         L"Enter"},
        {"a Streamzap button by its code",
         {{"streamzap.xml", R"(<buttons><button code="12" mapto="Up"/></buttons>)"}},
         [](LoadedInputMap& loaded) { return loaded.Map().StreamzapButtonName(12); },
         L"Up"},
        {"learned codes name their buttons, two names for one code being kept",
         {{"data/remote.xml",
           R"(<buttons><button name="Up"><code>A1</code><code/></button>)"
           R"(<button name=""><code>B2</code></button><button name="Down"><code>A1</code>)"
           R"(<code>C3</code></button></buttons>)"}},
         [](LoadedInputMap& loaded) {
             // C3 belongs to Down, B2 to a button with an empty name, and ZZ to none. The last two
             // both give an empty text, hence "Down,,". A1 has two names and is not looked up, so
             // the case does not settle which of them wins.
             return loaded.Map().NameForCode(L"C3") + L"," + loaded.Map().NameForCode(L"B2") + L","
                 + loaded.Map().NameForCode(L"ZZ");
         },
         L"Down,,"},
        {"learned codes are gone after the file is deleted and they are reloaded",
         {{"data/remote.xml", R"(<buttons><button name="Up"><code>A1</code></button></buttons>)"}},
         [](LoadedInputMap& loaded) {
             // Read before the file goes, to show that the code had been learned. The reload must
             // then empty the list rather than keep the old entries when it finds no file, which
             // gives "Up,".
             const std::wstring before = loaded.Map().NameForCode(L"A1");
             std::filesystem::remove(loaded.File("data/remote.xml"));
             loaded.Map().LoadLearnedCodes();
             return before + L"," + loaded.Map().NameForCode(L"A1");
         },
         L"Up,"},
        {"the demo list keeps command names in order and skips the rest",
         {{"demo.xml",
           R"(<demo><message name="vmsgDown"/><message name="Down"/><message name="vmsgSelect"/>)"
           R"(<message/></demo>)"}},
         [](LoadedInputMap& loaded) {
             // vmsgDown is 5 and vmsgSelect 7. "Down" lacks the prefix and so is no command name,
             // and the last message has no name at all.
             std::vector<int32_t> list;
             loaded.Map().LoadDemoMessages(loaded.ProgramFolder() + L"demo.xml", list);
             return Listed(list);
         },
         L"5 7"},
        {"the command names are constants of the program's type library",
         {},
         [](LoadedInputMap&) {
             // Must come before the search, which looks among the registered libraries.
             RegisterLumaroUIExtTypeLibrary();
             std::vector<TypeLibraryConstant> constants;
             FindTypeLibrary(LIBID_LumaroUIExt, 1, 0, &constants);
             std::wstring found;
             // The text follows the order of the library's constants, so the expected string also
             // requires vmsgPlay to come before vmsgQANStart.
             for (const TypeLibraryConstant& constant : constants)
                 if (constant.name == L"vmsgPlay" || constant.name == L"vmsgQANStart")
                     found += constant.name + L"=" + std::to_wstring(constant.value) + L" ";
             return found;
         },
         L"vmsgPlay=21 vmsgQANStart=87 "},
    };
    // Each case gets its own folder and map, so nothing carries over from one to the next, and a
    // failed comparison does not stop the cases after it.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        LoadedInputMap loaded(test.files);
        // Compared as UTF-8, which the test's failure message prints as readable text.
        EXPECT_EQ(WideToUtf8(test.observe(loaded)), WideToUtf8(test.expected));
    }
}

// Every key and button the shipped maps bind names a button of the shipped "remote.xml",
// and the demo walks somewhere.
TEST(InputMapTest, ShippedMapsNameOnlyKnownButtons)
{
    // The data folder does not exist and LoadLearnedCodes is not called, so the result depends on
    // the shipped files alone.
    InputMap map;
    map.Load(Utf8ToWide(LUMARO_SOURCE_DIR "/"), L"/nonexistent/");
    std::vector<std::wstring> bound;
    // Tries every named key and application command with each modifier number from 0 to 3, because
    // a binding is found only under the modifier it was made with.
    for (int32_t modifier = 0; modifier <= 3; ++modifier) {
        for (const NameTableRow& key : VirtualKeyNames())
            bound.push_back(map.KeyName(key.value, modifier));
        for (const NameTableRow& command : AppCommandNames())
            bound.push_back(map.AppCommandName(command.value, modifier));
    }
    for (const NameTableRow& button : XcardButtonNames())
        bound.push_back(map.XcardButtonName(button.value));
    for (const NameTableRow& button : MediaRemoteButtonNames())
        bound.push_back(map.RemoteButtonName(button.value));
    // Streamzap maps give their buttons by number and there is no name table to walk, so the codes
    // 0 to 255 are tried one by one.
    for (int32_t code = 0; code < 256; ++code)
        bound.push_back(map.StreamzapButtonName(code));
    size_t known = 0;
    for (const std::wstring& name : bound) {
        // An empty name means that nothing is bound to that key or button.
        if (name.empty())
            continue;
        EXPECT_NE(map.MessagesForName(name), nullptr) << WideToUtf8(name);
        ++known;
    }
    // Without this the loop would pass when no map was read at all, since every name would then be
    // empty and skipped.
    EXPECT_GT(known, 100u);
    // Follows one key all the way: 0x0D is the Enter key, its binding names a button, and that
    // button gives command 7, vmsgSelect.
    EXPECT_EQ(Commands(map.MessagesForName(map.KeyName(0x0D, 0))), L"7");
    std::vector<int32_t> demo;
    map.LoadDemoMessages(Utf8ToWide(LUMARO_SOURCE_DIR "/demo.xml"), demo);
    EXPECT_FALSE(demo.empty());
}

}
