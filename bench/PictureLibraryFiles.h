#pragma once
// A picture library whose every picture is a real photo-sized file: the generated
// pictures (20 to a day's album) imported into a shared container "Pictures" of the data
// folder's library, each picture's file under the media folder a hard link to one
// 1920 x 1080 JPEG that ffmpeg makes once; the pictures of the library's folders and
// categories are made as a scan's end makes them.
#include <string>

namespace bench {

// Builds the files under mediaFolder and the library in dataFolder (both end with "/");
// false, with the reason on standard error, when either could not be made.
bool BuildPictureLibraryFiles(const std::string& dataFolder, const std::string& mediaFolder, int pictures);

}
