/*
 * Declares the COM interfaces through which scripts read and edit one media item, together with
 * the tables that map script names and ids to their methods. Control goes from an item to its
 * children through GetContainer, and to the separate values of one property through GetProperties.
 * Edits are bracketed by StartPropertyChanges and CommitPropertyChanges on the item; the values
 * object has no commit of its own. The order of the virtual methods is the binary layout, whereas
 * the order of table rows is free because each row carries its own id.
 */
#pragma once
// The result item as page scripts see it: IBrowseItem (identity, class tests, children)
// and ISearchResultItem (typed property getters, recorded edits and their commit,
// deletion, metadata-change sinks), and ISearchResultProperties, the values of one
// multi-valued property. Interfaces that extend ISearchResultItem start their dispatch
// table with SearchResultItemDispatch (JoinDispatchTables).
#include "idl/SearchResultCollections.h"
#include "platform/com/DispatchTable.h"

struct IBrowseItem : IDispatch {
    // An interface id stands for one exact method layout. Adding, removing or reordering methods
    // calls for a new id, or clients built against the old layout would call the wrong slot.
    static constexpr GUID Iid = MakeGuid("10E6DE40-C6C7-4DDB-B987-7FE426666281");

    // By COM convention a returned BSTR belongs to the caller, who frees it with SysFreeString,
    // while a BSTR passed in stays the caller's.
    virtual HRESULT GetId(BSTR* pbstr) = 0;
    virtual HRESULT GetRefId(BSTR* pbstr) = 0;
    virtual HRESULT GetParentId(BSTR* pbstr) = 0;
    virtual HRESULT GetTitle(BSTR* pbstr) = 0;
    virtual HRESULT GetClass(BSTR* pbstr) = 0;
    virtual HRESULT GetRes(BSTR* pbstr) = 0;
    // VARIANT_TRUE is -1, not 1, so C++ callers should test these results against VARIANT_FALSE
    // instead of comparing them with TRUE.
    virtual HRESULT IsPlaylist(VARIANT_BOOL* pf) = 0;
    virtual HRESULT IsRestricted(VARIANT_BOOL* pf) = 0;
    virtual HRESULT IsDerivedFromClass(BSTR bstrClass, VARIANT_BOOL* pf) = 0;
    virtual HRESULT IsContainer(VARIANT_BOOL* pf) = 0;
    virtual HRESULT IsLocal(VARIANT_BOOL* pf) = 0;
    virtual HRESULT IsShared(VARIANT_BOOL* pf) = 0;
    // The container's get_Item hands out IBrowseItem again, so a caller can walk a whole tree by
    // alternating the two interfaces.
    virtual HRESULT GetContainer(BSTR bstrFilter, BSTR bstrSort, VARIANT_BOOL fAsync,
                                 ISearchResultContainer** ppContainer) = 0;
    virtual HRESULT GetDeviceId(BSTR* pbstr) = 0;
};

// GetProperties below needs the name before the full definition; a pointer parameter gets by with
// this declaration.
struct ISearchResultProperties;

// The fourteen methods of IBrowseItem come first in the vtable, so a method added there moves
// every slot declared here as well.
struct ISearchResultItem : IBrowseItem {
    static constexpr GUID Iid = MakeGuid("124A6EC9-D011-49D8-AA5C-97921E1969F5");
    using Base = IBrowseItem;

