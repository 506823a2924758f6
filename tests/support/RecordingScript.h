#pragma once
// Shell scripts for tests of program starts, written into a test's folder. Header-only,
// so that tests of any layer can use them without linking.
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

namespace test_support {

// A script that writes the arguments after its first one, each followed by a NUL
// byte, into the file its first argument names. The file appears whole once the
// script is done, so that it proves the script has run to its end.
inline std::string WriteArgumentRecorder(const std::string& scriptPath)
{
    std::ofstream(scriptPath) << "#!/bin/sh\n"
                                 "out=$1\n"
                                 "shift\n"
                                 ": > \"$out.part\"\n"
                                 "for argument in \"$@\"; do printf '%s\\0' \"$argument\" >> \"$out.part\"; done\n"
                                 "mv \"$out.part\" \"$out\"\n";
    chmod(scriptPath.c_str(), 0700);
    return scriptPath;
}

// The arguments a recorder wrote; empty when its file does not exist.
inline std::vector<std::string> ReadRecordedArguments(const std::string& recordPath)
{
    std::ifstream record(recordPath, std::ios::binary);
    std::vector<std::string> arguments;
    for (std::string argument; std::getline(record, argument, '\0');)
        arguments.push_back(argument);
    return arguments;
}

} // namespace test_support
