#pragma once
// One thread's connection to a library database. Every thread of every program
// that uses the library has its own store, reached through GetMediaStore; all
// stores of one file, in any process, share the SQL mutex and the shared block.
#include "common/sqlite/SqliteConnection.h"
#include "common/sqlite/SqliteStatement.h"
#include "common/sqlite/TransactionGuard.h"
#include "medialib/didl/DidlWriter.h"
#include "medialib/didl/WellKnownIds.h"
#include "medialib/store/IdStringCache.h"
#include "medialib/store/ListedValueCache.h"
#include "medialib/store/NameIdCache.h"
#include "medialib/store/NamespaceRegistry.h"
#include "medialib/store/PredefinedContainers.h"
#include "medialib/store/SharedBlock.h"
#include "medialib/store/StoreStatements.h"
#include "medialib/store/ValueIdCache.h"
#include "medialib/store/import/CategoryWriter.h"
#include "medialib/store/import/EdgeRowInserts.h"
#include "medialib/store/import/ImportFrame.h"
#include "medialib/store/paths/MediaScanRecord.h"
#include "medialib/store/query/BrowseOrderCache.h"
#include "medialib/store/query/PagePropertyRows.h"
#include "medialib/store/query/RequestStatements.h"
#include "medialib/store/query/SearchOrderCache.h"
#include "medialib/store/query/ServerAddress.h"
#include "medialib/store/query/SortKeySql.h"
#include "medialib/store/query/ValueRanks.h"
#include "platform/com/HResult.h"
#include "platform/text/Locale.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class CancelCallback;
class DidlObjectSink;
struct ISequentialStream;
struct SortCriterion;
class IdString;
struct UpnpFilterEntry;
struct LoadRequest;
struct SearchRequest;
struct SearchQuery;
struct BrowseQuery;
class ProgressSink;
struct DeleteRequest;
struct IStream;
class DidlImportHandler;
class MediaElement;
class MediaObject;
class NamedMutex;
class SharedBlockMapping;
class UpdateTracker;
struct ISAXContentHandler;

class MediaStore : public TransactionHost {
    // Stores are made through Create only.
    struct CreateKey {
        explicit CreateKey() = default;
    };

public:
    // How long a store waits for the SQL mutex before it gives STORE_E_MUTEX_TIMEOUT.
    static constexpr DWORD kSqlMutexWait = 5000;

    static HRESULT Create(std::unique_ptr<MediaStore>* store);
    explicit MediaStore(CreateKey);
    ~MediaStore();
    MediaStore(const MediaStore&) = delete;
    MediaStore& operator=(const MediaStore&) = delete;

    // Opening and closing.
    // Opens the database, creating its schema, its well-known rows and its root
    // container when it is new. allowRebuild permits rebuilding the locale-collated
    // indexes of a file that asks for it; without it such a file stays untouched and
    // the open fails with STORE_E_REBUILD_REQUIRED.
    HRESULT Open(std::wstring_view databasePath, std::wstring_view dataFolder, LCID lcid, DWORD busyTimeout,
                 bool allowRebuild);
    // Finalizes the statements, closes the connection and unmaps the shared block.
    HRESULT Close();
    // Tests shorten the waits for the SQL mutex; set it before Open to shorten that too.
    void SetMutexWait(DWORD milliseconds) { sqlMutexWait = milliseconds; }

    // Keys, id counters and transactions.
    // FileProp values; the readers give 0 for a missing key or a failed read.
    DWORD GetFileProp(int key);
    HRESULT SetFileProp(int key, DWORD value);
    std::int64_t GetFilePropInt64(int key);
    HRESULT SetFilePropInt64(int key, std::int64_t value);

    // Takes the next id of a counter of the shared block; ids are never handed out twice,
    // in any process. STORE_E_MUTEX_TIMEOUT when the SQL mutex is not had in time.
    HRESULT AllocateId(IdCounter counter, std::int64_t* id);
    // Writes the block's counters to FileProp keys 2 to 8, in the open transaction or
    // in one of its own.
    HRESULT FlushSharedCounters();

    HRESULT BeginTransaction() override;
    // Writes the counters back when this transaction allocated ids, commits, then
    // publishes the pending update ids to the shared ring.
    HRESULT CommitTransaction() override;
    HRESULT RollbackTransaction() override;
    // The rows this store's connection has inserted, changed or deleted since it opened
    // (triggers and rolled-back work included): equal counts mean this store wrote nothing.
    std::int64_t ChangedRowCount() const { return connection ? sqlite3_total_changes64(connection.get()) : 0; }
    // 1 when the store is open and no transaction is open, else 0.
    BOOL CanBeginTransaction() const override;
    void JoinedScopeFailed() override;
    // Whether a write that joined the open transaction failed halfway since it began:
    // committing would keep the part it wrote.
    bool HasFailedWriteInTransaction() const { return inTransaction && joinedScopeFailed; }
    // Records a container's new update id for publishing at the next commit.
    void AddPendingUpdate(std::int64_t objectId, DWORD updateId);

