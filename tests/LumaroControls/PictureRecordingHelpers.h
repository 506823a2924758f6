#pragma once
// The recording drawing service's picture objects. Each is numbered in the order the
// service made it and logs into the service's log (image, mask, mat and font fields are
// the test site's names, "-" for none):
//   "P<n> request <path>/<from> mask <mask> mat <mat>[/<second mat>] -> ready|loading|failed"
//   "P<n> text '<text>' <font> mask <mask> <w>x<h> angle <a> shift <x>,<y>"
//   "P<n> draw <x>,<y> L<layer>"
//   "P<n> invalidate"
// A picture is ready at its first request unless the service's loads say otherwise; an
// object counts the requests for the same path, and starts again after InvalidateCache.
#include "idl/PictureObject.h"

#include <map>
#include <string>
#include <vector>

namespace controls_test {

// How requests for one path are answered: S_FALSE (loading) for the first loading
// requests, then S_OK; a failure answers every request.
struct PictureLoad {
    int loadingRequests = 0;
    HRESULT failure = S_OK;
};

// The geometry of a picture request, for the tests that check what a control hands on.
struct PictureGeometry {
    LONG width = 0;
    LONG height = 0;
    LONG margins[4] = {};
    LONG marginMask = 0;
    LONG matMargins[4] = {};
    LONG perspectiveLeft[2] = {};
    LONG perspectiveRight[2] = {};
    bool keepAspect = false;
    bool thumbnail = false;

    bool operator==(const PictureGeometry&) const = default;
};

// What the drawing service's picture objects share: the log they write into, how their
// paths load, how many live, and the geometry of the last request.
struct PictureRecords {
    explicit PictureRecords(std::vector<std::string>& serviceLog) : log(serviceLog) {}

    std::vector<std::string>& log;
    std::map<std::wstring, PictureLoad> loads;
    int made = 0;
    int alive = 0;
    PictureGeometry lastGeometry;
};

// A new picture object that records into records, keeping their owner alive.
HRESULT MakeRecordingPicture(PictureRecords& records, IUnknown* owner, IOsdPictureObject** picture);

} // namespace controls_test
