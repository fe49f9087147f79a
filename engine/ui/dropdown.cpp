#include "engine/ui/dropdown.h"

#include <algorithm>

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
    v = std::clamp(v, 0, static_cast<int>(options.size()) - 1);
    if (v == value_) {
        RefreshShownValue();
        return;
    }
    value_ = v;
    RefreshShownValue();
    if (sendCallback) onValueChanged.Invoke(value_);
}

void Dropdown::SetValue(int v) { Set(v, true); }
void Dropdown::SetValueWithoutNotify(int v) { Set(v, false); }

std::string Dropdown::selectedText() const {
    if (value_ < 0 || value_ >= static_cast<int>(options.size())) return {};
    return options[value_].text;
}

void Dropdown::RefreshShownValue() {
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
    value_ = 0;
    RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
    for (auto& t : texts) options.emplace_back(t);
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
            g->SetActive(false);
            Destroy(g);
        }
        r->reset();
    }
}

void Dropdown::OnItemChosen(int index) {
    Ref<Dropdown> self(this);
    SetValue(index);
    if (self) Hide();  // a change handler may have destroyed the dropdown
}

void Dropdown::Show() {
    if (IsExpanded() || !IsActive() || !IsInteractable() || options.empty()) return;
    Canvas* own = GetComponentInParent<Canvas>();
    if (!own) return;
    Canvas* root = own->rootCanvas();
    GameObject* rootGo = root->gameObject();
    RectTransform* rootRt = root->rectTransform();
    Ref<Dropdown> self(this);

    // Blocker: catches taps outside the list.
    GameObject* blocker = CreateUiObject("Blocker", rootGo);
    auto* brt = GetRectTransform(blocker);
    brt->SetAnchors({0, 0}, {1, 1});
    brt->SetSizeDelta({0, 0});
    brt->SetAnchoredPosition({0, 0});
    auto* bc = blocker->AddComponent<Canvas>();
    bc->SetOverrideSorting(true);
    bc->SetSortingOrder(29999);
    auto* bimg = blocker->AddComponent<Image>();
    bimg->color = Color::clear();
    blocker->AddComponent<Button>()->onClick.AddListener([self] {
        if (self) self->Hide();
    });
    blocker_ = Ref<GameObject>(blocker);

    // Where the dropdown is, in the root canvas's local space.
    ui::detail::Affine2 inv;
    ui::detail::WorldMatrix(rootRt).Invert(inv);
    ui::detail::Affine2 toRoot = inv * ui::detail::WorldMatrix(rectTransform());
    Rect r = rectTransform()->rect();
    Vector2 bottomLeft = toRoot.Apply(r.min()), topRight = toRoot.Apply(r.max());
    float width = topRight.x - bottomLeft.x;
    const int n = static_cast<int>(options.size());
    float cap = templateRect() ? templateRect()->rect().height : maxListHeight;
    if (cap <= 0) cap = maxListHeight;
    float height = std::min(n * itemHeight, cap);
    Rect rootRect = rootRt->rect();
    float top = bottomLeft.y;
    if (top - height < rootRect.yMin() && topRight.y + height <= rootRect.yMax()) top = topRight.y + height;

    GameObject* list = CreateUiObject("Dropdown List", rootGo);
    auto* lrt = GetRectTransform(list);
    lrt->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    lrt->SetPivot({0, 1});
    lrt->SetSizeDelta({width, height});
    lrt->SetAnchoredPosition({bottomLeft.x, top});
    auto* lc = list->AddComponent<Canvas>();
    lc->SetOverrideSorting(true);
    lc->SetSortingOrder(30000);
    auto* limg = list->AddComponent<Image>();
    limg->color = Color::white();
    if (templateRect())
        if (Image* ti = templateRect()->gameObject()->GetComponent<Image>()) {
            limg->color = ti->color;
            limg->SetSprite(ti->sprite());
            limg->type = ti->type;
        }
    auto* sr = list->AddComponent<ScrollRect>();
    sr->horizontal = false;
    sr->vertical = true;
    sr->movementType = ScrollRect::MovementType::Clamped;

    GameObject* viewport = CreateUiObject("Viewport", list);
    auto* vrt = GetRectTransform(viewport);
    vrt->SetAnchors({0, 0}, {1, 1});
    vrt->SetSizeDelta({0, 0});
    vrt->SetPivot({0, 1});
    viewport->AddComponent<RectMask2D>();

    GameObject* content = CreateUiObject("Content", viewport);
    auto* crt = GetRectTransform(content);
    crt->SetAnchors({0, 1}, {1, 1});
    crt->SetPivot({0.5f, 1});
    crt->SetSizeDelta({0, n * itemHeight});
    crt->SetAnchoredPosition({0, 0});
    auto* vlg = content->AddComponent<VerticalLayoutGroup>();
    vlg->childForceExpandHeight = false;
    sr->SetViewport(vrt);
    sr->SetContent(crt);

    for (int i = 0; i < n; ++i) {
        const OptionData& o = options[i];
        GameObject* item = CreateUiObject("Item " + std::to_string(i) + ": " + o.text, content);
        item->AddComponent<LayoutElement>()->SetPreferredHeight(itemHeight).SetMinHeight(itemHeight);
        auto* bg = item->AddComponent<Image>();
        bg->color = i == value_ ? Color{0.85f, 0.85f, 0.85f, 1} : Color::white();
        item->AddComponent<Button>()->onClick.AddListener([self, i] {
            if (self) self->OnItemChosen(i);
        });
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
            im->raycastTarget = false;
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
        if (Text* style = itemText()) label->CopyStyleFrom(*style);
        label->SetWordWrap(false);
        label->SetText(o.text);
    }
    list_ = Ref<GameObject>(list);

    // Show the chosen item.
    LayoutRebuilder::ForceRebuildLayoutImmediate(lrt);
    if (n * itemHeight > height && n > 1) {
        float hidden = n * itemHeight - height;
        float fromTop = std::min(hidden, value_ * itemHeight);
        sr->SetVerticalNormalizedPosition(1 - fromTop / hidden);
    }
}

}  // namespace engine