    // Interned names, namespaces, values and classes; the predefined containers.
    // Interning. The lookups give S_FALSE (1) when the row existed, S_OK when it was
    // created or when it is absent and creation was not asked (the id is then left as
    // the caller set it), a store code on failure.
    HRESULT GetOrCreateName(bool create, std::wstring_view name, std::int64_t uriId, std::int64_t* id);
    // The Name row of a qualified name in any namespace; -1 when absent.
    HRESULT FindNameId(std::wstring_view name, std::int64_t* id);
    // An empty uri stands for the DIDL-Lite default namespace with the empty prefix. A
    // known prefix given another uri keeps its id and takes the new uri.
    HRESULT GetOrCreateUri(bool create, std::wstring_view uri, std::wstring_view prefix, std::int64_t* id);
    // An empty prefix gives the default namespace.
    HRESULT FindUriIdByPrefix(std::wstring_view prefix, std::int64_t* id);
    // Takes the row whose text matches exactly among those the collation finds equal,
    // so texts that differ in case or in leading zeros get rows of their own.
    HRESULT GetOrCreateValue(bool create, std::int64_t propId, std::int64_t attribId, std::wstring_view text,
                             std::int64_t* id);
    HRESULT GetOrCreateClass(bool create, std::wstring_view name, std::int64_t parentId, std::wstring_view fullName,
                             std::int64_t* id);
    // With creation, missing ancestors are created first. A name without "." that is
    // not found, or one of more than 32 segments or 1024 characters, gives E_INVALIDARG.
    HRESULT FindClassByFullName(bool create, std::wstring_view fullName, std::int64_t* id);
    // A class id of -1 stands for "object.container" or "object.item".
    HRESULT SetEdgeClass(std::int64_t objectId, std::int64_t classId, bool isContainer);
    HRESULT RegisterNamespace(std::wstring_view prefix, std::wstring_view uri);
    // The Uri id of a prefix registered with this store; -1 when unknown.
    std::int64_t FindRegisteredNamespace(std::wstring_view prefix) const;
    HRESULT RegisterWellKnownIds(bool create);
    const WellKnownIds& GetWellKnownIds() const { return wellKnownIds; }
    HRESULT CreatePredefinedContainers(bool create);
    // The id of a predefined container, -1 when it was not found.
    std::int64_t GetPredefinedContainerId(int number) const;
    bool IsPredefinedContainer(std::int64_t id) const;
    // Deletes the values that no row uses any more.
    HRESULT CollectUnusedValues();
    // Hands back to the heap what the connection's page cache and the lists of page rows
    // hold: for a process that waits for work. Later queries read their pages from the
    // file again.
    void ReleaseCachedPages();
    // Lets the connection read the file through a mapping of at most `bytes` instead of
    // copying each page into its page cache: for a process that reads much of the
    // library once, where every page read costs a copy and an allocation. Only a hint;
    // writes still go through the file.
    void MapFileForReading(std::int64_t bytes);
    // Writes the namespace declarations to the debug output.
    HRESULT DumpNamespaces();

    // DIDL-Lite output and its filter (query/).
    // The root of Browse and Search output: starts the document and the "DIDL-Lite"
    // element with a declaration for every namespace of the store but "xmlns" (the
    // empty prefix gives the default one). A null handler writes nothing.
    HRESULT WriteDidlRoot(ISAXContentHandler* handler);
    // Ends the "DIDL-Lite" element and the document. A null handler writes nothing.
    HRESULT WriteDidlEnd(ISAXContentHandler* handler);
    // The Browse and Search filter state: whether a filter is set, and whether it
    // admits childCount and searchable. No filter is set until a request sets one.
    HRESULT GetFilterFlags(BOOL* filterSet, BOOL* childCount, BOOL* searchable) const;
    // The container attributes that the current filter lets the DIDL-Lite writer write.
    DidlWriter::ContainerAttributes AdmittedContainerAttributes() const;

    // Existence and class tests (query/).
    // Whether an object holds the text as the value of an unflagged (ValueExists) or a
    // flagged (FlaggedValueExists) "res" element, compared exactly. S_FALSE when found.
    HRESULT ValueExists(std::wstring_view text, BOOL* found);
    HRESULT FlaggedValueExists(std::wstring_view text, BOOL* found);
    // Whether the object has a "upnp:albumArtURI" element, or a flagged "res" element.
    HRESULT FindChildByName(std::int64_t objectId, BOOL* found);
    HRESULT FindFlaggedChildByName(std::int64_t objectId, BOOL* found);
    // Whether the object holds a property with the element's name, text, attributes and
    // flagged mark, as writing the element would store it.
    HRESULT HoldsProperty(std::int64_t objectId, MediaElement& element, BOOL* held);
    // Whether the object holds a property of the name (its id) whose value is the text:
    // equal under the library's collation, or, when exact, character for character.
    HRESULT ListsPropertyValue(std::int64_t objectId, std::int64_t nameId, std::wstring_view text, bool exact,
                               bool* listed);
    // The object's flagged property of that name whose text is the text, whatever its
    // attributes: its id, or -1 when there is none.
    HRESULT FindFlaggedPropertyByText(std::int64_t objectId, std::wstring_view name, std::wstring_view text,
                                      std::int64_t* propertyId);
    // S_FALSE when the object exists; shared is set when its sharing mode is 1.
    HRESULT IsObjectShared(std::int64_t objectId, BOOL* shared);
    // S_FALSE when the object is "All Media" or lies below it, else S_OK.
    HRESULT IsInAllMedia(std::int64_t objectId);
    // S_FALSE with the object's update id, S_OK when the object does not exist.
    HRESULT GetUpdateId(std::int64_t objectId, DWORD* updateId);
    // The container's child objects: all of them, or with allChildren unset only the shared ones.
    HRESULT CountChildren(std::int64_t containerId, BOOL allChildren, DWORD* count);
    // The objects at any depth below the object, not counting itself.
    HRESULT CountObjectsBelow(std::int64_t objectId, DWORD* count);
    // S_FALSE with the sharing mode (when asked) when the object's class is the class
    // or lies below it; IsLibraryObject tests "object.container" and "object.item".
    HRESULT IsObjectOfClass(std::int64_t objectId, std::int64_t classId, int* sharingMode);
    HRESULT IsLibraryObject(std::int64_t objectId, int* sharingMode);

    // The blacklist and the scan folders (paths/).
    // Paths never imported, compared exactly. A path listed twice gives the SQLite
    // constraint failure 0x88890013.
    HRESULT AddToBlacklist(std::wstring_view path);
    HRESULT RemoveFromBlacklist(std::wstring_view path);
    HRESULT IsBlacklisted(std::wstring_view path, BOOL* listed);

