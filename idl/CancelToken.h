#pragma once
// A requester's cancellation token, handed to the requests and actions made for it;
// answers from any thread.
#include "platform/com/Unknown.h"

struct ICancelToken : IUnknown {
    static constexpr GUID Iid = MakeGuid("45A190E4-575C-46D1-BB06-5DE9EBFF65E3");

    virtual HRESULT IsCancelled(BOOL* cancelled) = 0;
};
