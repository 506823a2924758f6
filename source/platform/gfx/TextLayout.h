#pragma once
// One text laid out in a layout rectangle with pango, as Graphics measures and draws
// it: a margin of 1/6 em inside the rectangle's left and right sides, alignment by
// the format (mirrored for right-to-left text), single lines without width unless
// they are trimmed with an ellipsis, wrapped lines at word or character boundaries.
// The shaped lines are kept per thread and shared by layouts that differ only where
// the rectangle sits (or in its size, where the size does not change the lines): the
// measures and draws of one text lay it out once.
#include <cairo.h>
#include <pango/pango.h>

#include <memory>
#include <string_view>

#include "platform/gfx/Font.h"
#include "platform/gfx/GObjectPtr.h"
#include "platform/gfx/Region.h"
#include "platform/gfx/StringFormat.h"

struct ShapedText;

class TextLayout {
public:
    // Lays the text out for drawing under the world transform.
    static HRESULT Create(const cairo_matrix_t& world, std::wstring_view text, const Font& font,
                          const RectF& layoutRect, const StringFormat& format, TextRenderingHint hint,
                          std::unique_ptr<TextLayout>* layout);

    // Draws with the context's source and operator, within the layout rectangle.
    void Show(cairo_t* cr) const;
    // The box the text takes in world units, margins included, within the layout
    // rectangle.
    RectF BoundingBox() const { return box_; }
    // Lines that fit whole in the rectangle's height, and the characters they hold.
    int LinesFilled() const { return linesFilled_; }
    int CodepointsFitted() const { return codepointsFitted_; }
    // The cells of the range's characters in world units.
    void MeasureRange(const CharacterRange& range, Region* region) const;

private:
    TextLayout() = default;
    void Place(const Font& font, const RectF& layoutRect, const StringFormat& format);
    int CharacterAt(int byteIndex) const;

    std::shared_ptr<const ShapedText> shaped_;
    cairo_matrix_t textMatrix_{};
    RectF layoutRect_;
    double widthScale_ = 1.0;
    double x_ = 0;
    double y_ = 0;
    RectF box_;
    int linesFilled_ = 0;
    int codepointsFitted_ = 0;
};