    // The scan folders in use (inUse set) or the others, by path, with the scan-folder
    // counter read before them; readers reload their list when the counter moves.
    HRESULT ReadScanFolders(BOOL inUse, std::vector<MediaScanRecord>* folders, DWORD* counter);
    // S_FALSE with the row of the path, S_OK when there is none.
    HRESULT ReadScanFolder(std::wstring_view path, MediaScanRecord* record);
    // Inserts the row, or updates it (keeping its AutoType) unless onlyIfNew is set;
    // changed is set when a row was written.
    HRESULT SetScanFolder(const MediaScanRecord& record, BOOL onlyIfNew, BOOL* changed);
    HRESULT MarkScanFolderRemoved(std::wstring_view path);
    HRESULT ResetScanFolderTypes();
    // The scan-folder writes raise it when their transaction commits, so a reader who
    // sees the new counter also sees the new rows.
    HRESULT GetScanFolderCounter(DWORD* counter);

    // Sharing and update ids.
    // Shares (1) or unshares (0) the object and everything below it. Sharing makes
    // unshared ancestors partly shared (2); unsharing returns the partly shared
    // ancestors that hold no shared object any more to 0, except the root.
    HRESULT SetSharingMode(std::int64_t objectId, BOOL share);
    // Raises the update id of the object itself or of its parent, and records it for
    // publishing at the commit. The stored id of "CD", "DVD", "Bookmarks", "QANs" and
    // "Media Data" stays as it is. E_UNEXPECTED when there is no such row.
    HRESULT BumpUpdateId(std::int64_t objectId, bool itself);
    HRESULT CreateUpdateTracker(std::unique_ptr<UpdateTracker>* tracker);
    // Runs use on the shared block while holding the SQL mutex (waiting kSqlMutexWait at most).
    HRESULT AccessSharedBlock(const std::function<void(SharedBlock&)>& use);

    // The path index (paths/) and the art that properties feed (edits/).
    // Files the path value under the path's component row, creating the missing
    // components; a value lies in one place only.
    HRESULT IndexPath(std::wstring_view path, std::int64_t valueId, bool flush);
    // The values filed exactly at the path, walked from the parent row (-1 for the top).
    HRESULT FindSubPath(std::int64_t parentId, std::wstring_view path, std::vector<std::int64_t>* valueIds);
    // The values filed at the path and at every component below it.
    HRESULT FindPathValuesAtOrBelow(std::wstring_view path, std::vector<std::int64_t>* valueIds);
    // Gives the value a new id and text, files it under the new text and points every
    // row that used the old id to the new one.
    HRESULT RenamePathValue(std::int64_t valueId, std::wstring_view newText, std::int64_t* newValueId);
    // Drops index rows of values that no longer exist and components left empty.
    HRESULT CollectUnusedPathValues();
    // Removes the flagged "res" and the "upnp:albumArtURI" elements whose file lies at
    // or below the path, marking the art made from them for renewal.
    HRESULT RemoveFileReferencesUnderPath(std::wstring_view path);
    // Before an element is removed: marks for renewal the art of the category
    // containers and, when the element is the art's source, of the storage folder
    // that the element's object belongs to.
    HRESULT InvalidateArtForElement(std::int64_t elementId);
    // Removes the element after marking its art for renewal.
    HRESULT RemoveElement(std::int64_t elementId);
    // Puts the object into ThumbDirty unless it is there.
    HRESULT MarkThumbDirty(std::int64_t objectId);
    // Renews the pictures of the folders and category containers marked dirty; a
    // container's mark goes in the transaction that writes its picture, so an error
    // stops the run and leaves the marks of what was not done. With stopBefore, asked
    // before each container, the run ends where it answers true: S_FALSE, and the rest
    // keep their marks for a later run. Defined with its composer in metadata/.
    HRESULT BuildFolderArt(const std::function<bool()>& stopBefore = {});

    // Importing and updating objects (import/, edits/).
    // Writes one new object under an existing container, from DIDL-Lite text (a
    // document of exactly one object) or, without text, replayed from the object, in
    // one transaction; on success newId is the object's id. The object's sharing mode
    // comes from the object (unless it is 3, inherit) or from the parent (1 under a
    // shared parent, else 0). STORE_E_NO_SUCH_CONTAINER when the parent is not a
    // container, STORE_E_UNDECLARED_PREFIX for an undeclared namespace prefix,
    // E_INVALIDARG for a document that is not one DIDL-Lite object or that binds a
    // stored prefix to another namespace. The object's filing under its category
    // containers is part of the import: a failure leaves the library as it was, or,
    // inside a caller's transaction, leaves the rollback to the caller.
    // With browsed or output, the new object is browsed (metadata, as a local caller,
    // private properties left out, stubs as stored) before the commit: browsed gets the
    // object and output its DIDL-Lite text; a failing browse fails the import.
    HRESULT ImportDidl(std::int64_t parentId, const wchar_t* didlText, const MediaObject* object, std::int64_t* newId,
                       std::unique_ptr<MediaObject>* browsed = nullptr, ISequentialStream* output = nullptr);
    // Edits an object's properties as a ContentDirectory UpdateObject does: position i
    // replaces currentValues[i] by newValues[i]; a null current value adds the new one,
    // a null new value deletes the current one. The id comes from objectId, else from
    // the text. Unless trusted, the object must be shared; locked properties stay
    // unless overrideLocked is set.
    HRESULT UpdateObject(const std::int64_t* objectId, const wchar_t* objectIdText, bool trusted, bool overrideLocked,
                         MediaElement* const* currentValues, MediaElement* const* newValues, size_t count);
    // Removes the category containers whose title no object of the category's classes
    // carries any more, each kind in its own transaction.
    HRESULT RemoveEmptyCategories();
    // Deletes an object's own rows: its properties with their attributes and texts, its
    // row and its class. Its child objects are the caller's to remove first.
    HRESULT RemoveObjectRows(std::int64_t objectId);
    // The writer that files objects under their category containers; null gives back
    // the store's own. The writer must outlive its use by the store.
    void SetCategoryWriter(CategoryWriter* writer);

