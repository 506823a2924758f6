/*
 * Stands in for the parties on either side of the XML reader, writer and DOM, so tests can control
 * the input and inspect the outcome. The handlers turn SAX callbacks into strings and saved values
 * that a test compares once parsing is over. The streams decide how bytes arrive or fail: in
 * capped pieces, through a blocking pipe shared by threads, or into a growing buffer. The free
 * functions create objects and convert values, and they report unexpected results through
 * non-fatal expectations, so control still returns to the test.
 */
#include "XmlTestHelpers.h"

#include "platform/com/SafeArray.h"
#include "platform/text/Utf.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {
// SAX passes text as pointer and length with no promised terminator, so the length decides where
// it ends. A null pointer or a length of zero or less gives an empty string.
std::wstring View(const wchar_t* text, int length)
{
    return text && length > 0 ? std::wstring(text, static_cast<std::size_t>(length)) : std::wstring();
}
}

void RecordingHandler::Add(std::wstring event)
{
    events.push_back(std::move(event));
}

HRESULT RecordingHandler::putDocumentLocator(ISAXLocator*)
{
    Add(L"locator");
    return S_OK;
}

HRESULT RecordingHandler::startDocument()
{
    Add(L"startDocument");
    return S_OK;
}

HRESULT RecordingHandler::endDocument()
{
    Add(L"endDocument");
    return S_OK;
}

HRESULT RecordingHandler::startPrefixMapping(const wchar_t* prefix, int prefixLength, const wchar_t* uri, int uriLength)
{
    Add(L"prefix " + View(prefix, prefixLength) + L"=" + View(uri, uriLength));
    return S_OK;
}

HRESULT RecordingHandler::endPrefixMapping(const wchar_t* prefix, int prefixLength)
{
    Add(L"endPrefix " + View(prefix, prefixLength));
    return S_OK;
}

HRESULT RecordingHandler::startElement(const wchar_t* uri, int uriLength, const wchar_t* localName, int localLength,
                                       const wchar_t* qName, int qNameLength, ISAXAttributes* attributes)
{
    // An x:item element in namespace urn:x with n="0" is recorded as "start {urn:x}item x:item
    // n=0". Attributes follow in index order, without quotes or escaping.
    std::wstring event =
        L"start {" + View(uri, uriLength) + L"}" + View(localName, localLength) + L" " + View(qName, qNameLength);
    int count = 0;
    attributes->getLength(&count);
    for (int i = 0; i < count; ++i) {
        const wchar_t* name = nullptr;
        const wchar_t* value = nullptr;
        int nameLength = 0;
        int valueLength = 0;
        attributes->getQName(i, &name, &nameLength);
        attributes->getValue(i, &value, &valueLength);
        event += L" " + View(name, nameLength) + L"=" + View(value, valueLength);
    }
    // Recorded before the failure check, so the element that makes startElement fail is still the
    // last event.
    Add(std::move(event));
    // failOn is compared with the qualified name, prefix included: "x:item" matches where "item"
    // would not. With the default S_OK the FAILED test is false and failOn has no effect.
    if (FAILED(failStartElement) && (failOn.empty() || failOn == View(qName, qNameLength)))
        return failStartElement;
    return S_OK;
}

HRESULT RecordingHandler::endElement(const wchar_t* uri, int uriLength, const wchar_t* localName, int localLength,
                                     const wchar_t* qName, int qNameLength)
{
    Add(L"end {" + View(uri, uriLength) + L"}" + View(localName, localLength) + L" " + View(qName, qNameLength));
    return S_OK;
}

HRESULT RecordingHandler::characters(const wchar_t* text, int length)
{
    ++characterCalls;
    // Both totals are raised before the size check, so they stay exact when text is dropped. The
    // check includes the current call, so the call that crosses the limit is left out whole, not
    // cut.
    characterCount += static_cast<std::size_t>(length);
    // Large expansions are counted, not kept.
    if (characterCount > 1024 * 1024)
        return S_OK;
    // A parser may split one run of text, for instance at an entity. Appending to the last event
    // makes "ab" then "cd" read as "chars abcd", so expectations don't depend on the split;
    // another event in between starts a new entry.
    if (!events.empty() && events.back().rfind(L"chars ", 0) == 0)
        events.back() += View(text, length);
    else
        Add(L"chars " + View(text, length));
    return S_OK;
}

