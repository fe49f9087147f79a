/*
 * Builds a small widget scene in code: a canvas with a background and a central panel, and on the
 * panel a title, a message, a button, a dropdown and a scrolling list. The local helpers do the
 * repeated work: Place and Stretch set an object's rectangle, AddText and AddRounded give it
 * something to draw. Objects are created parent first, since each child is handed its parent on
 * creation. The button is the only part with its own logic here; its listener counts taps and
 * rewrites the message.
 */
#include "tests/support/demo_scene.h"

#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/render/procedural.h"
#include "engine/ui/canvas.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"

namespace engine {
namespace {

// Both anchors are the same point, so the size delta is the full size and the position runs from
// that point to the object's centre. The title, 100 high at -90 from the panel's top, covers 40 to
// 140 below it.
RectTransform* Place(GameObject* g, Vector2 anchor, Vector2 position, Vector2 size) {
    auto* rt = GetRectTransform(g);
    rt->SetAnchors(anchor, anchor);
    rt->SetPivot({0.5f, 0.5f});
    rt->SetAnchoredPosition(position);
    rt->SetSizeDelta(size);
    return rt;
}

// Insets are given as positive distances inward on each side. The far corner's offset points
// outward, so insetMax is negated; without that the object would grow past its parent.
RectTransform* Stretch(GameObject* g, Vector2 insetMin = {}, Vector2 insetMax = {}) {
    auto* rt = GetRectTransform(g);
    rt->SetAnchors({0, 0}, {1, 1});
    rt->SetOffsetMin(insetMin);
    rt->SetOffsetMax({-insetMax.x, -insetMax.y});
    return rt;
}

Text* AddText(GameObject* g, std::string s, int size, Color c, TextAnchor align, bool bold = false) {
    auto* t = g->AddComponent<Text>();
    t->SetText(std::move(s));
    t->SetFontSize(size);
    t->color = c;
    t->SetAlignment(align);
    t->SetBold(bold);
    // Text takes no taps, so a label stretched over a button leaves them to the button's image.
    t->raycastTarget = false;
    return t;
}

Image* AddRounded(GameObject* g, const std::shared_ptr<Sprite>& sprite, Color c) {
    auto* img = g->AddComponent<Image>();
    img->SetSprite(sprite);
    img->type = Image::Type::Sliced;
    img->color = c;
    return img;
}

}  // namespace

void BuildDemoScene() {
    const Color ink = Color::Rgb(33, 37, 48);
    // One sprite serves the panel, the button, the dropdown and the rows, each tinting it. The
    // border of 24 on each side leaves 16 of the 64 pixels to stretch, so corners keep their shape
    // at any size.
    auto rounded = procedural::SlicedSprite(procedural::RoundedRect(64, 64, 24), 24);

    GameObject* root = CreateUiObject("DemoCanvas");
    root->AddComponent<Canvas>();
    root->AddComponent<CanvasScaler>();  // 1080 x 1920 reference
    GameObject* bg = CreateUiObject("Background", root);
    Stretch(bg);
    bg->AddComponent<Image>()->color = Color::Rgb(24, 32, 48);

    GameObject* panel = CreateUiObject("Panel", root);
    Place(panel, {0.5f, 0.5f}, {0, 0}, {900, 1400});
    AddRounded(panel, rounded, Color::Rgb(236, 240, 245));

    GameObject* title = CreateUiObject("Title", panel);
    Place(title, {0.5f, 1}, {0, -90}, {800, 100});
    AddText(title, "Widgets", 64, ink, TextAnchor::MiddleCenter, true);

    GameObject* message = CreateUiObject("Message", panel);
    Place(message, {0.5f, 1}, {0, -230}, {800, 140});
    Text* messageText = AddText(message, "Hello from the <b>renderer</b>", 44, ink, TextAnchor::MiddleCenter);

    // The button rewrites the message with the number of taps.
    GameObject* buttonGo = CreateUiObject("TapButton", panel);
    Place(buttonGo, {0.5f, 1}, {0, -420}, {560, 140});
    Image* buttonImage = AddRounded(buttonGo, rounded, Color::Rgb(46, 125, 230));
    auto* button = buttonGo->AddComponent<Button>();
    button->SetTargetGraphic(buttonImage);
    GameObject* label = CreateUiObject("Label", buttonGo);
    Stretch(label);
    AddText(label, "Tap me", 48, Color::white(), TextAnchor::MiddleCenter, true);
    // The count is shared so that it outlives this function and stays one count even if the
    // listener is copied.
    auto taps = std::make_shared<int>(0);
    Ref<Text> messageRef(messageText);
    button->onClick.AddListener(
        [messageRef, taps] {
            ++*taps;
            // The message is tested first because it may be gone by the time of a tap; the tap is
            // still counted.
            if (messageRef) messageRef->SetText("Tapped " + std::to_string(*taps) + (*taps == 1 ? " time" : " times"));
        },
        "OnTapButton");

    GameObject* choice = CreateUiObject("Choice", panel);
    Place(choice, {0.5f, 1}, {0, -610}, {560, 120});
    Image* choiceImage = AddRounded(choice, rounded, Color::white());
    auto* dropdown = choice->AddComponent<Dropdown>();
    dropdown->SetTargetGraphic(choiceImage);
    GameObject* caption = CreateUiObject("Caption", choice);
    // The 90 kept free on the right holds the arrow, which is 60 wide and sits 24 from the edge,
    // 84 in all.
    Stretch(caption, {36, 0}, {90, 0});
    Text* captionText = AddText(caption, "", 40, ink, TextAnchor::MiddleLeft);
    GameObject* arrow = CreateUiObject("Arrow", choice);
    auto* art = GetRectTransform(arrow);
    art->SetAnchors({1, 0}, {1, 1});
    art->SetPivot({1, 0.5f});
    art->SetAnchoredPosition({-24, 0});
    art->SetSizeDelta({60, 0});
    AddText(arrow, "\u25BC", 36, ink, TextAnchor::MiddleCenter);
    dropdown->SetCaptionText(captionText);
    dropdown->SetItemText(captionText);
    dropdown->itemHeight = 100;
    dropdown->AddOptions(std::vector<std::string>{"Ludo", "Carrom", "Hand Cricket"});
    // The caption was created blank, so the shown value is refreshed once both the caption text
    // and the options are set.
    dropdown->RefreshShownValue();

    GameObject* list = CreateUiObject("List", panel);
    // Anchored to the panel's bottom, the list covers 50 to 610 above it. In a panel 1400 high
    // that leaves 120 between its top and the dropdown.
    Place(list, {0.5f, 0}, {0, 330}, {800, 560});
    list->AddComponent<Image>()->color = Color::Rgb(210, 216, 226);
    auto* scroll = list->AddComponent<ScrollRect>();
    scroll->horizontal = false;
    scroll->movementType = ScrollRect::MovementType::Clamped;
    GameObject* viewport = CreateUiObject("Viewport", list);
    RectTransform* vrt = Stretch(viewport, {12, 12}, {12, 12});
    viewport->AddComponent<RectMask2D>();
    GameObject* content = CreateUiObject("Content", viewport);
    auto* crt = GetRectTransform(content);
    // Content hangs from the viewport's top edge with its pivot there, so it grows downward as its
    // height is fitted.
    crt->SetAnchors({0, 1}, {1, 1});
    crt->SetPivot({0.5f, 1});
    crt->SetAnchoredPosition({0, 0});
    crt->SetSizeDelta({0, 0});
    auto* rows = content->AddComponent<VerticalLayoutGroup>();
    rows->spacing = 8;
    rows->childControlHeight = false;
    rows->childForceExpandHeight = false;
    // The rows keep their own height of 90, so 20 rows and 19 gaps of 8 come to 1952, well over
    // the viewport's 536, and the list has something to scroll.
    content->AddComponent<ContentSizeFitter>()->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
    scroll->SetViewport(vrt);
    scroll->SetContent(crt);
    for (int i = 1; i <= 20; ++i) {
        GameObject* row = CreateUiObject("Row " + std::to_string(i), content);
        GetRectTransform(row)->SetSizeDelta({0, 90});
        AddRounded(row, rounded, i % 2 ? Color::Rgb(250, 251, 253) : Color::Rgb(232, 236, 242));
        GameObject* text = CreateUiObject("Text", row);
        Stretch(text, {30, 0}, {30, 0});
        AddText(text, "Row " + std::to_string(i), 36, ink, TextAnchor::MiddleLeft);
    }
}

// Only the function is handed over; nothing is built by this call.
void RegisterDemoScene() { SceneManager::RegisterScene(kDemoSceneName, BuildDemoScene); }

}  // namespace engine
