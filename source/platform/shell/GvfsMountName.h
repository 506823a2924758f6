#pragma once
// The folders of GVfs shares: the session's GVfs folder holds one folder per mounted share,
// named after the share as "type:key=value,key=value" with the values escaped as in a URI
// ("smb-share:server=nas,share=music"). The name is kept when the share is gone, so the
// address to mount it again comes from the name.
#include <optional>
#include <string>
#include <string_view>

// The session's GVfs folder: "/run/user/<uid>/gvfs".
std::string SessionGvfsFolder();

// The address of the share a GVfs folder name stands for (a Windows share, SFTP, FTP,
// WebDAV or NFS), ending with "/"; nothing for other types and for names that lack the
// host, name a bad port or are not escaped right.
std::optional<std::string> GvfsShareAddress(std::string_view folderName);
