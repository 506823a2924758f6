/*
 * Keeps the optical and network drives for page scripts and fills in their contents as lookups
 * finish. Refresh rebuilds records_ from the owner's drives and, when there is a player, queues a
 * lookup for each. A finished job reaches the hidden window as WM_DRIVE_INFO, and OnDriveInfo
 * matches it to a record by path, then calls the script's handler. The index methods read records_
 * as it stands, so an index may name another drive after a refresh.
 */
#include "Lumaro/library/folders/Drives.h"

#include "Lumaro/library/items/BrowseItem.h"
#include "medialib/didl/MediaObject.h"
#include "platform/text/Utf.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"

// Forwards the player's drive changes to the list while it lives. The player may keep a
// reference to it; the list detaches it when it goes, so no cycle keeps the list alive.
class Drives::ChangeRelay final : public ComObject<IDriveChangeListener> {
public:
    explicit ChangeRelay(Drives* list) : list_(list) {}
    HRESULT OnDrivesChanged() override
    {
        // Null once the list has gone, so a late call from a player that still holds the relay
        // does nothing.
        if (list_)
            list_->OnDrivesChanged();
        return S_OK;
    }
    void Detach() { list_ = nullptr; }

private:
    Drives* list_;
};

namespace {

// wParam is read as a pointer to a LookupJob, which must stay valid until the message has been
// handled.
constexpr UINT WM_DRIVE_INFO = WM_USER;
constexpr UINT WM_CLOSE_DRIVES_WINDOW = WM_USER + 1;

// The item of a drive whose content is not known yet.
ComPtr<ISearchResultItem> UnknownDriveItem(AppObject* owner, const std::wstring& path)
{
    auto object = std::make_unique<MediaObject>();
    object->name.SetText(L"item");
    object->upnpClass.SetText(L"object.item.unknowndrive");
    object->AddTextElement(L"dc:title", path);
    object->AddTextElement(L"res", path);
    ComPtr<ISearchResultItem> item;
    BrowseItem::Create(owner, nullptr, std::move(object), item.GetAddressOf());
    return item;
}

} // namespace

HRESULT Drives::Create(AppObject* owner, IPlayerServices* player, IDispatch* onChange, TrayControl& trays,
                       ILumaroDrives** drives)
{
    if (!drives)
        return E_POINTER;
    *drives = nullptr;
    ComPtr<Drives> created = MakeComObject<Drives>();
    if (!created)
        return E_OUTOFMEMORY;
    // created holds the only reference the caller relies on so far, so a failed Init drops the
    // list and runs its destructor on whatever was set up.
    HRESULT hr = created->Init(owner, player, onChange, trays);
    if (FAILED(hr))
        return hr;
    return created->QueryInterface(ILumaroDrives::Iid, reinterpret_cast<void**>(drives));
}

HRESULT Drives::Init(AppObject* owner, IPlayerServices* player, IDispatch* onChange, TrayControl& trays)
{
    owner_ = owner;
    player_ = player;
    onChange_ = onChange;
    trays_ = &trays;
    // The last argument reaches WindowProcedure in WM_NCCREATE, which ties the window to this
    // list. The window must exist before Refresh, because each lookup job takes it as its reply
    // window.
    window_ =
        CreateWindowExW(0, L"LumaroDrivesWindow", L"LumaroDrives", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, this);
    if (!window_)
        return E_FAIL;
    relay_ = MakeComObject<ChangeRelay>(this);
    if (!relay_)
        return E_OUTOFMEMORY;
    if (player_)
        player_->AddListener(relay_.Get());
    // Comes last, as it needs the owner, the player and the window. This first fill does not call
    // OnChange.
    Refresh();
    return S_OK;
}

Drives::~Drives()
{
    // Each member is tested because Init may have stopped early. Detaching first cuts the relay
    // off even if the player keeps its reference to it.
    if (relay_) {
        relay_->Detach();
        if (player_)
            player_->RemoveListener(relay_.Get());
    }
    // Sent, not posted: the window is destroyed before this call returns, so no later
    // WM_DRIVE_INFO can find the pointer to this dead list.
    if (window_)
        SendMessageW(window_, WM_CLOSE_DRIVES_WINDOW, 0, 0);
}

