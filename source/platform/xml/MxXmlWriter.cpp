#include "platform/xml/MxXmlWriter.h"

#include "platform/com/AsciiCase.h"
#include "platform/xml/XmlText.h"

namespace
{
// Output is handed to the stream in pieces of about this size.
constexpr std::size_t FlushThreshold = 64 * 1024;

std::wstring_view View(const wchar_t* text, int length)
{
    if (!text || length <= 0)
        return {};
    return std::wstring_view(text, static_cast<std::size_t>(length));
}

bool IsTrue(VARIANT_BOOL value)
{
    return value != VARIANT_FALSE;
}
}

HRESULT MxXmlWriter::put_output(VARIANT output)
{
    ComPtr<ISequentialStream> stream;
    if (output.vt == VT_UNKNOWN || output.vt == VT_DISPATCH)
    {
        if (!output.punkVal ||
            FAILED(output.punkVal->QueryInterface(IID_ISequentialStream, reinterpret_cast<void**>(stream.GetAddressOf()))))
            return E_INVALIDARG;
    }
    else if (output.vt != VT_EMPTY)
        return E_INVALIDARG;
    if (m_output && SUCCEEDED(m_failure))
        WriteBuffer();
    m_output = std::move(stream);
    m_buffer.clear();
    m_open.clear();
    m_startTagOpen = false;
    m_failure = S_OK;
    return S_OK;
}

HRESULT MxXmlWriter::put_encoding(const OLECHAR* encoding)
{
    std::wstring_view name = WideInput(encoding);
    if (EqualsIgnoringAsciiCase(name, L"UTF-8"))
        m_encoder = XmlOutputEncoder(false);
    else if (EqualsIgnoringAsciiCase(name, L"UTF-16"))
        m_encoder = XmlOutputEncoder(true);
    else
        return E_INVALIDARG;
    return S_OK;
}

HRESULT MxXmlWriter::put_byteOrderMark(VARIANT_BOOL writeMark)
{
    m_byteOrderMark = IsTrue(writeMark);
    return S_OK;
}

HRESULT MxXmlWriter::put_indent(VARIANT_BOOL indent)
{
    m_indent = IsTrue(indent);
    return S_OK;
}

HRESULT MxXmlWriter::put_standalone(VARIANT_BOOL standalone)
{
    m_standalone = IsTrue(standalone);
    return S_OK;
}

HRESULT MxXmlWriter::put_omitXMLDeclaration(VARIANT_BOOL omit)
{
    m_omitDeclaration = IsTrue(omit);
    return S_OK;
}

HRESULT MxXmlWriter::put_version(const OLECHAR* version)
{
    m_version = WideInput(version);
    return S_OK;
}

HRESULT MxXmlWriter::put_disableOutputEscaping(VARIANT_BOOL disable)
{
    m_disableEscaping = IsTrue(disable);
    return S_OK;
}

HRESULT MxXmlWriter::flush()
{
    HRESULT hr = Ready();
    if (FAILED(hr))
        return hr;
    return WriteBuffer();
}

HRESULT MxXmlWriter::Ready() const
{
    if (FAILED(m_failure))
        return m_failure;
    return m_output ? S_OK : E_UNEXPECTED;
}

void MxXmlWriter::Write(std::wstring_view text, XmlEscape escape)
{
    m_encoder.Append(text, escape, m_buffer);
}

void MxXmlWriter::CloseStartTag()
{
    if (m_startTagOpen)
    {
        Write(L">");
        m_startTagOpen = false;
    }
}

void MxXmlWriter::NewLine(std::size_t depth)
{
    Write(L"\r\n");
    Write(std::wstring(depth, L'\t'));
}

HRESULT MxXmlWriter::WriteBuffer()
{
    const char* data = m_buffer.data();
    std::size_t left = m_buffer.size();
    while (left > 0 && SUCCEEDED(m_failure))
    {
        ULONG written = 0;
        HRESULT hr = m_output->Write(data, static_cast<ULONG>(left), &written);
        if (FAILED(hr))
            m_failure = hr;
        else if (written == 0 || written > left)
            m_failure = E_FAIL;
        else
        {
            data += written;
            left -= written;
        }
    }
    m_buffer.clear();
    return m_failure;
}

