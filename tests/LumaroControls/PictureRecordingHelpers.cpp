/*
 * Makes picture objects that paint nothing and turn each call into a line of text, so a test can
 * compare what a control asked for with expected strings. The pictures made with one
 * PictureRecords share its log, path rules, counters and last geometry, while the count of
 * requests is kept per object. A request updates that count, picks its answer from the path rules,
 * stores the geometry and then logs the result.
 */
#include "LumaroControls/PictureRecordingHelpers.h"

#include "LumaroControls/DrawRecordingHelpers.h"
#include "platform/com/ComObject.h"

#include <algorithm>
#include <iterator>

namespace controls_test {

namespace {

std::string PictureNameOf(const void* handle)
{
    // The handle is read as a null-terminated wide string, so tests must pass names where a
    // control expects image or font handles.
    return handle ? Narrow(static_cast<const wchar_t*>(handle)) : "-";
}

std::string PictureLayerOf(IEffectStack* effects)
{
    if (!effects)
        return "L-";
    // The cast tells a recording layer from another implementation; a foreign layer or a negative
    // index gives "L?", a null one "L-".
    const auto* layer = dynamic_cast<RecordingEffectStack*>(effects);
    if (!layer || layer->Index() < 0)
        return "L?";
    // Built by appending: GCC 12 warns falsely on a literal plus a temporary string.
    std::string name = "L";
    name += std::to_string(layer->Index());
    return name;
}

class RecordingPicture final : public ComObject<IOsdPictureObject> {
public:
    RecordingPicture(PictureRecords& records, IUnknown* owner) : records_(records), owner_(owner)
    {
        name_ = "P";
        // Numbers start at 0 and are not reused when a picture dies, because only alive goes down
        // again.
        name_ += std::to_string(records.made++);
        ++records_.alive;
    }
    // Members are released after this body, so owner_ still holds the records' owner during the
    // decrement.
    ~RecordingPicture() override { --records_.alive; }

    HRESULT Draw(LONG x, LONG y, IEffectStack* layer) override
    {
        records_.log.push_back(name_ + " draw " + std::to_string(x) + "," + std::to_string(y) + " "
                               + PictureLayerOf(layer));
        return S_OK;
    }
    // The clip rectangle is dropped, so the log shows the same line as for Draw.
    HRESULT DrawClipped(LONG x, LONG y, LONG, LONG, LONG, LONG, IEffectStack* layer) override
    {
        return Draw(x, y, layer);
    }
    HRESULT Request(const PictureObjectRequest* request) override
    {
        const std::wstring path = request->path ? request->path : L"";
        // Going back to an earlier path also restarts the count. With loadingRequests 2, requests
        // 1 and 2 answer S_FALSE and the third S_OK.
        if (path != path_) {
            path_ = path;
            requests_ = 0;
        }
        ++requests_;
        const auto load = records_.loads.find(path);
        HRESULT answer = S_OK;
        if (load != records_.loads.end())
            answer = FAILED(load->second.failure)           ? load->second.failure
                : requests_ <= load->second.loadingRequests ? S_FALSE
                                                            : S_OK;
        // Stored whatever the answer, and overwritten by the next request from any picture sharing
        // the records.
        PictureGeometry& geometry = records_.lastGeometry;
        geometry.width = request->width;
        geometry.height = request->height;
        std::copy(std::begin(request->margins), std::end(request->margins), geometry.margins);
        geometry.marginMask = request->marginMask;
        std::copy(std::begin(request->matMargins), std::end(request->matMargins), geometry.matMargins);
        std::copy(std::begin(request->perspectiveLeft), std::end(request->perspectiveLeft), geometry.perspectiveLeft);
        std::copy(std::begin(request->perspectiveRight), std::end(request->perspectiveRight),
                  geometry.perspectiveRight);
        geometry.keepAspect = request->keepAspect != FALSE;
        geometry.thumbnail = request->thumbnail != FALSE;
        const char* state = answer == S_OK ? "ready" : answer == S_FALSE ? "loading" : "failed";
        records_.log.push_back(
            name_ + " request " + Narrow(path.c_str()) + "/" + PictureNameOf(request->fallback) + " mask "
            + PictureNameOf(request->mask) + " mat " + PictureNameOf(request->mat)
            + (request->secondMat && request->secondMat != request->mat ? "/" + PictureNameOf(request->secondMat) : "")
            + " -> " + state);
        return answer;
    }
    HRESULT RequestText(const PictureTextRequest* request) override
    {
        records_.log.push_back(name_ + " text '" + Narrow(request->text) + "' " + PictureNameOf(request->font)
                               + " mask " + PictureNameOf(request->mask) + " " + std::to_string(request->width) + "x"
                               + std::to_string(request->height) + " angle " + std::to_string(request->angle)
                               + " shift " + std::to_string(request->shiftX) + "," + std::to_string(request->shiftY));
        return S_OK;
    }
    // The path stays but its count restarts, so a path with loadingRequests 1 answers S_FALSE once
    // more.
    HRESULT InvalidateCache() override
    {
        records_.log.push_back(name_ + " invalidate");
        requests_ = 0;
        return S_OK;
    }

private:
    PictureRecords& records_;
    // Keeps the records' owner alive while the control holds the picture.
    ComPtr<IUnknown> owner_;
    std::string name_;
    std::wstring path_;
    int requests_ = 0;
};

} // namespace

// Detach hands the reference to the caller, who must release it.
HRESULT MakeRecordingPicture(PictureRecords& records, IUnknown* owner, IOsdPictureObject** picture)
{
    if (!picture)
        return E_POINTER;
    *picture = MakeComObject<RecordingPicture>(records, owner).Detach();
    return S_OK;
}

} // namespace controls_test