    virtual HRESULT GetPropertyStringValue(BSTR bstrProp, BSTR* pbstr) = 0;
    // A DATE counts days from 30 December 1899 with the time as the fraction: 2.5 is noon on 1
    // January 1900. It is an alias of double, so the signature alone cannot mark the output as a
    // date; its row therefore uses DispatchDateMethod.
    virtual HRESULT GetPropertyDateValue(BSTR bstrProp, DATE* pdt) = 0;
    virtual HRESULT GetPropertyLongValue(BSTR bstrProp, LONG* pl) = 0;
    // The duration is a LONG count of seconds, so 3 minutes 25 seconds is 205.
    virtual HRESULT GetPropertyDurationValue(BSTR bstrProp, LONG* plSecond) = 0;
    // A desc value is addressed by id, type and namespace together, not by a property name;
    // ChangePropertyDescValue and RemovePropertyDesc take the same three.
    virtual HRESULT GetPropertyDescValue(BSTR bstrId, BSTR bstrType, BSTR bstrNamespace, BSTR* pbstr) = 0;
    virtual HRESULT GetProperties(BSTR bstrProp, ISearchResultProperties** ppProperties) = 0;
    virtual HRESULT StartPropertyChanges() = 0;
    virtual HRESULT ChangePropertyStringValue(BSTR bstrProp, BSTR bstrValue) = 0;
    virtual HRESULT ChangePropertyDateValue(BSTR bstrProp, DATE dtValue) = 0;
    virtual HRESULT ChangePropertyLongValue(BSTR bstrProp, LONG lValue) = 0;
    virtual HRESULT ChangePropertyDurationValue(BSTR bstrProp, LONG lSecond) = 0;
    virtual HRESULT ChangePropertyDescValue(BSTR bstrId, BSTR bstrType, BSTR bstrNamespace, BSTR bstrValue) = 0;
    virtual HRESULT RemoveProperty(BSTR bstrProp) = 0;
    virtual HRESULT RemovePropertyDesc(BSTR bstrId, BSTR bstrType, BSTR bstrNamespace) = 0;
    virtual HRESULT CommitPropertyChanges() = 0;
    virtual HRESULT Destroy() = 0;
    // There is no cookie as with COM connection points: UnadviseMetaDataChange takes the sink
    // itself, so a caller has to keep the object it advised.
    virtual HRESULT AdviseMetaDataChange(IDispatch* pDisp) = 0;
    virtual HRESULT UnadviseMetaDataChange(IDispatch* pDisp) = 0;
    virtual HRESULT UpdateMetaData() = 0;
};

// With no Item or _NewEnum member, scripts cannot index or enumerate this object directly; they
// read Count and pass a position to the typed methods.
struct ISearchResultProperties : IDispatch {
    static constexpr GUID Iid = MakeGuid("7C19064A-E7C4-4227-90C6-04703E6B3FF9");

    virtual HRESULT get_Count(LONG* pc) = 0;
    // The getters accept an attribute name, but the Change and Add methods do not, so attributes
    // can only be read through this interface.
    virtual HRESULT GetStringValue(LONG iitem, BSTR bstrAttrib, BSTR* pbstr) = 0;
    virtual HRESULT GetDateValue(LONG iitem, BSTR bstrAttrib, DATE* pdt) = 0;
    virtual HRESULT GetLongValue(LONG iitem, BSTR bstrAttrib, LONG* pl) = 0;
    virtual HRESULT ChangeStringValue(LONG iitem, BSTR bstr) = 0;
    virtual HRESULT ChangeDateValue(LONG iitem, DATE dt) = 0;
    virtual HRESULT ChangeLongValue(LONG iitem, LONG l) = 0;
    virtual HRESULT AddStringValue(BSTR bstr) = 0;
    virtual HRESULT AddDateValue(DATE dt) = 0;
    virtual HRESULT AddLongValue(LONG l) = 0;
    virtual HRESULT Delete(LONG iitem) = 0;
};

// The ids fill 0x64 to 0x71 without a gap, though not in row order: IsContainer to GetContainer
// hold 0x68 to 0x6b, below GetClass at 0x6c.
inline constexpr DispatchEntry BrowseItemDispatch[] = {
    DispatchMethod<&IBrowseItem::GetId>(L"GetId", 0x64),
    DispatchMethod<&IBrowseItem::GetRefId>(L"GetRefId", 0x65),
    DispatchMethod<&IBrowseItem::GetParentId>(L"GetParentId", 0x66),
    DispatchMethod<&IBrowseItem::GetTitle>(L"GetTitle", 0x67),
    DispatchMethod<&IBrowseItem::GetClass>(L"GetClass", 0x6c),
    DispatchMethod<&IBrowseItem::GetRes>(L"GetRes", 0x6d),
    DispatchMethod<&IBrowseItem::IsPlaylist>(L"IsPlaylist", 0x6e),
    DispatchMethod<&IBrowseItem::IsRestricted>(L"IsRestricted", 0x6f),
    DispatchMethod<&IBrowseItem::IsDerivedFromClass>(L"IsDerivedFromClass", 0x70),
    DispatchMethod<&IBrowseItem::IsContainer>(L"IsContainer", 0x68),
    DispatchMethod<&IBrowseItem::IsLocal>(L"IsLocal", 0x69),
    DispatchMethod<&IBrowseItem::IsShared>(L"IsShared", 0x6a),
    DispatchMethod<&IBrowseItem::GetContainer>(L"GetContainer", 0x6b),
    DispatchMethod<&IBrowseItem::GetDeviceId>(L"GetDeviceId", 0x71),
};

