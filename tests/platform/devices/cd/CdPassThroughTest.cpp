// CD access over the pass-through provider, with a fake SCSI target that answers from
// an image in place of a drive.
#include "platform/devices/cd/CdAccess.h"
#include "support/CdImages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace {

using test_support::CdImage;
using test_support::MakeCdImage;
using test_support::TemporaryFolder;

// A drive that reads audio by exactly one method (0: by every method, but without
// writing any data), answers READ TOC from the image, and records every command.
class FakeScsiTarget {
public:
    // Keeps a reference to the image, not a copy, so the image must outlive the target.
    FakeScsiTarget(const CdImage& image, int method) : image_(image), method_(method) {}

    ScsiOutcome Answer(ScsiCommand& command)
    {
        // Logged before anything is decided, so refused commands show up too; the tests count
        // retries and read the detection order from this log.
        commands.emplace_back(command.cdb, command.cdb + command.cdbLength);
        const BYTE operation = command.cdb[0];
        // INQUIRY is answered ahead of the medium check, so it neither reports a pending change
        // nor uses it up. Byte 0 gives device type 5, a CD drive.
        if (operation == 0x12) {
            std::memset(command.data, 0, command.dataLength);
            command.data[0] = 5;
            std::memcpy(command.data + 8, "FAKE    CD TARGET", 16);
            return ScsiOutcome::Done;
        }
        if (mediaChangedOnce) {
            // Cleared before answering, so exactly one command sees the change and a retry gets
            // through.
            mediaChangedOnce = false;
            return ScsiOutcome::MediaChanged;
        }
        switch (operation) {
        case 0x00:
        case 0x4B:
            return ScsiOutcome::Done;
        case 0x15:
            return ModeSelect(command);
        case 0x43:
            return ReadToc(command);
        case 0xBE:
            // READ CD stands for two methods, told apart by the sub-channel byte: 0x10 is method 1
            // and 0xF0 method 2. The value -1 equals no method and is therefore refused.
            return Read(command, command.cdb[9] == 0x10 ? 1 : command.cdb[9] == 0xF0 ? 2 : -1, command.cdb[8]);
        case 0x28:
            // READ(10) returns audio only after a MODE SELECT has set the block size: one plain
            // select makes it method 4, two page selects method 8, and without either it is
            // refused.
            return Read(command, blockSelect_ ? 4 : pageSelects_ >= 2 ? 8 : -1, command.cdb[8]);
        case 0xD8:
            // This command carries its frame count in byte 9, the other read commands here in byte
            // 8.
            return Read(command, 5, command.cdb[9]);
        case 0xD4:
            // The same command counts as method 7 once its preparation was accepted and as method
            // 6 before, so a method 7 target refuses the bare D4h that detection tries first.
            return Read(command, pageSelectC_ ? 7 : 6, command.cdb[8]);
        default:
            return ScsiOutcome::Failed;
        }
    }

    std::vector<std::vector<BYTE>> commands;
    std::vector<std::vector<BYTE>> modeLists;
    bool mediaChangedOnce = false;
    // The lead-out before the last track.
    bool badToc = false;

private:
    ScsiOutcome ModeSelect(const ScsiCommand& command)
    {
        // The list is copied because the command's buffer belongs to the caller; refused lists are
        // kept as well.
        modeLists.emplace_back(command.data, command.data + command.dataLength);
        // Bit 4 of byte 1 is the page format flag, which separates the preparations of 8 and 7
        // from that of 4.
        const bool pageFormat = (command.cdb[1] & 0x10) != 0;
        // The restoring select back to 2048-byte blocks is always taken.
        if (command.data[4] == 0x53)
            return ScsiOutcome::Done;
        if (!pageFormat && method_ == 4) {
            blockSelect_ = true;
            return ScsiOutcome::Done;
        }
        // 20 bytes are a 4-byte header, an 8-byte block descriptor and an 8-byte mode page. Method
        // 8 sends two such lists, hence a counter and not a flag.
        if (pageFormat && command.dataLength == 20 && method_ == 8) {
            ++pageSelects_;
            return ScsiOutcome::Done;
        }
        // 12 bytes are the header and block descriptor alone, with no page behind them.
        if (pageFormat && command.dataLength == 12 && method_ == 7) {
            pageSelectC_ = true;
            return ScsiOutcome::Done;
        }
        return ScsiOutcome::Failed;
    }

