/*
 * Runs the serial infrared receiver against a pseudo-terminal played by the test. A helper thread
 * answers the two-byte handshake while Open waits on the test's thread; after that the test writes
 * code bytes and reads the resulting texts from a window that collects them. Time is a manual
 * clock, so the repeat rule is checked without real delays. Failed handshakes and codes without a
 * living window are covered as well.
 */
#include "platform/input/SerialIrReceiver.h"
#include "RemoteCodeWindow.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/Time.h"
#include "platform/window/Messages.h"
#include "platform/window/WindowTestHelpers.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// A receiver on a pseudo-terminal: the test holds the master side, the receiver opens
// the terminal's device. It answers the handshake with the answer given.
class FakeSerialReceiver {
public:
    // If the terminal cannot be set up, the device name stays empty and no thread starts, which a
    // test can see from Device().
    explicit FakeSerialReceiver(std::string answer) : answer_(std::move(answer))
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        // The terminal's device can be opened only after both grantpt and unlockpt have succeeded.
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
            return;
        // ptsname returns a shared static buffer, so the name is copied.
        device_ = ptsname(master_);
        // Started last, when the descriptor and the answer are ready for the thread to use.
        handshake_ = std::thread([this] { Answer(); });
    }
    // The thread must be finished before the descriptor it polls is closed, and a joinable
    // std::thread may not be destroyed.
    ~FakeSerialReceiver()
    {
        if (handshake_.joinable())
            handshake_.join();
        if (master_ >= 0)
            close(master_);
    }

    const std::string& Device() const { return device_; }
    // What the receiver sent before the answer.
    std::string Asked()
    {
        // Joining first means that the thread no longer writes to the string when it is read.
        if (handshake_.joinable())
            handshake_.join();
        return asked_;
    }
    void Send(const std::vector<unsigned char>& bytes) const
    {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

private:
    // Waits for two bytes before answering. If none comes for five seconds it leaves without an
    // answer, which keeps the joins from waiting forever.
    void Answer()
    {
        while (asked_.size() < 2) {
            pollfd ready{master_, POLLIN, 0};
            if (poll(&ready, 1, 5000) <= 0)
                return;
            char byte = 0;
            if (read(master_, &byte, 1) == 1)
                asked_ += byte;
        }
        static_cast<void>(write(master_, answer_.data(), answer_.size()));
    }

    std::string answer_;
    int master_ = -1;
    std::string device_;
    std::string asked_;
    std::thread handshake_;
};

TEST(SerialIrReceiverTest, AReceiverThatAnswersOkIsOpenedAndItsCodesArrive)
{
    // Declared first and so destroyed last: the receiver is gone before the window, the terminal
    // and the clock it works with.
    input_test::ClockScope time;
    FakeSerialReceiver fake("OK");
    ASSERT_FALSE(fake.Device().empty());
    input_test::CodeWindow window;
    SerialIrReceiver receiver;
    ASSERT_TRUE(receiver.Open(fake.Device(), window.Get(), 100));
    EXPECT_EQ(fake.Asked(), "IR");
    // Held every 50 ms: the first acts, those within 100 ms of it repeat, the first at
    // 100 ms or later acts again.
    const std::vector<unsigned char> play = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    // The presses fall at 0, 50, 100 and 150 ms. The one at 50 repeats the first; the one at 100
    // is a full 100 ms after it and acts; the one at 150 is 50 ms after that and repeats.
    const LPARAM expectedRepeats[] = {0, 1, 0, 1};
    for (std::size_t i = 0; i < std::size(expectedRepeats); ++i) {
        fake.Send(play);
        // The code has to arrive before the clock moves on, or it could be timed 50 ms late.
        const std::vector<input_test::Code>& codes = window.WaitFor(i + 1);
        ASSERT_EQ(codes.size(), i + 1);
        EXPECT_EQ(codes[i].text, L"01 02 03 04 05 06");
        EXPECT_EQ(codes[i].repeat, expectedRepeats[i]) << "press " << i;
        time.Clock().Advance(50);
    }
    // Six bytes in two pieces are one code; another code is new at once.
    fake.Send({0xAB, 0xCD});
    fake.Send({0xEF, 0x00, 0x10, 0xFF});
    const std::vector<input_test::Code>& codes = window.WaitFor(5);
    ASSERT_EQ(codes.size(), 5u);
    EXPECT_EQ(codes[4].text, L"AB CD EF 00 10 FF");
    EXPECT_EQ(codes[4].repeat, 0);

    // Close does not wait for another byte.
    const auto start = std::chrono::steady_clock::now();
    receiver.Close();
    // The limit is generous; it is there to catch a Close that stays blocked in a read.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_FALSE(receiver.IsOpen());
}

TEST(SerialIrReceiverTest, AnyOtherAnswerOrDeviceLeavesItClosedAndTheDeviceFree)
{
    input_test::CodeWindow window;
    {
        SerialIrReceiver receiver;
        EXPECT_FALSE(receiver.Open("/nonexistent/ttyS0", window.Get(), 100));
        EXPECT_FALSE(receiver.IsOpen());
    }
    // "NO" has the right length and the wrong content. "O" is too short, so Open has to give up on
    // a second byte that never comes.
    for (const char* answer : {"NO", "O"}) {
        SCOPED_TRACE(answer);
        FakeSerialReceiver fake(answer);
        SerialIrReceiver receiver;
        EXPECT_FALSE(receiver.Open(fake.Device(), window.Get(), 100));
        EXPECT_FALSE(receiver.IsOpen());
        EXPECT_EQ(fake.Asked(), "IR");
        // Opening the device once more shows that the failed Open did not keep it to itself.
        const int again = open(fake.Device().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(again, 0);
        if (again >= 0)
            close(again);
    }
}

TEST(SerialIrReceiverTest, CodesThatCannotBeDeliveredAreFreed)
{
    // The inner block destroys its window, so this keeps a handle to a window that no longer
    // exists.
    HWND gone = nullptr;
    {
        TestWindow window;
        gone = window.Get();
    }
    EXPECT_FALSE(PostRemoteCode(gone, L"01 02 03 04 05 06", false));
    EXPECT_FALSE(PostRemoteCode(nullptr, L"01 02 03 04 05 06", false));
    TestWindow window;
    ASSERT_TRUE(PostRemoteCode(window.Get(), L"01 02 03 04 05 06", false));
    ASSERT_TRUE(PostRemoteCode(window.Get(), L"01 02 03 04 05 07", true));
    // Each queued message carries a string that its receiver would have freed. Discarding takes
    // both messages out, so the peek below finds none.
    DiscardQueuedRemoteCodes(window.Get());
    MSG message;
    EXPECT_FALSE(PeekMessageW(&message, window.Get(), WM_REMOTE_CODE, WM_REMOTE_CODE, PM_NOREMOVE));
}

}
