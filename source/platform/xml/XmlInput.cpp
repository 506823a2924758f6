/*
 * Gives a parse one pull-style byte source over four kinds of input. Each factory fills just one
 * of the stream, the file or the byte string, and Read tests them in that order, so the byte
 * string serves whenever the other two are empty. The factories that can fail assign the caller's
 * input only after their checks pass, so a failure leaves it as it was.
 */
#include "platform/xml/XmlInput.h"

#include "platform/com/SafeArray.h"
#include "platform/text/Utf.h"
#include "platform/xml/XmlErrors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

XmlInput XmlInput::FromWideText(std::wstring_view text)
{
    XmlInput input;
    input.bytes_ = WideToUtf8(text);
    input.forcedUtf8_ = true;
    return input;
}

XmlInput XmlInput::FromBytes(std::string bytes)
{
    XmlInput input;
    input.bytes_ = std::move(bytes);
    return input;
}

HRESULT XmlInput::FromObject(IUnknown* object, XmlInput& input)
{
    if (!object)
        return E_INVALIDARG;
    ComPtr<ISequentialStream> stream;
    ComPtr<IStream> fullStream;
    // Either interface ends up in the sequential pointer, because Read needs nothing more than
    // sequential reading.
    if (SUCCEEDED(object->QueryInterface(IID_IStream, reinterpret_cast<void**>(fullStream.GetAddressOf()))))
        stream = fullStream;
    else if (FAILED(object->QueryInterface(IID_ISequentialStream, reinterpret_cast<void**>(stream.GetAddressOf()))))
        return E_INVALIDARG;
    input = XmlInput();
    input.stream_ = std::move(stream);
    return S_OK;
}

HRESULT XmlInput::FromByteArray(SAFEARRAY* array, XmlInput& input)
{
    VARTYPE type = VT_EMPTY;
    if (!array || array->cDims != 1 || FAILED(SafeArrayGetVartype(array, &type)) || type != VT_UI1)
        return E_INVALIDARG;
    void* data = nullptr;
    HRESULT hr = SafeArrayAccessData(array, &data);
    if (FAILED(hr))
        return hr;
    // The copy is made while the array is locked, so the parse does not depend on the array once
    // it is unlocked.
    std::string bytes(static_cast<const char*>(data), array->rgsabound[0].cElements);
    SafeArrayUnaccessData(array);
    input = FromBytes(std::move(bytes));
    return S_OK;
}

HRESULT XmlInput::FromObjectOrBytes(const VARIANT& source, XmlInput& input)
{
    switch (source.vt) {
    case VT_UNKNOWN:
    case VT_DISPATCH:
        // IDispatch derives from IUnknown and shares the union's storage, so punkVal serves for
        // both types.
        return FromObject(source.punkVal, input);
    case VT_ARRAY | VT_UI1:
        return FromByteArray(source.parray, input);
    default:
        return E_INVALIDARG;
    }
}

HRESULT XmlInput::FromPath(std::wstring_view path, XmlInput& input)
{
    constexpr std::wstring_view fileScheme = L"file://";
    if (path.size() >= fileScheme.size() && path.substr(0, fileScheme.size()) == fileScheme)
        path.remove_prefix(fileScheme.size());
    else if (path.find(L"://") != std::wstring_view::npos)
        return XML_E_RESOURCE;
    if (path.empty())
        return XML_E_RESOURCE;
    std::string path8 = WideToUtf8(path);
    UniqueFd file(::open(path8.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file)
        return XML_E_RESOURCE;
    struct stat status {};
    // The check is made on the open descriptor, so it describes the very file that will be read.
    // Directories and devices are refused.
    if (::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode))
        return XML_E_RESOURCE;
    input = XmlInput();
    input.file_ = std::move(file);
    return S_OK;
}

XmlInput::XmlInput(XmlInput&& other) noexcept
        : bytes_(std::move(other.bytes_)),
          offset_(std::exchange(other.offset_, 0)),
          stream_(std::move(other.stream_)),
          file_(std::move(other.file_)),
          forcedUtf8_(other.forcedUtf8_)
{}

XmlInput& XmlInput::operator=(XmlInput&& other) noexcept
{
    if (this != &other) {
        bytes_ = std::move(other.bytes_);
        offset_ = std::exchange(other.offset_, 0);
        stream_ = std::move(other.stream_);
        file_ = std::move(other.file_);
        forcedUtf8_ = other.forcedUtf8_;
    }
    return *this;
}

HRESULT XmlInput::Read(char* buffer, std::size_t size, std::size_t* read)
{
    *read = 0;
    if (stream_) {
        ULONG count = 0;
        // Any success code counts, including S_FALSE for a short read; the count is what tells the
        // end. It is clamped afterwards so that a stream reporting too much cannot push the caller
        // past its buffer.
        HRESULT hr = stream_->Read(buffer, static_cast<ULONG>(size), &count);
        if (FAILED(hr))
            return hr;
        *read = count <= size ? count : size;
        return S_OK;
    }
    if (file_) {
        ssize_t count;
        // A read interrupted by a signal before any data arrived is simply repeated.
        do
            count = ::read(file_.Get(), buffer, size);
        while (count < 0 && errno == EINTR);
        if (count < 0)
            return XML_E_RESOURCE;
        *read = static_cast<std::size_t>(count);
        return S_OK;
    }
    // With 10 bytes held, offset 8 and size 4, this copies 2 and moves the offset to 10; the next
    // call copies 0, which is the end.
    std::size_t count = std::min(size, bytes_.size() - offset_);
    std::memcpy(buffer, bytes_.data() + offset_, count);
    offset_ += count;
    *read = count;
    return S_OK;
}
