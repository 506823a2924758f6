/*
 * Puts one generated JPEG under every picture's name, then imports the matching records into the
 * data folder's library. Files and records agree because both take their paths from MakePicture
 * with the same indexes and folder.
 */
#include "PictureLibraryFiles.h"

#include "LumaroDMS/ServedLibraryHelpers.h"
#include "PictureGenerator.h"
#include "platform/text/Utf.h"
#include "support/LibraryStore.h"
#include "support/MediaTools.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace bench {

bool BuildPictureLibraryFiles(const std::string& dataFolder, const std::string& mediaFolder, int pictures)
{
    const std::string photo = dataFolder + "photo.jpg";
    if (!test_support::RunFfmpeg("-f lavfi -i testsrc2=size=1920x1080 -frames:v 1 -q:v 3 '" + photo + "'")) {
        std::fputs("the photo could not be made with ffmpeg\n", stderr);
        return false;
    }
    const std::wstring media = Utf8ToWide(mediaFolder);
    std::error_code error;
    std::filesystem::create_directories(mediaFolder, error);
    // Hard links share the one photo's data, however many pictures there are, but need both
    // folders on the same filesystem. An error from creating the folder skips the loop, and the
    // first failed link ends it.
    for (int index = 0; index < pictures && !error; ++index)
        std::filesystem::create_hard_link(photo, WideToUtf8(MakePicture(index, media).path), error);
    if (error) {
        std::fprintf(stderr, "the picture files could not be linked: %s\n", error.message().c_str());
        return false;
    }
    MediaStore* store = test_support::OpenLibrary(Utf8ToWide(dataFolder));
    // A null store becomes -1, so the check below returns before dereferencing it.
    const std::int64_t container = store ? dms_test::ImportSharedContainer(*store, L"Pictures") : -1;
    if (container < 0 || !ImportPictures(*store, container, pictures, media) || FAILED(store->BuildFolderArt())) {
        std::fputs("the library could not be built\n", stderr);
        return false;
    }
    return true;
}

}
