/*
 * Imports one DIDL object, given as text or as a ready MediaObject, under an existing container.
 * ImportDidl runs the job inside one transaction: a handler turns the input into pending rows, the
 * rows are written, and art, ancestors, title keys, update id and categories follow from the first
 * row's id. The other methods resolve names and prefixes or count value references, which gather
 * in pendingValueReferences during a transaction until FlushValueReferences writes them. S_FALSE
 * from BindAndStep means that a row was found, so results are tested with FAILED or against
 * S_FALSE.
 */
#include "medialib/store/MediaStore.h"

#include "common/TraceLog.h"
#include "common/sqlite/StatementRows.h"
#include "common/sqlite/TransactionGuard.h"
#include "medialib/didl/DidlObjectSink.h"
#include "medialib/didl/MediaClass.h"
#include "medialib/didl/MediaObject.h"
#include "medialib/store/StoreResult.h"
#include "medialib/store/import/DidlImportHandler.h"
#include "platform/com/Variant.h"

#include <new>
#include <vector>

namespace {

// Keeps the first object a browse hands over.
class FirstObjectSink : public DidlObjectSink {
public:
    explicit FirstObjectSink(std::unique_ptr<MediaObject>* target) : target_(target) {}
    HRESULT Take(std::unique_ptr<MediaObject>&& object) override
    {
        // Later objects are left with the caller and still answered with S_OK, so the browse goes
        // on. The target has to be empty beforehand, or nothing is stored.
        if (!*target_)
            *target_ = std::move(object);
        return S_OK;
    }

private:
    std::unique_ptr<MediaObject>* target_;
};

HRESULT ParseImportText(DidlImportHandler* handler, const wchar_t* didlText)
{
    ComPtr<ISAXXMLReader> reader;
    HRESULT hr = CreateSaxXmlReader(&reader);
    if (FAILED(hr) || FAILED(hr = reader->putContentHandler(handler)))
        return hr;
    // No error handler: an undeclared prefix is a recoverable error, which the
    // handler's own prefix resolution then refuses.
    return reader->parse(Variant(std::wstring_view(didlText)));
}

}

