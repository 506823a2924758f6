#pragma once
// Registers the class objects of CLSID_DOMDocument, CLSID_SAXXMLReader and
// CLSID_MXXMLWriter, so that CoCreateInstance creates them; once per process (later
// calls do nothing), and never revoked.
#include "platform/com/HResult.h"

HRESULT RegisterXmlClassObjects();
