#pragma once
// The input maps: what each remote button, key and application command stands for
// (a logical button name) and which commands each logical button name produces. Read
// once at start from "remote.xml", "xcardremote.xml", "streamzap.xml" and "keyboard.xml"
// in the program folder, with the infrared codes the user taught ("remote.xml" in the
// data folder) reloaded whenever they change. A missing or malformed file is skipped.
// Every operation but LoadDemoMessages holds the map's lock, so receiver threads may
// look names up while the UI thread reloads the learned codes.
#include "Lumaro/shell/NameTable.h"
#include "platform/kernel/CriticalSection.h"

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

struct IXMLDOMDocument2;

// A logical button: its commands in file order and the menu command that also
// triggers it (0 when none).
struct ButtonRecord {
    std::wstring name;
    int32_t command = 0;
    std::vector<int32_t> vmsgs;
};

class InputMap {
public:
    InputMap();

    // "shift", "ctrl" and "alt" give 1, 2 and 3 shifted left by 30; any other word or
    // none gives 0.
    static uint32_t ModifierFromName(const wchar_t* word);

    // Folders end with "/". Adds the four program-folder maps to what is there, then
    // merges buttons of the same name; called once.
    void Load(const std::wstring& programFolder, const std::wstring& dataFolder);
    // Replaces the learned codes with those of the data folder's "remote.xml" (none
    // when it is missing).
    void LoadLearnedCodes();
    // Appends the commands named by "/demo/message/@name" of the file, in order.
    void LoadDemoMessages(const std::wstring& path, std::vector<int32_t>& list) const;

    // The record stays valid for the map's lifetime; null when there is none.
    const ButtonRecord* MessagesForName(const std::wstring& name);
    const ButtonRecord* MessagesForCommand(int32_t command);
    // The button name of a learned code; empty when none.
    std::wstring NameForCode(const std::wstring& code);

    // The logical button names the maps give; empty when none. modifier is 0 none,
    // 1 Shift, 2 Ctrl, 3 Alt.
    std::wstring XcardButtonName(int32_t code);
    std::wstring StreamzapButtonName(int32_t code);
    std::wstring KeyName(int32_t key, int32_t modifier);
    std::wstring AppCommandName(int32_t command, int32_t modifier);
    std::wstring RemoteButtonName(int32_t code);

private:
    struct LearnedCode {
        std::wstring name;
        std::wstring code;
    };
    using CodeMap = std::unordered_map<uint32_t, std::wstring>;

    void ReadButtons(IXMLDOMDocument2* document);
    void ReadXcardButtons(IXMLDOMDocument2* document);
    void ReadStreamzapButtons(IXMLDOMDocument2* document);
    void ReadKeys(IXMLDOMDocument2* document);
    void BuildButtonIndexes();
    std::wstring NameIn(const CodeMap& map, uint32_t key);

    CriticalSection lock_;
    std::wstring programFolder_;
    std::wstring dataFolder_;
    std::deque<ButtonRecord> buttons_;
    std::vector<ButtonRecord*> nameIndex_;
    std::vector<ButtonRecord*> commandIndex_;
    std::vector<LearnedCode> learnedCodes_;
    std::vector<const LearnedCode*> codeIndex_;
    NameTable xcardButtonTable_;
    NameTable vmsgTable_;
    NameTable virtualKeyTable_;
    NameTable appCommandTable_;
    NameTable mediaRemoteTable_;
    CodeMap xcardMap_;
    CodeMap streamzapMap_;
    CodeMap keyMap_;
    CodeMap appCommandMap_;
    CodeMap mediaRemoteMap_;
};
