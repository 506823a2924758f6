#pragma once
// The module's one served class: makes page controls by type name in the controls
// namespace (ControlFactory) and names the controls' type library. It may be created
// alone or as the inner object of an aggregate: its IUnknown then is the inner,
// non-delegating one, and IControlExtension's three IUnknown operations go to the outer
// object.
#include "LumaroControls/ControlsModule.h"
#include "idl/Extensions.h"

#include <atomic>

class ControlExtension final : public IControlExtension {
public:
    // outer: the aggregating object, or null when created alone.
    explicit ControlExtension(IUnknown* outer);
    ControlExtension(const ControlExtension&) = delete;
    ControlExtension& operator=(const ControlExtension&) = delete;

    // The non-delegating unknown: answers IUnknown (itself) and IControlExtension.
    IUnknown* Inner() { return &inner_; }

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // E_FAIL for a namespace other than exactly the controls namespace or a name the
    // table does not hold (names compare with case); out is written only on success.
    HRESULT CreateControl(BSTR elementName, BSTR nameSpace, IControlElement** control) override;
    HRESULT GetTypeLibInfo(GUID* library, LONG* major, LONG* minor) override;

private:
    class InnerUnknown final : public IUnknown {
    public:
        explicit InnerUnknown(ControlExtension& owner) : owner_(owner) {}
        HRESULT QueryInterface(REFIID riid, void** object) override;
        ULONG AddRef() override;
        ULONG Release() override;

    private:
        ControlExtension& owner_;
    };

    ~ControlExtension() = default;

    InnerUnknown inner_{*this};
    IUnknown* controlling_;
    std::atomic<ULONG> refCount_{0};
    ControlsModuleObject moduleLock_;
};
