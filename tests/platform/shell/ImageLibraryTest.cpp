/*
 * Tests resource lookup on libraries that WriteImageLibrary builds in memory. One test looks up
 * types and names in an intact file, the other overwrites single fields or cuts the file short.
 * Each damaged file is tried twice, opened from disk through ImageLibrary and searched directly as
 * bytes.
 */
#include "platform/shell/ImageLibrary.h"
#include "platform/shell/ImageLibraryWriterHelpers.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace shell_test {
namespace {

std::vector<std::uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

// The same name under both types has different bytes, so a lookup that ignored the type would
// show. logo.png must stay first, because the layout reports the data entry of the first resource
// and the damage test looks up that name.
const std::vector<LibraryResource> kResources = {
    {kImageResourceType, L"logo.png", Bytes("logo picture")},
    {kImageResourceType, L"back.jpg", Bytes("back")},
    {kXcardImageResourceType, L"logo.png", Bytes("tv logo")},
};

std::string Found(const std::vector<std::uint8_t>& file, std::uint16_t type, const wchar_t* name)
{
    std::span<const std::uint8_t> data;
    // The marker keeps a missing resource apart from an empty one.
    if (!FindLibraryResource(file, type, name, data))
        return "(none)";
    return {data.begin(), data.end()};
}

TEST(ImageLibrary, NamedResourcesOfTheirTypeWhateverTheCase)
{
    const std::vector<std::uint8_t> file = WriteImageLibrary(kResources);
    // Besides the case of letters, the table covers a name that is only the beginning of a stored
    // one, an empty name and a type that the file does not hold.
    const struct {
        std::uint16_t type;
        const wchar_t* name;
        const char* expected;
    } cases[] = {
        {kImageResourceType, L"logo.png", "logo picture"},
        {kImageResourceType, L"LOGO.PNG", "logo picture"},
        {kImageResourceType, L"Back.Jpg", "back"},
        {kXcardImageResourceType, L"logo.png", "tv logo"},
        {kXcardImageResourceType, L"back.jpg", "(none)"},
        {kImageResourceType, L"logo.pn", "(none)"},
        {kImageResourceType, L"", "(none)"},
        {7, L"logo.png", "(none)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Found(file, c.type, c.name), c.expected) << c.type;
}

TEST(ImageLibrary, FilesThatBreakAnOffsetAreNoLibrary)
{
    LibraryLayout layout{};
    const std::vector<std::uint8_t> good = WriteImageLibrary(kResources, &layout);
    // Works on a copy and writes the value as four little-endian bytes: 0x7FFFF000 becomes 00 F0
    // FF 7F.
    const auto patched = [&](std::size_t at, std::uint32_t value) {
        std::vector<std::uint8_t> file = good;
        for (int byte = 0; byte < 4; ++byte)
            file[at + byte] = static_cast<std::uint8_t>(value >> (8 * byte));
        return file;
    };
    // Damage to the headers or the resource directory prevents opening. Damage to one data entry
    // does not: the library opens, but the resource is not found. In a data entry the address
    // comes first and the size 4 bytes later.
    const struct {
        const char* what;
        std::vector<std::uint8_t> file;
        bool opens;
    } cases[] = {
        {"the whole file", good, true},
        {"a text file", Bytes("this is not a library\n"), false},
        {"the headers only", std::vector<std::uint8_t>(good.begin(), good.begin() + 0x200), false},
        {"a resource directory past the end", patched(layout.resourceDirectoryEntry, 0x7FFFF000), false},
        {"no resource directory", patched(layout.resourceDirectoryEntry, 0), false},
        {"data past the end", patched(layout.firstDataEntry, 0x7FFFFFF0), true},
        {"data longer than the file", patched(layout.firstDataEntry + 4, 0xFFFFFFF0), true},
        {"the PE header past the end", patched(0x3C, 0xFFFFFFF0), false},
    };
    test_support::TemporaryFolder folder;
    for (const auto& c : cases) {
        const std::string path = folder.Path() + "/images.dll";
        WriteFile(path, c.file);
        std::unique_ptr<ImageLibrary> library = ImageLibrary::Open(path);
        EXPECT_EQ(library != nullptr, c.opens) << c.what;
        // The comparison with a std::string compares the text, not the pointers.
        const bool whole = c.what == std::string("the whole file");
        if (library) {
            EXPECT_EQ(library->Find(kImageResourceType, L"logo.png").empty(), !whole) << c.what;
        }
        // The result is left unused because the span tells enough: it starts empty and must stay
        // so unless the file is whole.
        std::span<const std::uint8_t> data;
        FindLibraryResource(c.file, kImageResourceType, L"logo.png", data);
        EXPECT_EQ(data.empty(), !whole) << c.what;
    }
    // A missing file and a folder both give null.
    EXPECT_EQ(ImageLibrary::Open(folder.Path() + "/absent.dll"), nullptr);
    EXPECT_EQ(ImageLibrary::Open(folder.Path()), nullptr);
}

} // namespace
} // namespace shell_test
