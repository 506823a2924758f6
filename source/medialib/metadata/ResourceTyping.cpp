/*
 * Derives a resource's type from its path's extension and reads its size from the file system.
 * ResolveTypeAndSize and ResolveType share the resolved flag, so whichever runs first settles the
 * record and a later call of either does nothing.
 */
#include "medialib/metadata/ResourceTyping.h"

#include <string>

#include "common/MediaFileTypes.h"
#include "common/TextEncoders.h"
#include "medialib/art/ImageTypes.h"
#include "medialib/metadata/ResourceInfo.h"
#include "platform/fs/FileAttributes.h"

namespace {

constexpr DWORD kPlaylistKind = 4;

} // namespace

bool TypeResourceFromPath(ResourceInfo& resource, bool withPictureTypes)
{
    std::wstring extension;
    GetUrlExtension(resource.path, extension);
    if (extension.empty())
        return false;
    MediaFileType entry;
    if (MediaFileTypes::LookupEntry(extension, &entry)) {
        resource.kind = entry.type;
        resource.mimeType = Utf8ToWide(entry.mime);
        resource.protocolInfo = Utf8ToWide(entry.prot);
        return true;
    }
    return withPictureTypes
        && ImageTypeFromExtension(extension, &resource.kind, &resource.mimeType, &resource.protocolInfo);
}

bool ReadFileSize(std::wstring_view path, std::uint64_t* size)
{
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    // The view need not end in a null, so it is copied for the call. The size comes in two halves:
    // a high part of 1 and a low part of 0 make 4294967296 bytes.
    if (!GetFileAttributesExW(std::wstring(path).c_str(), GetFileExInfoStandard, &attributes))
        return false;
    *size = (std::uint64_t{attributes.nFileSizeHigh} << 32) | attributes.nFileSizeLow;
    return true;
}

void ResourceInfo::ResolveTypeAndSize()
{
    if (resolved)
        return;
    resolved = TRUE;
    // An unknown extension or a playlist stops the chain before the read and leaves the size as it
    // was; only a failed read sets 0.
    if (TypeResourceFromPath(*this, true) && kind != kPlaylistKind && !ReadFileSize(path, &size))
        size = 0;
}

void ResourceInfo::ResolveType()
{
    if (resolved)
        return;
    resolved = TRUE;
    TypeResourceFromPath(*this, false);
}