    // Category containers (import/). They join the caller's transaction and open none.
    // The container of the value under the kind's predefined container (kinds 11 to 18);
    // with create, a missing one is made with the value as title, the item's properties
    // that the kind copies and a category picture. A music album is chosen among those
    // of the same title by the item's artists and its siblings' albums; the chosen
    // title replaces value.text and becomes the item's "upnp:album". An existing
    // music container gains the item's artists and genres that it lacks. S_FALSE when
    // an existing container was found, S_OK when one was made or none was found (id
    // -1); a failure gives the id as found so far.
    HRESULT FindOrCreateCategoryContainer(int kind, bool create, bool musicVideo, CategoryValue& value,
                                          std::int64_t* containerId);
    // Looks up the category container of the text without making one; the disc
    // argument is the kind.
    HRESULT WriteDiscAlbum(int disc, std::wstring_view text, std::int64_t* containerId);
    // Points an item's "upnp:albumArtURI" text row at a new path: the path's value is
    // made and indexed when missing and the reference counts follow.
    HRESULT ReplaceArtUri(std::int64_t textRowId, std::int64_t oldValueId, std::wstring_view path);
    struct PropertyName {
        std::int64_t nameId;
        std::wstring_view qualifiedName;
    };
    // Appends to the target one element per non-empty value of each listed property of
    // the item, in list order and row order.
    HRESULT CopyProperties(const PropertyName* names, size_t count, std::int64_t itemId, MediaObject* target);
    // Every non-empty value of the object's elements of that name, in row order.
    HRESULT GetPropertyValues(std::int64_t nameId, std::int64_t objectId, std::vector<std::wstring>* values);
    // Hands every non-empty "upnp:album" value of the item's siblings to take until take
    // returns true.
    HRESULT GetSiblingAlbumTitles(std::int64_t itemId, const std::function<bool(const std::wstring&)>& take);
    // The first object by id whose class is or derives from
    // "object.container.album.musicAlbum", whose "dc:title" equals the title and, with
    // an artist, that has a "upnp:artist" equal to it: what a Search for those terms
    // finds first, read from the objects of that title instead of every object of the
    // artist. S_FALSE with its id when found, S_OK with -1 when not.
    HRESULT FindMusicAlbum(std::wstring_view title, const std::wstring* artist, std::int64_t* albumId);
    // S_FALSE with the text of the object's first element of that qualified name (empty
    // when the element has none), S_OK when it has no such element.
    HRESULT ReadFirstElementText(std::int64_t objectId, std::wstring_view name, std::wstring* text);
    // S_FALSE with the text row id, value id and path of the item's first
    // "upnp:albumArtURI", S_OK when it has none.
    HRESULT ReadItemPicture(std::int64_t itemId, std::int64_t* textRowId, std::int64_t* valueId, std::wstring* path);
    // S_FALSE with the text of the object's first unflagged property of that name, S_OK
    // when it has none.
    HRESULT ReadOwnPropertyText(std::int64_t objectId, WellKnownName name, std::wstring* text);
    // The import handler's access: the Uri row of a prefix that a document declares
    // (E_INVALIDARG when a stored prefix is bound to another namespace), and the
    // batch writer of its rows, which also counts the rows' values.
    HRESULT DeclareImportPrefix(std::wstring_view prefix, std::wstring_view uri, std::int64_t* uriId);
    HRESULT WriteImportRows(const std::vector<PendingRow>& rows, int sharingMode);
    // The title keys (SortKeySchema.h): the rows of a new object, made after its
    // Ancestor rows; the rows that a moved object's and its descendants' Ancestor rows
    // lack; the object's title set again after an edit of its properties.
    HRESULT MakeNewObjectTitleKeys(std::int64_t objectId);
    HRESULT MakeMovedTitleKeys(std::int64_t objectId);
    HRESULT RetitleKeys(std::int64_t objectId);
    HRESULT RunTitleKeyStatement(const std::string& sql, std::int64_t objectId);
    // GetOrCreateName with creation, through the cache of names that imports use.
    HRESULT GetOrCreateImportName(std::wstring_view name, std::int64_t uriId, std::int64_t* id);

    // Lookups by id and path, folder objects and deletion (query/, edits/).
    // Object lookups and edits. ResolveObjectId reads an id text ("12" or "12-34")
    // with its title and the positions of the object, its parent and the suffix
    // object's parent among the predefined containers (-1 when not one); S_FALSE when
    // the object and its title exist.
    HRESULT ResolveObjectId(std::wstring_view idText, std::int64_t* id, int* suffixParentPosition, int* parentPosition,
                            int* objectPosition, BOOL* noValue, std::wstring* title, BOOL* suffixNoValue,
                            std::wstring* suffixTitle);
    // The object whose own (unflagged) "res" is exactly the path; S_FALSE when found,
    // S_OK with id -1 when not. The class name and write time may be null.
    HRESULT FindObjectByValue(std::wstring_view path, std::int64_t* id, std::wstring* className);
    HRESULT FindObjectAndWriteTimeByValue(std::wstring_view path, std::int64_t* id, std::wstring* className,
                                          std::wstring* writeTime);
    // What FindObjectAndWriteTimeByValue finds, for the paths of every child object of
    // the folder object at once: a path that several rows name is left out (its own
    // lookup decides which object it is).
    struct FileWriteTime {
        std::int64_t id = -1;
        std::wstring writeTime;
    };
    HRESULT ListChildFileWriteTimes(std::int64_t folderId, std::unordered_map<std::wstring, FileWriteTime>* files);
    // The folder's storage-folder object, created with the missing folders above it
    // under the nearest folder object, or as a new root under "All Media" that adopts
    // the roots inside it. With purge, the folder's child objects whose files are
    // certainly gone from disk are deleted afterwards.
    HRESULT GetOrCreateFolderObject(std::wstring_view path, BOOL purge, std::int64_t* id);
    // Deletes an object with everything below it (id, or else the id text). With
    // allowNonNumeric, a text that is no id names a file or folder to delete from disk,
    // which must be a library resource or lie below a scan folder in use; network
    // callers pass 0. Predefined containers, the root and ids with a suffix are
    // restricted.
    HRESULT DestroyObject(const std::int64_t* objectId, std::wstring_view idText, BOOL allowNonNumeric,
                          ProgressSink* progress);
    // Deletes everything below "All Media" and every scan folder.
    HRESULT ClearFolderLibrary(ProgressSink* progress);
    // Moves the resource paths at or below the old path to the same place below the
    // new one.
    HRESULT ReplacePathValue(std::wstring_view oldPath, std::wstring_view newPath);
    // Gives the element to the audio items of the container, or to the objects of the
    // class whose album is the title, that have no "upnp:albumArtURI"; locked
    // properties stay.
    HRESULT SetMissingArtInContainer(std::int64_t containerId, MediaElement* newElement);
    HRESULT SetMissingArtForAlbum(std::wstring_view albumTitle, std::int64_t classId, MediaElement* currentElement,
                                  MediaElement* newElement);
    // The file and MIME type behind a resource URL path ("/R15.mp3") of a shared
    // object's "res" or "upnp:albumArtURI".
    HRESULT GetResource(std::string_view urlPath, std::wstring* filePath, IStream** cachedPicture,
                        std::string* mimeType);
    // "http://" + address + "/media/R" + the property's id + the path's extension,
    // URL-escaped.
    static HRESULT MakeResourceUrl(std::wstring_view path, std::int64_t edgeId, const ServerAddress& address,
                                   IdString* url);
    // The addresses that resource URLs name: all of the record's, or only its first
    // while a filter is set that does not admit "ALLIP". A null record gives none.
    HRESULT BuildServerAddresses(const ServerAddressRecord* record);
    const std::vector<ServerAddress>& GetServerAddresses() const { return serverAddresses; }

