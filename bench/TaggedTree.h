#pragma once
// Trees of tagged audio files for the scan benchmarks, made at run time under
// $TMPDIR (or /tmp) and removed with the tree.
#include "platform/com/HResult.h"

#include <memory>
#include <string>
#include <vector>

namespace bench {

// A 500 x 500 "folder.jpg" in each of the folders (each ending with "/"), and the art
// folder below root; its path.
std::wstring AddArt(const std::string& root, const std::vector<std::string>& folders);

class TaggedTree {
public:
    // ID3v2.3 MP3s made by ffmpeg from ten tag sets (the first with a 500 x 500 embedded
    // cover) and M4As from five, copied into a folder per set; with art, a "folder.jpg"
    // in every folder and an art folder.
    static constexpr int kTaggedMp3s = 2000;
    static constexpr int kM4as = 500;
    explicit TaggedTree(bool withArt);
    // A music collection of count MP3s: 12 tracks per album folder, 10 albums per
    // artist folder, a "folder.jpg" per album. One ffmpeg call makes the sound and the
    // cover; each file's ID3v2.3 tag (title, artist, album, track, year, genre) is written
    // by code.
    static std::unique_ptr<TaggedTree> Albums(int count);
    ~TaggedTree();
    TaggedTree(const TaggedTree&) = delete;
    TaggedTree& operator=(const TaggedTree&) = delete;

    const std::string& Root() const { return root_; }
    const std::vector<std::wstring>& Mp3s() const { return mp3s_; }
    const std::vector<std::wstring>& M4as() const { return m4as_; }
    const std::vector<BYTE>& Cover() const { return cover_; }
    const std::wstring& ArtFolder() const { return artFolder_; }

private:
    TaggedTree();
    void Copy(const std::string& file, const std::string& extension, int kind, int copies,
              std::vector<std::wstring>& files);

    std::string root_;
    std::vector<std::wstring> mp3s_;
    std::vector<std::wstring> m4as_;
    std::vector<BYTE> cover_;
    std::vector<std::string> folders_;
    std::wstring artFolder_;
};

} // namespace bench