// Numbering starts at 0xc8, clear of the base table's last id, 0x71. CommitPropertyChanges is
// 0xcf, next to StartPropertyChanges at 0xce, although its row follows the edit methods.
inline constexpr DispatchEntry SearchResultItemOwnDispatch[] = {
    DispatchMethod<&ISearchResultItem::GetPropertyStringValue>(L"GetPropertyStringValue", 0xc8),
    DispatchDateMethod<&ISearchResultItem::GetPropertyDateValue>(L"GetPropertyDateValue", 0xc9),
    DispatchMethod<&ISearchResultItem::GetPropertyLongValue>(L"GetPropertyLongValue", 0xca),
    DispatchMethod<&ISearchResultItem::GetPropertyDurationValue>(L"GetPropertyDurationValue", 0xcb),
    DispatchMethod<&ISearchResultItem::GetPropertyDescValue>(L"GetPropertyDescValue", 0xcc),
    DispatchMethod<&ISearchResultItem::GetProperties>(L"GetProperties", 0xcd),
    DispatchMethod<&ISearchResultItem::StartPropertyChanges>(L"StartPropertyChanges", 0xce),
    DispatchMethod<&ISearchResultItem::ChangePropertyStringValue>(L"ChangePropertyStringValue", 0xd0),
    DispatchMethod<&ISearchResultItem::ChangePropertyDateValue>(L"ChangePropertyDateValue", 0xd1),
    DispatchMethod<&ISearchResultItem::ChangePropertyLongValue>(L"ChangePropertyLongValue", 0xd2),
    DispatchMethod<&ISearchResultItem::ChangePropertyDurationValue>(L"ChangePropertyDurationValue", 0xd3),
    DispatchMethod<&ISearchResultItem::ChangePropertyDescValue>(L"ChangePropertyDescValue", 0xd4),
    DispatchMethod<&ISearchResultItem::RemoveProperty>(L"RemoveProperty", 0xd5),
    DispatchMethod<&ISearchResultItem::RemovePropertyDesc>(L"RemovePropertyDesc", 0xd6),
    DispatchMethod<&ISearchResultItem::CommitPropertyChanges>(L"CommitPropertyChanges", 0xcf),
    DispatchMethod<&ISearchResultItem::Destroy>(L"Destroy", 0xd7),
    DispatchMethod<&ISearchResultItem::AdviseMetaDataChange>(L"AdviseMetaDataChange", 0xd8),
    DispatchMethod<&ISearchResultItem::UnadviseMetaDataChange>(L"UnadviseMetaDataChange", 0xd9),
    DispatchMethod<&ISearchResultItem::UpdateMetaData>(L"UpdateMetaData", 0xda),
};

// Holds the 14 base rows and then the 19 own rows, 33 in all. The two id ranges must not overlap,
// since one Invoke serves both sets; a further extension has to avoid 0x64 to 0x71 and 0xc8 to
// 0xda.
inline constexpr auto SearchResultItemDispatch = JoinDispatchTables(BrowseItemDispatch, SearchResultItemOwnDispatch);

// These ids overlap those of BrowseItemDispatch (0x64 is Count here, GetId there), which is
// harmless only while the two tables serve different objects and are not joined.
inline constexpr DispatchEntry SearchResultPropertiesDispatch[] = {
    DispatchPropertyGet<&ISearchResultProperties::get_Count>(L"Count", 0x64),
    DispatchMethod<&ISearchResultProperties::GetStringValue>(L"GetStringValue", 0x65),
    DispatchDateMethod<&ISearchResultProperties::GetDateValue>(L"GetDateValue", 0x66),
    DispatchMethod<&ISearchResultProperties::GetLongValue>(L"GetLongValue", 0x67),
    DispatchMethod<&ISearchResultProperties::ChangeStringValue>(L"ChangeStringValue", 0x68),
    DispatchMethod<&ISearchResultProperties::ChangeDateValue>(L"ChangeDateValue", 0x69),
    DispatchMethod<&ISearchResultProperties::ChangeLongValue>(L"ChangeLongValue", 0x6a),
    DispatchMethod<&ISearchResultProperties::AddStringValue>(L"AddStringValue", 0x6b),
    DispatchMethod<&ISearchResultProperties::AddDateValue>(L"AddDateValue", 0x6c),
    DispatchMethod<&ISearchResultProperties::AddLongValue>(L"AddLongValue", 0x6d),
    DispatchMethod<&ISearchResultProperties::Delete>(L"Delete", 0x6e),
};
