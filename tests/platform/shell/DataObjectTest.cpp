/*
 * Checks that a folder and its item names, packed into an id list array, come back as full paths,
 * and that damaged arrays are refused. A separate test covers the registration of clipboard
 * formats and the life of a global memory block.
 */
#include <gtest/gtest.h>

#include "platform/fs/IsolatedFolders.h"
#include "platform/shell/DataObject.h"
#include "platform/shell/IdListArray.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(IdListArrayTest, ItemsComeBackAsFullPaths)
{
    const std::vector<BYTE> data =
        BuildIdListArray(L"/media/Holiday disc", {L"DCIM/pic 1.jpg", L"notes.txt", L"Grüße.mp3"});
    std::vector<std::wstring> paths;
    ASSERT_TRUE(ReadIdListArray(data.data(), data.size(), &paths));
    EXPECT_EQ(paths,
              (std::vector<std::wstring>{L"/media/Holiday disc/DCIM/pic 1.jpg", L"/media/Holiday disc/notes.txt",
                                         L"/media/Holiday disc/Grüße.mp3"}));
    // A drive root under the root folder.
    const std::vector<BYTE> root = BuildIdListArray(L"/", {L"media/disc", L""});
    // The vector still holds the three paths from above, so the comparison also shows that a read
    // replaces old content. The empty item name stands for the folder itself.
    ASSERT_TRUE(ReadIdListArray(root.data(), root.size(), &paths));
    EXPECT_EQ(paths, (std::vector<std::wstring>{L"/media/disc", L"/"}));
}

TEST(IdListArrayTest, DataThatIsNoArrayIsRefused)
{
    // With one item the array starts with a 4-byte count and two 4-byte offsets, for the folder
    // and the item, so the first list begins at 4 + 2 * 4 = 12. The patches below rely on these
    // positions.
    const std::vector<BYTE> good = BuildIdListArray(L"/media/disc", {L"a.jpg"});
    auto changed = [&](std::size_t at, std::vector<BYTE> bytes) {
        std::vector<BYTE> data = good;
        std::memcpy(data.data() + at, bytes.data(), bytes.size());
        return data;
    };
    struct Case {
        const char* what;
        std::vector<BYTE> data;
    };
    // Numbers are little-endian: {0xFF, 0x7F} is an item size of 32767. An item size counts its
    // own two bytes, so 1 is impossible. The last case cuts off the two zero bytes that end a
    // list.
    const Case cases[] = {
        {"empty", {}},
        {"only a count", {1, 0, 0, 0}},
        {"a count past the offsets", changed(0, {200, 0, 0, 0})},
        {"an offset past the data", changed(4, {0xFF, 0xFF, 0, 0})},
        {"an item size past the data", changed(12, {0xFF, 0x7F})},
        {"an item size below its own", changed(12, {1, 0})},
        {"a list without its end", std::vector<BYTE>(good.begin(), good.end() - 2)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        std::vector<std::wstring> paths{L"left over"};
        EXPECT_FALSE(ReadIdListArray(test.data.data(), test.data.size(), &paths));
    }
}

TEST(DataObjectTest, FormatsAndMemoryBlocks)
{
    folder_test::TemporaryFolder runtime;
    folder_test::ScopedEnvironment runtimeVariable("LUMARO_RUNTIME_DIR", runtime.Path());
    const UINT format = RegisterClipboardFormatW(L"Autoplay Enumerated IDList Array");
    // Registered formats have numbers from 0xC000 up, and registering the same name again must
    // give the same number.
    EXPECT_GE(format, 0xC000u);
    EXPECT_EQ(RegisterClipboardFormatW(L"Autoplay Enumerated IDList Array"), format);

    // The null third member makes ReleaseStgMedium free the memory itself.
    STGMEDIUM medium{TYMED_HGLOBAL, GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 40), nullptr};
    ASSERT_NE(medium.hGlobal, nullptr);
    EXPECT_EQ(GlobalSize(medium.hGlobal), 40u);
    const auto* bytes = static_cast<const BYTE*>(GlobalLock(medium.hGlobal));
    EXPECT_EQ(std::vector<BYTE>(bytes, bytes + 40), std::vector<BYTE>(40, 0));
    // The pointer in bytes must not be used from here on.
    GlobalUnlock(medium.hGlobal);
    ReleaseStgMedium(&medium);
    EXPECT_EQ(medium.hGlobal, nullptr);
    EXPECT_EQ(GlobalSize(nullptr), 0u);
}

}