    // Keeping the child orders of Browse and the rows of Search for the next pages (on
    // by default); pages are the same either way.
    void EnableOrderCaches(bool enable);

    // Loading objects, Browse and Search (query/).
    // Loading objects. LoadObject fills the object's flags, child count, properties,
    // resource URLs and texts from its rows, and writes it to the attached DIDL-Lite
    // writer, if any.
    HRESULT LoadObject(const LoadRequest& request);
    // The texts of interned ids, through the store's caches; empty for -1 or an
    // unknown id.
    void GetNameById(std::int64_t id, std::wstring* text);
    void GetUriById(std::int64_t id, std::wstring* text);
    void GetValueById(std::int64_t id, std::wstring* text);
    void GetClassNameById(std::int64_t id, std::wstring* text);
    // The namespace (Uri id) of a Name id: S_FALSE with it; S_OK, uriId -1, when no Name
    // row has the id (as for -1); otherwise the failure of the read. Kept per process,
    // as Name rows never change.
    HRESULT GetNameUriId(std::int64_t nameId, std::int64_t* uriId);
    // The 32-bit millisecond tick of the id caches; the monotonic clock unless set.
    void SetIdCacheClock(std::function<DWORD()> clock);
    // The Browse and Search filter: null admits everything. A filter always admits
    // "dc:title"; its "childCount" and "searchable" entries admit those attributes of
    // containers, "ALLIP" every server address, other entries the named properties and
    // attributes. It stays set until the next request sets another.
    HRESULT SetFilter(const std::vector<UpnpFilterEntry>* filter);
    // Deletes the object's properties of that name (only the flagged ones when asked);
    // locked ones stay unless includeLocked. allLocked tells that every property found
    // was locked. The parent's update id rises when something went.
    HRESULT RemoveNamedProperties(std::int64_t objectId, std::wstring_view name, BOOL onlyFlagged, BOOL includeLocked,
                                  BOOL* allLocked);
    // Appends the own "res" paths of the folders directly under "All Media".
    HRESULT GetRootFolderPaths(std::vector<std::wstring>* paths);
    // The container's children that have a track number (or a DVD chapter), in the
    // order of that number, each loaded and handed to the sink.
    HRESULT EnumTracksInOrder(std::int64_t containerId, DidlObjectSink* sink);
    HRESULT EnumChaptersInOrder(std::int64_t containerId, DidlObjectSink* sink);
    // The container's first child with that "upnp:toc", loaded; S_OK and null when none.
    HRESULT FindObjectByToc(std::int64_t containerId, std::wstring_view toc, std::unique_ptr<MediaObject>* object);
    // A ContentDirectory search below a container (see SearchRequest). A container id
    // that is no container gives S_OK and nothing; otherwise the counts are written on
    // success. STORE_E_INVALID_SEARCH_CRITERIA, STORE_E_CANCELLED, E_INVALIDARG without
    // sink and output.
    HRESULT Search(const SearchRequest& request, DWORD* totalMatches, DWORD* numberReturned, DWORD* updateId);
    // A ContentDirectory browse of one object id: its metadata, or its children sorted
    // and paged, written as DIDL-Lite (UTF-8, without declaration) to output and handed
    // one by one to the sink (either or both; neither is E_INVALIDARG). The id comes
    // from objectId, else from the text. localAccess admits unshared objects, absolute
    // file-system paths as ids (a live storage folder or file) and, after the children
    // of "0", the machine's drives; network callers get none of these. writerOptions 0
    // leaves out the private "upnp:lmr" properties; skipStubCheck shows playlist stubs
    // as they are. numberReturned counts the objects handed out; totalMatches counts the
    // library's matches, drives not included. STORE_E_NO_SUCH_CONTAINER,
    // STORE_E_NO_SUCH_OBJECT, STORE_E_CANCELLED, E_INVALIDARG, or the first failure of
    // the writer or the sink. The root element is closed only on success.
    HRESULT Browse(const ServerAddressRecord* serverAddresses, const std::int64_t* objectId,
                   const wchar_t* objectIdText, BOOL localAccess, DWORD writerOptions, BOOL browseChildren,
                   BOOL skipStubCheck, const std::vector<UpnpFilterEntry>* filter,
                   const std::vector<SortCriterion>* sortCriteria, LONG startingIndex, LONG requestedCount,
                   DWORD* totalMatches, DWORD* numberReturned, DWORD* updateId, DidlObjectSink* sink,
                   ISequentialStream* output, CancelCallback* cancel);
    // S_FALSE with the sharing mode (when asked) when the object is a container.
    HRESULT IsContainerObject(std::int64_t objectId, int* sharingMode);
    // Whether an object of that class is shown: anything but a playlist stub is; a stub
    // is shown when its "upnp:lmrstub" path is the own "res" of a library object that
    // the caller may see. A shown stub's object, when given, takes the target's id,
    // element name, namespace and class, so that it is loaded as the target.
    bool ResolvePlaylistStub(bool localAccess, std::int64_t objectId, std::int64_t classId, MediaObject* object);

