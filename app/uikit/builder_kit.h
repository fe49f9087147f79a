#pragma once
// The kit every scene and window builder uses: one helper per placement
// rule and per kind of widget, so a builder reads like the screen it makes.
// Positions are in canvas units of the portrait reference canvas (1080 x
// 1920); Box places by the top-left corner with y down, as screens are
// drawn on paper. Colours come from app/uikit/palette.h. Main thread only.
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "app/uikit/palette.h"
#include "engine/anim/animator.h"
#include "engine/core/runtime.h"
#include "engine/render/procedural.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui.h"

namespace orvistar::kit {

// The reference canvas every scene is laid out on.
constexpr float kCanvasWidth = 1080;
constexpr float kCanvasHeight = 1920;
// A card or list of a full page, 40 units in from either side.
constexpr float kCardWidth = kCanvasWidth - 80;

// ---- placement ----

// A UI object placed by its top-left corner within its parent (y down).
inline engine::GameObject* Box(std::string name, engine::GameObject* parent, float x, float y, float w, float h) {
    auto* go = engine::CreateUiObject(std::move(name), parent);
    auto* r = engine::GetRectTransform(go);
    r->SetAnchors({0, 1}, {0, 1});
    r->SetPivot({0, 1});
    r->SetAnchoredPosition({x, -y});
    r->SetSizeDelta({w, h});
    return go;
}

// Stretches an object over its parent, `inset` units in from every edge.
inline engine::RectTransform* Stretch(engine::GameObject* go, float inset = 0) {
    auto* r = engine::GetRectTransform(go);
    r->SetAnchors({0, 0}, {1, 1});
    r->SetPivot({0.5f, 0.5f});
    r->SetOffsetMin({inset, inset});
    r->SetOffsetMax({-inset, -inset});
    return r;
}

// A UI object stretched over the whole of its parent.
inline engine::GameObject* Fill(std::string name, engine::GameObject* parent) {
    auto* go = engine::CreateUiObject(std::move(name), parent);
    Stretch(go);
    return go;
}

// An object of the given size, its centre `at` from the parent's centre.
inline engine::GameObject* Sized(std::string name, engine::GameObject* parent, engine::Vector2 size,
                                 engine::Vector2 at = {}) {
    auto* go = engine::CreateUiObject(std::move(name), parent);
    auto* r = engine::GetRectTransform(go);
    r->SetSizeDelta(size);
    r->SetAnchoredPosition(at);
    return go;
}

// Anchors, pivot, position and size in one call, for the rules Box and
// Stretch do not cover (centred panels, rows hung from the top edge).
inline engine::RectTransform* Place(engine::GameObject* go, engine::Vector2 anchorMin, engine::Vector2 anchorMax,
                                    engine::Vector2 pivot, engine::Vector2 position, engine::Vector2 size) {
    auto* r = engine::GetRectTransform(go);
    r->SetAnchors(anchorMin, anchorMax);
    r->SetPivot(pivot);
    r->SetAnchoredPosition(position);
    r->SetSizeDelta(size);
    return r;
}

// The scene's canvas, scaled from the portrait reference size, and the page
// of that size centred on it, on which the content is laid out.
struct PortraitPage {
    engine::GameObject* canvas;
    engine::GameObject* page;
};
inline PortraitPage MakePortraitPage(float width = kCanvasWidth, float height = kCanvasHeight) {
    auto* canvas = engine::CreateUiObject("Canvas");
    canvas->AddComponent<engine::Canvas>();
    auto* scaler = canvas->AddComponent<engine::CanvasScaler>();
    scaler->SetUiScaleMode(engine::CanvasScaler::ScaleMode::ScaleWithScreenSize);
    scaler->SetReferenceResolution({width, height});
    scaler->SetScreenMatchMode(engine::CanvasScaler::ScreenMatchMode::Expand);
    auto* page = engine::CreateUiObject("Page", canvas);
    engine::GetRectTransform(page)->SetSizeDelta({width, height});
    return {canvas, page};
}

// ---- art ----

// The rounded panel every scene paints its cards, windows and buttons with:
// one nine-sliced sprite per Runtime.
inline const std::shared_ptr<engine::Sprite>& RoundedSprite() {
    struct Art {
        std::shared_ptr<engine::Sprite> rounded =
            engine::procedural::SlicedSprite(engine::procedural::RoundedRect(64, 64, 20), 22);
    };
    return engine::Runtime::Current().State<Art>().rounded;
}

// ---- widgets ----

// An image of the sprite (none: a flat rectangle), nine-sliced when the
// sprite has borders. `taps`: the image catches touches.
inline engine::Image* Paint(engine::GameObject* go, std::shared_ptr<engine::Sprite> sprite, engine::Color colour,
                            bool taps = false) {
    auto* image = go->AddComponent<engine::Image>();
    image->SetSprite(std::move(sprite));
    if (image->sprite() && image->sprite()->HasBorder()) image->type = engine::Image::Type::Sliced;
    image->color = colour;
    image->raycastTarget = taps;
    return image;
}

// A flat rectangle.
inline engine::Image* Paint(engine::GameObject* go, engine::Color colour, bool taps = false) {
    return Paint(go, nullptr, colour, taps);
}

// A rounded panel.
inline engine::Image* PaintRounded(engine::GameObject* go, engine::Color colour, bool taps = false) {
    return Paint(go, RoundedSprite(), colour, taps);
}

inline engine::Text* Label(engine::GameObject* go, std::string text, int size,
                           engine::Color colour = engine::Color::white(),
                           engine::TextAnchor align = engine::TextAnchor::MiddleCenter, bool bold = false) {
    auto* label = go->AddComponent<engine::Text>();
    label->SetText(std::move(text));
    label->SetFontSize(size);
    label->color = colour;
    label->SetAlignment(align);
    label->SetBold(bold);
    label->raycastTarget = false;
    return label;
}

// A rounded button with a bold white caption.
inline engine::Button* TextButton(std::string name, engine::GameObject* parent, float x, float y, float w, float h,
                                  std::string text, engine::Color colour, int fontSize = 34) {
    auto* go = Box(std::move(name), parent, x, y, w, h);
    auto* image = PaintRounded(go, colour, true);
    auto* button = go->AddComponent<engine::Button>();
    button->SetTargetGraphic(image);
    Label(Fill("Label", go), std::move(text), fontSize, engine::Color::white(), engine::TextAnchor::MiddleCenter, true);
    return button;
}

// Binds a click to a component's handler under the handler's name (some
// code finds buttons by it); the call is dropped once the component is gone.
template <class T, class F>
void Bind(engine::Button* button, T* target, std::string handler, F call) {
    engine::Ref<T> self(target);
    button->onClick.AddListener(
        [self, call] {
            if (auto* t = self.get()) call(*t);
        },
        std::move(handler));
}

// A click that shows (or hides) `target`; nothing once the target is gone.
inline void Shows(engine::Button* button, engine::GameObject* target, bool shown = true) {
    engine::Ref<engine::GameObject> ref(target);
    button->onClick.AddListener([ref, shown] {
        if (ref) ref->SetActive(shown);
    });
}
inline void Hides(engine::Button* button, engine::GameObject* target) { Shows(button, target, false); }

// The header of a wallet or history screen: the title on the left and
// CLOSE on the right, which hides `screen`.
inline engine::GameObject* CloseHeader(engine::GameObject* screen, std::string title) {
    auto* header = Box("Header", screen, 0, 0, kCanvasWidth, 160);
    Paint(header, palette::kHeader);
    Label(Box("Title", header, 40, 40, 700, 80), std::move(title), 52, engine::Color::white(),
          engine::TextAnchor::MiddleLeft, true);
    Hides(TextButton("Close", header, 840, 40, 200, 80, "CLOSE", palette::kAction, 30), screen);
    return header;
}

// The header of a lobby screen: BACK on the left, which hides `closes`, and
// the title centred.
inline engine::GameObject* BackHeader(engine::GameObject* screen, std::string title, engine::GameObject* closes) {
    auto* head = Box("Header", screen, 0, 0, kCanvasWidth, 140);
    Paint(head, palette::kHeader);
    Label(Box("Title", head, 160, 30, 760, 80), std::move(title), 44, engine::Color::white(),
          engine::TextAnchor::MiddleCenter, true);
    Hides(TextButton("Back", head, 24, 30, 120, 80, "BACK", palette::kAction, 26), closes);
    return head;
}

// A clamped vertical scroll view placed like Box, whose content (returned)
// grows with the rows added to it, `spacing` units apart.
inline engine::GameObject* VerticalList(engine::GameObject* parent, float x, float y, float w, float h, float spacing) {
    auto* view = Box("List", parent, x, y, w, h);
    view->AddComponent<engine::RectMask2D>();
    auto* scroll = view->AddComponent<engine::ScrollRect>();
    scroll->horizontal = false;
    scroll->movementType = engine::ScrollRect::MovementType::Clamped;
    auto* content = engine::CreateUiObject("Content", view);
    Place(content, {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 0});
    auto* group = content->AddComponent<engine::VerticalLayoutGroup>();
    group->spacing = spacing;
    group->childForceExpandHeight = false;
    content->AddComponent<engine::ContentSizeFitter>()->verticalFit = engine::ContentSizeFitter::FitMode::PreferredSize;
    scroll->SetContent(engine::GetRectTransform(content));
    scroll->SetViewport(engine::GetRectTransform(view));
    return content;
}

// A white field 110 high with the typed text and a grey hint.
inline engine::InputField* Input(std::string name, engine::GameObject* parent, float x, float y, float w,
                                 std::string hint,
                                 engine::InputField::ContentType type = engine::InputField::ContentType::Standard) {
    constexpr float kFieldHeight = 110;
    auto* go = Box(std::move(name), parent, x, y, w, kFieldHeight);
    auto* image = PaintRounded(go, palette::kField, true);
    auto* field = go->AddComponent<engine::InputField>();
    field->SetTargetGraphic(image);
    auto* shown =
        Label(Box("Text", go, 30, 0, w - 60, kFieldHeight), "", 40, palette::kInk, engine::TextAnchor::MiddleLeft);
    auto* placeholder = Label(Box("Placeholder", go, 30, 0, w - 60, kFieldHeight), std::move(hint), 40, palette::kHint,
                              engine::TextAnchor::MiddleLeft);
    field->SetTextComponent(shown);
    field->SetPlaceholder(placeholder);
    field->SetContentType(type);
    return field;
}

// A centred w x h window over a dimmed screen, built hidden; `body` receives
// the window's panel.
inline engine::GameObject* Window(std::string name, engine::GameObject* parent, float w, float h, engine::Color panel,
                                  engine::Color shade, engine::GameObject** body = nullptr) {
    auto* dim = Fill(std::move(name), parent);
    Paint(dim, shade, true);
    auto* box = Box("Body", dim, (kCanvasWidth - w) / 2, (kCanvasHeight - h) / 2, w, h);
    PaintRounded(box, panel, true);
    if (body) *body = box;
    dim->SetActive(false);
    return dim;
}

// ---- opening ----

// Finds a built panel by name (hidden ones too) that carries every one of
// `Required`, brings it to the front of its siblings and shows it; false
// when there is no such panel.
template <class... Required>
bool OpenPanel(std::string_view name) {
    engine::GameObject* panel = engine::GameObject::FindIncludingInactive(name);
    if (!panel || !(panel->GetComponent<Required>() && ...)) return false;
    panel->transform()->SetAsLastSibling();
    panel->SetActive(true);
    return true;
}

// Opens a result panel over a match that may be paused: the panel and every
// hidden parent shown, in front of its siblings, its canvas group fully
// visible and taking taps, its animator on unscaled time.
inline void OpenOverPausedMatch(engine::GameObject* panel) {
    for (engine::GameObject* go = panel; go; go = go->parent())
        if (!go->activeSelf()) go->SetActive(true);
    panel->transform()->SetAsLastSibling();
    if (auto* group = panel->GetComponent<engine::CanvasGroup>()) {
        group->alpha = 1;
        group->interactable = true;
        group->blocksRaycasts = true;
    }
    if (auto* animator = panel->GetComponent<engine::Animator>()) {
        animator->SetUpdateMode(engine::AnimatorUpdateMode::UnscaledTime);
        animator->SetEnabled(true);
    }
}

}  // namespace orvistar::kit
