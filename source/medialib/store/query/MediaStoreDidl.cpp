/*
 * Opens and closes a DIDL-Lite document on a SAX handler and tells which optional container
 * attributes the current filter lets through. The root element carries the namespace declarations
 * held in the store, so WriteDidlRoot has to run before any object is written and WriteDidlEnd
 * after the last one. With a null handler both do nothing and succeed.
 */
#include "medialib/store/MediaStore.h"

#include "common/sqlite/StatementRows.h"
#include "medialib/didl/NamespaceDeclarations.h"
#include "medialib/didl/WellKnownIds.h"
#include "platform/xml/XmlSax.h"

namespace {

constexpr std::wstring_view kDidlLite = L"DIDL-Lite";

}

HRESULT MediaStore::WriteDidlRoot(ISAXContentHandler* handler)
{
    if (!handler)
        return S_OK;
    ComPtr<NamespaceDeclarations> declarations = MakeComObject<NamespaceDeclarations>();
    if (!declarations)
        return E_OUTOFMEMORY;
    HRESULT added = S_OK;
    // The callback cannot stop the scan, so a failed Add is kept in "added" and blocks further
    // adds until the rows run out. The prefix "xmlns" is skipped because XML reserves it and
    // forbids declaring it.
    HRESULT hr = ForEachRow(Statement(StoreSql::SelectNamespaces), [&](SqliteStatement& row) {
        const std::wstring prefix = row.ColumnText(1);
        if (SUCCEEDED(added) && prefix != L"xmlns")
            added = declarations->Add(prefix, row.ColumnText(0));
    });
    if (FAILED(hr))
        return hr;
    if (FAILED(added))
        return E_OUTOFMEMORY;
    if (FAILED(hr = handler->startDocument()))
        return hr;
    return handler->startElement(kDidlLiteNamespace.data(), static_cast<int>(kDidlLiteNamespace.size()),
                                 kDidlLite.data(), static_cast<int>(kDidlLite.size()), kDidlLite.data(),
                                 static_cast<int>(kDidlLite.size()), declarations.Get());
}

HRESULT MediaStore::WriteDidlEnd(ISAXContentHandler* handler)
{
    if (!handler)
        return S_OK;
    const HRESULT hr =
        handler->endElement(kDidlLiteNamespace.data(), static_cast<int>(kDidlLiteNamespace.size()), kDidlLite.data(),
                            static_cast<int>(kDidlLite.size()), kDidlLite.data(), static_cast<int>(kDidlLite.size()));
    return FAILED(hr) ? hr : handler->endDocument();
}

DidlWriter::ContainerAttributes MediaStore::AdmittedContainerAttributes() const
{
    // Without a filter both attributes are admitted; with one, each needs its own flag. A filter
    // naming just childCount gives {true, false}.
    return {!filterFlags.filterSet || filterFlags.childCount != FALSE,
            !filterFlags.filterSet || filterFlags.searchable != FALSE};
}

HRESULT MediaStore::GetFilterFlags(BOOL* filterSet, BOOL* childCount, BOOL* searchable) const
{
    *filterSet = filterFlags.filterSet;
    *childCount = filterFlags.childCount;
    *searchable = filterFlags.searchable;
    return S_OK;
}
