#include "medialib/store/ImageCache.h"

#include <new>
#include <span>

#include "common/LocalTime.h"
#include "common/sqlite/SqliteResult.h"
#include "common/sqlite/StatementBinding.h"
#include "platform/com/MemoryStream.h"
#include "platform/com/TaskMem.h"

namespace {

// Url compares as bytes: file paths that differ in case are different files.
constexpr const char* kCreateStatements[] = {
    "create table FileProp\t\t\t(Id int NOT NULL PRIMARY KEY, Value)",
    "create table Cache\t\t\t(Url NOT NULL PRIMARY KEY, Time int not NULL, Image not NULL, Online int not NULL, "
    "ModifyTime int not NULL, Size int not NULL)",
    "create index Cache_Time_idx on Cache (Time)",
    "create index Cache_Online_Time_idx on Cache (Online, Time)",
};

enum Statement : int {
    SelectImage = SmallDatabase::SharedStatementCount,
    SelectInfo,
    SelectUrl,
    InsertEntry,
    UpdateEntry,
    UpdateTime,
    SelectAll,
    DeleteExpired,
    UpdateLifetime,
    DeleteEntry,
};

constexpr const char* kStatements[] = {
    "select Image, ModifyTime, Size from Cache where Url = ?",
    "select ModifyTime, Size from Cache where Url = ?",
    "select Url from Cache where Url = ?",
    "insert into Cache (Url, Time, Image, Online, ModifyTime, Size) values (?, ?, ?, ?, ?, ?)",
    "update Cache set Time = ?, Image = ?, Online = ?, ModifyTime = ?, Size = ? where Url = ?",
    "update Cache set Time = ? where Url = ?",
    "select Image, ModifyTime, Size, Url from Cache order by Time desc",
    "delete from Cache where Online = 1 and Time < :t and ModifyTime < :t",
    "update Cache set ModifyTime = Time + ? where Url = ?",
    "delete from Cache where Url = ?",
};
static_assert(std::size(kStatements) == static_cast<size_t>(DeleteEntry) + 1 - SmallDatabase::SharedStatementCount);

// Held stores beyond this are written at once.
constexpr std::size_t kHeldBytesLimit = 4 << 20;

constexpr SmallDatabaseSchema kSchema{L"LumaroThumbnailMutex", kCreateStatements, kStatements};

PerThreadDatabase<ImageCache>& ImageCaches()
{
    static PerThreadDatabase<ImageCache> caches;
    return caches;
}

bool IsFresh(bool online, std::int64_t referenceTime, DWORD referenceSize, std::int64_t modifyTime, DWORD size)
{
    const bool timesKnown = referenceTime != 0 && modifyTime != 0;
    if (online)
        return !(timesKnown && modifyTime < referenceTime - kFileTimeDay);
    const bool sizesKnown = referenceSize != 0 && size != 0;
    return !((timesKnown && modifyTime < referenceTime) || (sizesKnown && referenceSize != size));
}

// Binds the arguments in order and steps once; the SQLite result of the first
// failure or of the step.
template <typename... Args>
int BindAndStepOnce(SqliteStatement& statement, const Args&... args)
{
    const int bound = BindAll(statement, args...);
    return bound == SQLITE_OK ? statement.Step() : bound;
}

HRESULT DoneToHResult(int result)
{
    return result == SQLITE_DONE ? S_OK : SqliteResultToHResult(result);
}

} // namespace

ImageCache::ImageCache() : SmallDatabase(kSchema), clock_([] { return static_cast<std::int64_t>(GetLocalFileTime()); })
{}

ImageCache::~ImageCache() = default;

HRESULT ImageCache::Open(std::wstring_view path, DWORD busyTimeout)
{
    return OpenDatabase(path, busyTimeout);
}

bool ImageCache::HasDbPath()
{
    return ImageCaches().HasPath();
}

ImageCache* ImageCache::ForCurrentThread()
{
    return ImageCaches().ForCurrentThread();
}

HRESULT ImageCache::EntryExists(std::wstring_view url, bool* exists)
{
    SqliteStatement& select = Statement(SelectUrl);
    StatementScope scope(select);
    const int result = BindAndStepOnce(select, url);
    *exists = result == SQLITE_ROW;
    return result == SQLITE_ROW ? S_OK : DoneToHResult(result);
}

