/*
 * Works out folder paths from the environment, the user's home and the location of the running
 * executable. UserFolder holds the order of choices for the data, config and runtime folders, and
 * the first usable one wins. The install and plug-in folders have separate functions for the
 * override and the default, so the caller combines them. Paths pass through AsFolder for their
 * closing slash, and relative overrides through AbsoluteOnce, whose table is the state shared
 * between calls.
 */
#include "platform/fs/KnownFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

namespace {

std::string Environment(const char* name)
{
    // An unset variable and an empty one look the same to the callers.
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string AsFolder(const std::filesystem::path& path)
{
    // The path is tidied as text only: /srv/a/../b becomes /srv/b/, without looking at the disk or
    // resolving links.
    std::string text = path.lexically_normal().string();
    if (text.empty() || text.back() != '/')
        text += '/';
    return text;
}

// A relative override is resolved against the working directory the first time
// it is seen, so a later change of directory does not move the folder.
std::string AbsoluteOnce(const std::string& value)
{
    // The value must not be empty, since its first character is read; the callers test for that.
    if (value.front() == '/')
        return AsFolder(value);
    static std::mutex mutex;
    static std::map<std::string, std::string> resolved;
    std::lock_guard lock(mutex);
    // The table is keyed by the text as given. If "data" is first seen while in /srv, it stays
    // /srv/data/ after a change to /tmp. The mutex lets several threads ask at once.
    auto [entry, inserted] = resolved.try_emplace(value);
    if (inserted) {
        std::error_code error;
        std::filesystem::path absolute = std::filesystem::absolute(value, error);
        // When the working directory cannot be read, the value is placed under "/" so that the
        // result is still absolute.
        entry->second = AsFolder(error ? std::filesystem::path("/") / value : absolute);
    }
    return entry->second;
}

// XDG variables holding a relative path are invalid and are ignored.
std::string XdgBase(const char* name)
{
    std::string value = Environment(name);
    return !value.empty() && value.front() == '/' ? value : "";
}

std::string HomeFolder()
{
    // HOME must be absolute as well; otherwise the password database is asked for the effective
    // user.
    if (std::string home = XdgBase("HOME"); !home.empty())
        return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf may return -1 for no fixed limit, hence the fallback size. The strings of entry
    // point into this buffer, so the result is copied out before it goes away.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir
        && found->pw_dir[0] == '/')
        return found->pw_dir;
    return "";
}

std::string TemporaryFolder(const char* leaf)
{
    // The user id keeps the folders of different users apart. An empty leaf gives the per-user
    // folder itself, still with a single closing slash.
    return AsFolder(std::filesystem::path("/tmp") / ("lumaro-" + std::to_string(::geteuid())) / leaf);
}

std::string UserFolder(const char* overrideName, const char* xdgName, const char* underHome, const char* temporaryLeaf)
{
    if (std::string value = Environment(overrideName); !value.empty())
        return AbsoluteOnce(value);
    if (std::string base = XdgBase(xdgName); !base.empty())
        return AsFolder(std::filesystem::path(base) / "lumaro");
    // The runtime folder passes null here and so goes from its XDG variable straight to the
    // temporary folder.
    if (underHome) {
        if (std::string home = HomeFolder(); !home.empty())
            return AsFolder(std::filesystem::path(home) / underHome);
    }
    return TemporaryFolder(temporaryLeaf);
}

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

}

std::string GetDataFolder()
{
    return UserFolder("LUMARO_DATA_DIR", "XDG_DATA_HOME", ".local/share/lumaro", "data");
}

std::string GetConfigFolder()
{
    return UserFolder("LUMARO_CONFIG_DIR", "XDG_CONFIG_HOME", ".config/lumaro", "config");
}

std::string GetRuntimeFolder()
{
    return UserFolder("LUMARO_RUNTIME_DIR", "XDG_RUNTIME_DIR", nullptr, "");
}

std::string GetInstallFolderOverride()
{
    std::string value = Environment("LUMARO_INSTALL_DIR");
    // The empty text must not reach AbsoluteOnce, and it tells the caller that there is no
    // override.
    return value.empty() ? value : AbsoluteOnce(value);
}

std::string GetDefaultInstallFolder()
{
    std::error_code error;
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return LUMARO_SOURCE_TREE;
    if (StartsWith(executable.string(), LUMARO_BUILD_TREE))
        return LUMARO_SOURCE_TREE;
    // For /usr/bin/app the first parent_path gives /usr/bin and the second the prefix /usr.
    return AsFolder(executable.parent_path().parent_path() / "share" / "lumaro");
}

std::string GetPluginFolderOverride()
{
    std::string value = Environment("LUMARO_PLUGIN_DIR");
    return value.empty() ? value : AbsoluteOnce(value);
}

std::string GetDefaultPluginFolder()
{
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    // An unreadable link is treated like a run from the build tree.
    if (error || StartsWith(executable.string(), LUMARO_BUILD_TREE))
        return AsFolder(std::filesystem::path(LUMARO_BUILD_TREE) / "bin");
    return AsFolder(executable.parent_path().parent_path() / "lib" / "lumaro");
}

std::string GetExecutableFolder()
{
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : AsFolder(executable.parent_path());
}