    ScsiOutcome ReadToc(ScsiCommand& command)
    {
        // Bit 1 of byte 1 asks for MSF addresses; without it the descriptors hold block numbers.
        const bool msf = (command.cdb[1] & 0x02) != 0;
        const int count = static_cast<int>(image_.starts.size());
        std::memset(command.data, 0, command.dataLength);
        const int length = 2 + 8 * (count + 1);
        command.data[0] = static_cast<BYTE>(length >> 8);
        command.data[1] = static_cast<BYTE>(length);
        command.data[2] = 1;
        command.data[3] = static_cast<BYTE>(count);
        for (int index = 0; index <= count; ++index) {
            // With badToc the lead-out moves to block 1, ahead of the last track, while every
            // other field stays well formed. Only a check of the address order can notice it.
            const int block = index == count && !badToc ? image_.LeadOut() : index == count ? 1 : image_.starts[index];
            BYTE* descriptor = command.data + 4 + 8 * index;
            descriptor[1] = 0x10;
            descriptor[2] = index == count ? 0xAA : static_cast<BYTE>(index + 1);
            if (msf) {
                const int address = block + 150;
                descriptor[5] = static_cast<BYTE>(address / 4500);
                descriptor[6] = static_cast<BYTE>(address / 75 % 60);
                descriptor[7] = static_cast<BYTE>(address % 75);
            } else {
                // Two bytes are enough for the block number, as the images here are far shorter
                // than 65536 frames; the upper bytes stay zero from the memset.
                descriptor[6] = static_cast<BYTE>(block >> 8);
                descriptor[7] = static_cast<BYTE>(block);
            }
        }
        return ScsiOutcome::Done;
    }

    ScsiOutcome Read(ScsiCommand& command, int method, int frames)
    {
        // Reports success without touching the buffer, so the caller can find out only by looking
        // at the data.
        if (method_ == 0)
            return ScsiOutcome::Done;
        if (method != method_)
            return ScsiOutcome::Failed;
        // The low three bytes of the big-endian block address; the top byte is not needed for
        // images this small.
        const int block = command.cdb[3] << 16 | command.cdb[4] << 8 | command.cdb[5];
        for (int frame = 0; frame < frames; ++frame) {
            const int at = block + frame;
            std::size_t track = 0;
            // Stops at the last track that starts at or before the block. With starts 0 and 100,
            // block 105 falls in the second track, 5 * 2352 = 11760 bytes into its data. Looking
            // it up per frame lets one read cross a track border.
            while (track + 1 < image_.starts.size() && image_.starts[track + 1] <= at)
                ++track;
            const auto& bytes = image_.bytes[track];
            std::memcpy(command.data + frame * 2352, bytes.data() + (at - image_.starts[track]) * 2352, 2352);
        }
        return ScsiOutcome::Done;
    }

    const CdImage& image_;
    int method_;
    // The preparation state is never cleared, not even by the restoring select, so the tests build
    // a new target for each method.
    bool blockSelect_ = false;
    int pageSelects_ = 0;
    bool pageSelectC_ = false;
};

