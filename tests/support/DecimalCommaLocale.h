#pragma once
// A locale with a decimal comma ("de_DE.UTF-8", compiled from Debian's locale sources
// into a temporary folder) set for the whole process while the object lives; "C"
// afterwards. Header-only, so that tests of any layer can use it without linking.
#include "support/TemporaryFolder.h"

#include <clocale>
#include <cstdlib>
#include <string>

namespace test_support {

class DecimalCommaLocale {
public:
    DecimalCommaLocale()
    {
        const std::string command = "localedef -i de_DE -f UTF-8 '" + folder_.File("de_DE.UTF-8") + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            return;
        const char* old = std::getenv("LOCPATH");
        saved_ = old ? old : "";
        hadLocpath_ = old != nullptr;
        setenv("LOCPATH", folder_.Path().c_str(), 1);
        active_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
    ~DecimalCommaLocale()
    {
        std::setlocale(LC_ALL, "C");
        if (hadLocpath_)
            setenv("LOCPATH", saved_.c_str(), 1);
        else
            unsetenv("LOCPATH");
    }
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

    bool Active() const { return active_; }

private:
    TemporaryFolder folder_{"lumaro-locale"};
    std::string saved_;
    bool hadLocpath_ = false;
    bool active_ = false;
};

} // namespace test_support
