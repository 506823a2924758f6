/*
 * Checks the tables that keep one shared object per distinct image or font. Intern takes ownership
 * of a candidate and returns either that object or the equal one already held, so callers compare
 * pointers. Entries are numbered in the order they were added, while Find goes by the order type
 * of the table. InternResource puts a global table and an optional page table together, and
 * TakeFrom hands the entries from an index onwards back to the caller.
 */
#include "Lumaro/ui/resources/ResourceTable.h"
#include "Lumaro/ui/resources/FontHandle.h"
#include "Lumaro/ui/resources/ImageResource.h"

#include <gtest/gtest.h>

namespace {

using ImageTable = ResourceTable<ImageResource, ImageResourceOrder>;
using FontTable = ResourceTable<FontHandle, FontHandleOrder>;

std::unique_ptr<ImageResource> Image(const wchar_t* name, LONG width = 1600, LONG height = 1200)
{
    auto image = std::make_unique<ImageResource>();
    image->name = name;
    image->designWidth = width;
    image->designHeight = height;
    return image;
}

std::unique_ptr<FontHandle> Font(const wchar_t* face, DWORD colour, BYTE italic = 0, LONG size = 16)
{
    SkinFontStyle style;
    style.faceName = face;
    style.colour = colour;
    style.italic = italic;
    style.size = size;
    return std::make_unique<FontHandle>(FontHandle::FromStyle(style));
}

TEST(ResourceTableTest, ImagesAreOnePerNameAndDesignSize)
{
    ImageTable images;
    ImageResource* first = images.Intern(Image(L"/skin/images/logo.png"));
    EXPECT_EQ(images.Intern(Image(L"/skin/images/logo.png")), first);
    ImageResource* small = images.Intern(Image(L"/skin/images/logo.png", 800, 600));
    EXPECT_NE(small, first);
    // Names are paths: another case is another image.
    EXPECT_NE(images.Intern(Image(L"/skin/images/Logo.png")), first);
    // Three entries from four calls: the repeated name with the same design size added nothing.
    ASSERT_EQ(images.Count(), 3u);
    EXPECT_EQ(images.At(0), first);
    EXPECT_EQ(images.At(1), small);
    EXPECT_EQ(first->aspectRatio, 1.0f);
    EXPECT_EQ(first->places[1].page, -1);
}

TEST(ResourceTableTest, FontsThatDifferOnlyInColourShareAHandle)
{
    FontTable fonts;
    FontHandle* red = fonts.Intern(Font(L"Arial", 0x0000FF));
    EXPECT_EQ(fonts.Intern(Font(L"Arial", 0x00FF00)), red);
    // The first font's colour stays in the shared handle, so a user of the handle cannot rely on
    // it for its own colour.
    EXPECT_EQ(red->colour, 0x0000FFu);
    EXPECT_NE(fonts.Intern(Font(L"Arial", 0x0000FF, 1)), red);
    EXPECT_NE(fonts.Intern(Font(L"Arial", 0x0000FF, 0, 18)), red);
    EXPECT_NE(fonts.Intern(Font(L"arial", 0x0000FF)), red);
    // The plain font, the italic one, the one of size 18 and the one with the face in lower case.
    EXPECT_EQ(fonts.Count(), 4u);
}

TEST(ResourceTableTest, ALoadingPageSharesGlobalEntriesAndKeepsItsNewOnes)
{
    ImageTable global;
    ImageTable page;
    // Without a page table, new entries go into the global one.
    ImageResource* shared = InternResource(global, static_cast<ImageTable*>(nullptr), Image(L"/a.png"));
    EXPECT_EQ(global.Count(), 1u);

    // The global table is searched first, so the page does not get a second /a.png. A name found
    // in neither table goes to the page alone.
    EXPECT_EQ(InternResource(global, &page, Image(L"/a.png")), shared);
    EXPECT_EQ(page.Count(), 0u);
    ImageResource* own = InternResource(global, &page, Image(L"/b.png"));
    EXPECT_EQ(page.Count(), 1u);
    EXPECT_EQ(InternResource(global, &page, Image(L"/b.png")), own);
    EXPECT_EQ(page.Count(), 1u);
    EXPECT_EQ(global.Count(), 1u);
    EXPECT_EQ(global.Find(*Image(L"/b.png")), nullptr);
}

TEST(ResourceTableTest, TakingTheLaterEntriesLeavesTheEarlierOnesFoundInOrder)
{
    ImageTable images;
    // The names are added out of alphabetical order, so the two taken out, /a.png and /c.png, lie
    // between and before the kept ones when sorted. Lookup has to survive that.
    ImageResource* kept[] = {images.Intern(Image(L"/d.png")), images.Intern(Image(L"/b.png"))};
    ImageResource* later = images.Intern(Image(L"/a.png"));
    images.Intern(Image(L"/c.png"));

    const auto taken = images.TakeFrom(2);
    ASSERT_EQ(taken.size(), 2u);
    // The result now owns the objects, so the pointer in later stays valid as long as taken lives.
    EXPECT_EQ(taken[0].get(), later);
    ASSERT_EQ(images.Count(), 2u);
    EXPECT_EQ(images.At(0), kept[0]);
    EXPECT_EQ(images.At(1), kept[1]);
    EXPECT_EQ(images.Find(*Image(L"/b.png")), kept[1]);
    EXPECT_EQ(images.Find(*Image(L"/d.png")), kept[0]);
    EXPECT_EQ(images.Find(*Image(L"/a.png")), nullptr);
    EXPECT_EQ(images.Find(*Image(L"/c.png")), nullptr);
    // A name taken out is new again.
    EXPECT_NE(images.Intern(Image(L"/a.png")), nullptr);
    EXPECT_EQ(images.Count(), 3u);
    // An index equal to the count is allowed and takes nothing.
    EXPECT_TRUE(images.TakeFrom(3).empty());
}

} // namespace
