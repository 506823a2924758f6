/*
 * Puts the art tests' input on disk: encoded pictures, plain media files and the folder tree that
 * holds them. The writers make missing parent folders first, so a test can name a nested path
 * straight away.
 */
#include "medialib/art/ArtTestHelpers.h"

#include <filesystem>
#include <fstream>
#include <memory>

#include "common/ImageEncoderClsid.h"
#include "medialib/art/ArtFolderLayout.h"
#include "platform/gfx/Bitmap.h"
#include "platform/text/Utf.h"

namespace art_test {

std::string Narrow(const std::wstring& text)
{
    return WideToUtf8(text);
}

bool WritePicture(const std::string& path, int width, int height, const wchar_t* mimeType)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::unique_ptr<Bitmap> bitmap;
    CLSID encoder{};
    // The chain stops at the first failure, so Save runs only with a bitmap and a found encoder; a
    // negative lookup result means there is none.
    return SUCCEEDED(Bitmap::Create(width, height, PixelFormat24bppRGB, &bitmap))
        && GetImageEncoderClsid(mimeType, &encoder) >= 0 && SUCCEEDED(bitmap->Save(Utf8ToWide(path), encoder));
}

ArtTree::ArtTree() : test_support::TemporaryFolder("lumaro-art")
{
    EnsureArtFolders(ArtFolder());
    std::filesystem::create_directories(Path() + "/media");
}

std::string ArtTree::MediaFile(const std::string& relative, const std::string& content) const
{
    const std::filesystem::path file = Media(relative);
    std::filesystem::create_directories(file.parent_path());
    // The unnamed stream closes here, so the content is written out before the path is returned.
    std::ofstream(file, std::ios::binary) << content;
    return file.string();
}

bool Exists(const std::string& path)
{
    return std::filesystem::exists(path);
}

} // namespace art_test
