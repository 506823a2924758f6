/*
 * Holds the process-wide libxml2 set-up, guarded by a once flag, and the per-thread error handlers
 * that drop whatever they receive.
 */
#include "platform/xml/XmlLibrary.h"

#include <libxml/xmlerror.h>

#include <mutex>

namespace {
xmlParserInputPtr RefuseExternalLoad(const char*, const char*, xmlParserCtxtPtr)
{
    // A null input tells libxml2 that the entity could not be loaded.
    return nullptr;
}

void DiscardGenericError(void*, const char*, ...)
{}

void DiscardStructuredError(void*, xmlErrorPtr)
{}
}

void EnsureXmlLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(RefuseExternalLoad);
    });
}

void SilenceXmlThreadErrors()
{
    // Both settings are per thread in a thread-enabled libxml2.
    xmlSetGenericErrorFunc(nullptr, DiscardGenericError);
    xmlSetStructuredErrorFunc(nullptr, DiscardStructuredError);
}
