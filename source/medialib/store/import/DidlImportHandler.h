#pragma once
// The store's content-handler face during a DIDL-Lite import: SAX events of a parsed
// text, or of a replayed MediaObject, become Edge rows of one new object. Names,
// values and classes are interned as they arrive; a new object's rows are written
// when it closes (an edited object's when each property closes), a property's
// attribute and text rows before the property's own row, and the object's row comes
// last (the caller writes it).
#include "medialib/store/import/CategoryWriter.h"
#include "medialib/store/import/ImportFrame.h"
#include "platform/com/ComObject.h"
#include "platform/xml/SaxContentHandler.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class MediaElement;
class MediaObject;
class MediaStore;

// A property's text as the import stores it: without blanks, tabs, carriage returns
// and line feeds at either end.
std::wstring_view TrimDidlText(std::wstring_view text);

class DidlImportHandler final : public SaxContentHandler {
public:
    // The root frame stands for the target container. sharingMode is written into every
    // row. A replaying handler resolves prefixes through the store's Uri table instead
    // of the document's declarations.
    DidlImportHandler(MediaStore& store, std::int64_t targetId, int sharingMode, bool replaying);

    HRESULT startPrefixMapping(const wchar_t* prefix, int prefixLength, const wchar_t* uri, int uriLength) override;
    HRESULT endPrefixMapping(const wchar_t* prefix, int prefixLength) override;
    HRESULT startElement(const wchar_t* uri, int uriLength, const wchar_t* localName, int localLength,
                         const wchar_t* qName, int qNameLength, ISAXAttributes* attributes) override;
    HRESULT endElement(const wchar_t* uri, int uriLength, const wchar_t* localName, int localLength,
                       const wchar_t* qName, int qNameLength) override;
    HRESULT characters(const wchar_t* text, int length) override;

    // Replays an object as the events of its DIDL-Lite text, with each element's flag
    // word as the Flags of its row.
    HRESULT ReplayObject(const MediaObject& object);
    // Replays a property element of a MediaObject as the events of its text; a "desc"
    // value is markup and arrives as elements. With an existing row id the property's
    // own row stays and only its attribute and text rows are written.
    HRESULT ReplayProperty(const MediaElement& element, std::int64_t existingRowId = -1);

    // Edits of an existing object: stand inside the object, so that properties can be
    // added or rewritten in place with ReplayProperty.
    void EnterObject(std::int64_t objectId);
    // Writes the rows of properties added inside the entered object.
    HRESULT WriteObjectRows();

    // The rows of the root frame: the object's row, or none.
    const std::vector<PendingRow>& TargetRows() const { return frames.front().pendingRows; }
    // The album, artist, actor, director and genre values of the object.
    std::vector<CategoryValue> TakeCategoryEntries() { return std::move(categoryEntries); }

private:
    HRESULT StartElement(std::wstring_view qName, ISAXAttributes* attributes);
    HRESULT StartFrame(std::wstring_view qName, ISAXAttributes* attributes, std::int64_t existingRowId);
    HRESULT EndElement(std::wstring_view qName);
    HRESULT EndProperty();
    HRESULT EndFrame();
    HRESULT AddAttributeRows(ImportFrame& frame, bool isObject, ISAXAttributes* attributes);
    HRESULT AddRow(ImportFrame& frame, std::int64_t nameId, std::int64_t valueId, DWORD flags,
                   std::int64_t* id = nullptr);
    // The Uri id of a prefix; STORE_E_UNDECLARED_PREFIX when it is unknown.
    HRESULT ResolvePrefix(std::wstring_view prefix, std::int64_t* uriId);
    HRESULT AppendStartTag(std::wstring_view qName, ISAXAttributes* attributes);
    void AppendEscaped(std::wstring_view text);
    ImportFrame& ObjectFrame() { return frames[1]; }

    MediaStore& store;
    const int sharingMode;
    const bool replaying;
    // Element depth: 0 before the root element, 1 inside it, 2 inside the object, 3
    // inside a property.
    int depth = 0;
    int objectCount = 0;
    DWORD rowFlags = 0;
    std::vector<ImportFrame> frames;
    // The text of the property being read, with any markup inside it.
    std::wstring text;
    // Set while the property being read holds markup rather than plain text ("desc").
    bool textIsMarkup = false;
    std::vector<CategoryValue> categoryEntries;
    // The rows of a new object's closed properties, written when the object closes.
    std::vector<PendingRow> heldRows;
    // The stored prefixes that a replay has resolved, with their Uri ids.
    std::vector<std::pair<std::wstring, std::int64_t>> storedPrefixes;
};
