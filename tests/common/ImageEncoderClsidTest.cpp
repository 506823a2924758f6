/*
 * Checks that an encoder lookup by MIME type returns an index and a class id for known types, and
 * -1 for others.
 */
#include <gtest/gtest.h>

#include "common/ImageEncoderClsid.h"
#include "platform/com/ComPtr.h"
#include "platform/gfx/Bitmap.h"

namespace {

// An encoder found by MIME type is one that Save accepts.
TEST(ImageEncoderClsidTest, KnownTypesGiveUsableClassIds)
{
    std::unique_ptr<Bitmap> bitmap;
    ASSERT_EQ(Bitmap::Create(4, 4, PixelFormat32bppARGB, &bitmap), S_OK);
    for (const wchar_t* type : {L"image/jpeg", L"image/png"}) {
        CLSID clsid = GUID_NULL;
        const int index = GetImageEncoderClsid(type, &clsid);
        EXPECT_GE(index, 0) << type;
        ComPtr<IStream> stream;
        ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
        EXPECT_EQ(bitmap->Save(stream.Get(), clsid), S_OK) << type;
    }
    CLSID clsid;
    // Index 0 is a hit, so callers must test for a negative result and not for zero.
    EXPECT_EQ(GetImageEncoderClsid(L"image/jpeg", &clsid), 0);
}

TEST(ImageEncoderClsidTest, OtherTypesGiveMinusOneAndLeaveTheOutValue)
{
    // A marker that is not zero also reveals a lookup that clears the class id on a miss.
    constexpr CLSID kMarker = MakeGuid("11111111-2222-3333-4444-555555555555");
    // The match is exact: upper case is enough to miss.
    for (const wchar_t* type : {L"IMAGE/JPEG", L"image/gif", L""}) {
        CLSID clsid = kMarker;
        EXPECT_EQ(GetImageEncoderClsid(type, &clsid), -1) << type;
        EXPECT_EQ(clsid, kMarker) << type;
    }
}

} // namespace
