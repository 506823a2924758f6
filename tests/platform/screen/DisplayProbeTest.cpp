// The display probe without an X server: a DISPLAY that names none, and a Wayland
// compositor stood in for by a listening socket of the test's own, named absolutely or
// below XDG_RUNTIME_DIR. (An X server that answers is the interface run's case in the
// integration suite.)
#include "platform/screen/DisplayProbe.h"
#include "platform/com/UniqueFd.h"
#include "platform/fs/IsolatedFolders.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <optional>
#include <string>

namespace {

// A Unix socket listening at the path, as a compositor's.
UniqueFd ListenAt(const std::string& path)
{
    UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    if (bind(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0
        || listen(socket.Get(), 4) != 0)
        return UniqueFd();
    return socket;
}

TEST(DisplayProbeTest, OpensOnlyADisplayThatAnswers)
{
    const test_support::TemporaryFolder runtime("lumaro-display-probe");
    const UniqueFd compositor = ListenAt(runtime.Path() + "/wayland-7");
    ASSERT_TRUE(compositor);
    struct Case {
        const char* name;
        std::optional<std::string> display;
        std::optional<std::string> wayland;
        std::optional<std::string> runtimeFolder;
        bool opens;
    };
    const Case cases[] = {
        {"no display named", std::nullopt, std::nullopt, runtime.Path(), false},
        {"empty names", "", "", runtime.Path(), false},
        {"an X display that cannot be parsed", "no-such-display", std::nullopt, runtime.Path(), false},
        {"the compositor by its path", std::nullopt, runtime.Path() + "/wayland-7", std::nullopt, true},
        {"the compositor below the runtime folder", std::nullopt, "wayland-7", runtime.Path(), true},
        {"a relative name without a runtime folder", std::nullopt, "wayland-7", std::nullopt, false},
        {"a compositor that is not there", std::nullopt, "wayland-8", runtime.Path(), false},
        {"a broken X display beside the compositor", "no-such-display", "wayland-7", runtime.Path(), true},
    };
    for (const Case& test : cases) {
        const folder_test::ScopedEnvironment display("DISPLAY", test.display);
        const folder_test::ScopedEnvironment wayland("WAYLAND_DISPLAY", test.wayland);
        const folder_test::ScopedEnvironment folder("XDG_RUNTIME_DIR", test.runtimeFolder);
        EXPECT_EQ(CanOpenDisplay(), test.opens) << test.name;
    }
}

} // namespace
