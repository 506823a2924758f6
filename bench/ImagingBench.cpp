// Imaging figures: thumbnails per second for a 4000 x 3000 JPEG file, JPEG and PNG
// decode and encode throughput, image cache reads and writes of 20 KB pictures in a
// cache of 10,000 entries, folder art composites of three 1000 x 750 JPEGs, of one
// album's cached thumbnail and of three (an artist's), the drawing alone, and a folder
// art run over 1,000 marked containers that are all unchanged.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "MachineLoad.h"
#include "common/sqlite/SqliteConnection.h"
#include "medialib/art/Thumbnail.h"
#include "medialib/metadata/FolderArtComposer.h"
#include "medialib/metadata/ResourceInfo.h"
#include "medialib/store/ImageCache.h"
#include "medialib/store/MediaStore.h"
#include "medialib/store/PredefinedContainers.h"
#include "platform/com/MemoryStream.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Graphics.h"
#include "platform/gfx/ImageEncoder.h"
#include "platform/text/Utf.h"
#include "support/MediaTools.h"

namespace {

// Measures the imaging code with Google Benchmark: thumbnails, codecs, the image cache and folder
// art composites. The files the benchmarks write go into one temporary directory, which is created
// at the first use of Folder() and removed when the process ends. MakePicture supplies repeatable
// pictures, and the photo, the filled cache and the art library are built once and then shared,
// since the framework may enter a benchmark function several times while it looks for an iteration
// count. Setup that should not count stands before the timed loop or between PauseTiming and
// ResumeTiming. The folder art benchmarks that use the image cache set its path before they
// compose.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        const char* tmp = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset. mkdtemp replaces the six X characters in place, so
        // path_ holds the real directory name afterwards.
        path_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/lumaro-imaging-bench-XXXXXX";
        if (!mkdtemp(path_.data()))
            std::abort();
    }
    ~TemporaryFolder()
    {
        // The overload with an error code does not report a failed removal by an exception, which
        // must not leave a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

TemporaryFolder& Folder()
{
    // Created by the first caller and destroyed at exit, so the paths handed out stay usable
    // throughout the run.
    static TemporaryFolder folder;
    return folder;
}

// A photo-like picture: smooth gradients with some noise, so that JPEG and PNG
// work as hard as on real pictures.
std::unique_ptr<Bitmap> MakePicture(int width, int height)
{
    std::unique_ptr<Bitmap> bitmap;
    Bitmap::Create(width, height, PixelFormat24bppRGB, &bitmap);
    BitmapData data;
    // The bitmap is 24-bit but is locked as 32-bit ARGB, so that the loop can write one whole
    // integer per pixel. The pixels are complete only after UnlockBits.
    bitmap->LockBits(nullptr, ImageLockModeWrite, PixelFormat32bppARGB, &data);
    // The fixed seed gives the same picture for the same size each time, which keeps the encoded
    // sizes and the work comparable between runs.
    std::minstd_rand random(7);
    for (int y = 0; y < height; ++y) {
        // Stride is in bytes, so the row offset is added to a byte pointer before the cast to
        // pixels.
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(data.Scan0)
                                                     + static_cast<size_t>(y) * data.Stride);
        for (int x = 0; x < width; ++x) {
            // Noise is 0 to 23. At width 4000 the last column has red 3999 * 200 / 4000 = 199, at
            // most 222 with noise; blue reaches at most 99 + 23 = 122. No channel passes 255, so
            // none spills into its neighbour when they are shifted together.
            const std::uint32_t noise = random() % 24;
            row[x] = 0xFF000000u | (((x * 200 / width) + noise) << 16) | (((y * 200 / height) + noise) << 8)
                | (((x + y) * 100 / (width + height)) + noise);
        }
    }
    bitmap->UnlockBits(&data);
    return bitmap;
}

std::vector<std::uint8_t> Encode(const Bitmap& bitmap, const CLSID& encoder)
{
    std::vector<std::uint8_t> bytes;
    EncodeImage(bitmap.Surface(), encoder, &bytes);
    return bytes;
}

