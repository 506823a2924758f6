/*
 * Derives each picture from its index and folder alone, so a caller can create the files
 * separately under the same paths that the imported objects carry.
 */
#include "PictureGenerator.h"

#include "MusicTrackGenerator.h"

namespace bench {

Picture MakePicture(int index, const std::wstring& folder)
{
    const int album = index / kPicturesPerAlbum;
    Picture picture;
    picture.title = Format(L"Picture %d", index);
    picture.album = Format(L"Day %02d", album);
    // The day stays within 1 to 28, so dates repeat after 28 albums: picture 565 falls in album 28
    // and gets 2020-01-01, like album 0.
    picture.date = Format(L"2020-01-%02d", album % 28 + 1);
    // Three digits are a minimum width: index 1000 gives picture-1000.jpg, so names stay distinct.
    picture.path = folder + Format(L"picture-%03d.jpg", index);
    return picture;
}

std::unique_ptr<MediaObject> MakePictureObject(const Picture& picture)
{
    auto object =
        MakeGeneratedObject(L"object.item.imageItem.photo",
                            {{L"dc:title", picture.title}, {L"upnp:album", picture.album}, {L"dc:date", picture.date}});
    auto res = MakeGeneratedElement(L"res", picture.path);
    res->SetAttribute(L"protocolInfo", L"http-get:*:image/jpeg:*");
    res->SetAttribute(L"resolution", std::to_wstring(kPictureWidth) + L"x" + std::to_wstring(kPictureHeight));
    object->AddElement(std::move(res));
    return object;
}

bool ImportPictures(MediaStore& store, std::int64_t container, int count, const std::wstring& folder,
                    std::vector<std::int64_t>* ids)
{
    return ImportGeneratedObjects(
        store, container, count, [&](int index) { return MakePictureObject(MakePicture(index, folder)); }, ids);
}

}
