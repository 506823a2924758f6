/*
 * Makes cover pictures on two worker threads and hands them to the scanner's thread when the
 * source bytes match. Expect sets the list of folders and posts a permit for each new one; Work
 * takes a permit, moves one entry from Waiting through Making to Made, and signals changed_.
 * TakeThumbnail and TakeJpegCopy search the finished entries through Take, and a miss tells the
 * caller to make the picture itself. The mutex guards entries_ and stopping_, but decoding and
 * encoding run without it.
 */
#include "medialib/art/PictureReadAhead.h"

#include <algorithm>
#include <new>

#include "medialib/art/EncodeBitmap.h"
#include "medialib/art/PictureProducts.h"
#include "medialib/art/Thumbnail.h"
#include "medialib/store/ImageCache.h"
#include "platform/com/MemoryStream.h"
#include "platform/fs/CompanionFile.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageMeasures.h"

namespace {

// Set by the constructor for its own thread only, so the workers see null here.
thread_local PictureReadAhead* threadReadAhead = nullptr;

constexpr int kPictureWorkers = 2;

bool SameBytes(std::span<const std::uint8_t> first, const std::vector<std::uint8_t>& second)
{
    // An empty stored picture matches nothing, not even empty input, so an entry without a cover
    // cannot give a hit.
    return !second.empty() && std::equal(first.begin(), first.end(), second.begin(), second.end());
}

bool StreamBytes(const ComPtr<IStream>& stream, std::vector<std::uint8_t>* bytes)
{
    bytes->clear();
    return stream && SUCCEEDED(ReadWholeStream(stream.Get(), bytes));
}

} // namespace

PictureReadAhead* ThreadPictureReadAhead()
{
    return threadReadAhead;
}

PictureReadAhead::PictureReadAhead()
{
    try {
        for (int worker = 0; worker < kPictureWorkers; ++worker)
            workers_.emplace_back(&PictureReadAhead::Work, this);
    } catch (...) {
        // The destructor does not run when the constructor throws, and destroying a thread that is
        // still joinable would end the program. The workers already started are therefore joined
        // first.
        StopWorkers();
        throw;
    }
    threadReadAhead = this;
}

PictureReadAhead::~PictureReadAhead()
{
    if (threadReadAhead == this)
        threadReadAhead = nullptr;
    StopWorkers();
}

void PictureReadAhead::StopWorkers()
{
    {
        std::lock_guard hold(lock_);
        // Set before the permits are posted, so that a worker woken by one of them sees it. One
        // permit per worker is enough, since each returns after the first it takes.
        stopping_ = true;
    }
    work_.Post(workers_.size());
    for (std::thread& worker : workers_)
        worker.join();
}

void PictureReadAhead::Expect(const std::vector<std::wstring>& folders)
{
    // Made pictures are freed outside the lock.
    std::list<Entry> closed;
    std::size_t newFolders = 0;
    {
        std::lock_guard hold(lock_);
        // The list is rebuilt in the order given, and entries still wanted move over with their
        // state and pictures. With A made, B being made and C waiting, expecting C and D leaves C,
        // D and the dropped B, frees A and posts one permit.
        std::list<Entry> kept;
        for (const std::wstring& folder : folders) {
            const auto found = std::find_if(entries_.begin(), entries_.end(), [&folder](const Entry& entry) {
                return !entry.dropped && entry.folder == folder;
            });
            if (found != entries_.end())
                kept.splice(kept.end(), entries_, found);
            else if (std::none_of(kept.begin(), kept.end(),
                                  [&folder](const Entry& entry) { return entry.folder == folder; })) {
                // A folder named twice gets here only once: its first entry is already in kept.
                kept.emplace_back().folder = folder;
                ++newFolders;
            }
        }
        for (auto entry = entries_.begin(); entry != entries_.end();) {
            // Taken before the splice, after which entry belongs to another list and its successor
            // would be found there.
            const auto next = std::next(entry);
            if (entry->state == State::Making) {
                // The worker still refers to it: it goes once the worker is done.
                entry->dropped = true;
                kept.splice(kept.end(), entries_, entry);
            } else {
                closed.splice(closed.end(), entries_, entry);
            }
            entry = next;
        }
        // Spliced, not assigned, so that the worker's place in its entry stays valid.
        entries_.splice(entries_.end(), kept);
    }
    // Folders kept from before had their permit already. A permit whose folder was freed is left
    // over, and the worker that takes it finds nothing to do.
    work_.Post(newFolders);
}

template <typename Choose>
bool PictureReadAhead::Take(std::span<const std::uint8_t> picture, std::vector<std::uint8_t>* jpeg, Choose choose)
{
    std::unique_lock hold(lock_);
    // The folder the scanner's thread is in is made here when no worker has begun it,
    // and the workers then leave it; one being made is waited for.
    if (!entries_.empty() && entries_.front().state == State::Waiting)
        entries_.front().dropped = true;
    // Only the front entry is waited for. A folder further back that is still being made counts as
    // a miss.
    changed_.wait(hold, [this] {
        return entries_.empty() || entries_.front().state != State::Making || entries_.front().dropped;
    });
    for (const Entry& entry : entries_) {
        if (entry.dropped || entry.state != State::Made)
            continue;
        // The bytes decide, not the folder, so a hit may come from any finished entry. The picture
        // is copied, not moved out, because further files of the folder may ask for it again.
        if (const std::vector<std::uint8_t>* found = choose(entry.made, picture)) {
            try {
                *jpeg = *found;
                return true;
            } catch (const std::bad_alloc&) {
                // Lack of memory counts as a miss.
                return false;
            }
        }
    }
    return false;
}