HRESULT ImageCache::Get(std::wstring_view url, bool online, std::int64_t referenceTime, DWORD referenceSize,
                        std::int64_t* modifyTime, DWORD* size, IStream** stream)
{
    if (stream)
        *stream = nullptr;
    if (!IsOpen())
        return E_UNEXPECTED;
    if (const auto held = held_.find(url); held != held_.end()) {
        HeldStore& store = held->second;
        if (modifyTime)
            *modifyTime = store.modifyTime;
        if (size)
            *size = store.size;
        if (!IsFresh(online, referenceTime, referenceSize, store.modifyTime, store.size))
            return S_FALSE;
        if (stream) {
            if (HRESULT created = MemoryStream::Create(std::span<const BYTE>(store.image), stream); FAILED(created))
                return created;
        }
        store.used = Now();
        return S_FALSE;
    }
    TransactionGuard transaction(this);
    if (HRESULT result = transaction.Begin(); FAILED(result))
        return result;
    ComPtr<IStream> picture;
    {
        SqliteStatement& select = Statement(SelectImage);
        StatementScope scope(select);
        const int result = BindAndStepOnce(select, url);
        if (result != SQLITE_ROW)
            return DoneToHResult(result);
        const std::int64_t storedTime = select.ColumnInt64(1);
        const auto storedSize = static_cast<DWORD>(select.ColumnInt64(2));
        if (modifyTime)
            *modifyTime = storedTime;
        if (size)
            *size = storedSize;
        if (!IsFresh(online, referenceTime, referenceSize, storedTime, storedSize))
            return S_FALSE;
        if (HRESULT created = MemoryStream::Create(select.ColumnBlob(0), &picture); FAILED(created))
            return created;
    }
    {
        SqliteStatement& update = Statement(UpdateTime);
        StatementScope scope(update);
        if (HRESULT result = DoneToHResult(BindAndStepOnce(update, Now(), url)); FAILED(result))
            return result;
    }
    if (HRESULT result = transaction.Commit(); FAILED(result))
        return result;
    if (stream)
        *stream = picture.Detach();
    return S_FALSE;
}

HRESULT ImageCache::Put(std::wstring_view url, bool online, std::int64_t modifyTime, DWORD size, IStream* stream)
{
    if (!IsOpen())
        return E_UNEXPECTED;
    std::vector<std::uint8_t> bytes;
    if (HRESULT result = stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr); FAILED(result))
        return result;
    if (HRESULT result = ReadWholeStream(stream, &bytes); FAILED(result))
        return result;
    if (holding_) {
        try {
            HeldStore& store = held_[std::wstring(url)];
            heldBytes_ = heldBytes_ - store.image.size() + bytes.size();
            store = {Now(), online, modifyTime, size, std::move(bytes)};
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return heldBytes_ > kHeldBytesLimit ? WriteHeld() : S_OK;
    }
    TransactionGuard transaction(this);
    if (HRESULT result = transaction.Begin(); FAILED(result))
        return result;
    if (HRESULT result = WriteEntry(url, Now(), bytes, online, modifyTime, size); FAILED(result))
        return result;
    return transaction.Commit();
}

HRESULT ImageCache::WriteEntry(std::wstring_view url, std::int64_t used, std::span<const std::uint8_t> image,
                               bool online, std::int64_t modifyTime, DWORD size)
{
    bool exists = false;
    if (HRESULT result = EntryExists(url, &exists); FAILED(result))
        return result;
    const std::int64_t onlineFlag = online ? 1 : 0;
    const std::int64_t storedSize = size;
    int written = SQLITE_OK;
    if (exists) {
        SqliteStatement& update = Statement(UpdateEntry);
        StatementScope scope(update);
        written = BindAndStepOnce(update, used, image, onlineFlag, modifyTime, storedSize, url);
    } else {
        SqliteStatement& insert = Statement(InsertEntry);
        StatementScope scope(insert);
        written = BindAndStepOnce(insert, url, used, image, onlineFlag, modifyTime, storedSize);
    }
    return DoneToHResult(written);
}

void ImageCache::HoldStores()
{
    holding_ = true;
}

HRESULT ImageCache::WriteHeldStores()
{
    holding_ = false;
    return WriteHeld();
}

HRESULT ImageCache::WriteHeld()
{
    if (held_.empty())
        return S_OK;
    const std::map<std::wstring, HeldStore, std::less<>> stores = std::move(held_);
    held_.clear();
    heldBytes_ = 0;
    if (!IsOpen())
        return E_UNEXPECTED;
    TransactionGuard transaction(this);
    if (HRESULT result = transaction.Begin(); FAILED(result))
        return result;
    for (const auto& [url, store] : stores) {
        if (HRESULT result = WriteEntry(url, store.used, store.image, store.online, store.modifyTime, store.size);
            FAILED(result))
            return result;
    }
    return transaction.Commit();
}

