#pragma once
// The property rows of a block of up to kIdsPerStatement objects of a page, read with
// one statement instead of two per object, and grouped by object and by property
// element in the order in which reading one object alone gives them.
#include "common/sqlite/SqliteStatement.h"
#include "platform/com/HResult.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A row of an object that is no object: a property element (no value), an attribute
// of the object (name and value) or the object's own text (no name).
struct PropertyRow {
    std::int64_t id;
    std::int64_t nameId;
    std::int64_t valueId;
    std::int64_t uriId;
    DWORD flags;
};

// A row of a property element: one of its attributes, or its text (no name).
struct PropertyContentRow {
    std::int64_t id;
    std::int64_t nameId;
    std::int64_t valueId;
    std::int64_t uriId;
    // UTF-8, held by the PagePropertyRows that read it.
    std::string_view value;
};

// The namespace of a Name id: S_FALSE with it, S_OK when no Name row has the id,
// otherwise a failure.
using NameUriLookup = std::function<HRESULT(std::int64_t nameId, std::int64_t* uriId)>;

// Where the rows of one property element lie in the page's list of them: [begin, end).
struct PageElementRows {
    std::int64_t elementId;
    std::size_t begin;
    std::size_t end;
};

// The lists a page's rows are read into, kept by the store between pages so that
// each page does not take fresh memory for them.
struct PagePropertyRowsRoom {
    std::vector<PropertyContentRow> contents;
    std::vector<std::size_t> textStarts;
    std::string texts;
    std::vector<PageElementRows> elements;
};

class PagePropertyRows {
public:
    // Takes the lists of room (when given) and hands them back, emptied, at the end.
    explicit PagePropertyRows(PagePropertyRowsRoom* room = nullptr);
    ~PagePropertyRows();
    PagePropertyRows(const PagePropertyRows&) = delete;
    PagePropertyRows& operator=(const PagePropertyRows&) = delete;

    // The number of object ids that each statement takes as its parameters 1..N; a
    // shorter run repeats its last id.
    static constexpr std::size_t kIdsPerStatement = 32;

    // Replaces the rows held with those of the objects (1 to kIdsPerStatement of them),
    // read through the statement, which yields per row of an object (object id, id, name
    // id, value id, flags), then whether a row of the element follows and that row's
    // (id, name id, value id, value text); the rows of one element come together. The
    // namespaces come from uriOfName: a row of the object whose name has no Name row is
    // left out, and a row of an element takes namespace 0 then. S_OK; E_INVALIDARG for
    // no or too many ids; otherwise the first failure (E_OUTOFMEMORY when the rows
    // cannot be kept). After a failure no rows are held.
    HRESULT Read(SqliteStatement& statement, std::span<const std::int64_t> objectIds, const NameUriLookup& uriOfName);

    // The object's rows in id order; null when the object was not read.
    const std::vector<PropertyRow>* Properties(std::int64_t objectId) const;
    // The element's rows (empty when it has none).
    std::span<const PropertyContentRow> Contents(std::int64_t elementId) const;

private:
    void Clear();
    HRESULT ReadRows(SqliteStatement& statement, std::span<const std::int64_t> objectIds,
                     const NameUriLookup& uriOfName);

    PagePropertyRowsRoom* room_;
    std::unordered_map<std::int64_t, std::vector<PropertyRow>> properties_;
    // Every element's rows in one list, the texts of all of them in one string (each
    // beginning at its textStarts entry), and the elements in id order: no allocation
    // per element or per text.
    std::vector<PropertyContentRow> contents_;
    std::vector<std::size_t> textStarts_;
    std::string texts_;
    std::vector<PageElementRows> elements_;
};