LRESULT Drives::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NCCREATE:
        // Stores the list for later messages, then breaks out to DefWindowProcW, whose nonzero
        // answer lets the creation go on.
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams));
        break;
    case WM_DRIVE_INFO:
        if (auto* list = reinterpret_cast<Drives*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
            list->OnDriveInfo(*reinterpret_cast<const LookupJob*>(wParam));
        return 1;
    case WM_CLOSE_DRIVES_WINDOW:
        DestroyWindow(window);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void Drives::Refresh()
{
    std::vector<Record> old = std::move(records_);
    records_.clear();
    for (const Drive& drive : owner_->ListMachineDrives()) {
        if (drive.kind != DriveKind::CdRom && drive.kind != DriveKind::Remote)
            continue;
        Record record;
        record.path = Utf8ToWide(drive.mountPoint.empty() ? drive.deviceNode : drive.mountPoint);
        if (drive.kind == DriveKind::CdRom)
            record.trayDevice = drive.deviceNode;
        // Matches by path, so an optical drive whose name changes from "/dev/sr0" to a mount point
        // counts as new and starts as unknown again.
        auto kept = std::find_if(old.begin(), old.end(), [&](const Record& r) { return r.path == record.path; });
        if (kept != old.end()) {
            record.type = kept->type;
            record.mediaInfo = kept->mediaInfo;
        } else {
            record.mediaInfo = UnknownDriveItem(owner_.Get(), record.path);
        }
        records_.push_back(std::move(record));
        // Drives that stayed are looked up again too, since the same path may hold another disc by
        // now.
        QueueLookup(records_.back().path);
    }
}

void Drives::QueueLookup(const std::wstring& path)
{
    if (!player_)
        return;
    auto job = std::make_unique<LookupJob>();
    job->replyWindow = window_;
    job->player = player_;
    // The job names its drive by path, not by index or record pointer, because a Refresh may
    // replace records_ before the reply comes.
    job->drivePath = Bstr(path);
    player_->GetCdDrivePath(&job->playingCdDrive);
    owner_->Lookups().Add(std::move(job));
}

void Drives::OnDrivesChanged()
{
    Refresh();
    CallOnChange();
}

void Drives::OnDriveInfo(const LookupJob& job)
{
    ComPtr<ISearchResultItem> item;
    // If no item can be made, the record keeps its earlier type and item and OnChange is not
    // called.
    if (!player_
        || FAILED(player_->MakeDiscItem(job.drivePath.Get(), job.kind, job.identity.Get(), &job.data, job.label.Get(),
                                        item.GetAddressOf())))
        return;
    const std::wstring_view path = job.drivePath.view();
    auto found = std::find_if(records_.begin(), records_.end(), [&](const Record& r) { return r.path == path; });
    // A drive that left the list meanwhile changes nothing.
    if (found == records_.end())
        return;
    found->type = job.kind;
    found->mediaInfo = item;
    CallOnChange();
}

void Drives::CallOnChange()
{
    if (!onChange_)
        return;
    DISPPARAMS none{};
    Variant result;
    // Member 0 is the default member, which for a script function means calling the function
    // itself. The outcome is ignored, so a failing handler does not disturb the list.
    onChange_->Invoke(0, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr);
}

HRESULT Drives::get_Count(LONG* pc)
{
    if (!pc)
        return E_POINTER;
    *pc = static_cast<LONG>(records_.size());
    return S_OK;
}

HRESULT Drives::GetDrivePath(LONG iitem, BSTR* pbstr)
{
    if (!pbstr)
        return E_POINTER;
    if (!InRange(iitem))
        return E_INVALIDARG;
    return Bstr(records_[iitem].path).CopyTo(pbstr);
}

HRESULT Drives::GetType(LONG iitem, LONG* pdtype)
{
    if (!pdtype)
        return E_POINTER;
    if (!InRange(iitem))
        return E_INVALIDARG;
    *pdtype = records_[iitem].type;
    return S_OK;
}

HRESULT Drives::MoveTray(LONG iitem, bool open)
{
    // Only the upper bound is refused here. With two records, 2 gives E_INVALIDARG, while -1 goes
    // on to the tray layer with an empty device name; a record without a tray returns S_OK and
    // moves nothing.
    if (iitem >= static_cast<LONG>(records_.size()))
        return E_INVALIDARG;
    if (iitem < 0)
        trays_->MoveTray("", open);
    else if (!records_[iitem].trayDevice.empty())
        trays_->MoveTray(records_[iitem].trayDevice, open);
    return S_OK;
}

HRESULT Drives::Eject(LONG iitem)
{
    return MoveTray(iitem, true);
}

HRESULT Drives::Close(LONG iitem)
{
    return MoveTray(iitem, false);
}

HRESULT Drives::GetMediaInfo(LONG iitem, ISearchResultItem** ppinfo)
{
    // The index is tested before the pointer, so a bad index fails even when the caller passes
    // null.
    if (!InRange(iitem))
        return E_INVALIDARG;
    if (!ppinfo)
        return S_OK;
    *ppinfo = records_[iitem].mediaInfo.Get();
    // Get() gives a bare pointer, so the caller's reference is added here; the record keeps its
    // own.
    if (*ppinfo)
        (*ppinfo)->AddRef();
    return S_OK;
}