// Runs the CD layer against a FakeScsiTarget: SetUp makes the image and a device node, and a test
// then calls Start with its target before opening node_.
class CdPassThroughTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        image_ = MakeCdImage(folder_.Path(), "fake", {100, 80});
        ASSERT_FALSE(image_.cuePath.empty());
        node_ = folder_.File("sr0");
        // An ordinary file plays the device node, so opening it yields a real descriptor; what the
        // file holds does not matter, as the commands go to the target.
        std::ofstream(node_) << "device";
    }
    void TearDown() override { CdAccessShutdown(); }

    void Start(FakeScsiTarget& target)
    {
        CdAccessOptions options;
        // With libcdio left out, the pass-through provider is the only one that can be chosen,
        // which Start then asserts.
        options.offerLibcdio = false;
        options.passThroughDevices = {node_};
        // The target is captured by reference, so it must be alive for as long as commands can be
        // sent; the looping tests shut down before they build the next one.
        options.transport = [&target, this](int descriptor, const std::string& node, ScsiCommand& command) {
            EXPECT_GE(descriptor, 0);
            EXPECT_EQ(node, node_);
            return target.Answer(command);
        };
        ASSERT_EQ(CdAccessStartup(options), 1);
        ASSERT_EQ(CdAccessProvider(), cdpPassThrough);
    }

    // Reads two frames of track 2 into data; the read's result.
    int ReadTrackTwo(int handle, std::vector<BYTE>& data)
    {
        // Zeroed on every call, so that data left from an earlier read cannot pass for a new
        // result.
        data.assign(2 * kCdFrameSize, 0);
        CdReadRequest request;
        // The offset of 5 frames must stay the same as the one in MatchesTrackTwo.
        request.startAddress = image_.starts[1] + 5;
        request.frameCount = 2;
        request.bufferSize = static_cast<int>(data.size());
        request.data = data.data();
        return ReadCDAudioLBA(handle, request);
    }

    bool MatchesTrackTwo(const std::vector<BYTE>& data) const
    {
        return std::equal(data.begin(), data.end(), image_.bytes[1].begin() + 5 * kCdFrameSize);
    }

    // The read methods that commands [from, to) belong to, in the order they were tried,
    // each once: READ CD by its sub-channel byte (2, 1), a MODE SELECT by the preparation
    // it starts (B of 8, A of 4, C of 7), READ CD D8h (5), D4h without a preparation (6).
    static std::vector<int> MethodsTried(const FakeScsiTarget& target, std::size_t from, std::size_t to)
    {
        std::vector<int> methods;
        for (std::size_t index = from; index < to; ++index) {
            const std::vector<BYTE>& cdb = target.commands[index];
            const bool pageFormat = cdb[0] == 0x15 && (cdb[1] & 0x10) != 0;
            // Commands that belong to no method, such as INQUIRY and TEST UNIT READY, stay 0 and
            // are skipped.
            int method = 0;
            if (cdb[0] == 0xBE)
                method = cdb[9] == 0xF0 ? 2 : 1;
            else if (cdb[0] == 0x15)
                method = !pageFormat ? 4 : cdb[4] == 20 ? 8 : 7;
            else if (cdb[0] == 0xD8)
                method = 5;
            else if (cdb[0] == 0xD4)
                method = 6;
            // Only neighbouring repeats are folded: three READ CD tries with TEST UNIT READY
            // between them give a single 2, but a return to an earlier method would be listed
            // again.
            if (method != 0 && (methods.empty() || methods.back() != method))
                methods.push_back(method);
        }
        return methods;
    }

    static std::vector<BYTE> Operations(const FakeScsiTarget& target)
    {
        std::vector<BYTE> operations;
        for (const auto& command : target.commands)
            operations.push_back(command[0]);
        return operations;
    }

    TemporaryFolder folder_{"cd-pass-through"};
    CdImage image_;
    std::string node_;
};

