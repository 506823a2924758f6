#pragma once
// What a server-role action answers through: the media server's SOAP request object
// (and the tests' responder). The action writes its response with begin-response, the
// argument operations and end-response; a Browse or Search Result is written as text into
// the responder's stream, whose first write has the action begin its Result through the
// back pointer. Destroying the action calls ReleaseAction once.
#include "platform/com/Stream.h"

#include <string_view>

class UpnpAction;
struct ServerAddressRecord;

class UpnpResponder {
public:
    virtual ~UpnpResponder() = default;

    virtual HRESULT BeginResponse() = 0;
    virtual HRESULT EndResponse() = 0;
    virtual HRESULT WriteArgument(std::wstring_view name, std::wstring_view text) = 0;
    virtual HRESULT BeginArgument(std::wstring_view name) = 0;
    virtual HRESULT EndArgument(std::wstring_view name) = 0;
    // The action is gone: the back pointer must not be used again.
    virtual void ReleaseAction() = 0;
    // Where the Result text goes.
    virtual IStream* ResultStream() = 0;

    UpnpAction* Action() const { return action_; }
    void SetAction(UpnpAction* action) { action_ = action; }
    // The connection's local address and the web server's port, for resource URLs.
    const ServerAddressRecord* AddressRecord() const { return addressRecord_; }
    // The request came from this machine's own client.
    BOOL IsOwnClient() const { return ownClient_; }

protected:
    UpnpResponder(const ServerAddressRecord* addressRecord, BOOL ownClient)
            : addressRecord_(addressRecord),
              ownClient_(ownClient)
    {}

private:
    UpnpAction* action_ = nullptr;
    const ServerAddressRecord* addressRecord_;
    BOOL ownClient_;
};
