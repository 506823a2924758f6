/*
 * Edits the properties of one object from two lists paired by position, the current values and the
 * new ones. UpdateObject checks the id and the rights, then UpdateProperty turns each pair into an
 * addition, a replacement, a removal or a change of class. A stored property is found by name,
 * text and attributes together, and new values are written through the import handler. Category
 * entries from all pairs are gathered and filed in one step at the end. A failing pair ends the
 * call before the commit, so the pairs stand or fall together.
 */
#include "medialib/store/MediaStore.h"

#include "common/sqlite/StatementRows.h"
#include "common/sqlite/TransactionGuard.h"
#include "medialib/didl/MediaElement.h"
#include "medialib/store/ObjectId.h"
#include "medialib/store/StoreResult.h"
#include "medialib/store/import/DidlImportHandler.h"

#include <new>
#include <string>

namespace {

// The attributes of an element by name and value alone: the qualified name already
// carries the namespace, which callers fill in or leave empty as they please.
HRESULT CopyAttributeTexts(const MediaElement& element, MediaElement* copy)
{
    for (const auto& attribute : element.attributes) {
        auto text = std::make_unique<MediaAttribute>();
        text->SetName(attribute->GetName());
        text->SetValue(attribute->GetValue());
        const HRESULT hr = copy->AddAttribute(std::move(text));
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

}

// Either array may be null: without currentValues each pair is an addition, without newValues a
// removal. Arrays that are given must hold count entries, which may be null themselves. An
// untrusted caller may edit only objects whose sharing mode is 1.
HRESULT MediaStore::UpdateObject(const std::int64_t* objectId, const wchar_t* objectIdText, bool trusted,
                                 bool overrideLocked, MediaElement* const* currentValues,
                                 MediaElement* const* newValues, size_t count)
{
    std::int64_t id = -1;
    HRESULT hr = S_OK;
    if (objectId) {
        id = *objectId;
    } else {
        if (!objectIdText)
            return E_INVALIDARG;
        const std::wstring_view text(objectIdText);
        bool nonNumeric = false;
        if (FAILED(hr = ParseObjectId(text, trusted, &id, &nonNumeric, nullptr)))
            return hr;
        // A trusted caller gets non-numeric text through the parser, but it is refused here all
        // the same, as is a dash anywhere in the text.
        if (nonNumeric || text.find(L'-') != std::wstring_view::npos)
            return STORE_E_RESTRICTED;
    }
    if (IsPredefinedContainer(id))
        return STORE_E_RESTRICTED;

    TransactionGuard guard(this);
    if (FAILED(hr = guard.Begin()))
        return hr;
    int sharingMode = 0;
    if (FAILED(hr = IsLibraryObject(id, &sharingMode)))
        return hr;
    if (hr != S_FALSE)
        return STORE_E_NO_SUCH_OBJECT;
    if (!trusted && sharingMode != 1)
        return STORE_E_RESTRICTED;

    ComPtr<DidlImportHandler> handler = MakeComObject<DidlImportHandler>(*this, -1, sharingMode, true);
    if (!handler)
        return E_OUTOFMEMORY;
    try {
        handler->EnterObject(id);
        std::vector<CategoryValue> entries;
        bool changed = false;
        for (size_t i = 0; i < count; ++i) {
            MediaElement* current = currentValues ? currentValues[i] : nullptr;
            MediaElement* replacement = newValues ? newValues[i] : nullptr;
            bool edited = false;
            // An added property is written at once, so that a later position can find it.
            if (FAILED(hr = UpdateProperty(handler.Get(), id, sharingMode, overrideLocked, current, replacement,
                                           &entries, &edited))
                || FAILED(hr = handler->WriteObjectRows()))
                return hr;
            changed = changed || edited;
        }
        // Entries from replayed properties join those that ChangeClass read, so that the step
        // below sees the whole edit at once.
        for (CategoryValue& entry : handler->TakeCategoryEntries())
            entries.push_back(std::move(entry));
        // A pair that left everything as it was, such as one for a locked property, raises no
        // update id.
        if (changed && (FAILED(hr = BumpUpdateId(id, true)) || FAILED(hr = RetitleKeys(id))))
            return hr;
        if (FAILED(hr = RunPerClassStep(id, std::move(entries))))
            return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return guard.Commit();
}

// Reports through edited whether the pair was acted on, which S_OK alone does not tell. Both
// elements must have the same name, so a property cannot be renamed by replacing it.
HRESULT MediaStore::UpdateProperty(DidlImportHandler* handler, std::int64_t objectId, int sharingMode,
                                   bool overrideLocked, MediaElement* current, MediaElement* replacement,
                                   std::vector<CategoryValue>* entries, bool* edited)
{
    *edited = false;
    if (!current && !replacement)
        return S_OK;
    if (current && replacement && current->name.GetText() != replacement->name.GetText())
        return STORE_E_INVALID_NEW_TAG;
    const std::wstring_view name = (current ? current : replacement)->name.GetText();
    // An object has to keep a class, so it can be exchanged but neither added nor removed.
    if (name == L"upnp:class") {
        if (!current || !replacement)
            return STORE_E_INVALID_NEW_TAG;
        *edited = true;
        return ChangeClass(objectId, current->value.GetText(), replacement->value.GetText(), entries);
    }
    if (!current) {
        *edited = true;
        return handler->ReplayProperty(*replacement);
    }
    // Reached only with a current value: these two can be added, but not replaced or removed here.
    if (name == L"res" || name == L"upnp:albumArtURI")
        return E_INVALIDARG;

    std::int64_t propertyId = -1;
    DWORD flags = 0;
    bool nameFound = false;
    HRESULT hr = FindMatchingProperty(objectId, *current, &propertyId, &flags, &nameFound);
    if (FAILED(hr))
        return hr;
    if (propertyId == -1) {
        // A client that saw an empty title may give the object its first one.
        if (name == L"dc:title" && current->value.GetText().empty() && !nameFound && replacement) {
            *edited = true;
            return handler->ReplayProperty(*replacement);
        }
        return STORE_E_INVALID_CURRENT_TAG;
    }
    // Only the two low bits count: flags of 1 and 5 both give 1 and are skipped, while 2 and 3 go
    // on. The skip is silent, with S_OK and edited still false.
    if ((flags & 3) == 1 && !overrideLocked)
        return S_OK;

    *edited = true;
    // Runs while the property still has its old rows, before either branch below changes them.
    if (FAILED(hr = InvalidateArtForElement(propertyId)))
        return hr;
    if (!replacement) {
        SqliteStatement& remove = Statement(StoreSql::DeleteEdge);
        StatementScope scope(remove);
        return BindAndStep(remove, propertyId);
    }
    {
        // The rows below the property go before the new value is replayed onto the same id, so
        // that old ones do not mix with the new. The property keeps its id throughout.
        SqliteStatement& remove = Statement(StoreSql::DeleteChildRows);
        StatementScope scope(remove);
        if (FAILED(hr = BindAndStep(remove, propertyId)))
            return hr;
    }
    if (FAILED(hr = handler->ReplayProperty(*replacement, propertyId)))
        return hr;
    SqliteStatement& update = Statement(StoreSql::UpdatePropertyFlags);
    StatementScope scope(update);
    return BindAndStep(update, static_cast<std::int64_t>(replacement->flags), static_cast<std::int64_t>(sharingMode),
                       propertyId);
}

// No match is not an error: the result is S_OK with *propertyId at -1, and *flags is then not set.
// nameFound tells a missing name from one that is there with another text. The first of several
// equal properties wins.
HRESULT MediaStore::FindMatchingProperty(std::int64_t objectId, MediaElement& current, std::int64_t* propertyId,
                                         DWORD* flags, bool* nameFound)
{
    *propertyId = -1;
    *nameFound = false;
    struct Candidate {
        std::int64_t id;
        DWORD flags;
    };
    std::vector<Candidate> candidates;
    const std::wstring_view wantedText = current.value.GetText();
    HRESULT hr = ForEachRow(
        Statement(StoreSql::SelectPropertiesByName),
        [&](SqliteStatement& row) {
            *nameFound = true;
            if (row.ColumnText(2) == wantedText)
                candidates.push_back({row.ColumnInt64(0), static_cast<DWORD>(row.ColumnInt64(1))});
        },
        objectId, current.name.GetText());
    if (FAILED(hr) || candidates.empty())
        return hr;

    // Built from names and values alone, just as ReadPropertyAttributes fills the stored side, so
    // that AttributesEqual compares like with like.
    MediaElement wanted;
    if (FAILED(hr = CopyAttributeTexts(current, &wanted)))
        return hr;
    for (const Candidate& candidate : candidates) {
        MediaElement stored;
        if (FAILED(hr = ReadPropertyAttributes(candidate.id, &stored)))
            return hr;
        if (stored.AttributesEqual(wanted)) {
            *propertyId = candidate.id;
            *flags = candidate.flags;
            return S_OK;
        }
    }
    return S_OK;
}

// Adds to the element without clearing it, so a caller can set name and value first, as
// ReplaceObjectTitle does. After a failed add the remaining rows are passed over and that first
// error is returned.
HRESULT MediaStore::ReadPropertyAttributes(std::int64_t propertyId, MediaElement* element)
{
    HRESULT added = S_OK;
    const HRESULT hr = ForEachRow(
        Statement(StoreSql::SelectPropertyAttributes),
        [&](SqliteStatement& row) {
            auto attribute = std::make_unique<MediaAttribute>();
            attribute->SetName(row.ColumnText(0));
            attribute->SetValue(row.ColumnText(1));
            if (SUCCEEDED(added))
                added = element->AddAttribute(std::move(attribute));
        },
        propertyId);
    return FAILED(hr) ? hr : added;
}

// The change goes through only if the stored class is still the one the caller named; otherwise
// nothing is written and STORE_E_INVALID_NEW_TAG comes back.
HRESULT MediaStore::ChangeClass(std::int64_t objectId, std::wstring_view currentClass, std::wstring_view newClass,
                                std::vector<CategoryValue>* entries)
{
    std::wstring className;
    HRESULT hr = ReadObjectClassName(objectId, &className);
    if (FAILED(hr))
        return hr;
    if (className != currentClass)
        return STORE_E_INVALID_NEW_TAG;
    std::int64_t classId = -1;
    if (FAILED(hr = FindClassByFullName(true, TrimDidlText(newClass), &classId))
        || FAILED(hr = SetEdgeClass(objectId, classId, false)))
        return hr;
    // The object's values now file under the categories of its new class.
    return ReadCategoryEntries(objectId, entries);
}
