/*
 * Sets up a SAX reader with a DidlReader as its content handler and runs it over a stream or a
 * text. The stream functions differ only in the input encoding flag and deliver through a sink,
 * while the text function fills one object directly.
 */
#include "medialib/didl/DidlLiteParse.h"

#include "common/SharedSaxErrorHandler.h"
#include "medialib/didl/DidlReader.h"
#include "platform/com/Variant.h"

#include <new>

namespace {

HRESULT Parse(DidlReader* handler, ISAXErrorHandler* errors, const VARIANT& input, bool inputUtf8 = false)
{
    // Callers pass the result of MakeComObject unchecked, so a null handler here means that its
    // allocation failed.
    if (!handler)
        return E_OUTOFMEMORY;
    ComPtr<ISAXXMLReader> reader;
    HRESULT hr = CreateSaxXmlReader(&reader);
    if (FAILED(hr) || FAILED(hr = reader->putContentHandler(handler)))
        return hr;
    if (errors && FAILED(hr = reader->putErrorHandler(errors)))
        return hr;
    if (inputUtf8 && FAILED(hr = reader->putProperty(L"input-utf8", Variant(true))))
        return hr;
    return reader->parse(input);
}

HRESULT ParseStream(ISequentialStream* source, DidlObjectSink* sink, bool inputUtf8)
{
    if (!source || !sink)
        return E_POINTER;
    ComPtr<DidlReader> handler = MakeComObject<DidlReader>(sink);
    return Parse(handler.Get(), SharedSaxErrorHandler::Get(), Variant(static_cast<IUnknown*>(source)), inputUtf8);
}

}

HRESULT ParseDidlLiteStream(ISequentialStream* source, DidlObjectSink* sink)
{
    return ParseStream(source, sink, false);
}

HRESULT ParseDidlLiteUtf8Stream(ISequentialStream* source, DidlObjectSink* sink)
{
    return ParseStream(source, sink, true);
}

HRESULT ParseDidlLiteObject(std::wstring_view text, std::unique_ptr<MediaObject>* object)
{
    try {
        *object = std::make_unique<MediaObject>();
    } catch (const std::bad_alloc&) {
        // A failed allocation leaves the caller's previous object in the pointer, so it is dropped
        // to keep the promise of null.
        object->reset();
        return E_OUTOFMEMORY;
    }
    ComPtr<DidlReader> handler = MakeComObject<DidlReader>(object->get());
    return Parse(handler.Get(), nullptr, Variant(text));
}
