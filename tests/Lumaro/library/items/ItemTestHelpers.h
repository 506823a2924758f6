#pragma once
// What the result-item suites share: items made from DIDL-Lite text, a ContentDirectory
// client that records the updates and deletions it is asked for, and element texts.
#include "Lumaro/library/items/BrowseItem.h"
#include "upnp/manager/ManagerTestHelpers.h"

#include <mutex>
#include <string>
#include <vector>

namespace item_test {

// The namespaces of a DIDL-Lite document around one object's markup.
std::wstring Didl(const std::wstring& object);
// A BrowseItem over the parsed object (owner and origin as given).
ComPtr<ISearchResultItem> ItemFromDidl(const std::wstring& object, IUpnpServiceClient* origin = nullptr,
                                       AppObject* owner = nullptr);
// The object behind an item (borrowed).
MediaObject& ObjectOf(ISearchResultItem* item);

// "name[attr=value ...]=text", or "-" for none.
std::wstring Describe(const MediaElement* element);
// The elements of an object in order, each Described, joined by " | ".
std::wstring DescribeElements(const MediaObject& object);
// The texts of the object's elements of that name, in order, joined by ",".
std::wstring Values(const MediaObject& object, std::wstring_view name);

// Records each UpdateObject as "id: current -> new; ..." and each DestroyObject's id;
// answers `answer` to both (on the calling thread, nothing reaches the sink). Keeps each
// sink it was given, as a request that has not ended does.
class RecordingDirectoryClient final : public manager_test::FakeDirectoryClient {
public:
    HRESULT IsOnThisMachine(BOOL* onThisMachine) override;
    HRESULT UpdateObject(const std::wstring& objectId, std::unique_ptr<MediaElement>* currentValues,
                         std::unique_ptr<MediaElement>* newValues, ULONG count, IContentDirectorySink* sink) override;
    HRESULT DestroyObject(const std::wstring& objectId, IContentDirectorySink* sink) override;

    std::vector<std::wstring> Updates();
    std::vector<std::wstring> Destroys();
    std::size_t HeldSinks();

    HRESULT answer = S_OK;
    BOOL onThisMachine = TRUE;

private:
    std::mutex lock_;
    std::vector<std::wstring> updates_;
    std::vector<std::wstring> destroys_;
    std::vector<ComPtr<IContentDirectorySink>> sinks_;
};

}