TEST_F(CdPassThroughTest, DetectionFindsTheOneMethodATargetAnswers)
{
    // Each method's read command, in the order detection tries them.
    const std::vector<std::pair<int, BYTE>> methods = {{2, 0xBE}, {1, 0xBE}, {8, 0x28}, {4, 0x28},
                                                       {5, 0xD8}, {6, 0xD4}, {7, 0xD4}};
    for (const auto& [method, operation] : methods) {
        // The target accepts one method only, so detection has to get past every method ahead of
        // it in the list.
        FakeScsiTarget target(image_, method);
        Start(target);
        const int handle = OpenCDROM(node_);
        ASSERT_GE(handle, 1) << method;
        std::vector<BYTE> data;
        ASSERT_EQ(ReadTrackTwo(handle, data), 1) << method;
        EXPECT_TRUE(MatchesTrackTwo(data)) << method;
        // The last command sent must be the read that worked, so detection stops at the first
        // method that delivers data.
        EXPECT_EQ(target.commands.back()[0], operation) << method;

        // The method found stays: the next read sends only its own command.
        const std::size_t before = target.commands.size();
        ASSERT_EQ(ReadTrackTwo(handle, data), 1) << method;
        std::vector<BYTE> later;
        for (std::size_t index = before; index < target.commands.size(); ++index)
            later.push_back(target.commands[index][0]);
        // The READ CD methods send TEST UNIT READY (0x00) before each read; the others send the
        // bare read and do not repeat their preparation.
        if (method <= 2)
            EXPECT_EQ(later, (std::vector<BYTE>{0x00, operation})) << method;
        else
            EXPECT_EQ(later, std::vector<BYTE>{operation}) << method;
        EXPECT_EQ(CloseCDROM(handle), 1);
        // Ends this round while its target still exists and lets the next Start install another.
        // TearDown then shuts down once more, with nothing started.
        CdAccessShutdown();
    }
}

TEST_F(CdPassThroughTest, ATargetThatFillsNothingStaysInDetection)
{
    FakeScsiTarget target(image_, 0);
    Start(target);
    const int handle = OpenCDROM(node_);
    ASSERT_GE(handle, 1);
    std::vector<BYTE> data;
    // Each read command the fake takes reports success, so this failure can only come from
    // noticing that no data arrived.
    EXPECT_EQ(ReadTrackTwo(handle, data), kCdFailure);
    const std::size_t firstRound = target.commands.size();
    // Every method three times: READ CD with TEST UNIT READY, 2 x 3 x 2 commands, ...
    EXPECT_GT(firstRound, 21u);
    // ... in the detection order (the fake refuses every preparation, so 8, 4 and 7 get
    // no further than their MODE SELECT).
    EXPECT_EQ(MethodsTried(target, 0, firstRound), (std::vector<int>{2, 1, 8, 4, 5, 6, 7}));
    EXPECT_EQ(ReadTrackTwo(handle, data), kCdFailure);
    // The second read starts over with method 2.
    EXPECT_EQ(target.commands[firstRound + 1][0], 0xBE);
    // Index firstRound is the TEST UNIT READY ahead of the read, so the READ CD itself stands one
    // further on; 0xF0 in byte 9 marks method 2.
    EXPECT_EQ(target.commands[firstRound + 1][9], 0xF0);
    EXPECT_EQ(CloseCDROM(handle), 1);
}

TEST_F(CdPassThroughTest, BlockSizePreparationsAreUndoneAtClose)
{
    // Byte 3 announces an 8-byte block descriptor, and its last three bytes are the block length:
    // 0x000930 is 2352, one audio frame.
    const std::vector<BYTE> blockA = {0, 0, 0, 8, 0, 0, 0, 0, 0, 0x00, 0x09, 0x30};
    // The same block descriptor followed by a mode page: its code, its length of 6 and six bytes
    // of content.
    const std::vector<BYTE> pageOne = {0, 0, 0, 8, 0, 0, 0, 0, 0, 0x00, 0x09, 0x30, 0x23, 6, 0x80, 0, 0, 0, 0, 0};
    const std::vector<BYTE> pageTwo = {0, 0, 0, 8, 0, 0, 0, 0, 0, 0x00, 0x09, 0x30, 0x01, 6, 0x20, 0x07, 0, 0, 0, 0};
    // Block length 0x000800 is 2048, the normal data block. The 0x53 in byte 4 is what the fake
    // recognises this list by.
    const std::vector<BYTE> restore = {0, 0, 0, 8, 0x53, 0, 0, 0, 0, 0x00, 0x08, 0x00};
    // Per method: the selects its preparation leaves last, and whether the close restores.
    const struct {
        int method;
        std::vector<std::vector<BYTE>> prepared;
        bool restores;
    } cases[] = {
        {8, {pageOne, pageTwo}, true},
        {4, {blockA}, true},
        {7, {blockA}, false},
    };
    for (const auto& c : cases) {
        FakeScsiTarget target(image_, c.method);
        Start(target);
        const int handle = OpenCDROM(node_);
        ASSERT_GE(handle, 1) << c.method;
        std::vector<BYTE> data;
        ASSERT_EQ(ReadTrackTwo(handle, data), 1) << c.method;
        ASSERT_GE(target.modeLists.size(), c.prepared.size()) << c.method;
        // Only the end of the log is compared, because detection may have sent other methods'
        // selects before, as method 4 comes after the refused try of method 8. The size check
        // above keeps the iterator inside the vector.
        EXPECT_TRUE(std::equal(c.prepared.begin(), c.prepared.end(), target.modeLists.end() - c.prepared.size()))
            << c.method;

        const std::size_t selects = target.modeLists.size();
        ASSERT_EQ(CloseCDROM(handle), 1);
        if (c.restores) {
            // Exactly one more select: the close restores the block size once and sends no other
            // list.
            ASSERT_EQ(target.modeLists.size(), selects + 1) << c.method;
            EXPECT_EQ(target.modeLists.back(), restore) << c.method;
            // The restoring select goes out without the page format bit, and nothing follows it.
            EXPECT_EQ(target.commands.back()[1] & 0x10, 0) << c.method;
        } else {
            // For method 7 the close sends no select at all.
            EXPECT_EQ(target.modeLists.size(), selects) << c.method;
        }
        CdAccessShutdown();
    }
}