HRESULT ImageCache::GetEntryInfo(std::wstring_view url, std::int64_t* modifyTime, DWORD* size)
{
    if (!IsOpen())
        return E_UNEXPECTED;
    if (const auto held = held_.find(url); held != held_.end()) {
        if (modifyTime)
            *modifyTime = held->second.modifyTime;
        if (size)
            *size = held->second.size;
        return S_FALSE;
    }
    SqliteStatement& select = Statement(SelectInfo);
    StatementScope scope(select);
    const int result = BindAndStepOnce(select, url);
    if (result != SQLITE_ROW)
        return DoneToHResult(result);
    if (modifyTime)
        *modifyTime = select.ColumnInt64(0);
    if (size)
        *size = static_cast<DWORD>(select.ColumnInt64(1));
    return S_FALSE;
}

bool ImageCache::GetEntrySize(std::wstring_view url, std::int64_t* size)
{
    if (!IsOpen())
        return false;
    if (const auto held = held_.find(url); held != held_.end()) {
        *size = held->second.size;
        return true;
    }
    SqliteStatement& select = Statement(SelectImage);
    StatementScope scope(select);
    if (BindAndStepOnce(select, url) != SQLITE_ROW)
        return false;
    *size = static_cast<DWORD>(select.ColumnInt64(2));
    return true;
}

HRESULT ImageCache::ListEntries(int maximumCount, std::vector<ImageCacheEntry>* entries)
{
    if (!IsOpen())
        return E_UNEXPECTED;
    if (HRESULT result = WriteHeld(); FAILED(result))
        return result;
    SqliteStatement& select = Statement(SelectAll);
    StatementScope scope(select);
    for (int taken = 0;; ++taken) {
        const int stepped = select.Step();
        if (stepped != SQLITE_ROW)
            return DoneToHResult(stepped);
        if (taken >= maximumCount)
            return S_FALSE;
        try {
            ImageCacheEntry entry;
            if (HRESULT created = MemoryStream::Create(select.ColumnBlob(0), &entry.stream); FAILED(created))
                return created;
            entry.modifyTime = select.ColumnInt64(1);
            entry.size = static_cast<DWORD>(select.ColumnInt64(2));
            entry.url = select.ColumnText(3);
            entries->push_back(std::move(entry));
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
}

HRESULT ImageCache::ExpireOnlineEntries()
{
    if (!IsOpen())
        return E_UNEXPECTED;
    if (HRESULT result = WriteHeld(); FAILED(result))
        return result;
    TransactionGuard transaction(this);
    if (HRESULT result = transaction.Begin(); FAILED(result))
        return result;
    {
        SqliteStatement& remove = Statement(DeleteExpired);
        StatementScope scope(remove);
        if (HRESULT result = DoneToHResult(BindAndStepOnce(remove, Now() - kFileTimeDay)); FAILED(result))
            return result;
    }
    return transaction.Commit();
}

HRESULT ImageCache::SetEntryLifetime(std::wstring_view url, std::int64_t lifetime)
{
    if (!IsOpen())
        return E_UNEXPECTED;
    if (HRESULT result = WriteHeld(); FAILED(result))
        return result;
    TransactionGuard transaction(this);
    if (HRESULT result = transaction.Begin(); FAILED(result))
        return result;
    bool exists = false;
    if (HRESULT result = EntryExists(url, &exists); FAILED(result))
        return result;
    if (exists) {
        SqliteStatement& update = Statement(UpdateLifetime);
        StatementScope scope(update);
        if (HRESULT result = DoneToHResult(BindAndStepOnce(update, lifetime - kFileTimeDay, url)); FAILED(result))
            return result;
    }
    return transaction.Commit();
}

HRESULT ImageCache::RemoveEntry(std::wstring_view url)
{
    if (!IsOpen())
        return E_UNEXPECTED;
    if (HRESULT result = WriteHeld(); FAILED(result))
        return result;
    TransactionGuard transaction(this);
    if (HRESULT result = transaction.Begin(); FAILED(result))
        return result;
    {
        SqliteStatement& remove = Statement(DeleteEntry);
        StatementScope scope(remove);
        if (HRESULT result = DoneToHResult(BindAndStepOnce(remove, url)); FAILED(result))
            return result;
    }
    return transaction.Commit();
}

void SetImageCacheDbPath(std::wstring_view path, DWORD busyTimeout)
{
    ImageCaches().SetPath(path, busyTimeout);
}
