#pragma once
// Graphics: what the renderer draws and what taps hit.
//
// Graphic          colour, raycastTarget, and a tint / fade the widgets set
//                  (colour-tint transitions, toggle checkmarks) without
//                  touching `color`. Drawn colour = color * tint * fade alpha
//                  * CanvasGroup alphas (see ui::DrawItem::color).
// Image            sprite (or overrideSprite), Simple / Sliced / Tiled /
//                  Filled, fill amount 0..1, preserveAspect.
// RawImage         a whole texture with a uv rect.
// Text             plain or rich text with alignment, wrapping, best fit;
//                  Layout() gives the lines the renderer draws.
// Mask, RectMask2D clip their children to their rect.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/texture.h"
#include "engine/ui/layout_interfaces.h"
#include "engine/ui/text_metrics.h"
#include "engine/ui/ui_behaviour.h"

namespace engine {

class Canvas;

class Graphic : public UIBehaviour {
public:
    Color color = Color::white();
    // Whether taps can hit this graphic.
    bool raycastTarget = true;

    // Set by selectables' colour tint; instant (no fade over time).
    void CrossFadeColor(Color target, float duration = 0, bool ignoreTimeScale = true, bool useAlpha = true);
    void CrossFadeAlpha(float alpha, float duration = 0, bool ignoreTimeScale = true);
    Color tint() const { return tint_; }
    float fadeAlpha() const { return fadeAlpha_; }
    // color * tint, alpha times the fade alpha (CanvasGroups not included).
    Color EffectiveColor() const;

    // The canvas this graphic draws on (the nearest enabled one above it).
    Canvas* canvas() const;
    // Whether a screen point lies on the graphic (its rect; subclasses may narrow).
    virtual bool Raycast(Vector2 screenPoint) const;
    // Marks layout and drawing out of date.
    void SetAllDirty();
    virtual void SetNativeSize() {}

    // Which kind of graphic this is, without a cast.
    enum class Kind { Other, Image, RawImage, Text };
    Kind kind() const { return kind_; }

protected:
    explicit Graphic(Kind kind = Kind::Other) : kind_(kind) {}
    // What a layout reads of this graphic changed (text, sprite).
    void LayoutInputsChanged();

private:
    Kind kind_;
    Color tint_ = Color::white();
    float fadeAlpha_ = 1;
};

class Image : public Graphic, public ILayoutElement, public ui::detail::ILayoutSignature {
public:
    Image() : Graphic(Kind::Image) {}
    enum class Type { Simple, Sliced, Tiled, Filled };
    enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };
    // fillOrigin values.
    enum class OriginHorizontal { Left, Right };
    enum class OriginVertical { Bottom, Top };
    enum class Origin90 { BottomLeft, TopLeft, TopRight, BottomRight };
    enum class Origin180 { Bottom, Left, Top, Right };
    enum class Origin360 { Bottom, Right, Top, Left };

    const std::shared_ptr<Sprite>& sprite() const { return sprite_; }
    void SetSprite(std::shared_ptr<Sprite> s);
    // Shown instead of sprite while set.
    const std::shared_ptr<Sprite>& overrideSprite() const { return overrideSprite_; }
    void SetOverrideSprite(std::shared_ptr<Sprite> s);
    const std::shared_ptr<Sprite>& activeSprite() const { return overrideSprite_ ? overrideSprite_ : sprite_; }

    Type type = Type::Simple;
    FillMethod fillMethod = FillMethod::Radial360;
    int fillOrigin = 0;
    bool fillClockwise = true;
    bool fillCenter = true;
    bool preserveAspect = false;
    float pixelsPerUnitMultiplier = 1;

    float fillAmount() const { return fillAmount_; }
    void SetFillAmount(float amount);  // clamped to 0..1

    // Sprite pixels per local unit (sprite ppu / canvas reference ppu, times the multiplier).
    float pixelsPerUnit() const;
    // The local rect the sprite covers: rect(), narrowed to the sprite's
    // aspect when preserveAspect is on (Simple and Filled).
    Rect DrawingRect() const;
    // Whether a local point lies in the filled part (Filled images); true otherwise.
    bool IsFilledAt(Vector2 localPoint) const;

    void SetNativeSize() override;

    float preferredWidth() const override;
    float preferredHeight() const override;
    uint64_t LayoutSignature() const override;

private:
    std::shared_ptr<Sprite> sprite_, overrideSprite_;
    float fillAmount_ = 1;
};

