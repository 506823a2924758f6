#include "medialib/store/MediaStore.h"

#include "common/sqlite/StatementBinding.h"
#include "medialib/didl/MediaObject.h"

#include <new>

namespace {

// The flag word of a new predefined container: with the creation flag it is shared
// (mode 1); without it, it takes its mode from the root and stays unshared.
constexpr DWORD kCreationFlagSet = 0x04000000;
constexpr DWORD kCreationFlagCleared = 0x08000000;

HRESULT BuildContainer(const PredefinedContainer& container, std::unique_ptr<MediaObject>* object)
{
    try {
        auto built = std::make_unique<MediaObject>();
        built->SetContainer(true);
        if (container.creationFlag)
            built->flags = (built->flags | kCreationFlagSet) & ~kCreationFlagCleared;
        built->name.SetText(L"container");
        built->upnpClass.SetText(container.createdClass);
        auto title = std::make_unique<MediaElement>();
        title->name.SetText(L"dc:title");
        title->value.SetText(container.title);
        HRESULT hr = built->AddElement(std::move(title));
        if (FAILED(hr))
            return hr;
        *object = std::move(built);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}

HRESULT MediaStore::CreatePredefinedContainers(bool create)
{
    HRESULT hr = S_OK;
    for (int number = 0; number < PredefinedContainerCount; ++number) {
        const PredefinedContainer& container = GetPredefinedContainer(number);
        std::int64_t& id = predefinedIds[static_cast<size_t>(number)];
        id = -1;
        const std::int64_t parentId =
            container.parent < 0 ? kRootContainerId : predefinedIds[static_cast<size_t>(container.parent)];
        if (parentId == -1)
            continue;
        {
            SqliteStatement& select = Statement(StoreSql::FindChildByTitle);
            StatementScope scope(select);
            hr = BindAndStep(select, wellKnownIds[WellKnownName::Title], container.title, parentId);
            if (hr == S_FALSE)
                id = select.ColumnInt64(0);
        }
        if (FAILED(hr))
            return hr;
        if (id != -1 || !create)
            continue;
        std::unique_ptr<MediaObject> object;
        if (FAILED(hr = BuildContainer(container, &object))
            || FAILED(hr = ImportDidl(parentId, nullptr, object.get(), &id)))
            return hr;
    }
    return S_OK;
}
