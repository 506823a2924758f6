#pragma once
// The process-wide SAX error handler of the DIDL-Lite stream reader: every report
// (fatal error, error, warning) returns S_OK and keeps nothing; a fatal error still
// ends the parse with the reader's failure code. The object lives as long as the
// process; AddRef and Release do not change that.
#include "platform/xml/XmlSax.h"

class SharedSaxErrorHandler final : public ISAXErrorHandler {
public:
    static ISAXErrorHandler* Get();

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }

    HRESULT error(ISAXLocator* locator, const wchar_t* message, HRESULT code) override;
    HRESULT fatalError(ISAXLocator* locator, const wchar_t* message, HRESULT code) override;
    HRESULT warning(ISAXLocator* locator, const wchar_t* message, HRESULT code) override;

private:
    SharedSaxErrorHandler() = default;
};
