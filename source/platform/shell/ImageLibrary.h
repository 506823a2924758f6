#pragma once
// A skin's image library: a resource-only PE file ("images/images.dll") read as data,
// never loaded as code. Its named resources of type 100 are picture files, those of type
// 101 their variants for the Xcard display. Every offset and size in the file is checked
// against the file; a file that breaks one counts as no library.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

inline constexpr std::uint16_t kImageResourceType = 100;
inline constexpr std::uint16_t kXcardImageResourceType = 101;

// The bytes of the resource of that integer type and name (compared without regard to
// case, as resource compilers store names upper-case) in the PE file's bytes; the first
// language's data. False when the file is no valid library or holds no such resource.
bool FindLibraryResource(std::span<const std::uint8_t> file, std::uint16_t type, std::wstring_view name,
                         std::span<const std::uint8_t>& data);

class ImageLibrary {
public:
    // The mapped library; null when the file cannot be read or its headers or resource
    // directory do not hold.
    static std::unique_ptr<ImageLibrary> Open(const std::string& path);
    ~ImageLibrary();
    ImageLibrary(const ImageLibrary&) = delete;
    ImageLibrary& operator=(const ImageLibrary&) = delete;

    // The resource's bytes, valid while the library lives; empty when there is none.
    std::span<const std::uint8_t> Find(std::uint16_t type, std::wstring_view name) const;

private:
    ImageLibrary(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

    const std::uint8_t* bytes_;
    std::size_t size_;
};
