#pragma once
// A stand-alone object for a file or URL that is not in the library, shown as the
// live storage view shows it.
#include <memory>
#include <string_view>

class ImageCache;
class MediaObject;

// A restricted, unsearchable item whose id text is the text as given, element
// "item", empty namespace, and class by the media type of the extension.
// A local file (an absolute path, or a "file:" URL of this machine) must exist and be
// a regular file of type audio, video or playlist, or, when allowDiscAndPictures is
// set, disc image or picture; it is filled as the storage view fills a file, with its
// storage parent as parent id. Any other text is a URL: its extension stops at "?" and
// is none when a "/" comes after the last "."; an unknown extension is a picture for
// ".gif" and a video otherwise; audio, video, playlist and picture are accepted; its
// title is the last path segment before the extension, its "res" the URL, and its
// parent id empty. Null when the file or type is refused.
std::unique_ptr<MediaObject> CreateMediaObjectForFile(std::wstring_view pathOrUrl, ImageCache* imageCache,
                                                      bool allowDiscAndPictures);
