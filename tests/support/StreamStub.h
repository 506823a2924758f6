#pragma once
// The base of test streams that serve one side only: every IStream operation is
// E_NOTIMPL until a stream overrides it (a reader its Read, a target its Write).
// Header-only, so that tests and fuzz targets of any layer can use it without linking.
#include "platform/com/ComObject.h"
#include "platform/com/StreamDefaults.h"

namespace test_support {

class StreamStub : public ComObject<StreamDefaults> {};

} // namespace test_support