class RawImage : public Graphic {
public:
    RawImage() : Graphic(Kind::RawImage) {}
    std::shared_ptr<Texture> texture;
    Rect uvRect{0, 0, 1, 1};
    void SetNativeSize() override;
};

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};
enum class FontStyle { Normal, Bold, Italic, BoldAndItalic };
enum class VerticalWrapMode { Truncate, Overflow };

class Text : public Graphic, public ILayoutElement {
public:
    Text() : Graphic(Kind::Text) {}
    const std::string& text() const { return text_; }
    void SetText(std::string value);
    bool richText() const { return richText_; }
    void SetRichText(bool value);
    int fontSize() const { return fontSize_; }
    void SetFontSize(int size);
    // Font name; empty is the default font.
    const std::string& font() const { return font_; }
    void SetFont(std::string name);
    FontStyle fontStyle() const { return fontStyle_; }
    void SetFontStyle(FontStyle style);
    bool bold() const { return fontStyle_ == FontStyle::Bold || fontStyle_ == FontStyle::BoldAndItalic; }
    void SetBold(bool value);
    TextAnchor alignment() const { return alignment_; }
    void SetAlignment(TextAnchor a);
    // Word wrap at the rect's width (horizontal overflow when off).
    bool wordWrap() const { return wordWrap_; }
    void SetWordWrap(bool value);
    VerticalWrapMode verticalOverflow() const { return verticalOverflow_; }
    void SetVerticalOverflow(VerticalWrapMode mode);
    // One line: line breaks read as blanks, no wrapping.
    bool singleLine() const { return singleLine_; }
    void SetSingleLine(bool value);
    float lineSpacing() const { return lineSpacing_; }
    void SetLineSpacing(float value);
    // Best fit: the largest size in [min, max] at which the text fits the rect.
    bool autoSize() const { return autoSize_; }
    void SetAutoSize(bool value);
    int autoSizeMin() const { return autoSizeMin_; }
    int autoSizeMax() const { return autoSizeMax_; }
    void SetAutoSizeRange(int minSize, int maxSize);
    // Copies font, size, style, colour and alignment from another text.
    void CopyStyleFrom(const Text& other);

    // The text without rich-text tags.
    std::string plainText() const;
    // The size the text is drawn at (best fit applied).
    int resolvedFontSize() const;
    // Lines as drawn in the current rect.
    TextLayout Layout() const { return CurrentLayout(); }
    // The same, without a copy: valid until the text or its rect changes.
    const TextLayout& CurrentLayout() const;
    // Changes whenever CurrentLayout() is laid out again.
    uint64_t layoutStamp() const { return layoutStamp_; }
    // Lines at a given size and wrap width (<= 0: no wrapping).
    TextLayout LayoutAt(int fontSize, float wrapWidth) const;

    float preferredWidth() const override;
    float preferredHeight() const override;

private:
    void Changed();
    struct Cache {
        uint64_t version = 0;
        const void* metrics = nullptr;
        float width = 0, height = 0;
    };

    std::string text_;
    uint64_t contentVersion_ = 1;
    mutable Cache prefWidthKey_, prefHeightKey_, layoutKey_;
    mutable float prefWidth_ = 0, prefHeight_ = 0;
    mutable TextLayout layout_;
    mutable uint64_t layoutStamp_ = 0;
    bool richText_ = true;
    int fontSize_ = 14;
    std::string font_;
    FontStyle fontStyle_ = FontStyle::Normal;
    TextAnchor alignment_ = TextAnchor::UpperLeft;
    bool wordWrap_ = true;
    VerticalWrapMode verticalOverflow_ = VerticalWrapMode::Truncate;
    bool singleLine_ = false;
    float lineSpacing_ = 1;
    bool autoSize_ = false;
    int autoSizeMin_ = 10;
    int autoSizeMax_ = 40;
};

// Clips the children to this rect. The object's own graphic is drawn only
// when showMaskGraphic is on.
class Mask : public UIBehaviour {
public:
    bool showMaskGraphic = true;
};

// Clips the children to this rect (no graphic needed).
class RectMask2D : public UIBehaviour {
public:
    // Insets of the clip rect: left, bottom, right, top.
    float paddingLeft = 0, paddingBottom = 0, paddingRight = 0, paddingTop = 0;
};

// Writes a label behind a handle, when it is set and alive.
template <class T>
void SetText(const Ref<T>& label, std::string value) {
    if (auto* t = label.get()) t->SetText(std::move(value));
}

}  // namespace engine
