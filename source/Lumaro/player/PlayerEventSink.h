#pragma once
// The back channel of the playback engine and of the slideshow into the player, in
// slot order. Not reference counted; the player outlives both.
#include "idl/OSDScreenMode.h"
#include "platform/com/HResult.h"

struct IDirect3DDevice9;
struct ISearchResultItem;
struct ISearchResultItemData;

struct IPlayerEventSink {
    // Display method 0: the frame's output restore; 2: Resume(0); otherwise the method.
    virtual HRESULT RestoreOutput() = 0;
    virtual HRESULT FireEvent(const wchar_t* name) = 0;
    virtual OSDScreenMode GetDisplayMethod() = 0;
    // The frame's Direct3D device with one reference.
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    // The frame's four video overscan margins as fractions.
    virtual HRESULT GetOverscan(float* left, float* right, float* top, float* bottom) = 0;
    // The library's usage data of the item, without cancelling.
    virtual HRESULT GetMediaData(ISearchResultItem* item, ISearchResultItemData** data) = 0;
    // The slideshow behind audio ended.
    virtual void EndBackgroundSlideshow() = 0;

protected:
    ~IPlayerEventSink() = default;
};