TEST_F(CdPassThroughTest, InquiryComesFromTheProbeAndAChangedMediumIsRetriedOnce)
{
    FakeScsiTarget target(image_, 2);
    Start(target);
    // The probe asked once; listing the drive asks it again, answered from the kept bytes.
    ASSERT_EQ(Operations(target), std::vector<BYTE>{0x12});
    CdList list;
    ASSERT_EQ(GetCdList(list), 1);
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_EQ(list.entries[0].drivePath, node_);
    EXPECT_EQ(Operations(target), std::vector<BYTE>{0x12});

    const int handle = OpenCDROM(node_);
    ASSERT_GE(handle, 1);
    ModifyCdParameter(handle, '$', 1);
    // Set after the open, so the change is met by the next command that is not an INQUIRY, here
    // the READ TOC.
    target.mediaChangedOnce = true;
    std::vector<BYTE> toc(kCdTocSize);
    ASSERT_EQ(ReadTOC(handle, toc.data()), 1);
    // The probe's INQUIRY, the READ TOC that meets the change, a new INQUIRY for the drive and the
    // repeated READ TOC. The open itself added no command.
    EXPECT_EQ(Operations(target), (std::vector<BYTE>{0x12, 0x43, 0x12, 0x43}));
    EXPECT_EQ(toc[3], 2);
    EXPECT_EQ(CloseCDROM(handle), 1);
}

TEST_F(CdPassThroughTest, ATableOfContentsThatDoesNotHoldTogetherIsRefused)
{
    FakeScsiTarget target(image_, 2);
    Start(target);
    const int handle = OpenCDROM(node_);
    ASSERT_GE(handle, 1);
    // Without MSF the fake answers block addresses; the check follows the addressing.
    std::vector<BYTE> toc(kCdTocSize);
    ASSERT_EQ(ReadTOC(handle, toc.data()), 1);
    // Descriptor 1 begins at byte 4 + 8, and its byte 7 is the low byte of the address, which is
    // enough for a second track that starts this early.
    EXPECT_EQ(toc[4 + 8 + 7], image_.starts[1]);

    target.badToc = true;
    // A recognisable fill, so the last comparison shows that a refused table leaves the caller's
    // buffer untouched.
    std::vector<BYTE> refused(kCdTocSize, 0x5A);
    EXPECT_EQ(ReadTOC(handle, refused.data()), kCdFailure);
    EXPECT_EQ(CdAccessLastError(), kCdErrorRequestFailed);
    EXPECT_EQ(refused, std::vector<BYTE>(kCdTocSize, 0x5A));
    CloseCDROM(handle);
}

} // namespace
