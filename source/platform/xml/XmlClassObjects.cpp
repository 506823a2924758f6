/*
 * Creates one class factory per XML class and registers it with COM in-process, stopping at the
 * first failure.
 */
#include "platform/xml/XmlClassObjects.h"

#include "platform/com/ClassFactory.h"
#include "platform/xml/DomDocument.h"
#include "platform/xml/MxXmlWriter.h"
#include "platform/xml/SaxXmlReader.h"

#include <mutex>

namespace {
template <class T>
HRESULT Register(REFCLSID clsid)
{
    ComPtr<ClassFactory<T>> factory = MakeComObject<ClassFactory<T>>();
    if (!factory)
        return E_OUTOFMEMORY;
    DWORD cookie = 0;
    return CoRegisterClassObject(clsid, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
}
}

HRESULT RegisterXmlClassObjects()
{
    static std::once_flag once;
    // Kept for later callers: if the second registration fails, the third is never tried, and each
    // later call returns that same failure without trying again.
    static HRESULT result = S_OK;
    std::call_once(once, [] {
        result = Register<DomDocument>(CLSID_DOMDocument);
        if (SUCCEEDED(result))
            result = Register<SaxXmlReader>(CLSID_SAXXMLReader);
        if (SUCCEEDED(result))
            result = Register<MxXmlWriter>(CLSID_MXXMLWriter);
    });
    return result;
}
