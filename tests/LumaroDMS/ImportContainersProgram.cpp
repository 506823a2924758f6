// "dms_import_containers <data folder> <count>": imports count containers into "All
// Media" of the data folder's library, as another program's edit would, so that the
// event suites change the library from a process of their own without forking a
// threaded test process. Exit code 0 when every import worked.
#include "medialib/store/MediaStore.h"
#include "platform/text/Utf.h"
#include "support/LibraryStore.h"

#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    MediaStore* store = test_support::OpenLibrary(Utf8ToWide(argv[1]));
    if (store == nullptr)
        return 1;
    const std::int64_t allMedia = store->GetPredefinedContainerId(PredefinedAllMedia);
    const int count = std::atoi(argv[2]);
    for (int i = 0; i < count; ++i) {
        const std::wstring didl = L"<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
                                  L"xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><container><dc:title>Edit "
            + std::to_wstring(i) + L"</dc:title></container></DIDL-Lite>";
        std::int64_t id = -1;
        if (FAILED(store->ImportDidl(allMedia, didl.c_str(), nullptr, &id)))
            return 1;
    }
    return 0;
}