bool PictureReadAhead::AwaitMade(const std::wstring& folder)
{
    std::unique_lock hold(lock_);
    const auto expected = [this, &folder] {
        return std::find_if(entries_.begin(), entries_.end(),
                            [&folder](const Entry& entry) { return !entry.dropped && entry.folder == folder; });
    };
    // The entry is looked up again at each wake-up, as it may have gone or been dropped during the
    // wait. Made is reached even when no picture could be made, so true does not promise one.
    changed_.wait(hold, [&] { return expected() == entries_.end() || expected()->state == State::Made; });
    return expected() != entries_.end();
}

bool PictureReadAhead::TakeThumbnail(std::span<const std::uint8_t> picture, std::vector<std::uint8_t>* jpeg)
{
    return Take(picture, jpeg, [](const Made& made, std::span<const std::uint8_t> bytes) {
        // The picture asked about may be the cover itself or the JPEG copy made from it, and each
        // has its own thumbnail.
        const std::vector<std::uint8_t>* found = nullptr;
        if (!made.coverThumbnail.empty() && SameBytes(bytes, made.cover))
            found = &made.coverThumbnail;
        else if (!made.copyThumbnail.empty() && SameBytes(bytes, made.copy))
            found = &made.copyThumbnail;
        return found;
    });
}

bool PictureReadAhead::TakeJpegCopy(std::span<const std::uint8_t> picture, std::vector<std::uint8_t>* jpeg)
{
    return Take(picture, jpeg, [](const Made& made, std::span<const std::uint8_t> bytes) {
        return !made.copy.empty() && SameBytes(bytes, made.cover) ? &made.copy : nullptr;
    });
}

void PictureReadAhead::MakeFolderPictures(const std::wstring& folder, Made* made)
{
    std::wstring cover;
    // Each early return leaves the remaining vectors empty, which the Take methods treat as a
    // miss.
    if (!FindCompanionFile(folder.ends_with(L'/') ? folder : folder + L'/', L"folder.jpg", cover)
        || HasFreshThumbnail(cover, ImageCache::ForCurrentThread())
        || FAILED(Bitmap::ReadFileBytes(cover, &made->cover)))
        return;
    std::unique_ptr<Bitmap> decoded;
    if (FAILED(DecodeForThumbnail(made->cover, &decoded)))
        return;
    ComPtr<IStream> stream;
    if (SUCCEEDED(EncodeFileThumbnail(*decoded, stream)))
        StreamBytes(stream, &made->coverThumbnail);
    // A picture the thumbnail's decode gave at its full size is the copy's picture too.
    ImageMeasures measures;
    // A 280 x 280 cover decoded at that size is used again for the copy. A 1200 x 1200 cover
    // decoded at 600 x 600 is not, and is decoded a second time in full.
    if (FAILED(ReadImageMeasures(made->cover, &measures)) || measures.width != decoded->GetWidth()
        || measures.height != decoded->GetHeight()) {
        decoded.reset();
        if (FAILED(Bitmap::FromBytes(made->cover, &decoded)))
            return;
    }
    stream.Reset();
    if (FAILED(EncodeBitmap(*decoded, L"image/jpeg", stream)) || !StreamBytes(stream, &made->copy))
        return;
    stream.Reset();
    // Made from the copy's bytes, not from the cover: JPEG encoding loses detail, so the cover's
    // thumbnail could differ from the one the copy itself would give.
    if (SUCCEEDED(MakeFileThumbnail(made->copy, stream)))
        StreamBytes(stream, &made->copyThumbnail);
}

void PictureReadAhead::Work()
{
    for (;;) {
        work_.Take();
        std::unique_lock hold(lock_);
        if (stopping_)
            return;
        // The permit's folder may have been dropped or left to the caller meanwhile.
        const auto entry = std::find_if(entries_.begin(), entries_.end(), [](const Entry& candidate) {
            return candidate.state == State::Waiting && !candidate.dropped;
        });
        if (entry == entries_.end())
            continue;
        // From here until the lock is taken again, Expect only marks this entry as dropped and
        // does not free it, which keeps the iterator valid.
        entry->state = State::Making;
        // Copied under the lock, since the work below runs without it.
        const std::wstring folder = entry->folder;
        hold.unlock();
        Made made;
        try {
            MakeFolderPictures(folder, &made);
        } catch (const std::bad_alloc&) {
            // Half-made results are discarded, but the entry still becomes Made, so that a waiting
            // thread is released.
            made = Made();
        }
        hold.lock();
        if (entry->dropped) {
            entries_.erase(entry);
            hold.unlock();
            // Frees the buffers after the lock is released.
            made = Made();
        } else {
            entry->made = std::move(made);
            entry->state = State::Made;
            hold.unlock();
        }
        changed_.notify_all();
    }
}
