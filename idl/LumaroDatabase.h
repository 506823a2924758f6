/*
 * Declares five dispatch interfaces over the media database and a name-to-DISPID table for each. A
 * script gets blank objects, elements and attributes from the database, puts attributes into
 * elements and elements into an object, and stores the object under a container's id. Reading goes
 * the other way: a browse or search returns a result whose entries are objects. Elements and
 * objects share a block of members, written once as a macro for the declarations and once as a
 * template for the table entries, and the two must be changed together.
 */
#pragma once
// The library as scripts see it (type library LumaroUIExt): the database, the objects
// of a browse or search, one object, one property element, one attribute, and a list
// of elements for UpdateObject. Collections enumerate through _NewEnum.
#include "platform/com/Bstr.h"
#include "platform/com/DispatchTable.h"

#include <array>

// ILumaroDatabase uses pointers to these two types before they are defined, and an incomplete type
// is enough for a pointer.
struct ILumaroDBResult;
struct ILumaroDBElementList;

// Stored objects are named by id strings, while objects under construction are passed as IDispatch
// pointers. An implementation receiving such a pointer cannot assume it is one of its own and has
// to query for the interface it needs.
struct ILumaroDatabase : IDispatch {
    static constexpr GUID Iid = MakeGuid("66F4E956-C30B-4B0A-97C0-052CD1576906");

    virtual HRESULT NewElementList(ILumaroDBElementList** ppList) = 0;
    virtual HRESULT NewObject(IDispatch** ppobj) = 0;
    virtual HRESULT NewElement(IDispatch** ppel) = 0;
    virtual HRESULT NewAttribute(IDispatch** ppattrib) = 0;
    // The object goes in without an id of the caller's choosing; the new id comes back in the last
    // parameter. ILumaroDBObject has no setter for id or parentId, which fits this.
    virtual HRESULT CreateObject(BSTR bstrIdContainer, IDispatch* pobj, BSTR* pbstrIdObj) = 0;
    // iStart and cCount select a window of the matches, so a long list can be read in pages. With
    // 120 matches and pages of 50, the calls start at 0, 50 and 100, and the last one has 20
    // objects to give.
    virtual HRESULT BrowseObjects(BSTR bstrId, VARIANT_BOOL fChildren, BSTR bstrFilter, BSTR bstrSort, LONG iStart,
                                  LONG cCount, ILumaroDBResult** ppResult) = 0;
    virtual HRESULT SearchObjects(BSTR bstrIdContainer, BSTR bstrSearch, BSTR bstrFilter, BSTR bstrSort, LONG iStart,
                                  LONG cCount, ILumaroDBResult** ppResult) = 0;
    // Takes the elements as they are now and as they shall become, with one count for the two
    // lists. An entry of either list may be null, so each has to be tested before use.
    virtual HRESULT UpdateObject(BSTR bstrId, VARIANT_BOOL fUser, ILumaroDBElementList* plistCurrent,
                                 ILumaroDBElementList* plistNew, LONG cEl) = 0;
    virtual HRESULT ShareObject(BSTR bstrId, VARIANT_BOOL fShare) = 0;
    virtual HRESULT IsObjectShared(BSTR bstrId, VARIANT_BOOL* pfShare) = 0;
    virtual HRESULT DestroyObject(BSTR bstrId) = 0;
    // No call here takes or returns a transaction handle, so the pairing rests on call order
    // alone. Every path after BeginTran, including the failing ones, must reach CommitTran or
    // RollbackTran.
    virtual HRESULT BeginTran() = 0;
    virtual HRESULT CommitTran() = 0;
    virtual HRESULT RollbackTran() = 0;
};

// Keeps total apart from returned, so a script can tell the size of the whole match from that of
// the page it holds, and Count from both.
struct ILumaroDBResult : IDispatch {
    static constexpr GUID Iid = MakeGuid("A03A2880-1E0C-46EC-9D23-A6FA83319D55");

    // Typed as IUnknown, as Automation expects; a For Each loop queries it for IEnumVARIANT.
    virtual HRESULT get__NewEnum(IUnknown** ppEnum) = 0;
    virtual HRESULT get_Count(LONG* pc) = 0;
    virtual HRESULT get_Item(LONG iitem, IDispatch** ppobj) = 0;
    virtual HRESULT get_total(LONG* pc) = 0;
    virtual HRESULT get_returned(LONG* pc) = 0;
};

