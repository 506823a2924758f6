/*
 * Builds temporary directory trees of tagged audio and keeps the lists of what it made. The
 * private constructor makes the root folder, and both ways of filling it start there: the public
 * constructor has ffmpeg write each distinct tagged file and Copy multiply it, while Albums has
 * ffmpeg make one untagged sound and puts a tag built in code before its bytes. The public
 * constructor adds art last, because AddArt needs the folders that Copy has recorded. The
 * destructor removes the whole root.
 */
#include "TaggedTree.h"

#include "medialib/art/ArtFolderLayout.h"
#include "platform/text/Utf.h"
#include "support/MediaTools.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace bench {

namespace {

using test_support::RunFfmpeg;

// Distinct ffmpeg-made files of the mixed tree; the tree holds copies of them.
constexpr int kMp3Kinds = 10;
constexpr int kM4aKinds = 5;
constexpr int kTracksPerAlbum = 12;
constexpr int kAlbumsPerArtist = 10;
// Each genre is shared by many artists, as in a user's collection.
constexpr const char* kGenres[] = {"Rock", "Pop", "Jazz", "Classical", "Blues", "Folk", "Soul", "Electronic"};

std::string Tags(int kind)
{
    const std::string number = std::to_string(kind + 1);
    return "-metadata title='Song " + number + "' -metadata artist='Artist " + number
        + " / Guest' -metadata album='Album " + number + "' -metadata date=2004-06 -metadata genre=Rock "
        + "-metadata track=" + number + "/12 ";
}

std::vector<char> ReadAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A text frame of ID3v2.3: its id, a big-endian size, no flags, ISO-8859-1 text.
void AppendTextFrame(std::string& tag, const char* id, const std::string& text)
{
    // One more than the text, for the encoding byte that follows the two flag bytes: "Song 1" has
    // 6 characters, giving 7 and the bytes 0, 0, 0, 7.
    const auto size = static_cast<std::uint32_t>(text.size() + 1);
    tag.append(id, 4);
    for (int shift = 24; shift >= 0; shift -= 8)
        tag.push_back(static_cast<char>(size >> shift));
    tag.append(3, '\0');
    tag += text;
}

struct TrackTags {
    std::string title;
    std::string artist;
    std::string album;
    int track = 0;
    int year = 0;
    std::string genre;
};

std::string Id3v23Tag(const TrackTags& tags)
{
    std::string frames;
    AppendTextFrame(frames, "TIT2", tags.title);
    AppendTextFrame(frames, "TPE1", tags.artist);
    AppendTextFrame(frames, "TALB", tags.album);
    AppendTextFrame(frames, "TRCK", std::to_string(tags.track) + "/" + std::to_string(kTracksPerAlbum));
    AppendTextFrame(frames, "TYER", std::to_string(tags.year));
    AppendTextFrame(frames, "TCON", tags.genre);
    // The tag size leaves out the 10-byte header and is stored seven bits to a byte with the top
    // bit clear: 200 becomes 0, 0, 1, 72.
    const auto size = static_cast<std::uint32_t>(frames.size());
    std::string tag = {'I', 'D', '3', 3, 0, 0};
    for (int shift = 21; shift >= 0; shift -= 7)
        tag.push_back(static_cast<char>((size >> shift) & 0x7F));
    return tag + frames;
}

} // namespace

std::wstring AddArt(const std::string& root, const std::vector<std::string>& folders)
{
    const std::string picture = root + "/folder-picture.jpg";
    RunFfmpeg("-f lavfi -i testsrc=size=500x500 -frames:v 1 " + picture);
    // Each folder must end with a slash and hold no folder.jpg yet, as copy_file throws when the
    // target exists.
    for (const std::string& folder : folders)
        std::filesystem::copy_file(picture, folder + "folder.jpg");
    const std::wstring artFolder = Utf8ToWide(root + "/Images/");
    EnsureArtFolders(artFolder);
    return artFolder;
}

TaggedTree::TaggedTree()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/lumaro-tag-bench-XXXXXX";
    // mkdtemp fills in the X characters in place, so pattern then holds the real path; an empty
    // root_ tells the destructor to remove nothing.
    root_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
}