const std::string& PhotoPath()
{
    // Saved at the first call only; both thumbnail benchmarks read this same 4000 x 3000 file.
    static const std::string path = [] {
        const std::string file = Folder().File("photo.jpg");
        MakePicture(4000, 3000)->Save(Utf8ToWide(file), CLSID_JpegEncoder);
        return file;
    }();
    return path;
}

void SetRates(benchmark::State& state, const char* name)
{
    // kIsRate divides the count by the measured time: 50 iterations in 2 seconds show as 25 per
    // second.
    state.counters[name] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// End to end: decode (at a reduced size), scale, encode and store.
void BM_ThumbnailFromFile_ReducedDecode(benchmark::State& state)
{
    ImageCache cache;
    if (FAILED(cache.Open(Utf8ToWide(Folder().File("Thumbnail-reduced.db")), 5000))) {
        state.SkipWithError("cache did not open");
        return;
    }
    const std::wstring path = Utf8ToWide(PhotoPath());
    for (auto _ : state) {
        // A fresh record for each pass, so that a done flag left by an earlier pass cannot hide a
        // failure.
        ThumbnailRecord request;
        request.path = path;
        CreateThumbnailJpeg(&request, &cache);
        if (!request.done)
            state.SkipWithError("no thumbnail");
    }
    SetRates(state, "thumbnails/s");
}
BENCHMARK(BM_ThumbnailFromFile_ReducedDecode)->Unit(benchmark::kMillisecond);

// The same steps with the picture decoded at its full size.
void BM_ThumbnailFromFile_FullDecode(benchmark::State& state)
{
    ImageCache cache;
    if (FAILED(cache.Open(Utf8ToWide(Folder().File("Thumbnail-full.db")), 5000))) {
        state.SkipWithError("cache did not open");
        return;
    }
    const std::wstring path = Utf8ToWide(PhotoPath());
    for (auto _ : state) {
        // The graphics object is declared after the bitmap it draws on and is therefore destroyed
        // before it. Freeing all of these at the end of a pass is part of the measured time.
        std::unique_ptr<Bitmap> picture;
        std::unique_ptr<Bitmap> thumbnail;
        std::unique_ptr<Graphics> graphics;
        ComPtr<IStream> stream;
        // The conditions run in order and stop at the first failure, so each step can rely on the
        // objects made before it. 300 x 225 keeps the photo's 4:3 shape, and the source-copy mode
        // replaces the target's pixels instead of blending with them.
        if (FAILED(Bitmap::FromFile(path, &picture))
            || FAILED(Bitmap::Create(300, 225, PixelFormat32bppARGB, &thumbnail))
            || FAILED(Graphics::FromImage(thumbnail.get(), &graphics))
            || FAILED(graphics->SetCompositingMode(CompositingModeSourceCopy))
            || FAILED(graphics->DrawImage(*picture, Rect{0, 0, 300, 225}))
            || FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))
            || FAILED(thumbnail->Save(stream.Get(), CLSID_JpegEncoder))
            || FAILED(cache.Put(path, false, 1, 1, stream.Get())))
            state.SkipWithError("no thumbnail");
    }
    SetRates(state, "thumbnails/s");
}
BENCHMARK(BM_ThumbnailFromFile_FullDecode)->Unit(benchmark::kMillisecond);

constexpr int kCodecWidth = 1920;
constexpr int kCodecHeight = 1080;
// 1920 * 1080 * 4 = 8,294,400 bytes for each picture. The first factor is widened so that the
// product is computed in 64 bits.
constexpr std::int64_t kCodecPixelBytes = std::int64_t{kCodecWidth} * kCodecHeight * 4;

const Bitmap& CodecPicture()
{
    // One picture serves both codecs and both directions, so their figures rest on the same
    // pixels.
    static const std::unique_ptr<Bitmap> picture = MakePicture(kCodecWidth, kCodecHeight);
    return *picture;
}

