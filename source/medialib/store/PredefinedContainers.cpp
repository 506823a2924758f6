/*
 * Holds the fixed table of predefined containers and hands out its rows by number. The position of
 * a row is its container number, and the parent field refers to other rows by the same numbers, so
 * the table describes a tree below the root. The rows are constants built from literals, so a
 * returned reference stays valid for the life of the program.
 */
#include "medialib/store/PredefinedContainers.h"

#include <array>

namespace {

// Marks a parent that is the root container, which has no row in this table.
constexpr int kRoot = -1;

// Rows must keep the order of PredefinedContainerNumber. Row 20, "[No Album]", names parent 11,
// the music "Album", whose parent 3 is "Music". Titles repeat, as "[No Album]" does in rows 20, 29
// and 30, so only the number identifies a container. Each parent stands before its children. A
// surplus row does not compile, but a forgotten one does: the last entry is then zero-filled and
// its parent reads as 0, the CD container.
constexpr std::array<PredefinedContainer, PredefinedContainerCount> kContainers = {{
    {kRoot, false, true, true, L"CD", L"object.container", L"object.container.cd"},
    {kRoot, false, true, true, L"DVD", L"object.container", L"object.container.dvd"},
    {kRoot, true, true, true, L"All Media", L"object.container", L"object.container.storageFolder"},
    {kRoot, true, true, true, L"Music", L"object.container", L"object.container"},
    {kRoot, true, true, true, L"Picture", L"object.container", L"object.container"},
    {kRoot, true, true, true, L"Video", L"object.container", L"object.container"},
    {kRoot, true, true, false, L"Extended Playlists", L"object.container.data", L"object.item.playlistext"},
    {kRoot, true, true, false, L"Playlists", L"object.container", L"object.container.playlistContainer"},
    {kRoot, true, true, true, L"Bookmarks", L"object.container.data", L"object.item.bookmark"},
    {kRoot, true, true, true, L"QANs", L"object.container.data", L"object.item.qan"},
    {kRoot, true, true, true, L"Media Data", L"object.container.data", L"object.item.mediadata"},
    {3, true, true, false, L"Album", L"object.container", L"object.container.album.musicAlbum"},
    {3, true, true, false, L"Artist", L"object.container", L"object.container.person.musicArtist"},
    {3, true, true, false, L"Genre", L"object.container", L"object.container.genre.musicGenre"},
    {4, true, true, false, L"Album", L"object.container", L"object.container.album.photoAlbum"},
    {5, true, true, false, L"Album", L"object.container", L"object.container.album.videoAlbum"},
    {5, true, true, false, L"Actor", L"object.container", L"object.container.person.movieActor"},
    {5, true, true, false, L"Director", L"object.container", L"object.container.person.movieDirector"},
    {5, true, true, false, L"Genre", L"object.container", L"object.container.genre.movieGenre"},
    {3, true, true, false, L"Year", L"object.container", L"object.container"},
    {11, true, false, false, L"[No Album]", L"object.container", L"object.item"},
    {12, true, false, false, L"[No Artist]", L"object.container", L"object.container"},
    {13, true, false, false, L"[No Genre]", L"object.container", L"object.container"},
    {19, true, false, false, L"[No Date]", L"object.container", L"object.container"},
    {19, true, false, false, L"Before 1970", L"object.container", L"object.container"},
    {19, true, false, false, L"1970s", L"object.container", L"object.container"},
    {19, true, false, false, L"1980s", L"object.container", L"object.container"},
    {19, true, false, false, L"1990s", L"object.container", L"object.container"},
    {19, true, false, false, L"After 2000", L"object.container", L"object.container"},
    {14, true, false, false, L"[No Album]", L"object.container", L"object.item"},
    {15, true, false, false, L"[No Album]", L"object.container", L"object.item"},
    {16, true, false, false, L"[No Actor]", L"object.container", L"object.item"},
    {17, true, false, false, L"[No Director]", L"object.container", L"object.item"},
    {18, true, false, false, L"[No Genre]", L"object.container", L"object.item"},
}};

}

// Indexes without a range check, so -1, the parent value of a top-level row, must not be passed on
// to it.
const PredefinedContainer& GetPredefinedContainer(int number)
{
    return kContainers[static_cast<size_t>(number)];
}
