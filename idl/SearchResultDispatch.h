/*
 * Binds the script names and DISPIDs of the two collection interfaces to their member functions,
 * one constant row per method. A late-bound caller turns a name into an id and then invokes by
 * that id, so a row's name, id and member pointer have to stay together.
 */
#pragma once
// The script members of the result collections. Item is the default member, _NewEnum
// the enumeration member, so scripts may write result(0) and new Enumerator(result).
#include "idl/LumaroLibraryObjects.h"

// Ids 1 to 7 number the ordinary members, while Item and _NewEnum take the reserved ids that
// Automation clients look for. Callers may keep an id once they have looked it up, so a new member
// needs a fresh number, not a reused one.
inline constexpr DispatchEntry SearchResultDispatch[] = {
    DispatchPropertyGet<&ISearchResult::get__NewEnum>(L"_NewEnum", DISPID_NEWENUM),
    DispatchPropertyGet<&ISearchResult::get_Count>(L"Count", 1),
    DispatchPropertyGet<&ISearchResult::get_Item>(L"Item", DISPID_VALUE),
    DispatchPropertyGet<&ISearchResult::get_total>(L"total", 2),
    DispatchMethod<&ISearchResult::GetItemTitle>(L"GetItemTitle", 3),
    DispatchMethod<&ISearchResult::GetItemSortValue>(L"GetItemSortValue", 4),
    DispatchMethod<&ISearchResult::GetItemByTitle>(L"GetItemByTitle", 5),
    DispatchMethod<&ISearchResult::OnDestroyItem>(L"OnDestroyItem", 6),
    DispatchMethod<&ISearchResult::Disconnect>(L"Disconnect", 7),
};

// These ids mean something for this interface alone: 2 is GetDeviceName here but total in
// SearchResultDispatch.
inline constexpr DispatchEntry SearchResultContainerDispatch[] = {
    DispatchPropertyGet<&ISearchResultContainer::get__NewEnum>(L"_NewEnum", DISPID_NEWENUM),
    DispatchPropertyGet<&ISearchResultContainer::get_Count>(L"Count", 1),
    DispatchPropertyGet<&ISearchResultContainer::get_Item>(L"Item", DISPID_VALUE),
    DispatchMethod<&ISearchResultContainer::GetDeviceName>(L"GetDeviceName", 2),
    DispatchMethod<&ISearchResultContainer::GetDeviceId>(L"GetDeviceId", 3),
    DispatchMethod<&ISearchResultContainer::GetId>(L"GetId", 4),
    DispatchMethod<&ISearchResultContainer::GetParentId>(L"GetParentId", 5),
    DispatchMethod<&ISearchResultContainer::GetTitle>(L"GetTitle", 6),
    DispatchMethod<&ISearchResultContainer::IsUnderAllMedia>(L"IsUnderAllMedia", 7),
    DispatchMethod<&ISearchResultContainer::OnDestroyItem>(L"OnDestroyItem", 8),
    DispatchMethod<&ISearchResultContainer::Disconnect>(L"Disconnect", 9),
};
