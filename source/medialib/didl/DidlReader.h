#pragma once
// The SAX content handler that turns DIDL-Lite into media objects. Names are the
// qualified names as written, compared exactly.
//
// With a sink, each object element becomes a new object that goes to the sink when
// it ends; an object the sink refuses is destroyed and the parse goes on. Without a
// sink (single-object mode) every object element fills the one given object, so it
// gathers the properties of all of them and keeps the id and kind of the last.
#include "medialib/didl/DidlObjectSink.h"
#include "medialib/didl/MediaObject.h"
#include "platform/com/ComObject.h"
#include "platform/xml/SaxContentHandler.h"

#include <memory>
#include <string>

class DidlReader final : public SaxContentHandler {
public:
    explicit DidlReader(DidlObjectSink* sink) : sink(sink) {}
    // The object is borrowed and must outlive the parse.
    explicit DidlReader(MediaObject* single) : current(single) {}

    HRESULT startElement(const wchar_t* uri, int uriLength, const wchar_t* localName, int localLength,
                         const wchar_t* qName, int qNameLength, ISAXAttributes* attributes) override;
    HRESULT endElement(const wchar_t* uri, int uriLength, const wchar_t* localName, int localLength,
                       const wchar_t* qName, int qNameLength) override;
    HRESULT characters(const wchar_t* text, int length) override;

private:
    HRESULT StartObject(std::wstring_view name, ISAXAttributes* attributes);
    HRESULT StartProperty(std::wstring_view name, ISAXAttributes* attributes);
    HRESULT EndProperty();
    HRESULT EndObject();

    int depth = 0;
    // The object being filled: owned while a sink is set, else the borrowed one.
    std::unique_ptr<MediaObject> owned;
    MediaObject* current = nullptr;
    DidlObjectSink* sink = nullptr;
    std::unique_ptr<MediaElement> property;
    bool inClass = false;
    std::wstring text;
};