HRESULT MediaStore::ImportDidl(std::int64_t parentId, const wchar_t* didlText, const MediaObject* object,
                               std::int64_t* newId, std::unique_ptr<MediaObject>* browsed, ISequentialStream* output)
{
    // When both are given, the text is imported and object supplies only its sharing mode.
    if (!didlText && !object)
        return E_INVALIDARG;
    int parentSharingMode = 0;
    HRESULT hr = IsObjectOfClass(parentId, wellKnownIds[WellKnownClass::Container], &parentSharingMode);
    if (FAILED(hr))
        return hr;
    // Here S_FALSE is the positive answer: the parent exists and is a container.
    if (hr != S_FALSE)
        return STORE_E_NO_SUCH_CONTAINER;

    // Only a parent mode of 1 is inherited; an object mode other than 3 then overrides it. Parent
    // 2 with object 3 gives 0, and parent 1 with object 0 gives 0.
    int sharingMode = parentSharingMode == 1 ? 1 : 0;
    if (object && object->GetSharingMode() != 3)
        sharingMode = object->GetSharingMode();
    ComPtr<DidlImportHandler> handler = MakeComObject<DidlImportHandler>(*this, parentId, sharingMode, !didlText);
    if (!handler)
        return E_OUTOFMEMORY;

    TransactionGuard guard(this);
    if (FAILED(hr = guard.Begin()))
        return hr;
    std::vector<std::int64_t> ancestors;
    try {
        // The parent counts as an ancestor too; the statement's rows are appended behind it.
        ancestors.push_back(parentId);
        hr = CollectFirstColumn(Statement(StoreSql::SelectAncestors), &ancestors, parentId);
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    if (FAILED(hr))
        return hr;

    hr = didlText ? ParseImportText(handler.Get(), didlText) : handler->ReplayObject(*object);
    if (FAILED(hr))
        return hr;
    const std::vector<PendingRow>& rows = handler->TargetRows();
    // Input that yields no row is refused, which also keeps front() below valid.
    if (rows.empty())
        return E_INVALIDARG;
    const std::int64_t objectId = rows.front().id;
    // The rows go in first, because QueueNewObjectArt looks up the new object's class and
    // children.
    if (FAILED(hr = WriteImportRows(rows, sharingMode)) || FAILED(hr = QueueNewObjectArt(objectId)))
        return hr;
    for (const std::int64_t ancestor : ancestors) {
        SqliteStatement& insert = Statement(StoreSql::InsertAncestor);
        StatementScope scope(insert);
        if (FAILED(hr = BindAndStep(insert, objectId, ancestor)))
            return hr;
    }
    if (FAILED(hr = MakeNewObjectTitleKeys(objectId)))
        return hr;
    // The object, its filing under the categories and the browse of the filed object
    // commit together: a failed filing or browse (a full stream) leaves nothing behind
    // for a retry to duplicate.
    if (FAILED(hr = BumpUpdateId(parentId, true))
        || FAILED(hr = RunPerClassStep(objectId, handler->TakeCategoryEntries())))
        return hr;
    if ((browsed || output) && FAILED(hr = BrowseNewObject(objectId, browsed, output)))
        return hr;
    // *newId is set only after the commit, so a failed import leaves it unchanged.
    if (FAILED(hr = guard.Commit()))
        return hr;
    *newId = objectId;
    return S_OK;
}

HRESULT MediaStore::BrowseNewObject(std::int64_t objectId, std::unique_ptr<MediaObject>* browsed,
                                    ISequentialStream* output)
{
    FirstObjectSink sink(browsed);
    DWORD total = 0;
    DWORD returned = 0;
    // The sink would write through a null pointer when browsed is null, so it is then not passed
    // at all.
    return Browse(nullptr, &objectId, nullptr, TRUE, 0, FALSE, TRUE, nullptr, nullptr, 0, 0, &total, &returned, nullptr,
                  browsed ? &sink : nullptr, output, nullptr);
}

HRESULT MediaStore::WriteImportRows(const std::vector<PendingRow>& rows, int sharingMode)
{
    HRESULT hr = edgeInserts.Insert(connection.get(), rows, sharingMode);
    if (FAILED(hr))
        return hr;
    for (const PendingRow& row : rows) {
        // -1 marks a row without a value, which has nothing to count.
        if (row.valueId == -1)
            continue;
        // Outside a transaction, or in one that SQLite rolled back on an error, the
        // count is written at once.
        if (inTransaction && !sqlite3_get_autocommit(connection.get())) {
            try {
                // Repeated values collapse into one later write: rows with values 7, 7 and 9 leave
                // counts 7:2 and 9:1, two statements instead of three.
                ++pendingValueReferences[row.valueId];
                continue;
            } catch (const std::bad_alloc&) {
                // Written at once instead.
            }
        }
        if (FAILED(hr = WriteValueReferences(row.valueId, 1)))
            return hr;
    }
    return S_OK;
}

HRESULT MediaStore::WriteValueReferences(std::int64_t valueId, std::int64_t count)
{
    SqliteStatement& add = Statement(StoreSql::AddValueReference);
    StatementScope scope(add);
    return BindAndStep(add, count, valueId);
}

HRESULT MediaStore::FlushValueReferences()
{
    // After SQLite rolled the transaction back the rows they count are gone too.
    if (sqlite3_get_autocommit(connection.get()))
        pendingValueReferences.clear();
    // An entry is erased only once it is written, so after a failure it and the ones behind it
    // remain pending and the written ones are not counted twice.
    for (auto entry = pendingValueReferences.begin(); entry != pendingValueReferences.end();
         entry = pendingValueReferences.erase(entry)) {
        if (const HRESULT hr = WriteValueReferences(entry->first, entry->second); FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT MediaStore::DeclareImportPrefix(std::wstring_view prefix, std::wstring_view uri, std::int64_t* uriId)
{
    HRESULT hr = S_OK;
    {
        SqliteStatement& select = Statement(StoreSql::SelectUriByPrefix);
        StatementScope scope(select);
        // A stored prefix with the same URI yields its id; only an unknown prefix goes on to be
        // created.
        if ((hr = BindAndStep(select, prefix)) == S_FALSE) {
            // A peer's document must not rebind a stored prefix: that would change the
            // namespace of every name stored with it.
            if (select.ColumnText(1) != uri)
                return E_INVALIDARG;
            *uriId = select.ColumnInt64(0);
            return S_OK;
        }
    }
    if (FAILED(hr))
        return hr;
    if (uri.empty())
        return E_INVALIDARG;
    return GetOrCreateUri(true, uri, prefix, uriId);
}

HRESULT MediaStore::QueueNewObjectArt(std::int64_t objectId)
{
    std::wstring className;
    HRESULT hr = ReadObjectClassName(objectId, &className);
    if (FAILED(hr))
        return hr;
    using MediaClass::IsPrefixOf;
    // A movieSet passes this test and the one below, so it gets both steps; other containers stop
    // after this one.
    if (IsPrefixOf(className, L"object.container") && FAILED(hr = MarkThumbDirty(objectId)))
        return hr;

    // The element that the object's art is made from, by its kind.
    StoreSql sourceStatement = StoreSql::SelectChildByName;
    WellKnownName sourceName = WellKnownName::Res;
    if (IsPrefixOf(className, L"object.item.audioItem")) {
        sourceName = WellKnownName::AlbumArtUri;
    } else if (IsPrefixOf(className, L"object.item.videoItem") || IsPrefixOf(className, L"object.container.movieSet")) {
        sourceStatement = StoreSql::SelectFlaggedChildByName;
    } else if (IsPrefixOf(className, L"object.item.imageItem")) {
        sourceStatement = StoreSql::SelectUnflaggedChildByName;
    } else {
        return S_OK;
    }
    std::int64_t sourceId = -1;
    {
        SqliteStatement& select = Statement(sourceStatement);
        StatementScope scope(select);
        // Without a source element this returns the plain success of the lookup, so an object with
        // no art is no error.
        if ((hr = BindAndStep(select, objectId, wellKnownIds[sourceName])) != S_FALSE)
            return hr;
        sourceId = select.ColumnInt64(0);
    }
    return InvalidateArtForElement(sourceId);
}

HRESULT MediaStore::GetOrCreateImportName(std::wstring_view name, std::int64_t uriId, std::int64_t* id)
{
    const std::int64_t cached = importNames.Find(name, uriId);
    // S_FALSE here reports a cache hit; otherwise the caller gets GetOrCreateName's own result.
    if (cached != -1) {
        *id = cached;
        return S_FALSE;
    }
    const HRESULT hr = GetOrCreateName(true, name, uriId, id);
    if (FAILED(hr))
        return hr;
    try {
        importNames.Add(name, uriId, *id);
    } catch (const std::bad_alloc&) {
        // The name is stored; it is only not cached.
    }
    return hr;
}