// Throughput counts the 32-bit pixels decoded or encoded.
void BM_Decode(benchmark::State& state, CLSID encoder)
{
    // The encoder only chooses the format of the input here; the encoding happens before the loop
    // and is not timed.
    const std::vector<std::uint8_t> bytes = Encode(CodecPicture(), encoder);
    for (auto _ : state) {
        SurfacePtr surface;
        if (FAILED(DecodeImage(bytes, {}, &surface)))
            state.SkipWithError("decode failed");
    }
    // Counting raw pixels rather than compressed bytes makes the JPEG and PNG figures comparable,
    // although their files differ in size.
    state.SetBytesProcessed(state.iterations() * kCodecPixelBytes);
}
BENCHMARK_CAPTURE(BM_Decode, Jpeg1080p, CLSID_JpegEncoder)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, Png1080p, CLSID_PngEncoder)->Unit(benchmark::kMillisecond);

void BM_Encode(benchmark::State& state, CLSID encoder)
{
    for (auto _ : state) {
        // The vector is new in each pass, so growing the output buffer is part of the encoding
        // time.
        std::vector<std::uint8_t> bytes = Encode(CodecPicture(), encoder);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * kCodecPixelBytes);
}
BENCHMARK_CAPTURE(BM_Encode, Jpeg1080p, CLSID_JpegEncoder)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode, Png1080p, CLSID_PngEncoder)->Unit(benchmark::kMillisecond);

constexpr int kCacheEntries = 10000;
// 20,480 bytes for each of the 10,000 entries make about 195 MiB of image data.
constexpr size_t kPictureBytes = 20 * 1024;

std::wstring EntryUrl(int index)
{
    // Index 1234 gives "/pictures/album34/photo1234.jpg". The photo number is the index itself, so
    // no two entries share a key. The filling, the gets and the puts must all build their keys
    // here in order to meet the same rows.
    return L"/pictures/album" + std::to_wstring(index % 100) + L"/photo" + std::to_wstring(index) + L".jpg";
}

