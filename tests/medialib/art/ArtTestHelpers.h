#pragma once
// Shared pieces of the art tests: real pictures on disk and the folders of a test's
// art tree.
#include <string>

#include "platform/com/HResult.h"
#include "platform/text/Utf.h"
#include "support/TemporaryFolder.h"

namespace art_test {

std::string Narrow(const std::wstring& text);

// Writes a grey picture in the format of the MIME type ("image/jpeg", "image/png");
// false when it cannot be written.
bool WritePicture(const std::string& path, int width = 40, int height = 30, const wchar_t* mimeType = L"image/jpeg");

// A temporary folder holding an art folder ("Images/" with its subfolders) and a
// media tree beside it.
class ArtTree : public test_support::TemporaryFolder {
public:
    ArtTree();
    // With its trailing "/".
    std::wstring ArtFolder() const { return Utf8ToWide(Path() + "/Images/"); }
    // A file below the media folder, with its folders; returns its path.
    std::string MediaFile(const std::string& relative, const std::string& content = "some bytes") const;
    std::string Art(const std::string& relative) const { return Path() + "/Images/" + relative; }
    std::string Media(const std::string& relative) const { return Path() + "/media/" + relative; }
};

bool Exists(const std::string& path);

} // namespace art_test
