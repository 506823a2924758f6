/*
 * Checks how an image name turns into a file path, a library reference or nothing, against
 * temporary folders filled by the tests. A file below the images folder wins over an entry of the
 * image library lying there; a name that only the library has comes back as an lmrres reference,
 * which ParseResourceUrl splits into name and folder again. OpenResource reads the bytes of a
 * library entry by name and resource type. Some names differ only in case, so the tests need a
 * case-sensitive file system.
 */
#include "Lumaro/ui/resources/ResolverTable.h"
#include "platform/com/Stream.h"
#include "platform/com/TaskMem.h"
#include "platform/shell/ImageLibraryWriterHelpers.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

std::wstring Resolved(ResourceResolver* resolver, const wchar_t* name)
{
    // The path is task memory that the caller has to free, so its text is copied first. A null
    // result, which CoTaskMemFree accepts, becomes "(none)" to keep the comparisons simple.
    wchar_t* path = resolver->Resolve(name);
    const std::wstring text = path ? path : L"(none)";
    CoTaskMemFree(path);
    return text;
}

TEST(FolderResourceResolverTest, ImagesAreFilesBelowTheImagesFolder)
{
    test_support::TemporaryFolder skin;
    std::filesystem::create_directories(skin.File("images/buttons"));
    std::ofstream(skin.File("images/logo.png")) << "x";
    std::ofstream(skin.File("images/Exact.png")) << "x";
    std::ofstream(skin.File("images/exact.png")) << "x";
    std::ofstream(skin.File("images/buttons/ok.png")) << "x";
    const std::wstring folder = std::filesystem::path(skin.Path()).wstring();

    ResolverTable table;
    ComPtr<ResourceResolver> resolver = table.GetResolver(folder);
    ASSERT_NE(resolver, nullptr);
    // Asking again for a folder gives the same object, while FindResolver only looks and makes no
    // resolver for a folder not asked for before.
    EXPECT_EQ(table.GetResolver(folder), resolver);
    EXPECT_EQ(table.FindResolver(folder + L"/other"), nullptr);
    EXPECT_EQ(std::wstring(resolver->GetBase()), folder + L"/");
    EXPECT_EQ(resolver->GetBaseLength(), LONG(folder.size() + 1));

    const std::wstring images = folder + L"/images/";
    struct Case {
        const wchar_t* name;
        std::wstring path;
    };
    // An exact spelling is preferred, so exact.png and Exact.png each find their own file; only
    // then is case ignored, as for Logo.PNG. Backslashes become slashes, and an empty name does
    // not resolve to the images folder itself.
    const Case cases[] = {
        {L"logo.png", images + L"logo.png"},
        {L"Logo.PNG", images + L"logo.png"},
        {L"exact.png", images + L"exact.png"},
        {L"Exact.png", images + L"Exact.png"},
        {L"buttons\\ok.png", images + L"buttons/ok.png"},
        {L"missing.png", L"(none)"},
        {L"", L"(none)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Resolved(resolver.Get(), c.name), c.path) << c.name;
    // A marker that is not null shows that a failing OpenResource clears the pointer. The call
    // fails although logo.png exists as a file, because this folder has no library.
    IStream* stream = reinterpret_cast<IStream*>(1);
    EXPECT_EQ(resolver->OpenResource(L"logo.png", 100, &stream), E_FAIL);
    EXPECT_EQ(stream, nullptr);
}

TEST(FolderResourceResolverTest, ResourceReferencesSplitIntoNameAndFolder)
{
    std::wstring name, folder;
    EXPECT_TRUE(ParseResourceUrl(L"lmrres:logo.png:/skins/default", name, folder));
    EXPECT_EQ(name, L"logo.png");
    EXPECT_EQ(folder, L"/skins/default");
    // Both parts may be empty, and the values of the call before are overwritten.
    EXPECT_TRUE(ParseResourceUrl(L"lmrres::", name, folder));
    EXPECT_EQ(name, L"");
    EXPECT_EQ(folder, L"");
    // The prefix must be in lower case, and the second colon is required.
    EXPECT_FALSE(ParseResourceUrl(L"LMRRES:logo.png:/x", name, folder));
    EXPECT_FALSE(ParseResourceUrl(L"lmrres:logo.png", name, folder));
    EXPECT_FALSE(ParseResourceUrl(L"/images/logo.png", name, folder));
}

TEST(FolderResourceResolverTest, TheImageLibraryServesWhatNoFileHas)
{
    test_support::TemporaryFolder skin;
    std::filesystem::create_directories(skin.File("images"));
    std::ofstream(skin.File("images/logo.png")) << "x";
    const auto bytes = [](const std::string& text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
    shell_test::WriteFile(skin.File("images/Images.DLL"),
                          shell_test::WriteImageLibrary({{100, L"logo.png", bytes("library logo")},
                                                         {100, L"only.png", bytes("only in the library")},
                                                         {101, L"only.png", bytes("tv")}}));
    const std::wstring folder = std::filesystem::path(skin.Path()).wstring();
    ComPtr<ResourceResolver> resolver = MakeComObject<FolderResourceResolver>(folder);

    EXPECT_EQ(Resolved(resolver.Get(), L"logo.png"), folder + L"/images/logo.png");
    const std::wstring reference = Resolved(resolver.Get(), L"only.png");
    EXPECT_EQ(reference, L"lmrres:only.png:" + folder);
    std::wstring name, library;
    ASSERT_TRUE(ParseResourceUrl(reference, name, library));
    EXPECT_EQ(name, L"only.png");
    EXPECT_EQ(library, folder);
    EXPECT_EQ(Resolved(resolver.Get(), L"none.png"), L"(none)");

    ComPtr<IStream> stream;
    // The name matches in any case, and the type picks between the two only.png entries: 101 gives
    // "tv", not the text stored under 100.
    ASSERT_EQ(resolver->OpenResource(L"ONLY.png", 101, &stream), S_OK);
    char text[16] = {};
    ULONG read = 0;
    stream->Read(text, sizeof text, &read);
    EXPECT_EQ(std::string(text, read), "tv");
    EXPECT_EQ(resolver->OpenResource(L"none.png", 100, &stream), E_FAIL);
    EXPECT_EQ(stream, nullptr);

    // A text file of that name is no library; a folder written in another case is found.
    test_support::TemporaryFolder other;
    std::filesystem::create_directories(other.File("Images"));
    std::ofstream(other.File("Images/images.dll")) << "not a library";
    std::ofstream(other.File("Images/Logo.png")) << "x";
    const std::wstring otherFolder = std::filesystem::path(other.Path()).wstring();
    ComPtr<ResourceResolver> plain = MakeComObject<FolderResourceResolver>(otherFolder);
    EXPECT_EQ(Resolved(plain.Get(), L"only.png"), L"(none)");
    EXPECT_EQ(Resolved(plain.Get(), L"logo.png"), otherFolder + L"/Images/Logo.png");
}

} // namespace
