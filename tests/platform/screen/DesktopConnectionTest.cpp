// The screen layer's own X connection reading another program's selection (an Xlib owner
// in the test, under xvfb-run): answers whole and in parts (INCR), each only within the
// size limit, the owner's targets, and nothing for a target it refuses or a selection
// nobody owns; and whether a window manager runs, by its check window.
#include "platform/screen/DesktopConnection.h"
#include "support/DesktopProgram.h"
#include "support/XServerRun.h"

#include <SDL.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

TEST(DesktopConnectionTest, AnOwnersAnswerIsReadWholeOrInPartsOnlyWithinTheLimit)
{
    LUMARO_RUN_TEST_ON_X_SERVER();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    DesktopConnection* connection = DesktopConnection::Get();
    ASSERT_NE(connection, nullptr);
    const XAtom clipboard = connection->Atom("CLIPBOARD");
    const XAtom kind = connection->Atom("application/x-lumaro-test");
    std::string big(300000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7 % 251);

    struct Case {
        const char* name;
        std::size_t partsAbove;
        std::size_t limit;
        bool read;
    };
    for (const Case& test :
         {Case{"whole", std::size_t(-1), big.size(), true},
          Case{"whole past the limit", std::size_t(-1), big.size() - 1, false},
          Case{"in parts", 65536, big.size(), true}, Case{"in parts past the limit", 65536, big.size() - 1, false}}) {
        test_support::DesktopProgram other("CLIPBOARD", {{"application/x-lumaro-test", big}}, test.partsAbove);
        ASSERT_TRUE(other.Owning());
        const std::optional<std::string> bytes = connection->Read(clipboard, kind, 0, test.limit);
        EXPECT_EQ(bytes.has_value(), test.read) << test.name;
        if (bytes) {
            EXPECT_TRUE(*bytes == big) << test.name << ": " << bytes->size() << " bytes";
        }
        const std::vector<XAtom> targets = connection->Targets(clipboard, 0);
        EXPECT_NE(std::find(targets.begin(), targets.end(), kind), targets.end()) << test.name;
        EXPECT_FALSE(connection->Read(clipboard, connection->Atom("image/png"), 0, big.size())) << "not offered";
    }
    EXPECT_EQ(connection->SelectionOwner(clipboard), 0u) << "the owner went";
    EXPECT_FALSE(connection->Read(clipboard, kind, 0, big.size()));
    EXPECT_TRUE(connection->Targets(clipboard, 0).empty());
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// A window manager names its check window on the root, and the check window names
// itself; the bare X server has none, and a root property that names a window without
// the property, or one that is gone, is left over.
TEST(DesktopConnectionTest, AWindowManagerIsKnownByItsCheckWindow)
{
    LUMARO_RUN_TEST_ON_X_SERVER();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    DesktopConnection* connection = DesktopConnection::Get();
    ASSERT_NE(connection, nullptr);
    EXPECT_FALSE(connection->HasWindowManager()) << "xvfb-run starts no window manager";

    Display* manager = XOpenDisplay(nullptr);
    ASSERT_NE(manager, nullptr);
    const Atom check = XInternAtom(manager, "_NET_SUPPORTING_WM_CHECK", False);
    const Window root = DefaultRootWindow(manager);
    const Window own = XCreateSimpleWindow(manager, root, 0, 0, 1, 1, 0, 0, 0);
    const auto name = [&](Window on, Window named) {
        XChangeProperty(manager, on, check, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&named),
                        1);
        XSync(manager, False);
    };
    name(root, own);
    EXPECT_FALSE(connection->HasWindowManager()) << "the check window does not name itself";
    name(own, own);
    EXPECT_TRUE(connection->HasWindowManager());
    XDestroyWindow(manager, own);
    XSync(manager, False);
    EXPECT_FALSE(connection->HasWindowManager()) << "the window manager went";
    XDeleteProperty(manager, root, check);
    XCloseDisplay(manager);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