HRESULT RecordingHandler::ignorableWhitespace(const wchar_t* text, int length)
{
    Add(L"whitespace " + View(text, length));
    return S_OK;
}

HRESULT RecordingHandler::processingInstruction(const wchar_t* target, int targetLength, const wchar_t* data,
                                                int dataLength)
{
    Add(L"pi " + View(target, targetLength) + L" " + View(data, dataLength));
    return S_OK;
}

HRESULT RecordingHandler::skippedEntity(const wchar_t* name, int length)
{
    Add(L"skipped " + View(name, length));
    return S_OK;
}

std::wstring RecordingHandler::AllText() const
{
    std::wstring text;
    // The 6 is the length of the "chars " prefix. Text dropped by the size limit in characters is
    // missing here too.
    for (const std::wstring& event : events)
        if (event.rfind(L"chars ", 0) == 0)
            text += event.substr(6);
    return text;
}

HRESULT RecordingErrorHandler::error(ISAXLocator*, const wchar_t* message, HRESULT)
{
    // Building a std::wstring from a null pointer is undefined, so a null message is stored as an
    // empty string and the error still counts.
    errors.emplace_back(message ? message : L"");
    return errorResult;
}

HRESULT RecordingErrorHandler::fatalError(ISAXLocator* locator, const wchar_t* message, HRESULT)
{
    fatalErrors.emplace_back(message ? message : L"");
    // Without a locator the position keeps its previous value, and a later fatal error with one
    // overwrites it.
    if (locator) {
        locator->getLineNumber(&fatalLine);
        locator->getColumnNumber(&fatalColumn);
    }
    return fatalResult;
}

HRESULT RecordingErrorHandler::warning(ISAXLocator*, const wchar_t* message, HRESULT)
{
    warnings.emplace_back(message ? message : L"");
    return S_OK;
}

// With failAt left at npos the offset never gets there, so the stream ends normally instead of
// failing.
ChunkedStream::ChunkedStream(std::string bytes, std::size_t step, std::size_t failAt, HRESULT failure)
        : bytes_(std::move(bytes)),
          step_(step),
          failAt_(failAt),
          failure_(failure)
{}

HRESULT ChunkedStream::Read(void* buffer, ULONG size, ULONG* read)
{
    ++reads;
    *read = 0;
    // Tested before the subtraction below, which would otherwise wrap around. Once the limit is
    // reached, further calls fail too; failAt 0 fails the first.
    if (offset_ >= failAt_)
        return failure_;
    // The smallest limit wins. With 10 bytes, step 4, failAt 6 and a size of 100, the calls
    // deliver 4 bytes, 2 bytes, then the failure. The first two return S_FALSE, so a caller has to
    // go by the count to recognize the end.
    std::size_t count = std::min({static_cast<std::size_t>(size), step_, bytes_.size() - offset_, failAt_ - offset_});
    std::memcpy(buffer, bytes_.data() + offset_, count);
    offset_ += count;
    *read = static_cast<ULONG>(count);
    return count < size ? S_FALSE : S_OK;
}

HRESULT BlockingPipe::Read(void* buffer, ULONG size, ULONG* read)
{
    std::unique_lock lock(lock_);
    // The predicate covers spurious wakeups and bytes written before the reader arrived. Bytes
    // left when the pipe ends are still delivered; after that each call returns S_FALSE with a
    // count of zero.
    changed_.wait(lock, [&] { return !bytes_.empty() || ended_; });
    std::size_t count = std::min(static_cast<std::size_t>(size), bytes_.size());
    std::memcpy(buffer, bytes_.data(), count);
    bytes_.erase(0, count);
    *read = static_cast<ULONG>(count);
    return count ? S_OK : S_FALSE;
}

HRESULT BlockingPipe::Write(const void* buffer, ULONG size, ULONG* written)
{
    {
        // The lock is released before notifying, so a woken reader need not wait for it again.
        std::lock_guard lock(lock_);
        bytes_.append(static_cast<const char*>(buffer), size);
    }
    changed_.notify_all();
    if (written)
        *written = size;
    return S_OK;
}

