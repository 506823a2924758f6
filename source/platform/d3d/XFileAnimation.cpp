/*
 * Plays keyframes on the frames of a loaded hierarchy. CreateAnimationController pairs an
 * animation that has keys with the frame it names and copies its keys into a track. AdvanceTime
 * then turns the seconds gathered so far into ticks, wraps them at the end of the longest track
 * and writes a new local matrix into each track's frame. The tracks hold plain pointers into the
 * hierarchy, so the frames must outlive the controller, while the file content may be dropped at
 * once. Neither building nor resetting the controller moves a frame; the next AdvanceTime does.
 */
#include "platform/d3d/XFileAnimation.h"

#include "platform/com/ComObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

struct Quaternion {
    float x, y, z, w;
};

// Searches depth first and returns the first match; recursion goes only into children, siblings
// are walked in the loop. A frame without a name never matches, but its children are still
// searched.
D3DXFRAME* FindFrame(D3DXFRAME* frame, const std::string& name)
{
    for (; frame != nullptr; frame = frame->pFrameSibling) {
        if (frame->Name != nullptr && name == frame->Name)
            return frame;
        if (D3DXFRAME* found = FindFrame(frame->pFrameFirstChild, name))
            return found;
    }
    return nullptr;
}

// The rotation matrix of a unit quaternion, for row vectors.
D3DXMATRIX RotationOf(const Quaternion& q)
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    // A quarter turn about z, q = (0, 0, 0.7071, 0.7071), gives the first row (0, 1, 0): the row
    // vector (1, 0, 0) turns to (0, 1, 0). Swapping the signs of the w terms would turn the other
    // way.
    m.m[0][0] = 1 - 2 * (q.y * q.y + q.z * q.z);
    m.m[0][1] = 2 * (q.x * q.y + q.z * q.w);
    m.m[0][2] = 2 * (q.x * q.z - q.y * q.w);
    m.m[1][0] = 2 * (q.x * q.y - q.z * q.w);
    m.m[1][1] = 1 - 2 * (q.x * q.x + q.z * q.z);
    m.m[1][2] = 2 * (q.y * q.z + q.x * q.w);
    m.m[2][0] = 2 * (q.x * q.z + q.y * q.w);
    m.m[2][1] = 2 * (q.y * q.z - q.x * q.w);
    m.m[2][2] = 1 - 2 * (q.x * q.x + q.y * q.y);
    return m;
}

Quaternion Normalised(Quaternion q)
{
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // A key of four zeros has no direction to keep; it becomes the identity instead of dividing by
    // zero.
    if (length == 0)
        return {0, 0, 0, 1};
    return {q.x / length, q.y / length, q.z / length, q.w / length};
}

Quaternion Slerp(Quaternion a, Quaternion b, float t)
{
    float cosine = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // The shorter way round.
    if (cosine < 0) {
        // A quaternion and its negative are the same rotation, so turning b's sign changes only
        // the path taken.
        b = {-b.x, -b.y, -b.z, -b.w};
        cosine = -cosine;
    }
    float wa = 1 - t;
    float wb = t;
    // Close to 1 the sine nears zero and the division would blow up, so the plain linear weights
    // stay and Normalised restores the length. At cosine 0 and t 0.5 both weights are sin(45
    // degrees) / 1 = 0.7071.
    if (cosine < 0.9999f) {
        const float angle = std::acos(cosine);
        const float sine = std::sin(angle);
        wa = std::sin((1 - t) * angle) / sine;
        wb = std::sin(t * angle) / sine;
    }
    return Normalised({wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w});
}

// The keys on both sides of the time and how far between them it lies.
struct KeySpan {
    const XKey* before;
    const XKey* after;
    float fraction;
};

// Needs at least one key, sorted by time. With keys at 0, 10 and 20, tick 15 gives the keys at 10
// and 20 and the fraction 0.5; a time outside the keys holds the first or last one.
KeySpan SpanAt(const std::vector<XKey>& keys, double ticks)
{
    const auto later =
        std::upper_bound(keys.begin(), keys.end(), ticks, [](double time, const XKey& key) { return time < key.time; });
    if (later == keys.begin())
        return {&keys.front(), &keys.front(), 0};
    if (later == keys.end())
        return {&keys.back(), &keys.back(), 0};
    const XKey& before = *(later - 1);
    // Never zero, even with keys of equal time: upper_bound finds a key strictly later than ticks,
    // and the one before it is not later.
    const double length = static_cast<double>(later->time) - before.time;
    return {&before, &*later, static_cast<float>((ticks - before.time) / length)};
}

