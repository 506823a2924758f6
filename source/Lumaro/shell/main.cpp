// The main program: its arguments go to the shell's start.
#include "Lumaro/shell/HostApp.h"
#include "common/sqlite/SqliteMemory.h"
#include "platform/text/Utf.h"

#include <clocale>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // Before any thread starts, so that every thread inherits the blocked mask.
    HostApp::BlockExitSignals();
    ConfigureSqliteMemory();
    // The user's locale for texts shown to the user; numbers in pages, scripts and
    // settings are written and read with a decimal point whatever the language.
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
    std::vector<std::wstring> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(Utf8ToWide(argv[i]));
    return HostApp::Run(arguments);
}
