/*
 * Checks the lookups that sort pictures by file extension or by protocol info string. They are
 * plain functions returning 1 or 0, so each test just feeds them values on both sides of the line.
 */
#include <gtest/gtest.h>

#include <string>

#include "medialib/art/ImageTypes.h"

namespace {

TEST(ImageTypesTest, PictureExtensionsAreTheSideCarTriple)
{
    for (const wchar_t* extension : {L".jpg", L".JPG", L".Gif", L".bmp"})
        EXPECT_EQ(IsPictureExtension(extension), 1) << extension;
    // The dot is part of the extension and nothing is trimmed: "jpg" and ".jpg " both fail, while
    // case does not matter.
    for (const wchar_t* extension : {L".png", L".jpeg", L"jpg", L"", L".jpg "})
        EXPECT_EQ(IsPictureExtension(extension), 0) << extension;
}

TEST(ImageTypesTest, ImageTypeFromExtensionKnowsFourTypes)
{
    DWORD kind = 0;
    std::wstring mime;
    std::wstring protocol;
    EXPECT_EQ(ImageTypeFromExtension(L".PNG", &kind, &mime, &protocol), 1);
    EXPECT_EQ(kind, 5u);
    EXPECT_EQ(mime, L"image/png");
    EXPECT_EQ(protocol, L"http-get:*:image/png:*");
    EXPECT_EQ(ImageTypeFromExtension(L".jpg", &kind, &mime, &protocol), 1);
    EXPECT_EQ(mime, L"image/jpeg");
    EXPECT_EQ(protocol, L"http-get:*:image/jpeg:*");

    // Marker values show that an unknown extension leaves all three outputs as they were.
    kind = 9;
    mime = L"keep";
    protocol = L"keep";
    EXPECT_EQ(ImageTypeFromExtension(L".tif", &kind, &mime, &protocol), 0);
    EXPECT_EQ(kind, 9u);
    EXPECT_EQ(mime, L"keep");
    EXPECT_EQ(protocol, L"keep");
}

TEST(ImageTypesTest, AnImageProtocolInfoIsKnownByItsThirdField)
{
    for (const wchar_t* info :
         {L"http-get:*:image/jpeg:*", L"http-get:*:image/png:DLNA.ORG_PN=PNG_LRG", L"a:b:image/bmp"})
        EXPECT_EQ(IsImageProtocolInfo(info), 1) << info;
    // The third colon-separated field must match a known type exactly: "image/jpegx" fails, and so
    // does "http-get:image/jpeg", where the type comes second.
    for (const wchar_t* info : {L"http-get:*:audio/mpeg:*", L"http-get:*:image/tiff:*", L"image/jpeg",
                                L"http-get:image/jpeg", L"http-get:*:image/jpegx:*", L""})
        EXPECT_EQ(IsImageProtocolInfo(info), 0) << info;
}

} // namespace
