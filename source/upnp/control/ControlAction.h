#pragma once
// What the control point needs of an action object to complete it from a SOAP answer:
// the holder count, the cancel test, the streamed flag, the response reader (fed the
// body of a 200 answer, piece by piece for a streamed action, whole otherwise; a
// failure means the body was refused) and completion with a UPnP code, which the
// action maps to its error and hands to its sink.
#include "platform/com/HResult.h"

#include <cstddef>

class IControlAction {
public:
    virtual void AddHolder() = 0;
    // Destroys the action when the count reaches 0.
    virtual void ReleaseHolder() = 0;
    virtual bool IsCancelled() = 0;
    virtual bool IsStreamed() const = 0;
    virtual HRESULT OnResponseData(const char* bytes, std::size_t count, bool end) = 0;
    virtual void CancelResponse() = 0;
    virtual void Fail(int upnpCode) = 0;

protected:
    ~IControlAction() = default;
};
