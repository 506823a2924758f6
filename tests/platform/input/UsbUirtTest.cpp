#include "platform/input/UsbUirt.h"
#include "RemoteCodeWindow.h"
#include "platform/fs/KnownFolders.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

namespace {

// The stand-in driver's own controls, from the copy beside the test program.
class FakeDriver {
public:
    // Loading a library that is already loaded gives the same instance, so what is configured here
    // is what the receiver meets. A failure leaves the pointers null, which Loaded() reports.
    FakeDriver()
    {
        library_ = dlopen((GetExecutableFolder() + "libuuirtdrv.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library_ == nullptr)
            return;
        configure_ = reinterpret_cast<void (*)(unsigned int, int)>(dlsym(library_, "FakeUirtConfigure"));
        openDevices_ = reinterpret_cast<int (*)()>(dlsym(library_, "FakeUirtOpenDevices"));
        fire_ = reinterpret_cast<int (*)(int, const char*)>(dlsym(library_, "FakeUirtFire"));
    }
    ~FakeDriver()
    {
        // Puts back the driver's starting values, since its globals survive for as long as
        // something else keeps the library loaded.
        if (configure_ != nullptr)
            configure_(0x100, 3);
        if (library_ != nullptr)
            dlclose(library_);
    }
    bool Loaded() const { return configure_ != nullptr && openDevices_ != nullptr && fire_ != nullptr; }
    void Configure(unsigned int version, int present) { configure_(version, present); }
    int OpenDevices() { return openDevices_(); }
    bool Fire(int device, const char* text) { return fire_(device, text) != 0; }

private:
    void* library_ = nullptr;
    void (*configure_)(unsigned int, int) = nullptr;
    int (*openDevices_)() = nullptr;
    int (*fire_)(int, const char*) = nullptr;
};

TEST(UsbUirtTest, ADriverWithoutAllTenEntryPointsIsNotUsed)
{
    EXPECT_FALSE(LoadUsbUirtDriver(FAKE_UIRT_PARTIAL_DRIVER).has_value());
    EXPECT_FALSE(LoadUsbUirtDriver("/nonexistent/libuuirtdrv.so").has_value());
    EXPECT_NE(UsbUirt::LoadDriver(), nullptr);
}

TEST(UsbUirtTest, OnlyDriverVersion0x100WithADeviceOpens)
{
    FakeDriver driver;
    ASSERT_TRUE(driver.Loaded());
    input_test::CodeWindow window;
    struct Case {
        unsigned int version;
        int present;
        bool opens;
    };
    // A wrong version with three devices, the right version with none, then the right version with
    // one.
    for (const Case& test : {Case{0x101, 3, false}, Case{0x100, 0, false}, Case{0x100, 1, true}}) {
        SCOPED_TRACE(test.version);
        driver.Configure(test.version, test.present);
        UsbUirt receiver;
        EXPECT_EQ(receiver.Open(window.Get(), 100), test.opens);
        EXPECT_EQ(receiver.IsOpen(), test.opens);
        // A refused Open must leave no device open behind it.
        EXPECT_EQ(driver.OpenDevices(), test.opens ? test.present : 0);
    }
}

TEST(UsbUirtTest, CodesOfEveryOpenDeviceArriveWithTheRepeatRule)
{
    input_test::ClockScope time;
    FakeDriver driver;
    ASSERT_TRUE(driver.Loaded());
    driver.Configure(0x100, 2);
    input_test::CodeWindow window;
    UsbUirt receiver;
    ASSERT_TRUE(receiver.Open(window.Get(), 100));
    EXPECT_EQ(driver.OpenDevices(), 2);
    // The first two codes differ, so both are new. The third equals the second at the same clock
    // time and is a repeat, and the fourth comes 100 ms later and is new again.
    EXPECT_TRUE(driver.Fire(0, "1A2B3C"));
    EXPECT_TRUE(driver.Fire(1, "4D5E6F"));
    // The same code again at once, from the other device, is a held button.
    EXPECT_TRUE(driver.Fire(0, "4D5E6F"));
    time.Clock().Advance(100);
    EXPECT_TRUE(driver.Fire(1, "4D5E6F"));
    // With two devices present, index 2 was never opened, and no fifth code is queued.
    EXPECT_FALSE(driver.Fire(2, "000000"));
    const std::vector<input_test::Code>& codes = window.WaitFor(4);
    ASSERT_EQ(codes.size(), 4u);
    const std::pair<std::wstring, LPARAM> expected[] = {{L"1A2B3C", 0}, {L"4D5E6F", 0}, {L"4D5E6F", 1}, {L"4D5E6F", 0}};
    for (std::size_t i = 0; i < codes.size(); ++i) {
        EXPECT_EQ(codes[i].text, expected[i].first);
        EXPECT_EQ(codes[i].repeat, expected[i].second);
    }
    receiver.Close();
    // Close must have closed both devices, after which the driver refuses to fire.
    EXPECT_EQ(driver.OpenDevices(), 0);
    EXPECT_FALSE(driver.Fire(0, "1A2B3C"));
}

}
