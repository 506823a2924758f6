#pragma once
// The remote playlist query (the manager's StartRemoteQuery): fetches a playlist from a
// URL through the local resource service of the manager's first server, reads it with
// the playlist readers (reader by MIME type, else by the URL's extension; relative
// entries against the URL's folder) and delivers its audio and video entries, titled
// as the playlist titles them, as results. "done" comes once, after the last result:
// when the fetch or the read ends, an end marker follows the entries through the queue.
#include "idl/CancelToken.h"
#include "idl/QuerySink.h"
#include "idl/ResourceTransferSink.h"
#include "idl/ResultList.h"
#include "medialib/metadata/playlists/PlaylistEntrySink.h"
#include "platform/com/ComObject.h"
#include "upnp/manager/DeliveredResultList.h"
#include "upnp/manager/ManagerCore.h"
#include "upnp/manager/ProgressWindow.h"

#include <memory>
#include <string>

class RemoteQuery final : public ComObject<DeliveredResultList<IResultList>, IResourceTransferSink>,
                          public IProgressWindowSink,
                          private PlaylistEntrySink {
public:
    RemoteQuery();
    ~RemoteQuery() override;

    // The window on the calling thread, which drains the results; E_FAIL without one.
    HRESULT OpenWindow();
    // Raises the pending count and fetches the URL; E_UNEXPECTED without a server, S_OK
    // and nothing fetched when it has no local resource service.
    HRESULT Start(ManagerCore& manager, const std::wstring& url, IQuerySink* sink, ICancelToken* cancel);

    // Lowers the pending count as a finished fetch would; the other reads are
    // DeliveredResultList's.
    HRESULT Cancel() override;

    HRESULT OnError(IUnknown* owner, HRESULT result) override;
    HRESULT ResourceCopied(IUnknown*) override { return S_OK; }
    HRESULT ResourceMoved(IUnknown*) override { return S_OK; }
    HRESULT ResourceStreamReady(IUnknown* owner, IStream* stream, const std::wstring& mimeType) override;

    void OnMessage(UINT, WPARAM, LPARAM) override
    {
        // A listener, or a message delivered while the queue drains, may let it go; and a
        // message that comes while another thread releases the last reference finds it
        // going (its destructor waits for this message, then closes the window).
        const ComPtr<RemoteQuery> alive = ReferenceIfAlive(this);
        if (!alive)
            return;
        delivery_.Drain(window_);
    }
    void OnTimer(UINT_PTR) override {}

private:
    void AddEntry(std::wstring_view title, std::wstring_view url) override;
    void SetMovieSet(DWORD) override {}

    HWND window_ = nullptr;
    std::wstring extension_;
    std::wstring folder_;
    ComPtr<ICancelToken> cancel_;
};

// The factory protocol's window step for the query.
inline HRESULT CreateWindowFor(RemoteQuery& query)
{
    return query.OpenWindow();
}
