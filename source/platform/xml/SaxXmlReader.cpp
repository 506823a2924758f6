/*
 * Stores handlers and options, and turns each kind of input into an XmlInput for Parse. Parse
 * builds a new SaxParse for each call, so errors, charges and cached names do not carry over. The
 * SaxParse holds its own handler pointers and cap, so a change made from within a callback counts
 * from the next parse.
 */
#include "platform/xml/SaxXmlReader.h"

#include "platform/xml/SaxParse.h"
#include "platform/xml/XmlErrors.h"
#include "platform/xml/XmlLibrary.h"
#include "platform/xml/XmlText.h"

SaxXmlReader::SaxXmlReader() : sizeCap_(XmlDefaultSizeCap)
{
    EnsureXmlLibrary();
}

HRESULT SaxXmlReader::putContentHandler(ISAXContentHandler* handler)
{
    content_ = handler;
    return S_OK;
}

HRESULT SaxXmlReader::getContentHandler(ISAXContentHandler** handler)
{
    if (!handler)
        return E_POINTER;
    return content_.CopyTo(handler);
}

HRESULT SaxXmlReader::putErrorHandler(ISAXErrorHandler* handler)
{
    errors_ = handler;
    return S_OK;
}

HRESULT SaxXmlReader::getErrorHandler(ISAXErrorHandler** handler)
{
    if (!handler)
        return E_POINTER;
    return errors_.CopyTo(handler);
}

HRESULT SaxXmlReader::putProperty(const wchar_t* name, VARIANT value)
{
    if (WideInput(name) == L"input-utf8") {
        Variant flag;
        if (FAILED(VariantChangeType(&flag, &value, 0, VT_BOOL)))
            return E_INVALIDARG;
        inputUtf8_ = flag.boolVal != VARIANT_FALSE;
        return S_OK;
    }
    if (WideInput(name) != L"max-xml-size")
        return E_INVALIDARG;
    Variant converted;
    // Zero and negative values are refused before the cast, where a negative one would become a
    // huge cap.
    if (FAILED(VariantChangeType(&converted, &value, 0, VT_I4)) || converted.lVal <= 0)
        return E_INVALIDARG;
    // The property counts units of 1024 bytes: 64 gives a cap of 65536.
    sizeCap_ = static_cast<std::size_t>(converted.lVal) * 1024;
    return S_OK;
}

HRESULT SaxXmlReader::parse(VARIANT input)
{
    // A string is taken as the XML text itself, not as a path; paths go through parseURL.
    if (input.vt == VT_BSTR)
        return Parse(XmlInput::FromWideText(BstrView(input.bstrVal)));
    XmlInput source;
    HRESULT hr = XmlInput::FromObjectOrBytes(input, source);
    if (FAILED(hr))
        return hr;
    return Parse(std::move(source));
}

HRESULT SaxXmlReader::parseURL(const wchar_t* url)
{
    XmlInput source;
    HRESULT hr = XmlInput::FromPath(WideInput(url), source);
    if (FAILED(hr))
        return hr;
    return Parse(std::move(source));
}

HRESULT SaxXmlReader::Parse(XmlInput input)
{
    if (inputUtf8_)
        input.ForceUtf8();
    SaxParse parse(content_.Get(), errors_.Get(), sizeCap_);
    return parse.Run(input);
}

HRESULT CreateSaxXmlReader(ISAXXMLReader** reader)
{
    if (!reader)
        return E_POINTER;
    ComPtr<SaxXmlReader> object = MakeComObject<SaxXmlReader>();
    if (!object)
        return E_OUTOFMEMORY;
    *reader = object.Detach();
    return S_OK;
}