void BlockingPipe::End()
{
    {
        std::lock_guard lock(lock_);
        // Set under the lock so that a reader between its check and its sleep cannot miss the
        // change.
        ended_ = true;
    }
    changed_.notify_all();
}

HRESULT CollectingStream::Write(const void* buffer, ULONG size, ULONG* written)
{
    // A failing write stores nothing and leaves the written count untouched.
    if (FAILED(failWith))
        return failWith;
    bytes.append(static_cast<const char*>(buffer), size);
    if (written)
        *written = size;
    return S_OK;
}

TempFile::TempFile(const std::string& bytes, const std::string& suffix)
{
    // The process id separates test processes running in parallel, and the counter separates files
    // made by one test.
    static std::atomic<int> counter{0};
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test ? test->name() : "test";
    // Parameterized test names contain slashes, which would be taken as folders in the path.
    for (char& c : name)
        if (c == '/')
            c = '_';
    path_ = "/tmp/lumaro-xml-" + std::to_string(::getpid()) + "-" + name + "-" + std::to_string(counter++) + suffix;
    std::FILE* file = std::fopen(path_.c_str(), "wb");
    if (file) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

TempFile::~TempFile()
{
    std::remove(path_.c_str());
}

std::wstring TempFile::WidePath() const
{
    return Utf8ToWide(path_);
}

Variant TextVariant(std::wstring_view text)
{
    return Variant(text);
}

Variant BytesVariant(const std::string& bytes)
{
    Variant variant;
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
    void* data = nullptr;
    SafeArrayAccessData(array, &data);
    // An empty array may have no data pointer, and memcpy must not be given null even for zero
    // bytes.
    if (!bytes.empty())
        std::memcpy(data, bytes.data(), bytes.size());
    // Pairs with SafeArrayAccessData, whose lock would otherwise keep the array from being
    // destroyed.
    SafeArrayUnaccessData(array);
    variant.vt = VT_ARRAY | VT_UI1;
    variant.parray = array;
    return variant;
}

Variant ObjectVariant(IUnknown* object)
{
    return Variant(object);
}

ComPtr<IXMLDOMDocument2> NewDocument()
{
    ComPtr<IXMLDOMDocument2> document;
    EXPECT_EQ(S_OK, CreateDomDocument(&document));
    return document;
}

ComPtr<IXMLDOMDocument2> LoadText(std::wstring_view text)
{
    ComPtr<IXMLDOMDocument2> document = NewDocument();
    VARIANT_BOOL success = VARIANT_FALSE;
    // A string_view need not end in a null character, which c_str() guarantees for loadXML.
    std::wstring copy(text);
    EXPECT_EQ(S_OK, document->loadXML(copy.c_str(), &success));
    EXPECT_EQ(VARIANT_TRUE, success);
    return document;
}

ComPtr<ISAXXMLReader> NewReader(ISAXContentHandler* content, ISAXErrorHandler* errors)
{
    ComPtr<ISAXXMLReader> reader;
    EXPECT_EQ(S_OK, CreateSaxXmlReader(&reader));
    reader->putContentHandler(content);
    reader->putErrorHandler(errors);
    return reader;
}

// Takes over the string: it is copied, then freed, so the caller must not use or free it
// afterwards.
std::wstring TakeBstr(BSTR text)
{
    std::wstring result(BstrView(text));
    SysFreeString(text);
    return result;
}

std::wstring Name(IXMLDOMNode* node)
{
    BSTR name = nullptr;
    EXPECT_EQ(S_OK, node->get_nodeName(&name));
    return TakeBstr(name);
}

std::wstring Text(IXMLDOMNode* node)
{
    BSTR text = nullptr;
    EXPECT_EQ(S_OK, node->get_text(&text));
    return TakeBstr(text);
}

std::string Utf16Bytes(std::wstring_view text)
{
    std::u16string units = WideToUtf16(text);
    std::string bytes;
    // Low byte first, so U+00E9 becomes E9 00. No byte order mark is added; tests that expect one
    // prepend it.
    for (char16_t unit : units) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}
