#pragma once
// Drawing into a bitmap: rectangles filled with brushes, pictures scaled into
// destination rectangles and text, under a world transform and a clip, with a chosen
// interpolation, compositing mode and smoothing; the state can be saved and restored.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Brush.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/Region.h"
#include "platform/gfx/StringFormat.h"

class DeviceContext;

// A token of Graphics::Save.
using GraphicsState = unsigned;

class Graphics {
public:
    // The bitmap must outlive the graphics object.
    static HRESULT FromImage(Bitmap* target, std::unique_ptr<Graphics>* graphics);
    // On the picture selected into the context, starting with the context's clip.
    // E_INVALIDARG when none is selected; both must outlive the graphics object.
    static HRESULT FromDc(DeviceContext* context, std::unique_ptr<Graphics>* graphics);

    explicit Graphics(Bitmap* target);
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    HRESULT SetInterpolationMode(InterpolationMode mode);
    InterpolationMode GetInterpolationMode() const { return interpolation_; }
    HRESULT SetCompositingMode(CompositingMode mode);
    CompositingMode GetCompositingMode() const { return compositing_; }
    // Accepted and kept; it changes nothing.
    HRESULT SetCompositingQuality(CompositingQuality quality);
    // Anti-aliased or hard edges of rectangles and transformed pictures.
    HRESULT SetSmoothingMode(SmoothingMode mode);

    // The world transform maps drawing coordinates to pixels. Each operation is
    // appended: it applies after the ones already set (scale, then rotate, then
    // translate gives a picture scaled first). Angles are in degrees, positive turning
    // clockwise on the bitmap.
    void ResetTransform();
    void ScaleTransform(float scaleX, float scaleY);
    void RotateTransform(float degrees);
    void TranslateTransform(float offsetX, float offsetY);
    // Replaces the world transform; E_INVALIDARG for a matrix that cannot be inverted.
    HRESULT SetTransform(const Matrix& matrix);
    Matrix GetTransform() const;

    // The clip, in world coordinates under the transform in force when it is set.
    // Setting replaces it, intersecting narrows it; an empty region hides everything.
    void SetClip(const RectF& rectangle);
    void SetClip(const Region& region);
    void IntersectClip(const RectF& rectangle);
    void IntersectClip(const Region& region);
    void ResetClip();

    // Saves transform, clip, modes and hints; Restore brings back that state and
    // forgets it and every state saved after it. E_INVALIDARG for an unknown token.
    GraphicsState Save();
    HRESULT Restore(GraphicsState state);

    HRESULT SetTextRenderingHint(TextRenderingHint hint);
    TextRenderingHint GetTextRenderingHint() const { return textHint_; }

    // Sets every pixel to the straight ARGB colour, whatever the transform.
    HRESULT Clear(std::uint32_t argb);
    // Fills the rectangle, under the transform, with the straight ARGB colour.
    HRESULT FillRectangle(std::uint32_t argb, const Rect& rectangle);
    HRESULT FillRectangle(const Brush& brush, const RectF& rectangle);

    // The whole source scaled into the destination rectangle, under the transform. The
    // source's edge pixels extend outwards, so scaled edges keep their colour.
    HRESULT DrawImage(const Bitmap& source, const Rect& destination);
    // The source rectangle (in pixels) scaled into the destination rectangle.
    HRESULT DrawImage(const Bitmap& source, const RectF& destination, const RectF& sourceRect);

    // Text in the layout rectangle: see TextLayout for margins, alignment and trimming.
    // A null format is the default format. Lines below the rectangle are clipped.
    HRESULT DrawString(std::wstring_view text, const Font& font, const RectF& layoutRect, const StringFormat* format,
                       const Brush& brush);
    // The box the text takes (margins included), the characters and the whole lines that
    // fit; the counts may be null.
    HRESULT MeasureString(std::wstring_view text, const Font& font, const RectF& layoutRect, const StringFormat* format,
                          RectF* boundingBox, int* codepointsFitted = nullptr, int* linesFilled = nullptr);
    // One region per measurable range of the format, in world coordinates;
    // E_INVALIDARG when regionCount differs from the number of ranges.
    HRESULT MeasureCharacterRanges(std::wstring_view text, const Font& font, const RectF& layoutRect,
                                   const StringFormat& format, int regionCount, Region* regions);

private:
    struct SavedState {
        GraphicsState token;
        cairo_matrix_t transform;
        CompositingQuality compositingQuality;
        InterpolationMode interpolation;
        CompositingMode compositing;
        TextRenderingHint textHint;
    };

    HRESULT Status() const;
    void AppendTransform(const cairo_matrix_t& operation);
    void ClipTo(const Region& region);
    void BeginDrawing(const Bitmap* source = nullptr);
    cairo_operator_t Operator() const;

    std::unique_ptr<cairo_t, CairoDeleter> context_;
    cairo_matrix_t transform_;
    CompositingQuality compositingQuality_ = CompositingQualityHighSpeed;
    InterpolationMode interpolation_ = InterpolationModeBilinear;
    CompositingMode compositing_ = CompositingModeSourceOver;
    TextRenderingHint textHint_ = TextRenderingHintSystemDefault;
    std::vector<SavedState> saved_;
    GraphicsState nextToken_ = 1;
};