    // Subtree removal and path renames (edits/).
    // Subtree removal and path renames. DeleteSubtree deletes children first and joins
    // the open transaction; a failure leaves the rollback to its owner.
    HRESULT DeleteSubtree(const DeleteRequest& request);
    // Deletes the objects whose own resource lies at or below the path.
    HRESULT RemoveObjectsUnderPath(std::wstring_view path);
    // After a folder moved on disk: rewrites the resource paths of the objects found
    // for the old path and of everything below them, and retitles the folder's object.
    HRESULT RenameObjectPath(std::wstring_view oldPath, std::wstring_view newPath, std::wstring_view newTitle);
    // Moves the scan-folder rows at or below the old path under the new one.
    HRESULT RenameScanPath(std::wstring_view oldPath, std::wstring_view newPath);

    // The files and folders the store was opened with.
    const std::wstring& GetDatabasePath() const { return databasePath; }
    const std::wstring& GetDataFolder() const { return dataFolder; }
    const std::wstring& GetImageFolder() const { return imageFolder; }
    const std::wstring& GetImageCachePath() const { return imageCachePath; }

private:
    HRESULT OpenLocked(std::wstring_view databasePath, std::wstring_view dataFolder, LCID lcid, DWORD busyTimeout,
                       bool allowRebuild);
    HRESULT OpenConnection(DWORD busyTimeout);
    HRESULT PrepareStatements();
    HRESULT FinishOpen(std::int64_t state, bool isNewBlock, bool storeLcid);
    HRESULT FillSharedBlock();
    HRESULT WriteSharedCounters();
    // A FileProp value, 0 when the key is missing; a failed read is reported.
    HRESULT ReadFileProp(int key, std::int64_t* value);
    HRESULT CreateRootContainer();
    HRESULT WaitSqlMutex();
    void PublishPendingUpdates();
    HRESULT CreateClassAncestors(std::int64_t classId, std::int64_t parentId);
    HRESULT ResourceValueExists(std::wstring_view text, DWORD flag, BOOL* found);
    // ListsPropertyValue read from the rows, past the transaction's listings.
    HRESULT ReadListsPropertyValue(std::int64_t objectId, std::int64_t nameId, std::wstring_view text, bool exact,
                                   bool* listed);
    HRESULT ChangeScanFolderTypes(StoreSql statement, std::wstring_view path);
    HRESULT SetSharingModes(const std::vector<std::int64_t>& ids, std::int64_t mode);
    HRESULT FindPathComponents(std::int64_t parentId, std::wstring_view path, std::vector<std::int64_t>* reached);
    // One step of IndexPath's walk under *parentId: the component's row, found while
    // *found holds and created (clearing *found) from the first one missing.
    HRESULT FileComponent(std::wstring_view component, bool* found, std::int64_t* parentId);
    // Writes the value references counted in the open transaction (one update per value)
    // before anything reads the counts or the transaction commits.
    HRESULT FlushValueReferences();
    HRESULT WriteValueReferences(std::int64_t valueId, std::int64_t count);
    // S_FALSE with the row's parent, and its name and flag when asked.
    HRESULT ReadEdgeRow(std::int64_t id, std::int64_t* parentId, std::int64_t* nameId, bool* flagged);
    HRESULT MarkCategoriesDirty(std::int64_t objectId, WellKnownName property, WellKnownClass category);
    HRESULT QueueNewObjectArt(std::int64_t objectId);
    HRESULT ReadObjectClassName(std::int64_t objectId, std::wstring* className);
    HRESULT ReadCategoryEntries(std::int64_t objectId, std::vector<CategoryValue>* entries);
    // The first container of that title under the category root; -1 when none.
    HRESULT FindCategoryByTitle(std::int64_t categoryRoot, std::wstring_view title, std::int64_t* containerId);
    // The album choice among same-titled music albums: the container the item joins
    // (-1 for a new one), with its title in value.text.
    HRESULT ChooseMusicAlbum(std::int64_t categoryRoot, CategoryValue& value, std::int64_t* containerId);
    // Whether the container lists one of the artists, compared exactly.
    HRESULT SharesArtist(std::int64_t containerId, const std::vector<std::wstring>& artists, bool* shares);
    HRESULT CreateCategoryContainer(int kind, bool musicVideo, const CategoryValue& value, std::int64_t* containerId);
    // Adds the item's artists, genres and music-video mark that the container lacks.
    HRESULT ExtendCategoryContainer(int kind, bool musicVideo, std::int64_t itemId, std::int64_t containerId);
    // Hands the values that count for the object's class to the category writer.
    HRESULT RunPerClassStep(std::int64_t objectId, std::vector<CategoryValue> entries);
    HRESULT UpdateProperty(DidlImportHandler* handler, std::int64_t objectId, int sharingMode, bool overrideLocked,
                           MediaElement* current, MediaElement* replacement, std::vector<CategoryValue>* entries,
                           bool* edited);
    // The first property with the element's name, text and attributes; -1 when none.
    // nameFound tells whether the object has a property of that name at all.
    HRESULT FindMatchingProperty(std::int64_t objectId, MediaElement& current, std::int64_t* propertyId, DWORD* flags,
                                 bool* nameFound);
    // Adds the stored attributes of the property to the element.
    HRESULT ReadPropertyAttributes(std::int64_t propertyId, MediaElement* element);
    HRESULT ChangeClass(std::int64_t objectId, std::wstring_view currentClass, std::wstring_view newClass,
                        std::vector<CategoryValue>* entries);
    struct ObjectPath {
        std::int64_t id;
        std::wstring path;
    };
    // The position of a predefined container in number order, -1 for other ids.
    int GetPredefinedPosition(std::int64_t id) const;
    // S_FALSE with the object's parent and title, S_OK when either is missing.
    HRESULT ReadObjectTitle(std::int64_t objectId, std::int64_t* parentId, std::wstring* title);
    HRESULT FindOrCreateFolderObject(const std::wstring& folder, bool mayCreateRoot, std::int64_t* id);
    HRESULT CreateFolderObject(std::wstring_view path, std::int64_t parentId, WellKnownClass folderClass,
                               std::int64_t* id);
    HRESULT CreateRootFolderObject(const std::wstring& folder, std::int64_t* id);
    HRESULT AdoptRootFolder(std::int64_t rootId, const std::wstring& rootPath);
    // Hangs the object under a new parent and gives it and everything below it the new
    // ancestors.
    HRESULT MoveObject(std::int64_t objectId, std::int64_t newParentId);
    // The child objects of a class with their own "res" paths, one entry per path.
    HRESULT ListChildObjectPaths(std::int64_t parentId, WellKnownClass childClass, std::vector<ObjectPath>* children);
    HRESULT PurgeMissingChildren(const std::wstring& folder, std::int64_t folderId);
    HRESULT IsDeletablePath(const std::wstring& path);
    HRESULT DestroyFileAtPath(const std::wstring& path);
    HRESULT BlacklistObjectFiles(std::int64_t objectId);
    // S_FALSE with the component row that the whole path reaches; longPath gets the
    // stored names of the components found, followed by the rest as given.
    HRESULT FindSubPathNode(std::wstring_view path, std::int64_t* nodeId, std::wstring* longPath);
    // The values of the component, or when it has none, those of its children, and so on.
    HRESULT CollectNodeValues(std::int64_t nodeId, std::vector<std::int64_t>* valueIds);
    HRESULT RewriteSubtreePaths(std::int64_t objectId, std::wstring_view from, std::wstring_view to);
    HRESULT ReplaceObjectTitle(std::int64_t objectId, std::wstring_view newTitle);
    DWORD IdCacheNow() const;
    void GetCachedText(IdStringCache& cache, StoreSql statement, std::int64_t id, std::wstring* text);
    void ClearIdCaches();
    // Whether the class is the container class or derives from it; false for no class (-1).
    HRESULT IsContainerClass(std::int64_t classId, bool* container);
    bool FilterAdmits(std::int64_t elementNameId, std::int64_t attributeNameId) const;
    // The property rows of up to PagePropertyRows::kIdsPerStatement objects.
    HRESULT ReadPropertyRows(std::span<const std::int64_t> objectIds, PagePropertyRows* rows);
    // Walking the objects that a page loads, in order: at each position where a block of
    // kIdsPerStatement objects begins, reads that block's rows; elsewhere does nothing.
    // A block that cannot be read is left empty, so its objects read their own rows and
    // meet the failure there, one by one, as without the block.
    void ReadPageBlock(std::span<const std::int64_t> pageIds, std::size_t position, PagePropertyRows* rows);
    HRESULT LoadProperties(const LoadRequest& request);
    void LoadElementContent(MediaElement& element, std::span<const PropertyContentRow> rows, bool* hasProtocolInfo);
    HRESULT ApplyResourceUrls(MediaObject& object);
    HRESULT EnumChildrenInOrder(std::int64_t containerId, WellKnownName numberName, DidlObjectSink* sink);
    HRESULT LoadListedObject(SqliteStatement& row, std::unique_ptr<MediaObject>* object);
    struct BrowseArgs;
    struct BrowseCounts;
    // The Name id of a qualified name in any namespace: S_OK, with -1 when absent.
    HRESULT LookupNameId(std::wstring_view name, std::int64_t* id);
    // Prepares a statement built for one request (unless it is one kept prepared) and
    // binds its parameters in order.
    HRESULT PrepareBound(const std::string& sql, const std::vector<SqlParameter>& parameters,
                         SqliteStatement* statement);
    // The places of the values of the properties as of the change counter, for a
    // statement that orders by them.
    HRESULT PrepareValuePlaces(const std::vector<std::pair<std::int64_t, std::int64_t>>& properties,
                               DWORD changeCounter);
    // S_FALSE with the object's row read into it (its parent shown as the id suffix,
    // when there is one); S_OK when there is no such object.
    HRESULT ReadBrowsedObject(const BrowseArgs& args, std::int64_t id, MediaObject* object);
    // LoadObject as Browse asks for it: for the caller, presented under the id.
    HRESULT LoadPresented(const BrowseArgs& args, MediaObject& object, std::int64_t presentedId,
                          std::span<const std::int64_t> leading, const PagePropertyRows* pageRows);
    HRESULT BrowseNewObject(std::int64_t objectId, std::unique_ptr<MediaObject>* browsed, ISequentialStream* output);
    HRESULT RunSearch(const SearchRequest& request, DWORD* totalMatches, DWORD* numberReturned, DWORD* updateId);
    // Every row of the search's statement, in its order; the places of values its keys
    // need are read as of the change counter.
    HRESULT ComputeSearchOrder(const SearchQuery& query, DWORD changeCounter, SearchOrder* order);
    // The object and name of a search statement's row (its first two columns) and the
    // name's URI: S_FALSE when the row is a result, S_OK when its name has no Name row.
    HRESULT ReadRowName(SqliteStatement& statement, SearchOrderRow* row);
    // The rows of a walk of the title keys, in the walk's order.
    HRESULT ReadKeyWalkOrder(const SearchQuery& query, SearchOrder* order);
    // Fills the ParentId and ClassId of a row read from the title keys; S_OK (nothing
    // filled) when the object is gone.
    HRESULT ReadRowPlace(SearchOrderRow* row);
    HRESULT RunBrowse(const BrowseArgs& args, const ServerAddressRecord* serverAddressRecord,
                      const std::vector<UpnpFilterEntry>* filter, ISequentialStream* output, BrowseCounts* counts);
    HRESULT StartBrowseRoot(BrowseCounts* counts);
    HRESULT HandOverBrowsed(const BrowseArgs& args, std::unique_ptr<MediaObject> object);
    // Writes the object, when a writer is attached, then hands it over.
    HRESULT EmitStorageObject(const BrowseArgs& args, std::unique_ptr<MediaObject> object);
    // The container's update id; for "0" the library's change counter.
    HRESULT BrowseUpdateId(std::int64_t containerId, DWORD* updateId);
    HRESULT BrowseLibraryChildren(const BrowseArgs& args, BrowseCounts* counts);
    // Reads the children in order, with the visibility of their stubs; outside a
    // transaction by the places of the values as of the change counter.
    HRESULT ComputeBrowseOrder(const BrowseArgs& args, DWORD changeCounter, BrowseOrder* order);
    HRESULT ReadBrowseOrder(const BrowseArgs& args, const BrowseQuery& query, BrowseOrder* order);
    // Loads one child of the page, from the page's rows where they hold it, and hands it
    // over; shown is false when it is gone or a hidden stub.
    HRESULT LoadBrowsedChild(const BrowseArgs& args, const BrowseOrderRow& row, std::span<const std::int64_t> leading,
                             const PagePropertyRows* pageRows, bool* shown);
    HRESULT BrowseDrives(const BrowseArgs& args, DWORD libraryCount, DWORD* places, DWORD* produced);
    HRESULT BrowseLibraryObject(const BrowseArgs& args, BrowseCounts* counts);
    HRESULT BrowseStorageChildren(const BrowseArgs& args, BrowseCounts* counts);
    HRESULT BrowseStorageObject(const BrowseArgs& args, BrowseCounts* counts);
    SqliteStatement& Statement(StoreSql statement)
    {
        if (ChangesListedValues(statement))
            listedValues.Clear();
        return statements[static_cast<size_t>(statement)];
    }

