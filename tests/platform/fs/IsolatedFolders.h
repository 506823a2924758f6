#pragma once
// Temporary folders for tests that read and write the hives. Nothing here
// asserts, so forked children may use it too.
#include "support/TemporaryFolder.h"

#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace folder_test {

// A fresh folder under the temporary folder, searchable and readable by every
// account (so a child switched to another user reaches the files), removed with
// everything in it at the end.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        if (!folder_.Path().empty()) {
            ::chmod(folder_.Path().c_str(), 0755);
            path_ = folder_.Path() + "/";
        }
    }

    // Ends in "/".
    const std::string& Path() const { return path_; }

private:
    test_support::TemporaryFolder folder_;
    std::string path_;
};

// Sets an environment variable (or unsets it with nullopt) and restores the old value at the end.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, std::optional<std::string> value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        Apply(value);
    }
    ~ScopedEnvironment() { Apply(old_); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    void Apply(const std::optional<std::string>& value)
    {
        if (value)
            ::setenv(name_.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }

    std::string name_;
    std::optional<std::string> old_;
};

// LUMARO_DATA_DIR and LUMARO_CONFIG_DIR point at fresh folders while it lives,
// so the machine and user hives of a test are its own.
class IsolatedFolders {
public:
    const std::string& DataFolder() const { return data_.Path(); }
    const std::string& ConfigFolder() const { return config_.Path(); }
    std::string UserHivePath() const { return config_.Path() + "UserHive.db"; }
    std::string MachineHivePath() const { return data_.Path() + "MachineHive.db"; }

private:
    TemporaryFolder data_;
    TemporaryFolder config_;
    ScopedEnvironment dataVariable_{"LUMARO_DATA_DIR", data_.Path()};
    ScopedEnvironment configVariable_{"LUMARO_CONFIG_DIR", config_.Path()};
};

}
