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

// A program at programPath that records its arguments into recordPath as a recorder does
// (the recorder is written beside it) and then exits with exitCode.
inline void WriteRecordingProgram(const std::string& programPath, const std::string& recordPath, int exitCode = 0)
{
    const std::string recorder = WriteArgumentRecorder(programPath + ".recorder");
    std::ofstream(programPath) << "#!/bin/sh\n\"" << recorder << "\" \"" << recordPath << "\" \"$@\"\nexit " << exitCode
                               << "\n";
    chmod(programPath.c_str(), 0700);
}

} // namespace test_support