D3DVECTOR Lerp3(const std::vector<XKey>& keys, double ticks, D3DVECTOR none)
{
    if (keys.empty())
        return none;
    const KeySpan span = SpanAt(keys, ticks);
    const auto at = [&](int i) {
        return span.before->values[i] + (span.after->values[i] - span.before->values[i]) * span.fraction;
    };
    return {at(0), at(1), at(2)};
}

struct Track {
    D3DXFRAME* frame;
    XAnimation keys;
};

class AnimationController : public ComObject<ID3DXAnimationController> {
public:
    AnimationController(std::vector<Track> tracks, double ticksPerSecond)
            : tracks_(std::move(tracks)),
              ticksPerSecond_(ticksPerSecond)
    {
        // Keys are sorted, so the last one has a track's greatest time. Shorter tracks hold their
        // last key until the longest one ends and all start over together.
        for (const Track& track : tracks_) {
            for (const auto* keys : {&track.keys.rotation, &track.keys.scale, &track.keys.position, &track.keys.matrix})
                if (!keys->empty())
                    period_ = std::max(period_, static_cast<double>(keys->back().time));
        }
    }

    HRESULT ResetTime() override
    {
        time_ = 0;
        return D3D_OK;
    }

    HRESULT AdvanceTime(double seconds, void* callbackHandler) override
    {
        if (callbackHandler != nullptr || !std::isfinite(seconds))
            return D3DERR_INVALIDCALL;
        time_ += seconds;
        // With a period of 20, tick 45 plays as 5 and tick 20 as 0. Time before the start plays as
        // tick 0, and a period of 0 skips fmod, which would give NaN.
        const double ticks = period_ > 0 ? std::fmod(std::max(0.0, time_ * ticksPerSecond_), period_) : 0;
        for (Track& track : tracks_)
            track.frame->TransformationMatrix = MatrixAt(track.keys, ticks);
        return D3D_OK;
    }

private:
    static D3DXMATRIX MatrixAt(const XAnimation& keys, double ticks)
    {
        // Matrix keys take precedence over the other three kinds and are not blended: the nearer
        // key is used whole, the later one at exactly half way.
        if (!keys.matrix.empty()) {
            const KeySpan span = SpanAt(keys.matrix, ticks);
            const XKey& nearer = span.fraction < 0.5f ? *span.before : *span.after;
            D3DXMATRIX matrix;
            // Copies 16 floats, which the file reader guarantees by refusing a matrix key with any
            // other count.
            std::memcpy(matrix.m, nearer.values.data(), sizeof matrix.m);
            return matrix;
        }
        Quaternion rotation{0, 0, 0, 1};
        if (!keys.rotation.empty()) {
            const KeySpan span = SpanAt(keys.rotation, ticks);
            // The file writes w first.
            const auto quaternion = [](const XKey& key) {
                return Normalised({key.values[1], key.values[2], key.values[3], key.values[0]});
            };
            rotation = Slerp(quaternion(*span.before), quaternion(*span.after), span.fraction);
        }
        const D3DVECTOR scale = Lerp3(keys.scale, ticks, {1, 1, 1});
        const D3DVECTOR position = Lerp3(keys.position, ticks, {0, 0, 0});
        D3DXMATRIX scaling, translation, result;
        D3DXMatrixScaling(&scaling, scale.x, scale.y, scale.z);
        D3DXMatrixTranslation(&translation, position.x, position.y, position.z);
        const D3DXMATRIX turning = RotationOf(rotation);
        // With row vectors the left factor acts first: scale, then turn, then move. The position
        // is therefore neither scaled nor turned.
        D3DXMatrixMultiply(&result, &scaling, &turning);
        D3DXMatrixMultiply(&result, &result, &translation);
        return result;
    }

    std::vector<Track> tracks_;
    double ticksPerSecond_;
    double period_ = 0;
    double time_ = 0;
};

}

HRESULT CreateAnimationController(D3DXFRAME* root, const XFileContent& content, ID3DXAnimationController** controller)
{
    *controller = nullptr;
    std::vector<Track> tracks;
    for (const XAnimation& animation : content.animations) {
        // A track without keys would make MatrixAt return the identity and wipe out the frame's
        // own transform.
        const bool hasKeys = !animation.rotation.empty() || !animation.scale.empty() || !animation.position.empty()
            || !animation.matrix.empty();
        if (D3DXFRAME* frame = FindFrame(root, animation.frame); frame != nullptr && hasKeys)
            tracks.push_back({frame, animation});
    }
    ComPtr<AnimationController> object = MakeComObject<AnimationController>(std::move(tracks), content.ticksPerSecond);
    if (!object)
        return E_OUTOFMEMORY;
    *controller = object.Detach();
    return D3D_OK;
}
