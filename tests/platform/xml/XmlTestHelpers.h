#pragma once
// Handlers, streams and inputs shared by the XML layer's tests.
#include "platform/com/ComObject.h"
#include "platform/com/Stream.h"
#include "platform/com/Variant.h"
#include "platform/xml/XmlDom.h"
#include "platform/xml/XmlSax.h"
#include "support/StreamStub.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

// Records every content event as one line; consecutive characters calls are merged.
class RecordingHandler final : public ComObject<ISAXContentHandler> {
public:
    std::vector<std::wstring> events;
    // Fails startElement with this code when set, for the element named failOn (any
    // element when failOn is empty).
    HRESULT failStartElement = S_OK;
    std::wstring failOn;
    int characterCalls = 0;
    std::size_t characterCount = 0;

    HRESULT putDocumentLocator(ISAXLocator* locator) override;
    HRESULT startDocument() override;
    HRESULT endDocument() override;
    HRESULT startPrefixMapping(const wchar_t* prefix, int prefixLength, const wchar_t* uri, int uriLength) override;
    HRESULT endPrefixMapping(const wchar_t* prefix, int prefixLength) override;
    HRESULT startElement(const wchar_t* uri, int uriLength, const wchar_t* localName, int localLength,
                         const wchar_t* qName, int qNameLength, ISAXAttributes* attributes) override;
    HRESULT endElement(const wchar_t* uri, int uriLength, const wchar_t* localName, int localLength,
                       const wchar_t* qName, int qNameLength) override;
    HRESULT characters(const wchar_t* text, int length) override;
    HRESULT ignorableWhitespace(const wchar_t* text, int length) override;
    HRESULT processingInstruction(const wchar_t* target, int targetLength, const wchar_t* data,
                                  int dataLength) override;
    HRESULT skippedEntity(const wchar_t* name, int length) override;

    // Every characters text, concatenated.
    std::wstring AllText() const;

private:
    void Add(std::wstring event);
};

class RecordingErrorHandler final : public ComObject<ISAXErrorHandler> {
public:
    std::vector<std::wstring> fatalErrors;
    std::vector<std::wstring> errors;
    std::vector<std::wstring> warnings;
    int fatalLine = 0;
    int fatalColumn = 0;
    HRESULT errorResult = S_OK;
    HRESULT fatalResult = S_OK;

    HRESULT error(ISAXLocator* locator, const wchar_t* message, HRESULT code) override;
    HRESULT fatalError(ISAXLocator* locator, const wchar_t* message, HRESULT code) override;
    HRESULT warning(ISAXLocator* locator, const wchar_t* message, HRESULT code) override;
};

// A read-only stream over bytes that hands out at most `step` bytes per Read and fails
// with `failure` once `failAt` bytes have been read. Its size cannot be asked.
class ChunkedStream final : public test_support::StreamStub {
public:
    ChunkedStream(std::string bytes, std::size_t step, std::size_t failAt = std::string::npos,
                  HRESULT failure = E_ABORT);

    HRESULT Read(void* buffer, ULONG size, ULONG* read) override;

    int reads = 0;

private:
    std::string bytes_;
    std::size_t offset_ = 0;
    std::size_t step_;
    std::size_t failAt_;
    HRESULT failure_;
};

// A pipe: Read blocks until a writer has appended bytes or ended the pipe.
class BlockingPipe final : public ComObject<ISequentialStream> {
public:
    HRESULT Read(void* buffer, ULONG size, ULONG* read) override;
    HRESULT Write(const void* buffer, ULONG size, ULONG* written) override;
    void End();

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::string bytes_;
    bool ended_ = false;
};

// Collects what a writer writes.
class CollectingStream final : public ComObject<ISequentialStream> {
public:
    std::string bytes;
    // Write fails with this code once set.
    HRESULT failWith = S_OK;

    HRESULT Read(void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT Write(const void* buffer, ULONG size, ULONG* written) override;
};

// A file in the temporary folder, unique per test, removed with the object.
class TempFile {
public:
    explicit TempFile(const std::string& bytes, const std::string& suffix = ".xml");
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& Path() const { return path_; }
    std::wstring WidePath() const;

private:
    std::string path_;
};

Variant TextVariant(std::wstring_view text);
// VT_ARRAY|VT_UI1 holding the bytes.
Variant BytesVariant(const std::string& bytes);
Variant ObjectVariant(IUnknown* object);

ComPtr<IXMLDOMDocument2> NewDocument();
// loadXML; fails the test when the document does not load.
ComPtr<IXMLDOMDocument2> LoadText(std::wstring_view text);
ComPtr<ISAXXMLReader> NewReader(ISAXContentHandler* content, ISAXErrorHandler* errors = nullptr);

std::wstring Name(IXMLDOMNode* node);
std::wstring Text(IXMLDOMNode* node);
std::wstring TakeBstr(BSTR text);
// UTF-16LE bytes of a text.
std::string Utf16Bytes(std::wstring_view text);