// The members an element and an object share; on an object they act on the object's
// own element.
#define LUMARO_DB_ELEMENT_MEMBERS                                                                                      \
    virtual HRESULT Clone(IDispatch** ppel) = 0;                                                                       \
    virtual HRESULT get_name(BSTR* pbstr) = 0;                                                                         \
    virtual HRESULT put_name(BSTR bstr) = 0;                                                                           \
    virtual HRESULT get_uri(BSTR* pbstr) = 0;                                                                          \
    virtual HRESULT put_uri(BSTR bstr) = 0;                                                                            \
    virtual HRESULT get_text(BSTR* pbstr) = 0;                                                                         \
    virtual HRESULT put_text(BSTR bstr) = 0;                                                                           \
    virtual HRESULT get_SourceType(LONG* pst) = 0;                                                                     \
    virtual HRESULT put_SourceType(LONG st) = 0;                                                                       \
    virtual HRESULT AddAttribute(IDispatch* pattrib) = 0;                                                              \
    virtual HRESULT InsertAttributeAt(IDispatch* pattrib, LONG i) = 0;                                                 \
    virtual HRESULT RemoveAttributeAt(LONG Item) = 0;                                                                  \
    virtual HRESULT GetAttributeCount(LONG* pc) = 0;                                                                   \
    virtual HRESULT GetAttribute(LONG Item, IDispatch** ppattrib) = 0;

// Derives straight from IDispatch, as ILumaroDBObject does. The two share member names but no
// base, so a pointer to one can't be cast to the other.
struct ILumaroDBElement : IDispatch {
    static constexpr GUID Iid = MakeGuid("C9BC5C4D-0733-458D-9BE2-E6363058F82B");
    LUMARO_DB_ELEMENT_MEMBERS
};

struct ILumaroDBObject : IDispatch {
    static constexpr GUID Iid = MakeGuid("30E1F549-4B75-4193-B2CF-68D8D65A49EB");
    // The shared block comes first, so its slots match those of ILumaroDBElement; the object's own
    // members follow it.
    LUMARO_DB_ELEMENT_MEMBERS
    virtual HRESULT get_Class(BSTR* pbstr) = 0;
    virtual HRESULT put_Class(BSTR bstr) = 0;
    virtual HRESULT get_id(BSTR* pbstr) = 0;
    virtual HRESULT get_parentId(BSTR* pbstr) = 0;
    virtual HRESULT IsContainer(VARIANT_BOOL* pf) = 0;
    // The flag is a LONG here but a VARIANT_BOOL in IsContainer, where true is -1. Test it against
    // zero, not for equality with 1.
    virtual HRESULT SetContainer(LONG f) = 0;
    virtual HRESULT GetCChild(LONG* pc) = 0;
    virtual HRESULT AddElement(IDispatch* pel) = 0;
    virtual HRESULT InsertElementAt(IDispatch* pel, LONG i) = 0;
    virtual HRESULT RemoveElementAt(LONG Item) = 0;
    virtual HRESULT GetElementCount(LONG* pc) = 0;
    virtual HRESULT GetElement(LONG Item, IDispatch** ppel) = 0;
};
#undef LUMARO_DB_ELEMENT_MEMBERS

struct ILumaroDBAttribute : IDispatch {
    static constexpr GUID Iid = MakeGuid("FF628235-2044-40F3-B16B-EBF986A83052");

    virtual HRESULT Clone(IDispatch** ppattrib) = 0;
    virtual HRESULT get_name(BSTR* pbstr) = 0;
    virtual HRESULT put_name(BSTR bstr) = 0;
    virtual HRESULT get_uri(BSTR* pbstr) = 0;
    virtual HRESULT put_uri(BSTR bstr) = 0;
    virtual HRESULT get_value(BSTR* pbstr) = 0;
    virtual HRESULT put_value(BSTR bstr) = 0;
};

