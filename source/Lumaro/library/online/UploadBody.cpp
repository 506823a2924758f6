/*
 * Puts together the multipart body and its matching header; both must be given the same boundary,
 * or the receiver cannot split the parts.
 */
#include "Lumaro/library/online/UploadBody.h"

#include "common/LocalTime.h"

namespace {

void AddField(std::string& body, const std::string& separator, const std::string& name, const std::string& value)
{
    // The empty line ends the part's headers, and the last line break belongs to the next
    // separator, not to the value.
    body += separator + "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
}

}

std::string UploadBody::MakeBoundary()
{
    return "FlickrBoundary" + std::to_string(GetLocalFileTime());
}

std::wstring UploadBody::HeaderText(const std::string& boundary)
{
    // Widening char by char is enough because MakeBoundary gives only ASCII letters and digits.
    return L"Content-Type: multipart/form-data; boundary=" + std::wstring(boundary.begin(), boundary.end());
}

std::string UploadBody::Build(const std::vector<FlickrParam>& params, const std::string& signature,
                              const std::string& fileName, const std::string& boundary,
                              const std::vector<std::uint8_t>& picture)
{
    const std::string separator = "--" + boundary + "\r\n";
    std::string body;
    for (const FlickrParam& param : params)
        AddField(body, separator, param.name, param.value);
    AddField(body, separator, "api_sig", signature);
    body += separator + "Content-Disposition: form-data; name=\"photo\"; filename=\"" + fileName
        + "\"\r\nContent-Type: image/jpeg\r\n\r\n";
    // Appended by range, so zero bytes in the picture do not cut it short.
    body.append(picture.begin(), picture.end());
    body += "\r\n--" + boundary + "--\r\n";
    return body;
}
