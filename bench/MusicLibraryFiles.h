#pragma once
// A music library whose every track plays: the generated tracks (10 to an album, 12
// albums to an artist) imported into a shared container "Music" of the data folder's
// library in a storage folder for each artist and album, as a scan files them, each
// track's file a hard link to one tone MP3 under the media folder and each album
// folder's "folder.jpg" a link to one cover, so that the library's pages, covers and
// player meet real files; the pictures of its folders and categories are made as a
// scan's end makes them. ffmpeg makes the tone and the cover once.
#include <string>

namespace bench {

// Builds the files under mediaFolder and the library in dataFolder (both end with "/");
// false, with the reason on standard error, when either could not be made.
bool BuildMusicLibraryFiles(const std::string& dataFolder, const std::string& mediaFolder, int tracks);

}
