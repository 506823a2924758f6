#pragma once
// The cover pictures of the folders a scan walks next, made ahead on worker threads.
// The scanner's one thread walks the folders in order; for each folder it names, a
// worker reads the folder's "folder.jpg" and makes what the import of the folder's
// files would make of it: its thumbnail, its JPEG copy for the art folder and that
// copy's thumbnail (PictureProducts.h). Where the scanner's thread would make one of
// those pictures, it takes the one made ahead when it was made from the same bytes, and
// makes it itself otherwise; where a picture was made does not change it. Two workers
// make two folders at once, so one slow cover does not hold up the folders after it. A
// picture whose thumbnail the image cache already holds as the file is now is not read.
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "common/WorkPermits.h"

class PictureReadAhead {
public:
    // Starts the workers and becomes the calling thread's read-ahead (ThreadPictureReadAhead).
    PictureReadAhead();
    // Ends the workers once their folders are done; must run on the thread that made it.
    ~PictureReadAhead();
    PictureReadAhead(const PictureReadAhead&) = delete;
    PictureReadAhead& operator=(const PictureReadAhead&) = delete;

    // The folder being walked, then the folders walked after it, the nearest first.
    // The pictures of folders not among them are dropped.
    void Expect(const std::vector<std::wstring>& folders);
    // The thumbnail (MakeFileThumbnail) of a picture file with these bytes, when it was
    // made ahead. The folder being walked is left to the caller when no worker has begun
    // it; one a worker is making is waited for, since that ends sooner than making it
    // again here.
    bool TakeThumbnail(std::span<const std::uint8_t> picture, std::vector<std::uint8_t>* jpeg);
    // The JPEG copy (MakeJpegCopy) of a picture with these bytes, likewise.
    bool TakeJpegCopy(std::span<const std::uint8_t> picture, std::vector<std::uint8_t>* jpeg);
    // Waits until the pictures of the expected folder are made; false when the folder is
    // not (or no longer) expected.
    bool AwaitMade(const std::wstring& folder);

private:
    enum class State { Waiting, Making, Made };
    // The pictures made of one folder's cover; empty when there was nothing to make.
    struct Made {
        std::vector<std::uint8_t> cover;
        std::vector<std::uint8_t> coverThumbnail;
        std::vector<std::uint8_t> copy;
        std::vector<std::uint8_t> copyThumbnail;
    };
    struct Entry {
        std::wstring folder;
        State state = State::Waiting;
        // Set when the entry is dropped while it is being made, or left to the caller
        // before it was begun.
        bool dropped = false;
        Made made;
    };

    void Work();
    void StopWorkers();
    static void MakeFolderPictures(const std::wstring& folder, Made* made);
    // The made picture that the choice gives of the first made entry whose source
    // matches.
    template <typename Choose>
    bool Take(std::span<const std::uint8_t> picture, std::vector<std::uint8_t>* jpeg, Choose choose);

    std::mutex lock_;
    // One permit per folder to make; the scanner's thread only posts them.
    WorkPermits work_;
    // The scanner's thread waits here for a folder a worker is making.
    std::condition_variable changed_;
    std::list<Entry> entries_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

// The read-ahead made on the calling thread and still alive; null for none.
PictureReadAhead* ThreadPictureReadAhead();
