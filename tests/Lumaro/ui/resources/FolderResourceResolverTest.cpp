#include "Lumaro/ui/resources/ResolverTable.h"
#include "platform/com/TaskMem.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

std::wstring Resolved(ResourceResolver* resolver, const wchar_t* name)
{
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
    EXPECT_EQ(table.GetResolver(folder), resolver);
    EXPECT_EQ(table.FindResolver(folder + L"/other"), nullptr);
    EXPECT_EQ(std::wstring(resolver->GetBase()), folder + L"/");
    EXPECT_EQ(resolver->GetBaseLength(), LONG(folder.size() + 1));

    const std::wstring images = folder + L"/images/";
    struct Case {
        const wchar_t* name;
        std::wstring path;
    };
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
    EXPECT_TRUE(ParseResourceUrl(L"lmrres::", name, folder));
    EXPECT_EQ(name, L"");
    EXPECT_EQ(folder, L"");
    EXPECT_FALSE(ParseResourceUrl(L"LMRRES:logo.png:/x", name, folder));
    EXPECT_FALSE(ParseResourceUrl(L"lmrres:logo.png", name, folder));
    EXPECT_FALSE(ParseResourceUrl(L"/images/logo.png", name, folder));
}

} // namespace
