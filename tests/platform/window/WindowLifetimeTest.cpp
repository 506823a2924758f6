/*
 * Follows windows from creation to destruction: how the creation parameter reaches the procedure,
 * who may destroy a window, what becomes of messages still queued for it, and when a class or a
 * creation is refused. Owner ties an object to its window in both directions: the constructor
 * passes its own address into the creation, the procedure keeps it as user data, and the
 * destructor sends the message that destroys the window. An Owner therefore has to be destroyed on
 * the thread that made it.
 */
#include "platform/window/WindowTestHelpers.h"

#include "platform/kernel/LastError.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

namespace {

// The shape of an object that owns a hidden window and is told through its
// user data: it destroys its window when sent WM_USER+6.
class Owner {
public:
    static LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_NCCREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
            return DefWindowProcW(window, message, wParam, lParam);
        }
        // Null until WM_NCCREATE has stored the address, so messages that come earlier must not
        // use it.
        auto* owner = reinterpret_cast<Owner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        // Handled without touching owner. The offset 6 lies just outside the counted range of 0 to
        // 5 below.
        if (message == WM_USER + 6) {
            DestroyWindow(window);
            return 0;
        }
        if (message >= WM_USER && message <= WM_USER + 5 && owner != nullptr) {
            ++owner->calls;
            return 1;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    explicit Owner(LRESULT* destroyResult = nullptr) : destroyResult_(destroyResult)
    {
        // The class can be registered only once in a process, while many Owners may be made, so a
        // static runs it at the first.
        static const bool registered = [] {
            WNDCLASSW windowClass{};
            windowClass.lpfnWndProc = Procedure;
            windowClass.lpszClassName = L"LumaroOwnerWindow";
            return RegisterClassW(&windowClass) != 0;
        }();
        static_cast<void>(registered);
        // The procedure already runs during this call, before the window member is set, so it has
        // to use its own window argument.
        window = CreateWindowExW(0, L"LumaroOwnerWindow", L"LumaroOwnerWindow", 0, 0, 0, 0, 0, nullptr, nullptr,
                                 nullptr, this);
        ShowWindow(window, SW_HIDE);
    }
    ~Owner()
    {
        // On the owning thread the send calls the procedure directly, so the window is gone before
        // the object's memory is. The 0 it returns is passed out through the pointer, since the
        // object cannot be asked afterwards.
        const LRESULT result = SendMessageW(window, WM_USER + 6, 0, 0);
        if (destroyResult_ != nullptr)
            *destroyResult_ = result;
    }

    HWND window = nullptr;
    int calls = 0;

private:
    LRESULT* destroyResult_;
};

TEST(WindowLifetimeTest, CreationParameterReachesUserDataAtNcCreate)
{
    Owner owner;
    ASSERT_NE(owner.window, nullptr);
    EXPECT_EQ(GetWindowLongPtrW(owner.window, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&owner));
    EXPECT_EQ(SendMessageW(owner.window, WM_USER + 2, 0, 0), 1);
    EXPECT_EQ(owner.calls, 1);
}

TEST(WindowLifetimeTest, DestroyedOwnerNeverGetsMessagesPostedBeforehand)
{
    // Starts at -1 so that the 0 checked below can only come from the destructor.
    LRESULT destroyResult = -1;
    auto owner = std::make_unique<Owner>(&destroyResult);
    const HWND window = owner->window;
    ASSERT_TRUE(PostMessageW(window, WM_USER + 1, 0, 0));
    // The object is freed right after its window: a late dispatch would touch freed memory.
    owner.reset();
    EXPECT_EQ(destroyResult, 0);
    EXPECT_FALSE(IsWindow(window));
    MSG message;
    // Empties the queue, where the message posted above would show up if destroying the window had
    // not dropped it.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
    EXPECT_FALSE(PostMessageW(window, WM_USER + 1, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST(WindowLifetimeTest, OnlyTheCreatingThreadMayDestroy)
{
    TestWindow window;
    std::thread other([&] {
        EXPECT_FALSE(DestroyWindow(window.Get()));
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    });
    other.join();
    EXPECT_TRUE(IsWindow(window.Get()));
    // Destroyed by hand here; ~TestWindow checks IsWindow and then does nothing.
    EXPECT_TRUE(DestroyWindow(window.Get()));
    EXPECT_FALSE(IsWindow(window.Get()));
}

TEST(WindowLifetimeTest, ClassRegisteredTwiceFails)
{
    // A name of its own for each run, so that repeated runs in one process pass.
    static int run = 0;
    const std::wstring name = L"LumaroTwice" + std::to_wstring(run++);
    std::wstring upperCase = name;
    // Replaces the 11 letters of LumaroTwice and keeps the number: LumaroTwice0 becomes
    // LUMAROTWICE0. Class names ignore case, so the second registration must fail.
    upperCase.replace(0, 11, L"LUMAROTWICE");
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.lpszClassName = name.c_str();
    EXPECT_NE(RegisterClassW(&windowClass), 0);
    windowClass.lpszClassName = upperCase.c_str();
    EXPECT_EQ(RegisterClassW(&windowClass), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
}

TEST(WindowLifetimeTest, FalseFromNcCreateFailsTheCreation)
{
    TestWindow refused([](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        // FALSE is a value here, not nullopt, so TestProcedure returns it instead of asking
        // DefWindowProcW.
        if (message == WM_NCCREATE)
            return FALSE;
        return std::nullopt;
    });
    EXPECT_EQ(refused.Get(), nullptr);
}

}
