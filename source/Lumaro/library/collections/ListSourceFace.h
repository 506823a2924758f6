#pragma once
// The parts of IListDataSource that the collections holding their own rows answer alike.
// Source is IListDataSource or an interface that extends it; the collection gives the
// count and the row reads.
//
// Advise keeps the control's sink in sinks_ and Unadvise removes it (both answer S_OK);
// the collection tells sinks_ every change after its rows changed. IsLoading answers the
// collection's RowsLoading (nothing is loading unless it says so). Current says how the
// current row is kept: Kept stores any index without checks in currentIndex_ (-1 until
// set); Refused and Ignored keep none (GetCurrentIndex answers kNoCurrentIndexKept) and
// answer SetCurrentIndex with E_NOTIMPL or S_OK. CountInto serves the collection's
// automation Count, which counts the same rows.
#include "Lumaro/library/collections/ListSinkBroadcaster.h"
#include "idl/ListDataSource.h"

enum class CurrentRow { Kept, Refused, Ignored };

template <class Source, CurrentRow Current>
class ListSourceFace : public Source {
public:
    HRESULT Advise(IItemData* sink) override
    {
        sinks_.Advise(sink);
        return S_OK;
    }
    HRESULT Unadvise(IItemData* sink) override
    {
        sinks_.Unadvise(sink);
        return S_OK;
    }
    HRESULT IsLoading(LONG* loading) override
    {
        if (!loading)
            return E_POINTER;
        *loading = RowsLoading();
        return S_OK;
    }
    HRESULT SetCurrentIndex([[maybe_unused]] LONG index) override
    {
        if constexpr (Current == CurrentRow::Kept)
            currentIndex_ = index;
        return Current == CurrentRow::Refused ? E_NOTIMPL : S_OK;
    }
    HRESULT GetCurrentIndex(LONG* index) override
    {
        if (!index)
            return E_POINTER;
        *index = Current == CurrentRow::Kept ? currentIndex_ : kNoCurrentIndexKept;
        return S_OK;
    }

protected:
    HRESULT CountInto(LONG* count)
    {
        if (!count)
            return E_POINTER;
        *count = this->GetCount();
        return S_OK;
    }

    // Non-zero while rows are still expected.
    virtual LONG RowsLoading() { return 0; }

    ListSinkBroadcaster sinks_;
    // Used only where Current is Kept.
    LONG currentIndex_ = -1;
};
