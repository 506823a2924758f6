#pragma once
// The multipart form an upload posts: every signed parameter as a field in the request
// builder's order, the signature as "api_sig", then the picture as "photo" with its file
// name and the JPEG type, and the closing boundary.
#include "Lumaro/library/online/FlickrRequest.h"

#include <cstdint>
#include <string>
#include <vector>

namespace UploadBody {

// "FlickrBoundary" and the local time as a decimal file-time value.
std::string MakeBoundary();
// The header text of the POST.
std::wstring HeaderText(const std::string& boundary);
std::string Build(const std::vector<FlickrParam>& params, const std::string& signature, const std::string& fileName,
                  const std::string& boundary, const std::vector<std::uint8_t>& picture);

}
