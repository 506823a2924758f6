#pragma once
// What the usage suites share: the stored objects of a predefined container with every
// property read back on the test thread, waited for while the library catches up.
#include "medialib/didl/MediaObject.h"
#include "medialib/store/PredefinedContainers.h"

#include <memory>
#include <string>
#include <vector>

namespace usage_test {
// The container's objects whose "upnp:lmrmediaid" is mediaId.
std::vector<std::unique_ptr<MediaObject>> StoredFor(PredefinedContainerNumber container, const std::wstring& mediaId);
// The value of the element of the only such object; "(none)" when there is no single one.
std::wstring StoredValue(PredefinedContainerNumber container, const std::wstring& mediaId,
                         const std::wstring& element, const std::wstring& attribute = L"");
}