struct ILumaroDBElementList : IDispatch {
    static constexpr GUID Iid = MakeGuid("DD3BDA62-A9EA-4956-AE96-45FD91FCA535");

    virtual HRESULT get__NewEnum(IUnknown** ppEnum) = 0;
    virtual HRESULT get_Count(LONG* pc) = 0;
    // A null out pointer gives S_OK; an entry may be null.
    virtual HRESULT get_Item(LONG iitem, ILumaroDBElement** ppel) = 0;
    // A VARIANT can hold something other than an object, so its type decides what is added. There
    // is no call to remove or replace an entry.
    virtual HRESULT AddElement(VARIANT varEl) = 0;
};

inline constexpr DispatchEntry LumaroDatabaseDispatch[] = {
    DispatchMethod<&ILumaroDatabase::NewElementList>(L"NewElementList", 1),
    DispatchMethod<&ILumaroDatabase::NewObject>(L"NewObject", 2),
    DispatchMethod<&ILumaroDatabase::NewElement>(L"NewElement", 3),
    DispatchMethod<&ILumaroDatabase::NewAttribute>(L"NewAttribute", 4),
    DispatchMethod<&ILumaroDatabase::CreateObject>(L"CreateObject", 5),
    DispatchMethod<&ILumaroDatabase::BrowseObjects>(L"BrowseObjects", 6),
    DispatchMethod<&ILumaroDatabase::SearchObjects>(L"SearchObjects", 7),
    DispatchMethod<&ILumaroDatabase::UpdateObject>(L"UpdateObject", 8),
    DispatchMethod<&ILumaroDatabase::ShareObject>(L"ShareObject", 9),
    DispatchMethod<&ILumaroDatabase::IsObjectShared>(L"IsObjectShared", 10),
    DispatchMethod<&ILumaroDatabase::DestroyObject>(L"DestroyObject", 11),
    DispatchMethod<&ILumaroDatabase::BeginTran>(L"BeginTran", 12),
    DispatchMethod<&ILumaroDatabase::CommitTran>(L"CommitTran", 13),
    DispatchMethod<&ILumaroDatabase::RollbackTran>(L"RollbackTran", 14),
};

// DISPID_VALUE is 0 and makes Item the default member, so a script can write result(3) for
// result.Item(3). DISPID_NEWENUM is -4, the number For Each asks for; with any other number the
// loop would not find the enumerator.
inline constexpr DispatchEntry LumaroDBResultDispatch[] = {
    DispatchPropertyGet<&ILumaroDBResult::get__NewEnum>(L"_NewEnum", DISPID_NEWENUM),
    DispatchPropertyGet<&ILumaroDBResult::get_Count>(L"Count", 1),
    DispatchPropertyGet<&ILumaroDBResult::get_Item>(L"Item", DISPID_VALUE),
    DispatchPropertyGet<&ILumaroDBResult::get_total>(L"total", 2),
    DispatchPropertyGet<&ILumaroDBResult::get_returned>(L"returned", 3),
};

// The element members' entries for Interface, DISPIDs 1 to 10.
template <class Interface>
constexpr auto LumaroDBElementEntries()
{
    // Returns a std::array because a function cannot return a built-in array. A getter and its
    // setter share a DISPID, and the flags passed to Invoke tell them apart, so 14 entries cover
    // the numbers 1 to 10. The template is needed because the macro gives each interface its own
    // members, with distinct member pointer types.
    return std::to_array<DispatchEntry>({
        DispatchMethod<&Interface::Clone>(L"Clone", 1),
        DispatchPropertyGet<&Interface::get_name>(L"name", 2),
        DispatchPropertyPut<&Interface::put_name>(L"name", 2),
        DispatchPropertyGet<&Interface::get_uri>(L"uri", 3),
        DispatchPropertyPut<&Interface::put_uri>(L"uri", 3),
        DispatchPropertyGet<&Interface::get_text>(L"text", 4),
        DispatchPropertyPut<&Interface::put_text>(L"text", 4),
        DispatchPropertyGet<&Interface::get_SourceType>(L"SourceType", 5),
        DispatchPropertyPut<&Interface::put_SourceType>(L"SourceType", 5),
        DispatchMethod<&Interface::AddAttribute>(L"AddAttribute", 6),
        DispatchMethod<&Interface::InsertAttributeAt>(L"InsertAttributeAt", 7),
        DispatchMethod<&Interface::RemoveAttributeAt>(L"RemoveAttributeAt", 8),
        DispatchMethod<&Interface::GetAttributeCount>(L"GetAttributeCount", 9),
        DispatchMethod<&Interface::GetAttribute>(L"GetAttribute", 10),
    });
}

