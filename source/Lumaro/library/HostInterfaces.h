#pragma once
// What the frame and the player hand the application object when it is created.
//
// The frame host gives the main page engine's progress sink: every search and browse
// reports its waits and queries to it, and asks it whether the user cancelled. The
// player's services answer disc questions for the drive list (called on the lookup
// queue's worker), fill missing metadata of items and raise named page events. All of
// them are called on the UI thread unless said otherwise.
#include "idl/LumaroLibraryObjects.h"
#include "platform/com/Bstr.h"

// The page's view of running queries: a wait is what a synchronous call shows while it
// pumps messages; a query is an asynchronous load.
struct IQueryProgressSink : IUnknown {
    static constexpr GUID Iid = MakeGuid("9C403AF2-5436-4AE6-A816-9472BE49C9A5");
    virtual HRESULT BeginWait() = 0;
    virtual HRESULT EndWait(HRESULT status) = 0;
    virtual HRESULT BeginQuery() = 0;
    // The context is the object the finished query filled (may be null).
    virtual HRESULT EndQuery(IUnknown* context) = 0;
    virtual HRESULT QueryCancel(BOOL* cancelled) = 0;
    virtual HRESULT QueryUpdate() = 0;
};

// The frame, as the application object sees it.
struct IFrameHost : IUnknown {
    static constexpr GUID Iid = MakeGuid("13C018A3-E72C-48C4-A791-019D0C3E93F5");
    // The main page engine's progress sink with a reference added, or null.
    virtual HRESULT GetQueryProgressSink(IQueryProgressSink** sink) = 0;
};

// What the player reads from a disc for the drive list, copied as is.
struct DiscDataBlock {
    BYTE bytes[824];
};

// Told whenever a disc or a drive appears or goes.
struct IDriveChangeListener : IUnknown {
    static constexpr GUID Iid = MakeGuid("8A1C0BD8-1A1D-44A1-9D46-F17A9CD540AA");
    virtual HRESULT OnDrivesChanged() = 0;
};

// The player's services for the library objects.
struct IPlayerServices : IUnknown {
    static constexpr GUID Iid = MakeGuid("A1062BD3-D8BC-4EB8-A43E-48072D34FEEE");
    // The disc kind in a drive and, when item is not null, the item that plays it.
    virtual HRESULT GetDriveItem(BSTR drivePath, LONG* kind, ISearchResultItem** item) = 0;
    // The CD drive the player is playing, null when it plays no CD.
    virtual HRESULT GetCdDrivePath(BSTR* path) = 0;
    // Identifies the disc in a drive: its kind, label, identity and table of contents.
    // Called on a worker thread.
    virtual HRESULT DetectDisc(BSTR drivePath, LONG* kind, BSTR playingCdDrive, BSTR* label, BSTR* identity,
                               DiscDataBlock* data) = 0;
    virtual HRESULT MakeDiscItem(BSTR drivePath, LONG kind, BSTR identity, const DiscDataBlock* data, BSTR label,
                                 ISearchResultItem** item) = 0;
    virtual HRESULT AddListener(IDriveChangeListener* listener) = 0;
    virtual HRESULT RemoveListener(IDriveChangeListener* listener) = 0;
    // Looks up the metadata an item lacks in the background; the item is told when its
    // object changed.
    virtual HRESULT FillMetadata(IUnknown* item) = 0;
    // Raises a named event to the pages (e.g. "flickr.uploaderr").
    virtual HRESULT FireEvent(BSTR name) = 0;
};
