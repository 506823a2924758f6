/*
 * Turns SAX events into XML text, encodes it into buffer_ and passes that to the output stream in
 * large pieces. An event that writes first asks Ready, then appends through Write and normally
 * ends in AfterWrite, which sends the buffer once it is full enough. A start tag is left without
 * its closing bracket until a later event shows whether the element has content, so events that
 * add content call CloseStartTag first. A failed stream write is kept in failure_ and refuses
 * further output until put_output succeeds.
 */
#include "platform/xml/MxXmlWriter.h"

#include "platform/com/AsciiCase.h"
#include "platform/xml/XmlText.h"

#include <new>

namespace {
// Output is handed to the stream in pieces of about this size.
constexpr std::size_t FlushThreshold = 64 * 1024;

// Null text or a length of zero or less gives an empty view, so callers can pass SAX arguments on
// untested.
std::wstring_view View(const wchar_t* text, int length)
{
    if (!text || length <= 0)
        return {};
    return std::wstring_view(text, static_cast<std::size_t>(length));
}

// Anything but VARIANT_FALSE counts as true, so 1 works as well as VARIANT_TRUE, which is -1.
bool IsTrue(VARIANT_BOOL value)
{
    return value != VARIANT_FALSE;
}
}

HRESULT MxXmlWriter::put_output(VARIANT output)
{
    // The new stream is obtained before any member changes, so an argument refused with
    // E_INVALIDARG leaves the present output in use.
    ComPtr<ISequentialStream> stream;
    if (output.vt == VT_UNKNOWN || output.vt == VT_DISPATCH) {
        if (!output.punkVal
            || FAILED(
                output.punkVal->QueryInterface(IID_ISequentialStream, reinterpret_cast<void**>(stream.GetAddressOf()))))
            return E_INVALIDARG;
    } else if (output.vt != VT_EMPTY)
        return E_INVALIDARG;
    // What is still buffered belongs to the old stream and has to go there before the switch.
    if (output_ && SUCCEEDED(failure_))
        WriteBuffer();
    buffer_.clear();
    if (stream) {
        // Room for a whole piece and the write that passes the threshold, so that the
        // buffer does not grow by copying.
        try {
            buffer_.reserve(FlushThreshold + FlushThreshold / 4);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    output_ = std::move(stream);
    // The writer starts afresh with the new output: no open elements, no pending tag, no earlier
    // failure. Settings such as encoding and indentation stay.
    open_.clear();
    startTagOpen_ = false;
    failure_ = S_OK;
    return S_OK;
}

HRESULT MxXmlWriter::put_encoding(const OLECHAR* encoding)
{
    // Text already in the buffer keeps its old encoding, so this has to be set before
    // startDocument for the output to be uniform and match its declaration.
    std::wstring_view name = WideInput(encoding);
    if (EqualsIgnoringAsciiCase(name, L"UTF-8"))
        encoder_ = XmlOutputEncoder(false);
    else if (EqualsIgnoringAsciiCase(name, L"UTF-16"))
        encoder_ = XmlOutputEncoder(true);
    else
        return E_INVALIDARG;
    return S_OK;
}

// Like the version, standalone and omit settings, this is read in startDocument; a later change
// waits for the next document.
HRESULT MxXmlWriter::put_byteOrderMark(VARIANT_BOOL writeMark)
{
    byteOrderMark_ = IsTrue(writeMark);
    return S_OK;
}

// Read at each element's start and end, so a change takes effect in the middle of a document.
HRESULT MxXmlWriter::put_indent(VARIANT_BOOL indent)
{
    indent_ = IsTrue(indent);
    return S_OK;
}

HRESULT MxXmlWriter::put_standalone(VARIANT_BOOL standalone)
{
    standalone_ = IsTrue(standalone);
    return S_OK;
}

HRESULT MxXmlWriter::put_omitXMLDeclaration(VARIANT_BOOL omit)
{
    omitDeclaration_ = IsTrue(omit);
    return S_OK;
}

HRESULT MxXmlWriter::put_version(const OLECHAR* version)
{
    version_ = WideInput(version);
    return S_OK;
}

// Read at each characters call, so a caller can switch escaping off for one run of text. Attribute
// values are escaped regardless.
HRESULT MxXmlWriter::put_disableOutputEscaping(VARIANT_BOOL disable)
{
    disableEscaping_ = IsTrue(disable);
    return S_OK;
}

// A pending start tag stays pending, so the stream may end inside a tag until the next event.
HRESULT MxXmlWriter::flush()
{
    HRESULT hr = Ready();
    if (FAILED(hr))
        return hr;
    return WriteBuffer();
}

HRESULT MxXmlWriter::Ready() const
{
    if (FAILED(failure_))
        return failure_;
    return output_ ? S_OK : E_UNEXPECTED;
}

void MxXmlWriter::Write(std::wstring_view text, XmlEscape escape)
{
    encoder_.Append(text, escape, buffer_);
}

void MxXmlWriter::CloseStartTag()
{
    if (startTagOpen_) {
        Write(L">");
        startTagOpen_ = false;
    }
}

// One tab for each level: depth 2 gives a line break and two tabs.
void MxXmlWriter::NewLine(std::size_t depth)
{
    Write(L"\r\n");
    Write(std::wstring(depth, L'\t'));
}

// Repeats the call because a stream may take just a part: of 100 bytes with 60 taken, the second
// call offers the last 40. The buffer is emptied even on failure, as failure_ then blocks further
// output.
HRESULT MxXmlWriter::WriteBuffer()
{
    const char* data = buffer_.data();
    std::size_t left = buffer_.size();
    while (left > 0 && SUCCEEDED(failure_)) {
        ULONG written = 0;
        HRESULT hr = output_->Write(data, static_cast<ULONG>(left), &written);
        // Success with nothing written would loop for ever, and a count above the offer would make
        // left wrap around, so both are treated as failures.
        if (FAILED(hr))
            failure_ = hr;
        else if (written == 0 || written > left)
            failure_ = E_FAIL;
        else {
            data += written;
            left -= written;
        }
    }
    buffer_.clear();
    return failure_;
}

// Runs after an event's text is complete, so the buffer can pass the threshold by the size of that
// event.
HRESULT MxXmlWriter::AfterWrite()
{
    if (buffer_.size() >= FlushThreshold)
        return WriteBuffer();
    return S_OK;
}

HRESULT MxXmlWriter::putDocumentLocator(ISAXLocator*)
{
    return S_OK;
}

HRESULT MxXmlWriter::startDocument()
{
    HRESULT hr = Ready();
    if (FAILED(hr))
        return hr;
    // The mark has to be the first thing in the output, ahead of the declaration.
    if (byteOrderMark_)
        encoder_.AppendByteOrderMark(buffer_);
    if (!omitDeclaration_) {
        Write(L"<?xml version=\"");
        Write(version_, XmlEscape::Attribute);
        // The leading quote ends the version value. The default settings give version="1.0"
        // encoding="UTF-16" and no standalone.
        Write(encoder_.IsUtf16() ? L"\" encoding=\"UTF-16\"" : L"\" encoding=\"UTF-8\"");
        if (standalone_)
            Write(L" standalone=\"yes\"");
        Write(L"?>");
    }
    return AfterWrite();
}

// Sends what is left, however little. Elements still open are not ended for the caller.
HRESULT MxXmlWriter::endDocument()
{
    HRESULT hr = Ready();
    if (FAILED(hr))
        return hr;
    CloseStartTag();
    return WriteBuffer();
}

// Writes nothing: a namespace declaration reaches the output when the caller lists it among the
// attributes of startElement.
HRESULT MxXmlWriter::startPrefixMapping(const wchar_t*, int, const wchar_t*, int)
{
    return Ready();
}

HRESULT MxXmlWriter::endPrefixMapping(const wchar_t*, int)
{
    return Ready();
}

HRESULT MxXmlWriter::startElement(const wchar_t*, int, const wchar_t* localName, int localLength, const wchar_t* qName,
                                  int qNameLength, ISAXAttributes* attributes)
{
    HRESULT hr = Ready();
    if (FAILED(hr))
        return hr;
    std::wstring_view name = qNameLength > 0 ? View(qName, qNameLength) : View(localName, localLength);
    CloseStartTag();
    // The new element is not on the stack yet, so the size is its depth: the root gets no line
    // break, its child gets one tab. Once a parent has text, its later children are not indented,
    // because added white space would change mixed content.
    if (!open_.empty()) {
        OpenElement& parent = open_.back();
        parent.hasElements = true;
        if (indent_ && !parent.hasText)
            NewLine(open_.size());
    }
    Write(L"<");
    Write(name);
    int count = 0;
    if (attributes && FAILED(hr = attributes->getLength(&count)))
        return hr;
    for (int i = 0; i < count; ++i) {
        const wchar_t* attributeName = nullptr;
        const wchar_t* value = nullptr;
        int nameLength = 0;
        int valueLength = 0;
        if (FAILED(hr = attributes->getQName(i, &attributeName, &nameLength))
            || FAILED(hr = attributes->getValue(i, &value, &valueLength)))
            return hr;
        Write(L" ");
        Write(View(attributeName, nameLength));
        Write(L"=\"");
        Write(View(value, valueLength), XmlEscape::Attribute);
        Write(L"\"");
    }
    open_.push_back(OpenElement{});
    startTagOpen_ = true;
    return AfterWrite();
}

HRESULT MxXmlWriter::endElement(const wchar_t*, int, const wchar_t* localName, int localLength, const wchar_t* qName,
                                int qNameLength)
{
    HRESULT hr = Ready();
    if (FAILED(hr))
        return hr;
    std::wstring_view name = qNameLength > 0 ? View(qName, qNameLength) : View(localName, localLength);
    // A tag still pending means the element had no content, so the short form ends it.
    if (startTagOpen_) {
        Write(L"/>");
        startTagOpen_ = false;
    } else {
        // The end tag gets its own line if child elements did. This element is still on the stack,
        // so one is taken off to line up with its start tag: a child of the root has size 2 and
        // gets one tab.
        if (indent_ && !open_.empty() && open_.back().hasElements && !open_.back().hasText)
            NewLine(open_.size() - 1);
        Write(L"</");
        Write(name);
        Write(L">");
    }
    // An end without a start must not pop an empty vector, which is undefined.
    if (!open_.empty())
        open_.pop_back();
    return AfterWrite();
}

HRESULT MxXmlWriter::characters(const wchar_t* text, int length)
{
    HRESULT hr = Ready();
    // Empty text leaves the start tag pending, so the element can still end in the short form.
    if (FAILED(hr) || length <= 0)
        return hr;
    CloseStartTag();
    if (!open_.empty())
        open_.back().hasText = true;
    Write(View(text, length), disableEscaping_ ? XmlEscape::None : XmlEscape::Text);
    return AfterWrite();
}

// Written unescaped and without setting hasText, so the parent's children are still indented.
HRESULT MxXmlWriter::ignorableWhitespace(const wchar_t* text, int length)
{
    HRESULT hr = Ready();
    if (FAILED(hr) || length <= 0)
        return hr;
    CloseStartTag();
    Write(View(text, length));
    return AfterWrite();
}

HRESULT MxXmlWriter::processingInstruction(const wchar_t* target, int targetLength, const wchar_t* data, int dataLength)
{
    HRESULT hr = Ready();
    if (FAILED(hr))
        return hr;
    CloseStartTag();
    Write(L"<?");
    Write(View(target, targetLength));
    if (dataLength > 0) {
        Write(L" ");
        Write(View(data, dataLength));
    }
    Write(L"?>");
    return AfterWrite();
}

// Puts the reference back as it stood: the name "foo" gives &foo; in the output.
HRESULT MxXmlWriter::skippedEntity(const wchar_t* name, int length)
{
    HRESULT hr = Ready();
    if (FAILED(hr))
        return hr;
    CloseStartTag();
    Write(L"&");
    Write(View(name, length));
    Write(L";");
    return AfterWrite();
}

HRESULT CreateMxXmlWriter(IMXWriter** writer)
{
    if (!writer)
        return E_POINTER;
    // The reference made here passes to the caller through Detach; when memory runs out, *writer
    // is left as it was.
    ComPtr<MxXmlWriter> object = MakeComObject<MxXmlWriter>();
    if (!object)
        return E_OUTOFMEMORY;
    *writer = static_cast<IMXWriter*>(object.Detach());
    return S_OK;
}
