#pragma once
// A file's POSIX ACL as getfacl prints it (entries only, one a line), for tests of
// folder sharing. Header-only; nothing here asserts.
#include <array>
#include <cstdio>
#include <memory>
#include <string>

namespace test_support {

inline std::string ReadAcl(const std::string& path)
{
    const std::string command = "getfacl --omit-header --absolute-names '" + path + "' 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string text;
    std::array<char, 256> buffer{};
    while (pipe && fgets(buffer.data(), buffer.size(), pipe.get()) != nullptr)
        text += buffer.data();
    return text;
}

}
