/*
 * Runs a dropdown's selection and its popup list. Selection changes go through Set, which clamps,
 * refreshes the caption and then notifies. Show builds a full-screen blocker and, above it, a
 * scrolling list with one button per option, both parented to the root canvas rather than to the
 * dropdown. Taps come back through callbacks holding a Ref to the dropdown, leading to
 * OnItemChosen or Hide, and DestroyList takes down both objects.
 */
#include "engine/ui/dropdown.h"

#include <algorithm>
#include <functional>
#include <string>

#include "engine/ui/affine.h"
#include "engine/ui/canvas.h"
#include "engine/ui/layout.h"
#include "engine/ui/scroll_rect.h"

namespace engine {

void Dropdown::SetCaptionText(Text* t) {
    captionText_ = Ref<Text>(t);
    RefreshShownValue();
}

void Dropdown::SetCaptionImage(Image* i) {
    captionImage_ = Ref<Image>(i);
    RefreshShownValue();
}

void Dropdown::Set(int v, bool sendCallback) {
    if (options.empty()) return;
    // With 5 options, a request for 9 selects index 4 and -1 selects 0.
    v = std::clamp(v, 0, static_cast<int>(options.size()) - 1);
    // Choosing the same index raises no event, but the caption is still rewritten because the
    // option's content may have changed.
    if (v == value_) {
        RefreshShownValue();
        return;
    }
    value_ = v;
    RefreshShownValue();
    // Comes last so that handlers already see the new value and caption.
    if (sendCallback) onValueChanged.Invoke(value_);
}

void Dropdown::SetValue(int v) { Set(v, true); }
void Dropdown::SetValueWithoutNotify(int v) { Set(v, false); }

std::string Dropdown::selectedText() const {
    if (value_ < 0 || value_ >= static_cast<int>(options.size())) return {};
    return options[value_].text;
}

void Dropdown::RefreshShownValue() {
    // Stays default-built when value_ is out of range, which blanks the caption text and disables
    // the caption image.
    OptionData data;
    if (value_ >= 0 && value_ < static_cast<int>(options.size())) data = options[value_];
    if (Text* t = captionText()) t->SetText(data.text);
    if (Image* i = captionImage()) {
        i->SetSprite(data.image);
        i->SetEnabled(data.image != nullptr);
    }
}

void Dropdown::ClearOptions() {
    options.clear();
    // Goes back to the first index without raising onValueChanged.
    value_ = 0;
    RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
    for (auto& t : texts) options.emplace_back(t);
    // value_ is kept, and an index that had no option before may have one now, so the caption is
    // redrawn.
    RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<OptionData>& data) {
    options.insert(options.end(), data.begin(), data.end());
    RefreshShownValue();
}

void Dropdown::OnPointerClick(PointerEventData&) {
    if (!IsActive() || !IsInteractable()) return;
    Show();
}

void Dropdown::OnDisable() {
    Selectable::OnDisable();
    // The list lives under the root canvas, so it would not disappear along with the dropdown.
    DestroyList();
}

void Dropdown::OnDestroy() {
    Selectable::OnDestroy();
    DestroyList();
}

void Dropdown::Hide() { DestroyList(); }

void Dropdown::DestroyList() {
    for (Ref<GameObject>* r : {&list_, &blocker_}) {
        if (GameObject* g = r->get()) {
            // Deactivating first hides the object at once, whatever moment Destroy takes effect.
            // The refs are then reset, so IsExpanded turns false and a repeated call does nothing.
            g->SetActive(false);
            Destroy(g);
        }
        r->reset();
    }
}

void Dropdown::OnItemChosen(int index) {
    Ref<Dropdown> self(this);
    // Picking the option already chosen raises no event but still closes the list.
    SetValue(index);
    if (self) Hide();  // a change handler may have destroyed the dropdown
}

namespace {

// Catches taps outside the list, over the whole root canvas.
GameObject* BuildBlocker(GameObject* rootGo, std::function<void()> onTap) {
    GameObject* blocker = CreateUiObject("Blocker", rootGo);
    auto* brt = GetRectTransform(blocker);
    brt->SetAnchors({0, 0}, {1, 1});
    brt->SetSizeDelta({0, 0});
    brt->SetAnchoredPosition({0, 0});
    auto* bc = blocker->AddComponent<Canvas>();
    bc->SetOverrideSorting(true);
    // One below the list's 30000, so the blocker covers the rest of the UI but not the list.
    bc->SetSortingOrder(29999);
    auto* bimg = blocker->AddComponent<Image>();
    // Fully transparent, so it is not drawn, yet it gives taps a graphic to land on.
    bimg->color = Color::clear();
    blocker->AddComponent<Button>()->onClick.AddListener(std::move(onTap));
    return blocker;
}

// Where the list goes in the root canvas's local space: its top-left corner
// and width.
struct ListFrame {
    Vector2 topLeft;
    float width = 0;
};

// Under the dropdown, or over it where the list would leave the root canvas
// below and fits above.
ListFrame PlaceList(RectTransform* own, RectTransform* rootRt, float height) {
    // Stays the identity if the root's matrix cannot be inverted.
    ui::detail::Affine2 inv;
    ui::detail::WorldMatrix(rootRt).Invert(inv);
    ui::detail::Affine2 toRoot = inv * ui::detail::WorldMatrix(own);
    Rect r = own->rect();
    Vector2 bottomLeft = toRoot.Apply(r.min()), topRight = toRoot.Apply(r.max());
    Rect rootRect = rootRt->rect();
    float top = bottomLeft.y;
    // y points up. With the dropdown spanning -800 to -740, a list 300 high and a root spanning
    // -960 to 960, the list would end at -1100, so its top moves to -740 + 300 = -440 and it rests
    // on the dropdown. If neither side has room it stays below.
    if (top - height < rootRect.yMin() && topRight.y + height <= rootRect.yMax()) top = topRight.y + height;
    return {{bottomLeft.x, top}, topRight.x - bottomLeft.x};
}

struct ListParts {
    GameObject* list = nullptr;
    RectTransform* rect = nullptr;
    ScrollRect* scroll = nullptr;
    GameObject* content = nullptr;
};

// The list: a clamped vertical scroll view, painted like the template.
ListParts BuildList(GameObject* rootGo, const ListFrame& frame, float height, float contentHeight,
                    RectTransform* templ) {
    ListParts out;
    out.list = CreateUiObject("Dropdown List", rootGo);
    out.rect = GetRectTransform(out.list);
    // With centred anchors and a top-left pivot, the anchored position is the offset from the
    // root's centre to the list's top-left corner, which is what frame.topLeft holds when the
    // root's local origin is its centre.
    out.rect->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    out.rect->SetPivot({0, 1});
    out.rect->SetSizeDelta({frame.width, height});
    out.rect->SetAnchoredPosition(frame.topLeft);
    auto* lc = out.list->AddComponent<Canvas>();
    lc->SetOverrideSorting(true);
    lc->SetSortingOrder(30000);
    auto* limg = out.list->AddComponent<Image>();
    limg->color = Color::white();
    if (templ)
        if (Image* ti = templ->gameObject()->GetComponent<Image>()) {
            limg->color = ti->color;
            limg->SetSprite(ti->sprite());
            limg->type = ti->type;
        }
    out.scroll = out.list->AddComponent<ScrollRect>();
    out.scroll->horizontal = false;
    out.scroll->vertical = true;
    out.scroll->movementType = ScrollRect::MovementType::Clamped;

    GameObject* viewport = CreateUiObject("Viewport", out.list);
    auto* vrt = GetRectTransform(viewport);
    vrt->SetAnchors({0, 0}, {1, 1});
    vrt->SetSizeDelta({0, 0});
    vrt->SetPivot({0, 1});
    viewport->AddComponent<RectMask2D>();

    out.content = CreateUiObject("Content", viewport);
    auto* crt = GetRectTransform(out.content);
    // Pinned to the viewport's top edge at full width, with the pivot on top, so the extra height
    // extends downwards.
    crt->SetAnchors({0, 1}, {1, 1});
    crt->SetPivot({0.5f, 1});
    crt->SetSizeDelta({0, contentHeight});
    crt->SetAnchoredPosition({0, 0});
    auto* vlg = out.content->AddComponent<VerticalLayoutGroup>();
    // Keeps rows at their own height instead of stretching them to fill the content.
    vlg->childForceExpandHeight = false;
    out.scroll->SetViewport(vrt);
    out.scroll->SetContent(crt);
    return out;
}

// One option's row: the chosen one shaded, its image (if any) before the label.
void BuildItem(GameObject* content, int i, const Dropdown::OptionData& o, float itemHeight, bool chosen, Text* style,
               std::function<void()> onTap) {
    GameObject* item = CreateUiObject("Item " + std::to_string(i) + ": " + o.text, content);
    // Minimum and preferred height are equal, so the layout has no reason to squeeze a row when
    // there are many.
    item->AddComponent<LayoutElement>()->SetPreferredHeight(itemHeight).SetMinHeight(itemHeight);
    auto* bg = item->AddComponent<Image>();
    bg->color = chosen ? Color{0.85f, 0.85f, 0.85f, 1} : Color::white();
    item->AddComponent<Button>()->onClick.AddListener(std::move(onTap));
    float left = 20;
    if (o.image) {
        GameObject* ig = CreateUiObject("Item Image", item);
        auto* irt = GetRectTransform(ig);
        irt->SetAnchors({0, 0.5f}, {0, 0.5f});
        irt->SetPivot({0, 0.5f});
        irt->SetSizeDelta({itemHeight * 0.7f, itemHeight * 0.7f});
        irt->SetAnchoredPosition({10, 0});
        auto* im = ig->AddComponent<Image>();
        im->SetSprite(o.image);
        im->preserveAspect = true;
        // Leaves the tap to the row's background, which sits on the same object as the button.
        im->raycastTarget = false;
        // For a row 60 high the image is 42 wide and spans 10 to 52, so the label starts at 62,
        // leaving a gap of 10.
        left = 20 + itemHeight * 0.7f;
    }
    GameObject* lg = CreateUiObject("Item Label", item);
    auto* lblrt = GetRectTransform(lg);
    lblrt->SetAnchors({0, 0}, {1, 1});
    lblrt->SetOffsetMin({left, 0});
    lblrt->SetOffsetMax({-10, 0});
    auto* label = lg->AddComponent<Text>();
    label->raycastTarget = false;
    label->SetAlignment(TextAnchor::MiddleLeft);
    label->color = Color::black();
    label->SetFontSize(static_cast<int>(itemHeight * 0.45f));
    // Applied after the defaults so that the style source overrides them. Word wrap is switched
    // off afterwards, so rows stay unwrapped whatever the source uses.
    if (style) label->CopyStyleFrom(*style);
    label->SetWordWrap(false);
    label->SetText(o.text);
}

}  // namespace

void Dropdown::Show() {
    if (IsExpanded() || !IsActive() || !IsInteractable() || options.empty()) return;
    Canvas* own = GetComponentInParent<Canvas>();
    if (!own) return;
    Canvas* root = own->rootCanvas();
    GameObject* rootGo = root->gameObject();
    // The callbacks below may run after the dropdown is gone; the Ref then tests false and the tap
    // does nothing.
    Ref<Dropdown> self(this);

    blocker_ = Ref<GameObject>(BuildBlocker(rootGo, [self] {
        if (self) self->Hide();
    }));

    const int n = static_cast<int>(options.size());
    float cap = templateRect() ? templateRect()->rect().height : maxListHeight;
    // A template whose rect has no height would otherwise produce an empty list.
    if (cap <= 0) cap = maxListHeight;
    // 20 options of 60 need 1200, so a cap of 600 gives a 600 high list that scrolls; 3 options
    // give 180 and no scrolling.
    const float height = std::min(n * itemHeight, cap);
    const ListFrame frame = PlaceList(rectTransform(), root->rectTransform(), height);
    const ListParts parts = BuildList(rootGo, frame, height, n * itemHeight, templateRect());
    for (int i = 0; i < n; ++i)
        BuildItem(parts.content, i, options[i], itemHeight, i == value_, itemText(), [self, i] {
            if (self) self->OnItemChosen(i);
        });
    list_ = Ref<GameObject>(parts.list);

    // Show the chosen item.
    LayoutRebuilder::ForceRebuildLayoutImmediate(parts.rect);
    if (n * itemHeight > height && n > 1) {
        float hidden = n * itemHeight - height;
        // Position 1 is the top and 0 the bottom. With 20 rows of 60 in a height of 600, 600 is
        // hidden: index 5 gives 1 - 300 / 600 = 0.5, putting that row at the top, while index 15
        // would need 900, is limited to 600 and gives 0. The enclosing condition keeps hidden
        // above zero for the division.
        float fromTop = std::min(hidden, value_ * itemHeight);
        parts.scroll->SetVerticalNormalizedPosition(1 - fromTop / hidden);
    }
}

}  // namespace engine
