#pragma once
// The photo uploads waiting or being sent, as pages see them (type library LumaroUIExt).
#include "platform/com/DispatchTable.h"

struct ILumaroFlickrUploadList : IDispatch {
    static constexpr GUID Iid = MakeGuid("0AF71FB4-6B6E-454C-92FE-C8580703FF82");

    virtual HRESULT get_Count(LONG* pc) = 0;
    virtual HRESULT GetItemTitle(LONG iitem, BSTR* pbstr) = 0;
    virtual HRESULT GetItemSize(LONG iitem, float* psize) = 0;
    virtual HRESULT RemoveItem(LONG iitem) = 0;
    virtual HRESULT GetUploadPercent(LONG* pvalue) = 0;
    virtual HRESULT GetUploadTitle(BSTR* pbstr) = 0;
    virtual HRESULT GetUploadRemainingTime(LONG* pcSec) = 0;
    virtual HRESULT Disconnect() = 0;
};

inline constexpr DispatchEntry LumaroFlickrUploadListDispatch[] = {
    DispatchPropertyGet<&ILumaroFlickrUploadList::get_Count>(L"Count", 1),
    DispatchMethod<&ILumaroFlickrUploadList::GetItemTitle>(L"GetItemTitle", 2),
    DispatchMethod<&ILumaroFlickrUploadList::GetItemSize>(L"GetItemSize", 3),
    DispatchMethod<&ILumaroFlickrUploadList::RemoveItem>(L"RemoveItem", 4),
    DispatchMethod<&ILumaroFlickrUploadList::GetUploadPercent>(L"GetUploadPercent", 5),
    DispatchMethod<&ILumaroFlickrUploadList::GetUploadTitle>(L"GetUploadTitle", 6),
    DispatchMethod<&ILumaroFlickrUploadList::GetUploadRemainingTime>(L"GetUploadRemainingTime", 7),
    DispatchMethod<&ILumaroFlickrUploadList::Disconnect>(L"Disconnect", 8),
};
