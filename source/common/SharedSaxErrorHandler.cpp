#include "common/SharedSaxErrorHandler.h"

ISAXErrorHandler* SharedSaxErrorHandler::Get()
{
    static SharedSaxErrorHandler handler;
    return &handler;
}

HRESULT SharedSaxErrorHandler::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    if (riid == IUnknown::Iid || riid == ISAXErrorHandler::Iid) {
        *object = static_cast<ISAXErrorHandler*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT SharedSaxErrorHandler::error(ISAXLocator*, const wchar_t*, HRESULT)
{
    return S_OK;
}

HRESULT SharedSaxErrorHandler::fatalError(ISAXLocator*, const wchar_t*, HRESULT)
{
    return S_OK;
}

HRESULT SharedSaxErrorHandler::warning(ISAXLocator*, const wchar_t*, HRESULT)
{
    return S_OK;
}