inline constexpr auto LumaroDBElementDispatch = LumaroDBElementEntries<ILumaroDBElement>();

// Joins the 14 shared entries and the object's 12 into one table of 26 at compile time. Its own
// numbers start at 11, right after the shared ones; a new shared member numbered 11 would collide
// with Class.
inline constexpr auto LumaroDBObjectDispatch = [] {
    auto element = LumaroDBElementEntries<ILumaroDBObject>();
    auto object = std::to_array<DispatchEntry>({
        DispatchPropertyGet<&ILumaroDBObject::get_Class>(L"Class", 11),
        DispatchPropertyPut<&ILumaroDBObject::put_Class>(L"Class", 11),
        DispatchPropertyGet<&ILumaroDBObject::get_id>(L"id", 12),
        DispatchPropertyGet<&ILumaroDBObject::get_parentId>(L"parentId", 13),
        DispatchMethod<&ILumaroDBObject::IsContainer>(L"IsContainer", 14),
        DispatchMethod<&ILumaroDBObject::SetContainer>(L"SetContainer", 15),
        DispatchMethod<&ILumaroDBObject::GetCChild>(L"GetCChild", 16),
        DispatchMethod<&ILumaroDBObject::AddElement>(L"AddElement", 17),
        DispatchMethod<&ILumaroDBObject::InsertElementAt>(L"InsertElementAt", 18),
        DispatchMethod<&ILumaroDBObject::RemoveElementAt>(L"RemoveElementAt", 19),
        DispatchMethod<&ILumaroDBObject::GetElementCount>(L"GetElementCount", 20),
        DispatchMethod<&ILumaroDBObject::GetElement>(L"GetElement", 21),
    });
    // The sizes can be used as a template argument although the two arrays are not constexpr,
    // since size() does not read their elements. The braces give each entry a value before the
    // loops overwrite it, which requires DispatchEntry to be default constructible.
    std::array<DispatchEntry, element.size() + object.size()> all{};
    for (std::size_t i = 0; i < element.size(); ++i)
        all[i] = element[i];
    // The offset places get_Class at index 14 and GetElement at 25, the last slot.
    for (std::size_t i = 0; i < object.size(); ++i)
        all[element.size() + i] = object[i];
    return all;
}();

// Numbers are scoped to their interface: 4 is value here but text on an element.
inline constexpr DispatchEntry LumaroDBAttributeDispatch[] = {
    DispatchMethod<&ILumaroDBAttribute::Clone>(L"Clone", 1),
    DispatchPropertyGet<&ILumaroDBAttribute::get_name>(L"name", 2),
    DispatchPropertyPut<&ILumaroDBAttribute::put_name>(L"name", 2),
    DispatchPropertyGet<&ILumaroDBAttribute::get_uri>(L"uri", 3),
    DispatchPropertyPut<&ILumaroDBAttribute::put_uri>(L"uri", 3),
    DispatchPropertyGet<&ILumaroDBAttribute::get_value>(L"value", 4),
    DispatchPropertyPut<&ILumaroDBAttribute::put_value>(L"value", 4),
};

// AddElement is 2 in this table and 17 on an object, so a DISPID looked up on one must not be used
// on the other.
inline constexpr DispatchEntry LumaroDBElementListDispatch[] = {
    DispatchPropertyGet<&ILumaroDBElementList::get__NewEnum>(L"_NewEnum", DISPID_NEWENUM),
    DispatchPropertyGet<&ILumaroDBElementList::get_Count>(L"Count", 1),
    DispatchPropertyGet<&ILumaroDBElementList::get_Item>(L"Item", DISPID_VALUE),
    DispatchMethod<&ILumaroDBElementList::AddElement>(L"AddElement", 2),
};
