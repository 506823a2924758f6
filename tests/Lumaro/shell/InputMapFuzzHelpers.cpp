/*
 * Spreads one fuzz input over the files an InputMap reads, loads a fresh map from them and calls
 * its lookups. The looked-up names are thrown away: what a run shows is whether loading and lookup
 * get through arbitrary text.
 */
#include "InputMapFuzzHelpers.h"

#include "Lumaro/shell/InputMap.h"
#include "support/FuzzFiles.h"

#include <fstream>
#include <string>
#include <vector>

namespace fuzz_input {

int ReadInputMaps(std::span<const std::uint8_t> input)
{
    // Parts are matched to these names by position, so the order belongs to the input format: the
    // second part becomes "xcardremote.xml" and the fifth the learned codes in "data".
    static const char* const kFiles[] = {"remote.xml",   "xcardremote.xml", "streamzap.xml",
                                         "keyboard.xml", "data/remote.xml", "demo.xml"};
    const std::filesystem::path& folder = FuzzScratchFolder();
    std::filesystem::create_directory(folder / "data");
    const std::vector<std::string_view> parts =
        SplitFuzzInput(std::string_view(reinterpret_cast<const char*>(input.data()), input.size()), kInputMapFileMark);
    // Parts past the sixth are dropped.
    for (std::size_t i = 0; i < parts.size() && i < std::size(kFiles); ++i)
        std::ofstream(folder / kFiles[i], std::ios::binary) << parts[i];

    InputMap map;
    map.Load(folder.wstring() + L"/", (folder / "data").wstring() + L"/");
    map.LoadLearnedCodes();
    std::vector<int32_t> demo;
    map.LoadDemoMessages((folder / "demo.xml").wstring(), demo);
    for (const wchar_t* name : {L"Play", L"Up", L""})
        map.MessagesForName(name);
    map.MessagesForCommand(40001);
    map.NameForCode(L"A1");
    for (const int32_t code : {0, 12, 0x74, -1}) {
        map.XcardButtonName(code);
        map.StreamzapButtonName(code);
        map.RemoteButtonName(code);
        for (const int32_t modifier : {0, 1, 2, 3}) {
            map.KeyName(code, modifier);
            map.AppCommandName(code, modifier);
        }
    }
    return static_cast<int>(demo.size());
}

} // namespace fuzz_input