HRESULT MxXmlWriter::AfterWrite()
{
    if (m_buffer.size() >= FlushThreshold)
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
    if (m_byteOrderMark)
        m_encoder.AppendByteOrderMark(m_buffer);
    if (!m_omitDeclaration)
    {
        Write(L"<?xml version=\"");
        Write(m_version, XmlEscape::Attribute);
        Write(m_encoder.IsUtf16() ? L"\" encoding=\"UTF-16\"" : L"\" encoding=\"UTF-8\"");
        if (m_standalone)
            Write(L" standalone=\"yes\"");
        Write(L"?>");
    }
    return AfterWrite();
}

HRESULT MxXmlWriter::endDocument()
{
    HRESULT hr = Ready();
    if (FAILED(hr))
        return hr;
    CloseStartTag();
    return WriteBuffer();
}

HRESULT MxXmlWriter::startPrefixMapping(const wchar_t*, int, const wchar_t*, int)
{
    return Ready();
}

HRESULT MxXmlWriter::endPrefixMapping(const wchar_t*, int)
{
    return Ready();
}

HRESULT MxXmlWriter::startElement(const wchar_t*, int, const wchar_t* localName, int localLength,
                                  const wchar_t* qName, int qNameLength, ISAXAttributes* attributes)
{
    HRESULT hr = Ready();
    if (FAILED(hr))
        return hr;
    std::wstring_view name = qNameLength > 0 ? View(qName, qNameLength) : View(localName, localLength);
    CloseStartTag();
    if (!m_open.empty())
    {
        OpenElement& parent = m_open.back();
        parent.hasElements = true;
        if (m_indent && !parent.hasText)
            NewLine(m_open.size());
    }
    Write(L"<");
    Write(name);
    int count = 0;
    if (attributes && FAILED(hr = attributes->getLength(&count)))
        return hr;
    for (int i = 0; i < count; ++i)
    {
        const wchar_t* attributeName = nullptr;
        const wchar_t* value = nullptr;
        int nameLength = 0;
        int valueLength = 0;
        if (FAILED(hr = attributes->getQName(i, &attributeName, &nameLength)) ||
            FAILED(hr = attributes->getValue(i, &value, &valueLength)))
            return hr;
        Write(L" ");
        Write(View(attributeName, nameLength));
        Write(L"=\"");
        Write(View(value, valueLength), XmlEscape::Attribute);
        Write(L"\"");
    }
    m_open.push_back(OpenElement{});
    m_startTagOpen = true;
    return AfterWrite();
}

HRESULT MxXmlWriter::endElement(const wchar_t*, int, const wchar_t* localName, int localLength, const wchar_t* qName,
                                int qNameLength)
{
    HRESULT hr = Ready();
    if (FAILED(hr))
        return hr;
    std::wstring_view name = qNameLength > 0 ? View(qName, qNameLength) : View(localName, localLength);
    if (m_startTagOpen)
    {
        Write(L"/>");
        m_startTagOpen = false;
    }
    else
    {
        if (m_indent && !m_open.empty() && m_open.back().hasElements && !m_open.back().hasText)
            NewLine(m_open.size() - 1);
        Write(L"</");
        Write(name);
        Write(L">");
    }
    if (!m_open.empty())
        m_open.pop_back();
    return AfterWrite();
}

HRESULT MxXmlWriter::characters(const wchar_t* text, int length)
{
    HRESULT hr = Ready();
    if (FAILED(hr) || length <= 0)
        return hr;
    CloseStartTag();
    if (!m_open.empty())
        m_open.back().hasText = true;
    Write(View(text, length), m_disableEscaping ? XmlEscape::None : XmlEscape::Text);
    return AfterWrite();
}

HRESULT MxXmlWriter::ignorableWhitespace(const wchar_t* text, int length)
{
    HRESULT hr = Ready();
    if (FAILED(hr) || length <= 0)
        return hr;
    CloseStartTag();
    Write(View(text, length));
    return AfterWrite();
}

HRESULT MxXmlWriter::processingInstruction(const wchar_t* target, int targetLength, const wchar_t* data,
                                           int dataLength)
{
    HRESULT hr = Ready();
    if (FAILED(hr))
        return hr;
    CloseStartTag();
    Write(L"<?");
    Write(View(target, targetLength));
    if (dataLength > 0)
    {
        Write(L" ");
        Write(View(data, dataLength));
    }
    Write(L"?>");
    return AfterWrite();
}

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
    ComPtr<MxXmlWriter> object = MakeComObject<MxXmlWriter>();
    if (!object)
        return E_OUTOFMEMORY;
    *writer = static_cast<IMXWriter*>(object.Detach());
    return S_OK;
}