// Since the delegated constructor has finished, the destructor still runs and clears the root if
// this body throws.
TaggedTree::TaggedTree(bool withArt) : TaggedTree()
{
    const std::string cover = root_ + "/cover.jpg";
    RunFfmpeg("-f lavfi -i testsrc=size=500x500 -frames:v 1 " + cover);
    const std::vector<char> coverBytes = ReadAll(cover);
    cover_.assign(coverBytes.begin(), coverBytes.end());
    for (int kind = 0; kind < kMp3Kinds; ++kind) {
        const std::string file = root_ + "/mp3-" + std::to_string(kind) + ".mp3";
        // Only kind 0 takes the cover as a second input; its picture stream is copied, not encoded
        // again.
        RunFfmpeg("-f lavfi -i sine=duration=1 "
                  + (kind == 0 ? "-i " + cover + " -map 0:a -map 1:v -c:v copy " : std::string())
                  + "-c:a libmp3lame -id3v2_version 3 " + Tags(kind) + file);
        // 200 copies of each of the ten files, which makes 2000 in all.
        Copy(file, "mp3", kind, kTaggedMp3s / kMp3Kinds, mp3s_);
    }
    for (int kind = 0; kind < kM4aKinds; ++kind) {
        const std::string file = root_ + "/m4a-" + std::to_string(kind) + ".m4a";
        RunFfmpeg("-f lavfi -i sine=duration=1 -c:a aac " + Tags(kind) + file);
        Copy(file, "m4a", kind, kM4as / kM4aKinds, m4as_);
    }
    if (withArt)
        artFolder_ = AddArt(root_, folders_);
}

std::unique_ptr<TaggedTree> TaggedTree::Albums(int count)
{
    std::unique_ptr<TaggedTree> tree(new TaggedTree());
    const std::string& root = tree->root_;
    const std::string sound = root + "/sound.mp3";
    const std::string cover = root + "/cover.jpg";
    // The sound is written without tags or a Xing header, so it can follow a tag made here; on
    // failure the tree comes back with no files listed.
    if (!RunFfmpeg("-f lavfi -i sine=duration=1 -f lavfi -i testsrc=size=500x500:duration=1 -map 0:a -c:a libmp3lame "
                   "-id3v2_version 0 -write_xing 0 -map_metadata -1 "
                   + sound + " -map 1:v -frames:v 1 -update 1 " + cover))
        return tree;
    const std::vector<char> audio = ReadAll(sound);
    for (int index = 0; index < count; ++index) {
        // Index 130 gives album 10, artist 1 and track 11, hence "Artist 2", "Album 11", "Song
        // 131", the year 1980 and the genre Pop.
        const int album = index / kTracksPerAlbum;
        const int artist = album / kAlbumsPerArtist;
        const int track = index % kTracksPerAlbum + 1;
        const std::string artistName = "Artist " + std::to_string(artist + 1);
        const std::string albumName = "Album " + std::to_string(album + 1);
        const std::string folder = root + "/music/" + artistName + "/" + albumName + "/";
        // Indexes rise by one, so an album's first track comes before its others and the folder
        // exists for them.
        if (track == 1) {
            std::filesystem::create_directories(folder);
            std::filesystem::copy_file(cover, folder + "folder.jpg");
            tree->folders_.push_back(folder);
        }
        const std::string title = "Song " + std::to_string(index + 1);
        const std::string path = folder + std::to_string(track) + " " + title + ".mp3";
        std::ofstream file(path, std::ios::binary);
        file << Id3v23Tag(
            {title, artistName, albumName, track, 1970 + album % 50, kGenres[artist % std::size(kGenres)]});
        file.write(audio.data(), static_cast<std::streamsize>(audio.size()));
        tree->mp3s_.push_back(Utf8ToWide(path));
    }
    return tree;
}

TaggedTree::~TaggedTree()
{
    if (!root_.empty())
        std::filesystem::remove_all(root_);
}

// Kind 3 of mp3 goes to the folder mp33/ as 0.mp3, 1.mp3 and on; the folder is recorded with the
// trailing slash AddArt relies on.
void TaggedTree::Copy(const std::string& file, const std::string& extension, int kind, int copies,
                      std::vector<std::wstring>& files)
{
    const std::string folder = root_ + "/" + extension + std::to_string(kind) + "/";
    std::filesystem::create_directories(folder);
    folders_.push_back(folder);
    for (int copy = 0; copy < copies; ++copy) {
        const std::string target = folder + std::to_string(copy) + "." + extension;
        std::filesystem::copy_file(file, target);
        files.push_back(Utf8ToWide(target));
    }
}

} // namespace bench
