#pragma once
// The drives that hold playable discs or network media, as page scripts list them
// (ILumaroDrives): every optical and every network drive, in mount order, named by its
// mount point, or by its device node ("/dev/sr0") while an optical drive has nothing
// mounted. Each record has a disc type and a media-info item; a new drive starts as an
// "object.item.unknowndrive" item whose title and "res" are its path, and a lookup on
// the application's lookup queue asks the player what is in it. Finished lookups come
// back to the UI thread through the list's hidden "LumaroDrivesWindow" and update their
// drive (one still in the list) and call the page's OnChange. A drive change the player
// reports rebuilds the list (records of drives that stay keep their type and item until
// their new lookup ends) and calls OnChange. Eject and Close move optical drive trays;
// a negative index means the first optical drive.
//
// Created, called and released on the UI thread.
#include "Lumaro/library/AppObject.h"
#include "platform/devices/OpticalTrays.h"

class Drives final : public ComObject<DispatchImpl<ILumaroDrives, LumaroDrivesDispatch>> {
public:
    // A list owned by (and holding) owner, built from the owner's drive list, following
    // the player's drive changes; player and onChange may be null.
    static HRESULT Create(AppObject* owner, IPlayerServices* player, IDispatch* onChange, TrayControl& trays,
                          ILumaroDrives** drives);
    ~Drives() override;

    HRESULT get_Count(LONG* pc) override;
    // E_INVALIDARG outside the records.
    HRESULT GetDrivePath(LONG iitem, BSTR* pbstr) override;
    HRESULT GetType(LONG iitem, LONG* pdtype) override;
    // E_INVALIDARG for an index at or past the count; a tray that cannot move is ignored.
    HRESULT Eject(LONG iitem) override;
    HRESULT Close(LONG iitem) override;
    // The record's item with a reference; a null out pointer is S_OK.
    HRESULT GetMediaInfo(LONG iitem, ISearchResultItem** ppinfo) override;

    // The "LumaroDrivesWindow" class's procedure.
    static LRESULT WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    class ChangeRelay;
    struct Record {
        std::wstring path;
        // Empty for a drive without a tray (a network drive).
        std::string trayDevice;
        LONG type = 0;
        ComPtr<ISearchResultItem> mediaInfo;
    };

    HRESULT Init(AppObject* owner, IPlayerServices* player, IDispatch* onChange, TrayControl& trays);
    void Refresh();
    void OnDrivesChanged();
    void OnDriveInfo(const LookupJob& job);
    void CallOnChange();
    HRESULT MoveTray(LONG iitem, bool open);
    void QueueLookup(const std::wstring& path);
    bool InRange(LONG index) const { return index >= 0 && static_cast<std::size_t>(index) < records_.size(); }

    ComPtr<AppObject> owner_;
    ComPtr<IPlayerServices> player_;
    ComPtr<IDispatch> onChange_;
    ComPtr<ChangeRelay> relay_;
    TrayControl* trays_ = nullptr;
    HWND window_ = nullptr;
    std::vector<Record> records_;
};
