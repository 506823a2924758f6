/*
 * Keeps the "item" children of a test element in one vector of plain records and offers operations
 * on them by id. The records own their strings as task memory, but have no destructor, so removal
 * and destruction go through FreeItem. AddChild, FindChild and GetChildArray hand out pointers
 * into the vector, which stay valid only until items are next added, removed or moved.
 */
#include "plugin/TestListControl.h"

#include "idl/SkinAttributes.h"
#include "platform/com/TaskMem.h"

#include <algorithm>
#include <cstddef>
#include <cwchar>

namespace {

const PropertyTable kItemRecords[] = {
    {L"label", ptString, static_cast<LONG>(offsetof(TestListItem, label))},
    {L"width", ptInteger, static_cast<LONG>(offsetof(TestListItem, width))},
};
const ChildPropertyTable kListTables[] = {{L"item", kItemRecords, 2, 1}};

bool IsItem(BSTR childName)
{
    return BstrView(childName) == L"item";
}

// The view need not end in a null character, so the copy adds one: "ab" takes room for three
// characters.
wchar_t* TaskCopy(std::wstring_view text)
{
    auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (copy) {
        std::wmemcpy(copy, text.data(), text.size());
        copy[text.size()] = L'\0';
    }
    return copy;
}

// The label is freed here as well, so whoever fills it must allocate it with CoTaskMemAlloc. Null
// strings are fine, as CoTaskMemFree ignores them.
void FreeItem(TestListItem& item)
{
    CoTaskMemFree(item.id);
    CoTaskMemFree(item.label);
}

} // namespace

ListTestControl::ListTestControl() : ControlElementObject(kListTables, 1)
{}

ListTestControl::~ListTestControl()
{
    for (TestListItem& item : items_)
        FreeItem(item);
}

HRESULT ListTestControl::GetTypeName(BSTR* typeName)
{
    if (!typeName)
        return E_POINTER;
    *typeName = SysAllocString(L"list");
    return *typeName ? S_OK : E_OUTOFMEMORY;
}

// Returns the first match, or end() if there is none. Items without an id are skipped, since the
// comparison needs a string.
std::vector<TestListItem>::iterator ListTestControl::Find(BSTR id)
{
    return std::find_if(items_.begin(), items_.end(),
                        [&](const TestListItem& item) { return item.id && BstrView(id) == item.id; });
}

HRESULT ListTestControl::AddChild(BSTR childName, BSTR id, void** item)
{
    if (!item)
        return E_POINTER;
    *item = nullptr;
    if (!IsItem(childName) || BstrView(id) == L"broken")
        return E_FAIL;
    items_.push_back({TaskCopy(BstrView(id)), nullptr, 0});
    *item = &items_.back();
    return S_OK;
}

// An unknown id or child name is no error: the answer is S_OK with a null item.
HRESULT ListTestControl::FindChild(BSTR childName, BSTR id, void** item)
{
    if (!item)
        return E_POINTER;
    const auto found = IsItem(childName) ? Find(id) : items_.end();
    *item = found == items_.end() ? nullptr : &*found;
    return S_OK;
}

HRESULT ListTestControl::RemoveChild(BSTR childName, BSTR id)
{
    const auto found = IsItem(childName) ? Find(id) : items_.end();
    if (found == items_.end())
        return E_INVALIDARG;
    FreeItem(*found);
    items_.erase(found);
    return S_OK;
}

HRESULT ListTestControl::MoveChild(BSTR childName, BSTR id, BSTR otherId, BOOL before)
{
    if (!IsItem(childName))
        return E_INVALIDARG;
    const auto moving = Find(id);
    if (moving == items_.end() || Find(otherId) == items_.end())
        return E_INVALIDARG;
    // The copy takes over the string pointers, so the strings must not be freed when the old
    // record is erased.
    const TestListItem item = *moving;
    items_.erase(moving);
    // Erasing invalidates iterators, so the other item is looked up again. With A B C, moving A
    // after C leaves B C and then gives B C A; moving it before C gives B A C.
    const auto other = Find(otherId);
    items_.insert(before ? other : other + 1, item);
    return S_OK;
}

HRESULT ListTestControl::GetChildArray(BSTR childName, LONG* count, void** first, LONG* itemSize)
{
    if (!count || !first || !itemSize)
        return E_POINTER;
    *count = IsItem(childName) ? static_cast<LONG>(items_.size()) : 0;
    *first = *count ? items_.data() : nullptr;
    *itemSize = sizeof(TestListItem);
    return S_OK;
}
