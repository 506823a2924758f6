#pragma once
// The art beside a media file: a picture of the file's own name, or the folder's
// "folder.jpg", found without regard to case when no exact name exists.
#include "medialib/store/paths/PathSplit.h"

class ImageCache;
struct ResourceInfo;

// For each of ".jpg", ".gif", ".bmp": the file "<folder><name><ext>", else (unless
// skipped) the image cache's entry for exactly that path, which makes the art an
// image-cache picture with its size, typed and resolved.
bool FindSideCarArt(const PathParts& parts, ImageCache* imageCache, int skipImageCache, ResourceInfo& art);

// The folder's "folder.jpg".
bool FindFolderPicture(const PathParts& parts, ResourceInfo& art);
