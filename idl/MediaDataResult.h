#pragma once
// The result of a media-data lookup: the properties every server keeps for one media
// id, merged into one object. GetMergedObject gives a deep copy, or nothing before the
// first answer.
#include "platform/com/Unknown.h"

#include <memory>

class MediaObject;

struct IMediaDataResult : IUnknown {
    static constexpr GUID Iid = MakeGuid("DC4D8E0B-54DA-44C6-84B1-428D64994FE7");

    virtual HRESULT SetListener(IUnknown* listener) = 0;
    virtual HRESULT Cancel() = 0;
    virtual HRESULT GetMergedObject(std::unique_ptr<MediaObject>* copy) = 0;
};
