#pragma once
// The progress sink of an asynchronous request: Started when its first piece of work
// begins, Update while results arrive, Finished when nothing is outstanding. The
// manager's requests call Started and Finished with their own lock held, on whichever
// thread takes a server on or finishes one (the caller's, the UPnP worker, a SOAP
// worker): an implementation guards itself and never waits on the request.
#include "platform/com/Unknown.h"

struct IQuerySink : IUnknown {
    static constexpr GUID Iid = MakeGuid("229E97D6-A260-427C-A06C-9C4918507AE3");

    virtual HRESULT Started() = 0;
    virtual HRESULT Update() = 0;
    virtual HRESULT Finished() = 0;
};
