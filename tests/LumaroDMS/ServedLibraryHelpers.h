#pragma once
// What the media server's program suites serve and how they ask for it: a library
// made with ImportDidl over files generated on disk, in one shared container, and raw
// HTTP exchanges with the running program on 127.0.0.1.
#include "DmsTestHelpers.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class MediaStore;

namespace dms_test {

// Copies the file-type table (the source tree's "Suffixes.xml") into the install folder.
bool InstallSuffixes(const std::string& sourceFile);

// Imports one DIDL-Lite object element (item or container) below the parent; -1 on failure.
std::int64_t ImportObject(MediaStore& store, std::int64_t parent, const std::wstring& objectElement);
// A storage folder container below the root, shared with the network; -1 on failure.
std::int64_t ImportSharedContainer(MediaStore& store, const std::wstring& title);
// A music track item whose resource is the path.
std::wstring AudioItem(const std::string& title, const std::string& path);

class ServedLibrary {
public:
    // Makes the files under the data folder and imports them into the container
    // "Media" (shared) below the root: name -> bytes; an empty text makes an empty
    // file; folders holds names of folders imported as items.
    ServedLibrary(const DmsFolders& folders, const std::map<std::string, std::string>& files,
                  const std::vector<std::string>& folderNames = {});

    bool Ok() const { return container_ >= 0; }
    std::int64_t Container() const { return container_; }
    std::string PathOf(const std::string& name) const { return root_ + name; }

private:
    std::string root_;
    std::int64_t container_ = -1;
};

// Connects to the server at the address (dotted) and sends the request; the socket, or
// -1 when either failed.
int SendRequest(const std::string& request, const std::string& address = "127.0.0.1");
// One request on a new connection to the address (dotted, default 127.0.0.1), read
// until the server closes it.
std::string Exchange(const std::string& request, const std::string& address = "127.0.0.1");
// A SOAP control request: path, action name (sent quoted after "#"), body.
std::string SoapRequestText(const std::string& path, const std::string& action, const std::string& body,
                            const std::string& version = "HTTP/1.1", bool quoted = true);
// A Browse body; arguments replaced entirely when given.
std::string BrowseBody(const std::string& objectId, const std::string& flag, const std::string& arguments = "");
std::string ActionBody(const std::string& service, const std::string& action, const std::string& arguments);
// The text of the first element of that name, with its entities decoded.
std::string ElementText(const std::string& xml, const std::string& name);
// The res URLs of a DIDL-Lite text.
std::vector<std::string> ResourceUrls(const std::string& didl);
// The path part of a resource URL.
std::string UrlPath(const std::string& url);

} // namespace dms_test