// A cache filled with 10,000 pictures of 20 KB through one transaction of its own.
const std::string& FilledCachePath()
{
    static const std::string path = [] {
        const std::string file = Folder().File("Thumbnail-10000.db");
        {
            // Opening the cache once creates the Cache table that the insert below needs. The
            // inner scope closes it again before the plain SQLite connection opens the file.
            ImageCache cache;
            cache.Open(Utf8ToWide(file), 5000);
        }
        SqliteConnection connection;
        OpenSqliteConnection(file, &connection);
        // One transaction for all rows means one commit instead of 10,000.
        sqlite3_exec(connection.get(), "begin", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        // The constants 0, 1 and 1 correspond to the false, 1 and 1 that BM_ImageCacheGet passes
        // when it looks an entry up.
        sqlite3_prepare_v2(connection.get(),
                           "insert into Cache (Url, Time, Image, Online, ModifyTime, Size) values (?, ?, ?, 0, 1, 1)",
                           -1, &insert, nullptr);
        const std::vector<std::uint8_t> picture(kPictureBytes, 0x5A);
        for (int index = 0; index < kCacheEntries; ++index) {
            const std::string url = WideToUtf8(EntryUrl(index));
            // SQLite copies the text, because url ends with the pass while the binding stays in
            // the statement. The blob needs no copy, since picture outlives the statement.
            sqlite3_bind_text(insert, 1, url.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 2, index);
            sqlite3_bind_blob(insert, 3, picture.data(), static_cast<int>(picture.size()), SQLITE_STATIC);
            sqlite3_step(insert);
            // A statement must be reset before it can be bound and stepped again; the next pass
            // then overwrites all three bindings.
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(connection.get(), "commit", nullptr, nullptr, nullptr);
        return file;
    }();
    return path;
}

void BM_ImageCacheGet(benchmark::State& state)
{
    ImageCache cache;
    if (FAILED(cache.Open(Utf8ToWide(FilledCachePath()), 5000))) {
        state.SkipWithError("cache did not open");
        return;
    }
    // A fixed seed asks for the same sequence of entries in each run. The keys jump across the
    // whole table instead of following the order of insertion.
    std::minstd_rand random(11);
    for (auto _ : state) {
        ComPtr<IStream> stream;
        // A hit is expected to answer S_FALSE together with a stream; any other result, S_OK
        // included, is reported as a miss.
        if (cache.Get(EntryUrl(static_cast<int>(random() % kCacheEntries)), false, 1, 1, nullptr, nullptr, &stream)
                != S_FALSE
            || !stream)
            state.SkipWithError("miss");
    }
    SetRates(state, "gets/s");
}
BENCHMARK(BM_ImageCacheGet)->Unit(benchmark::kMicrosecond);

void BM_ImageCachePut(benchmark::State& state)
{
    ImageCache cache;
    if (FAILED(cache.Open(Utf8ToWide(FilledCachePath()), 5000))) {
        state.SkipWithError("cache did not open");
        return;
    }
    // Declared outside the loop, so the bytes outlive each stream made over them.
    const std::vector<BYTE> picture(kPictureBytes, 0xA5);
    std::minstd_rand random(13);
    for (auto _ : state) {
        ComPtr<IStream> stream;
        MemoryStream::CreateBorrowed(picture, &stream);
        // The keys exist already, and 2, 2 differs from the 1, 1 they were filled with. This
        // changes the file that BM_ImageCacheGet reads too, which is why that benchmark's place
        // before this one matters.
        if (FAILED(cache.Put(EntryUrl(static_cast<int>(random() % kCacheEntries)), false, 2, 2, stream.Get())))
            state.SkipWithError("put failed");
    }
    SetRates(state, "puts/s");
}
BENCHMARK(BM_ImageCachePut)->Unit(benchmark::kMicrosecond);

// Three photos drawn, warped, encoded as PNG and put into the image cache, as a folder's
// composite is.
void BM_FolderArtComposite(benchmark::State& state)
{
    SetImageCacheDbPath(Utf8ToWide(Folder().File("Thumbnail-folderart.db")), 5000);
    std::vector<FolderArtPicture> pictures;
    for (int i = 0; i < 3; ++i) {
        const std::string file = Folder().File("print" + std::to_string(i) + ".jpg");
        // The three files hold identical pixels, because MakePicture starts from the same seed;
        // only their names differ.
        MakePicture(1000, 750)->Save(Utf8ToWide(file), CLSID_JpegEncoder);
        pictures.push_back({i, Utf8ToWide(file), {}});
    }
    const std::wstring output = Utf8ToWide(Folder().File("folder.png"));
    std::uint64_t pngBytes = 0;
    for (auto _ : state) {
        ResourceInfo composite;
        // Comparing with S_OK also treats other success codes as a missing composite.
        if (FolderArtComposer(pictures, output, false, &composite) != S_OK)
            state.SkipWithError("no composite");
        pngBytes = composite.size;
    }
    SetRates(state, "composites/s");
    // The PNG's size, which the encoder's deflate settings trade against its time.
    state.counters["png bytes"] = static_cast<double>(pngBytes);
}
BENCHMARK(BM_FolderArtComposite)->Unit(benchmark::kMillisecond);

// Album folders as serve_bench's collection has them: each folder's 500 x 500
// "folder.jpg", whose thumbnail the scan already put into the image cache. Empty when
// ffmpeg or the thumbnail failed.
std::vector<FolderArtPicture> CachedAlbumCovers(int count)
{
    // Must come before the thumbnails are made below, because they go into the current thread's
    // cache.
    SetImageCacheDbPath(Utf8ToWide(Folder().File("Thumbnail-album.db")), 5000);
    const std::string cover = Folder().File("album-cover.jpg");
    // ffmpeg runs only while the cover is missing, so later calls and the other album benchmark
    // reuse the file.
    if (!std::filesystem::exists(cover)
        && !test_support::RunFfmpeg("-f lavfi -i testsrc=size=500x500 -frames:v 1 " + cover))
        return {};
    std::vector<FolderArtPicture> pictures;
    for (int i = 0; i < count; ++i) {
        const std::string folder = Folder().File("album" + std::to_string(i));
        std::filesystem::create_directories(folder);
        // Later calls find the copy already there; without overwrite_existing copy_file would
        // throw.
        std::filesystem::copy_file(cover, folder + "/folder.jpg", std::filesystem::copy_options::overwrite_existing);
        ThumbnailRecord thumbnail;
        thumbnail.path = Utf8ToWide(folder + "/folder.jpg");
        if (FAILED(CreateThumbnailJpeg(&thumbnail, ImageCache::ForCurrentThread())))
            return {};
        // The picture is entered by the path of the full cover, the same path its thumbnail was
        // stored under.
        pictures.push_back({i + 1, thumbnail.path, {}});
    }
    return pictures;
}

// The composite of one album folder: its cover is the only picture of its tracks.
void BM_AlbumFolderArt(benchmark::State& state)
{
    const std::vector<FolderArtPicture> pictures = CachedAlbumCovers(1);
    if (pictures.empty()) {
        state.SkipWithError("no album cover");
        return;
    }
    // Lies in the album0 directory, which CachedAlbumCovers has just created.
    const std::wstring output = Utf8ToWide(Folder().File("album0/folder.png"));
    for (auto _ : state) {
        ResourceInfo composite;
        if (FolderArtComposer(pictures, output, false, &composite) != S_OK)
            state.SkipWithError("no composite");
    }
    SetRates(state, "composites/s");
    // Shown beside the rate, so that a figure taken on a busy machine can be recognised.
    state.counters["load"] = bench::LoadAverage();
}
BENCHMARK(BM_AlbumFolderArt)->Unit(benchmark::kMillisecond);

// The composite of an artist or a genre of that collection, the scanner's work after
// its import: three album covers, written as a file into the art folder.
void BM_ArtistFolderArt(benchmark::State& state)
{
    const std::vector<FolderArtPicture> pictures = CachedAlbumCovers(3);
    if (pictures.empty()) {
        state.SkipWithError("no album covers");
        return;
    }
    const std::wstring output = Utf8ToWide(Folder().File("Artist.png"));
    for (auto _ : state) {
        ResourceInfo composite;
        if (FolderArtComposer(pictures, output, true, &composite) != S_OK)
            state.SkipWithError("no composite");
    }
    SetRates(state, "composites/s");
    state.counters["load"] = bench::LoadAverage();
}
BENCHMARK(BM_ArtistFolderArt)->Unit(benchmark::kMillisecond);

// The drawing alone (prints, frames and warp) of one to three thumbnail-sized pictures,
// as an album folder's composite (one) and an artist's or a genre's (three) are drawn.
void BM_FolderArtDrawing(benchmark::State& state)
{
    std::vector<std::unique_ptr<Bitmap>> prints;
    std::vector<const Bitmap*> drawn;
    for (int64_t i = 0; i < state.range(0); ++i) {
        // prints owns the bitmaps and drawn only points at them. Growing the vector moves the
        // owning pointers but not the bitmaps, so the addresses stay valid.
        prints.push_back(MakePicture(kThumbnailSide, kThumbnailSide));
        drawn.push_back(prints.back().get());
    }
    for (auto _ : state) {
        std::unique_ptr<Bitmap> composite;
        if (FAILED(DrawFolderArt(drawn, &composite)))
            state.SkipWithError("no composite");
    }
    SetRates(state, "drawings/s");
    state.counters["load"] = bench::LoadAverage();
}
BENCHMARK(BM_FolderArtDrawing)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

// A composite of three thumbnail-sized prints encoded as PNG, as each composite is.
void BM_FolderArtPng(benchmark::State& state)
{
    std::vector<std::unique_ptr<Bitmap>> prints;
    std::vector<const Bitmap*> drawn;
    for (int i = 0; i < 3; ++i) {
        prints.push_back(MakePicture(kThumbnailSide, kThumbnailSide * 3 / 4));
        drawn.push_back(prints.back().get());
    }
    std::unique_ptr<Bitmap> composite;
    // Drawn once before the loop, so only the PNG encoding is timed.
    if (FAILED(DrawFolderArt(drawn, &composite))) {
        state.SkipWithError("no composite");
        return;
    }
    size_t pngBytes = 0;
    for (auto _ : state)
        pngBytes = Encode(*composite, CLSID_PngEncoder).size();
    SetRates(state, "encodes/s");
    state.counters["png bytes"] = static_cast<double>(pngBytes);
}
BENCHMARK(BM_FolderArtPng)->Unit(benchmark::kMillisecond);

constexpr int kArtContainers = 1000;

// Folders of one picture each, their composites made once, then marked again.
struct ArtLibrary {
    std::unique_ptr<MediaStore> store;
    std::vector<std::int64_t> folders;
};

// Returns the first failing result. All folders refer to the same small picture file, so the cost
// of a run comes from the number of containers and not from large images.
HRESULT BuildArtLibrary(ArtLibrary* library)
{
    const std::string root = Folder().File("art-library/");
    std::filesystem::create_directories(root + "media");
    const std::string picture = root + "media/picture.jpg";
    MakePicture(160, 120)->Save(Utf8ToWide(picture), CLSID_JpegEncoder);
    HRESULT hr = MediaStore::Create(&library->store);
    if (FAILED(hr)
        || FAILED(hr = library->store->Open(Utf8ToWide(root + "MediaLibrary.db"), Utf8ToWide(root), 1033, 5000, false)))
        return hr;
    MediaStore& store = *library->store;
    // Covers the creation of all 1,000 folders and items, so that they share one commit.
    if (FAILED(hr = store.BeginTransaction()))
        return hr;
    for (int i = 0; i < kArtContainers; ++i) {
        std::int64_t folder = -1;
        // The folders are named 0 to 999 and are created as objects in the store; this loop makes
        // no directories for them.
        if (FAILED(hr = store.GetOrCreateFolderObject(Utf8ToWide(root + "media/" + std::to_string(i)), FALSE, &folder)))
            return hr;
        const std::wstring text =
            L"<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
            L"xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
            L"xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\"><item><dc:title>Picture</dc:title>"
            L"<upnp:class>object.item.imageItem.photo</upnp:class><res>"
            + Utf8ToWide(picture) + L"</res></item></DIDL-Lite>";
        std::int64_t item = -1;
        if (FAILED(hr = store.ImportDidl(folder, text.c_str(), nullptr, &item)))
            return hr;
        library->folders.push_back(folder);
    }
    if (FAILED(hr = store.CommitTransaction()))
        return hr;
    // The first run does the real drawing. It must finish here, so that the timed runs find
    // composites that are already up to date.
    return store.BuildFolderArt();
}

HRESULT MarkAll(ArtLibrary& library)
{
    HRESULT hr = library.store->BeginTransaction();
    for (std::int64_t folder : library.folders) {
        // After a failure hr keeps its value, so the remaining folders are passed over and the
        // commit below is not reached.
        if (SUCCEEDED(hr))
            hr = library.store->MarkThumbDirty(folder);
    }
    return SUCCEEDED(hr) ? library.store->CommitTransaction() : hr;
}

void BM_FolderArtRunUnchanged(benchmark::State& state)
{
    static ArtLibrary library;
    if (!library.store && FAILED(BuildArtLibrary(&library))) {
        state.SkipWithError("library not built");
        return;
    }
    for (auto _ : state) {
        // Marking is setup and stays out of the time, but it is needed in each pass so that
        // BuildFolderArt again has all the containers to check.
        state.PauseTiming();
        const HRESULT marked = MarkAll(library);
        state.ResumeTiming();
        if (FAILED(marked) || FAILED(library.store->BuildFolderArt()))
            state.SkipWithError("run failed");
    }
    // A plain number and not a rate: a run of 50 ms over 1,000 containers means 50 microseconds
    // for each.
    state.counters["containers"] = kArtContainers;
}
BENCHMARK(BM_FolderArtRunUnchanged)->Unit(benchmark::kMillisecond);

} // namespace
