#pragma once
// The Xcard remote's receiver object (installed separately): its class, the interface
// the host creates it for, and its button event, which arrives through a connection
// point as dispatch member 1 with one integer argument, the receiver's button code.
#include "platform/com/ComObject.h"
#include "platform/com/Dispatch.h"

#include <cstdint>
#include <functional>

inline constexpr CLSID CLSID_XcardRemoteReceiver = MakeGuid("207618B6-27B3-4D86-A0FE-850E0502FBF1");
inline constexpr IID IID_XcardRemoteReceiver = MakeGuid("BD7DE804-B701-4001-9B2E-EB725CE38540");

struct IXcardRemoteEvents : IDispatch {
    static constexpr GUID Iid = MakeGuid("565A8BA5-52BA-4025-BBF3-8CA53F9598D6");
};

// The Xcard button code of a receiver button code; 0 for a code without one.
int32_t XcardButtonOfReceiverCode(int32_t code);

// The host's sink for the receiver's events: hands each button code to the handler.
class XcardRemoteEventSink final : public ComObject<IXcardRemoteEvents> {
public:
    explicit XcardRemoteEventSink(std::function<void(int32_t)> onButton) : onButton_(std::move(onButton)) {}

    HRESULT GetTypeInfoCount(UINT* count) override;
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    // Member 1 with exactly one argument that converts to a 32-bit integer.
    HRESULT Invoke(DISPID dispId, REFIID riid, LCID locale, WORD flags, DISPPARAMS* parameters, VARIANT* result,
                   EXCEPINFO* exception, UINT* argumentError) override;

private:
    std::function<void(int32_t)> onButton_;
};