    SqliteConnection connection;
    LCID lcid = 0;
    std::unique_ptr<NamedMutex> sqlMutex;
    DWORD sqlMutexWait = kSqlMutexWait;
    std::unique_ptr<SharedBlockMapping> sharedBlock;
    WellKnownIds wellKnownIds;
    std::vector<SqliteStatement> statements;
    RequestStatements requestStatements;
    bool inTransaction = false;
    bool joinedScopeFailed = false;
    // Set when ids were taken since the counters were last written back.
    bool idsAllocated = false;
    struct PendingUpdate {
        std::int64_t objectId;
        DWORD updateId;
    };
    std::vector<PendingUpdate> pendingUpdates;
    // Set by the scan-folder writes of the open transaction; its commit raises the
    // shared scan-folder counter.
    bool scanFoldersChanged = false;
    struct FilterFlags {
        BOOL filterSet = FALSE;
        BOOL childCount = FALSE;
        BOOL searchable = FALSE;
    };
    FilterFlags filterFlags;
    CategoryWriter* categoryWriter = nullptr;
    NameIdCache importNames;
    // The path index rows of the last path filed in the open transaction, top down.
    // No other writer can change them meanwhile; emptied when a transaction begins or
    // ends and when path rows are removed.
    struct FiledComponent {
        std::wstring name;
        std::int64_t id = -1;
    };
    std::vector<FiledComponent> filedPathTrail;
    // The Edge inserts of imports, several rows a statement.
    EdgeRowInserts edgeInserts;
    // The values of the open transaction (ValueIdCache.h).
    ValueIdCache transactionValues;
    // The property values objects list, as found in the open transaction (ListedValueCache.h).
    ListedValueCache listedValues;
    // Per value, the references that the open transaction's new rows add: most values
    // are shared, so the counts cost one update per value instead of one per row.
    std::unordered_map<std::int64_t, std::int64_t> pendingValueReferences;
    std::vector<ServerAddress> serverAddresses;
    // Set while the filter admits "ALLIP".
    bool allAddressesAdmitted = false;
    // The filter's admitted (element Name id, attribute Name id) pairs; -1 stands for
    // the object itself and for the element itself.
    std::set<std::pair<std::int64_t, std::int64_t>> admittedPairs;
    // Set by Browse and Search for one request: the writer of their DIDL-Lite output
    // (held by the request) and whether resource values become URLs.
    ISAXContentHandler* didlWriter = nullptr;
    bool resourceUrls = false;
    BrowseOrderCache browseOrders;
    SearchOrderCache searchOrders;
    // The buffers that orders are read into (KeptOrder::CopyRowsOf).
    BrowseOrder browseReading;
    SearchOrder searchReading;
    bool orderCachesEnabled = true;
    // The file's title keys (SortKeySchema.h) are current: a Search sorted by title alone
    // walks them.
    bool sortKeysReady = false;
    // The "valuerank" function of the connection reads them.
    ValueRanks valuePlaces;
    IdStringCache nameCache;
    IdStringCache uriCache;
    IdStringCache valueCache;
    IdStringCache classNameCache;
    // Name id to Uri id, for the names read so far.
    std::unordered_map<std::int64_t, std::int64_t> nameUris;
    // The lists a page's property rows are read into, kept from page to page.
    PagePropertyRowsRoom pageRowsRoom;
    // Class id to whether it is a container class, for the classes read so far: a class's
    // ancestors never change once it is made.
    std::unordered_map<std::int64_t, bool> containerClasses;
    std::function<DWORD()> idCacheClock;
    NamespaceRegistry namespaces;
    std::array<std::int64_t, PredefinedContainerCount> predefinedIds;
    std::wstring databasePath;
    std::wstring dataFolder;
    std::wstring imageFolder;
    std::wstring imageCachePath;
};
