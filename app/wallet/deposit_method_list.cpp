// The deposit screen's method list: a bordered card with a title and a
// scrolling list, one row per method, built next to the legacy dropdown;
// and the watch that hides the card and Pay while a fee information panel
// is open.
#include <algorithm>
#include <cmath>
#include <map>

#include "app/wallet/deposit_support.h"
#include "app/wallet/vantrix_deposit_manager.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/strings.h"
#include "engine/graphics/texture.h"
#include "engine/ui/scroll_rect.h"

namespace orvistar {

using engine::Color;
using engine::GameObject;
using engine::RectTransform;
using engine::Vector2;

namespace {

// Everything in the card's height besides the scroll viewport. FitHeights adds it to the viewport
// height, while the parts themselves are set in BuildPaymentListContainer, so a change to the
// title, padding, spacing or inset there must be repeated here or the last row is cut off or a gap
// appears.
constexpr float kListChrome = 122;  // title 64, padding 18 + 18, spacing 14, inset 8
// Both the viewport height before the first fit and the least height FitHeights gives a list of
// few or no rows.
constexpr float kFirstScrollHeight = 120;

// The y of the top edge, measured from the rect's anchors: the part of the height above the pivot
// is added to the pivot's position. At y -100, height 80 and pivot 0.5 the top is at -60. It
// relies on sizeDelta being the real height, so the vertical anchors must coincide.
float TopEdge(const RectTransform* r) { return r->anchoredPosition().y + r->sizeDelta().y * (1 - r->pivot().y); }

// Anchored positions of two siblings can be compared only when both are measured from the same
// anchors. The comparison is exact, with no tolerance.
bool SameAnchors(const RectTransform* a, const RectTransform* b) {
    return a->anchorMin().x == b->anchorMin().x && a->anchorMin().y == b->anchorMin().y &&
           a->anchorMax().x == b->anchorMax().x && a->anchorMax().y == b->anchorMax().y;
}

// The space the card may take below the slot: down to the next sibling
// laid out on the same anchors and shown, 280..900. The card may be built
// while the screen is still closed, so a sibling counts by its own flag.
float SpaceBelow(GameObject* panel, RectTransform* slot) {
    // The upper limit doubles as the answer when nothing stands below the slot.
    float space = 900;
    if (!panel || !slot) return space;
    const float top = TopEdge(slot);
    for (int i = 0; i < panel->childCount(); ++i) {
        GameObject* child = panel->GetChild(i);
        auto* r = engine::GetRectTransform(child);
        if (!r || r == slot || !child->activeSelf() || !SameAnchors(r, slot)) continue;
        const float below = TopEdge(r);
        // Siblings level with the slot or above it are passed over, with 1 unit of slack for
        // rounding; the nearest one below wins, less a gap of 16. With the slot's top at -200 and
        // a sibling's top at -700 the space is 500 - 16 = 484.
        if (below < top - 1) space = std::min(space, top - below - 16);
    }
    // The floor wins over the layout: a sibling only 150 below still yields 280, so the card may
    // then reach over it.
    return std::clamp(space, 280.f, 900.f);
}

// The look of one label, copied from the legacy dropdown where there is one. The defaults serve
// when the dropdown has no text to copy from; an empty font means the Text component keeps its
// own.
struct LabelStyle {
    std::string font;
    int size = 36;
    Color colour = Color::white();
    engine::TextAnchor align = engine::TextAnchor::MiddleLeft;
    engine::FontStyle style = engine::FontStyle::Normal;
};

// Takes the look of the dropdown's item text, or of its caption when there is no item text. The
// model's colour replaces textColour too, so textColour shows only when neither text exists.
LabelStyle RowLabelStyle(const engine::Dropdown* dropdown, Color textColour) {
    LabelStyle s;
    s.colour = textColour;
    const engine::Text* model =
        dropdown ? (dropdown->itemText() ? dropdown->itemText() : dropdown->captionText()) : nullptr;
    if (model) {
        s.font = model->font();
        s.size = model->fontSize();
        s.colour = model->color;
        s.align = model->alignment();
        s.style = model->fontStyle();
    }
    return s;
}

// Adds a Text to the object and applies the style. The text takes no raycasts, so a tap on a label
// reaches the row's button behind it.
engine::Text* StyledText(GameObject* go, const LabelStyle& s, std::string text) {
    auto* t = go->AddComponent<engine::Text>();
    if (!s.font.empty()) t->SetFont(s.font);
    t->SetFontSize(s.size);
    t->color = s.colour;
    t->SetAlignment(s.align);
    t->SetFontStyle(s.style);
    t->SetText(std::move(text));
    t->raycastTarget = false;
    return t;
}

// Sliced drawing keeps the corners at their own size while the middle stretches, so one small
// sprite fits a card or a row of any size. Pass taps as true only for the graphic that has to
// catch the press.
engine::Image* RoundedImage(GameObject* go, int radius, Color colour, bool taps) {
    auto* image = go->AddComponent<engine::Image>();
    image->SetSprite(VantrixDepositManager::GetRoundedRectSprite(radius));
    image->type = engine::Image::Type::Sliced;
    image->color = colour;
    image->raycastTarget = taps;
    return image;
}

// Anchored to the right edge over the full height, pivot at its right middle.
void RightEdge(GameObject* go, float x, float width) {
    // A negative x moves the object inwards from the right edge. The height of 0 below is relative
    // to the stretched anchors, so it means the parent's full height.
    auto* r = engine::GetRectTransform(go);
    r->SetAnchors({1, 0}, {1, 1});
    r->SetPivot({1, 0.5f});
    r->SetAnchoredPosition({x, 0});
    r->SetSizeDelta({width, 0});
}

}  // namespace

// ---------------------------------------------------------------- heights

VantrixDepositManager::ListHeights VantrixDepositManager::FitHeights(int n, float rowHeight, float spacing,
                                                                     float maxHeight) {
    // Height of n rows with n - 1 gaps between them. The row height has the same floor of 1 as in
    // LayoutPaymentMethodRows; the two sums must agree or the viewport won't match the content.
    const float rows =
        std::max(1.f, rowHeight) * static_cast<float>(n) + spacing * static_cast<float>(std::max(n - 1, 0));
    // The tallest viewport that leaves room for the rest of the card, but never under 160.
    const float limit = std::max(160.f, maxHeight - kListChrome);
    ListHeights h;
    // With rows of 100, spacing 10 and a maximum of 900, four rows need 430 and give a card of
    // 552; ten rows need 1090, so the viewport stops at 778 and the list scrolls.
    h.scroll = rows < kFirstScrollHeight ? kFirstScrollHeight : std::min(rows, limit);
    // The cap matters when the 160 floor applied: at a maximum of 280 the sum would be 282, and
    // the card stays at 280.
    h.card = std::min(maxHeight, h.scroll + kListChrome);
    return h;
}

// Draws a white rounded square once per radius and reuses it; callers get their colour by tinting
// the image. The cache lives in the current Runtime's state, and the sprite is shared, so a caller
// must not alter it.
std::shared_ptr<engine::Sprite> VantrixDepositManager::GetRoundedRectSprite(int radius) {
    struct Cache {
        std::map<int, std::shared_ptr<engine::Sprite>> byRadius;
    };
    auto& cache = engine::Runtime::Current().State<Cache>().byRadius;
    // Clamped before the lookup, so radii 0 and 2 share one entry. The top of 30 leaves 64 - 60 =
    // 4 pixels between the borders for the sliced middle.
    const int r = std::clamp(radius, 2, 30);
    if (auto found = cache.find(r); found != cache.end()) return found->second;
    auto texture = std::make_shared<engine::Texture>(64, 64);
    texture->filterMode = engine::FilterMode::Bilinear;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Distance of the pixel's centre beyond the straight part of the shape, 0 inside it.
            // Only in a corner are both dx and dy above 0, which is where the rounding comes from.
            const float dx = std::max(std::fabs(x + 0.5f - 32) - (32 - r), 0.f);
            const float dy = std::max(std::fabs(y + 0.5f - 32) - (32 - r), 0.f);
            // Fades over one pixel across the arc to smooth the edge. At radius 12, pixel (0, 0)
            // has dx = dy = 11.5, a distance of about 16.3 and so alpha 0; pixel (0, 32) has dx
            // 11.5 and dy 0 and so alpha 1.
            const float alpha = std::clamp(r - std::sqrt(dx * dx + dy * dy) + 0.5f, 0.f, 1.f);
            texture->SetPixelColor(x, y, Color{1, 1, 1, alpha});
        }
    const float b = static_cast<float>(r);
    // The border equals the radius, so the rounded corners lie wholly in the parts that slicing
    // doesn't stretch.
    auto sprite = engine::Sprite::FromTexture(texture, {0.5f, 0.5f}, 100, engine::Border{b, b, b, b});
    cache[r] = sprite;
    return sprite;
}

// ---------------------------------------------------------------- the card

GameObject* VantrixDepositManager::BuildPaymentListContainer() {
    // The card takes its place, width and text style from the dropdown, so without one nothing is
    // built and the caller gets null.
    auto* dropdown = paymentMethodDropdown.get();
    if (!dropdown) return nullptr;
    auto* dropdownRect = engine::GetRectTransform(dropdown->gameObject());
    GameObject* slot = dropdown->gameObject()->parent();
    // The card goes beside the slot, in the slot's parent. When the slot has no parent, the slot
    // itself serves as the panel and the card lands inside it.
    GameObject* panel = slot ? (slot->parent() ? slot->parent() : slot) : nullptr;
    if (!dropdownRect || !panel) return nullptr;
    auto* slotRect = slot ? engine::GetRectTransform(slot) : nullptr;

    auto* card = engine::CreateUiObject("PaymentMethodList", panel);
    const int slotIndex = slotRect ? slot->transform()->GetSiblingIndex() : 0;
    // Right after the slot among the panel's children, capped at the last valid index.
    card->transform()->SetSiblingIndex(std::min(slotIndex + 1, panel->childCount() - 1));
    auto* cardRect = engine::GetRectTransform(card);
    cardRect->SetAnchors({0.5f, 0}, {0.5f, 0});
    // With the pivot on the top edge the card's y is its top, so later height changes in
    // FitPaymentListHeight grow it downwards and leave the top in place.
    cardRect->SetPivot({0.5f, 1});
    float width = dropdownRect->sizeDelta().x;
    if (slotRect) width = std::max(width, slotRect->sizeDelta().x);
    // A stretched rect can have a sizeDelta of 0 or less, which says nothing about its width, so
    // 1024 stands in; a real but narrow width such as 150 is raised to 200.
    if (width <= 1) width = 1024;
    width = std::max(width, 200.f);
    cardRect->SetAnchoredPosition(slotRect ? Vector2{slotRect->anchoredPosition().x, TopEdge(slotRect)}
                                           : Vector2{0, 0});
    // Must follow the card's placement: the card is already a child of the panel, and standing
    // level with the slot's top keeps SpaceBelow from taking it for a sibling below.
    maxPaymentListHeight = slotRect && slot != panel ? SpaceBelow(panel, slotRect) : 900;
    // A provisional height until FitPaymentListHeight knows the rows.
    cardRect->SetSizeDelta({width, std::min(maxPaymentListHeight, 420.f)});
    RoundedImage(card, 14, listBorderColor, false);
    paymentListCardRoot = engine::Ref<GameObject>(card);
    autoBuiltContainer = true;

    auto* inner = engine::CreateUiObject("Inner", card);
    auto* innerRect = engine::GetRectTransform(inner);
    innerRect->SetAnchors({0, 0}, {1, 1});
    innerRect->SetPivot({0.5f, 0.5f});
    innerRect->SetAnchoredPosition({0, 0});
    // Stretched anchors with -8 leave 4 units free on each side, through which the card's border
    // colour shows as a frame.
    innerRect->SetSizeDelta({-8, -8});
    RoundedImage(inner, 14, listCardColor, false);
    auto* layout = inner->AddComponent<engine::VerticalLayoutGroup>();
    layout->spacing = 14;
    layout->childAlignment = engine::TextAnchor::UpperCenter;
    // The group sets the children's heights from their LayoutElements. That is why the scroll area
    // is resized through its LayoutElement, and why spare height isn't shared out among the
    // children.
    layout->childControlWidth = layout->childControlHeight = true;
    layout->childForceExpandWidth = true;
    layout->childForceExpandHeight = false;
    layout->padding.left = layout->padding.right = 28;
    layout->padding.top = layout->padding.bottom = 18;

    auto* title = engine::CreateUiObject("Title", inner);
    LabelStyle titleStyle = RowLabelStyle(dropdown, listTextColor);
    titleStyle.size += 6;
    titleStyle.style = engine::FontStyle::Bold;
    titleStyle.colour = listTitleColor;
    StyledText(title, titleStyle, listTitleText);
    title->AddComponent<engine::LayoutElement>()->SetMinHeight(64).SetPreferredHeight(64).SetFlexibleHeight(0);

    auto* scrollObject = engine::CreateUiObject("ListScroll", inner);
    auto* scrollLe = scrollObject->AddComponent<engine::LayoutElement>();
    // Minimum and preferred are equal and nothing is flexible, so the viewport gets exactly this
    // height; FitPaymentListHeight later replaces both figures together.
    scrollLe->SetMinHeight(kFirstScrollHeight).SetPreferredHeight(kFirstScrollHeight).SetFlexibleHeight(0);
    scrollObject->AddComponent<engine::RectMask2D>();
    auto* scroll = scrollObject->AddComponent<engine::ScrollRect>();
    scroll->horizontal = false;
    scroll->vertical = true;
    scroll->movementType = engine::ScrollRect::MovementType::Clamped;
    scroll->scrollSensitivity = 28;
    auto* scrollRect = engine::GetRectTransform(scrollObject);
    scroll->SetViewport(scrollRect);

    auto* content = engine::CreateUiObject("Content", scrollObject);
    auto* contentRect = engine::GetRectTransform(content);
    // Anchored and pivoted at the top, so the content grows downwards and position 0 shows the
    // first row.
    contentRect->SetAnchors({0, 1}, {1, 1});
    contentRect->SetPivot({0.5f, 1});
    contentRect->SetAnchoredPosition({0, 0});
    contentRect->SetSizeDelta({0, 0});
    scroll->SetContent(contentRect);
    paymentListScrollRt = engine::Ref<RectTransform>(scrollRect);
    paymentListScrollLe = engine::Ref<engine::LayoutElement>(scrollLe);
    return content;
}

// ---------------------------------------------------------------- rows

void VantrixDepositManager::ClearRows() {
    // Rows are hidden and destroyed at once, so the old ones can't be counted or laid out with the
    // new. A reference whose object is already gone is skipped.
    for (auto& row : paymentMethodRows)
        if (row) {
            row->SetActive(false);
            engine::DestroyImmediate(row.get());
        }
    paymentMethodRows.clear();
    // Removes whatever else sits under the holder, including children this class didn't create. It
    // runs backwards because each destruction shortens the child list.
    if (auto* holder = paymentMethodListHolder.get())
        for (int i = holder->childCount() - 1; i >= 0; --i) {
            GameObject* child = holder->GetChild(i);
            child->SetActive(false);
            engine::DestroyImmediate(child);
        }
}

// Builds one row under the holder; the caller adds it to paymentMethodRows. An empty code makes a
// status row. The object's name carries the code, and RefreshPaymentMethodListSelection finds the
// chosen row by that name, so the "Method_" form must stay the same in both.
GameObject* VantrixDepositManager::MakeRow(const std::string& name, const std::string& code, bool interactable) {
    auto* row =
        engine::CreateUiObject(code.empty() ? "Method_status" : "Method_" + code, paymentMethodListHolder.get());
    engine::Image* image = nullptr;
    if (listRowBackground) {
        image = row->AddComponent<engine::Image>();
        image->SetSprite(listRowBackground);
        image->type = engine::Image::Type::Sliced;
        // White leaves the supplied artwork in its own colours; the selection refresh returns to
        // the same colour.
        image->color = Color::white();
        image->raycastTarget = true;
    } else {
        image = RoundedImage(row, 12, listRowColor, true);
    }
    row->AddComponent<engine::LayoutElement>()->SetMinHeight(listRowHeight).SetFlexibleHeight(0);
    auto* button = row->AddComponent<engine::Button>();
    button->SetTargetGraphic(image);
    button->SetInteractable(interactable);
    button->colors.normalColor = Color::white();
    button->colors.highlightedColor = Color{0.96f, 0.96f, 0.96f, 1};
    button->colors.pressedColor = Color{0.82f, 0.82f, 0.82f, 1};

    const LabelStyle style = RowLabelStyle(paymentMethodDropdown.get(), listTextColor);
    auto* label = engine::CreateUiObject("Label", row);
    auto* labelRect = engine::GetRectTransform(label);
    labelRect->SetAnchors({0, 0}, {1, 1});
    labelRect->SetOffsetMin({40, 8});
    labelRect->SetOffsetMax({-170, -8});
    auto* labelText = StyledText(label, style, engine::Trim(name).empty() ? code : name);
    labelText->SetAlignment(engine::TextAnchor::MiddleLeft);

    LabelStyle chevronStyle = style;
    // At least 40, otherwise 8 above the label: size 36 gives 44, size 30 gives 40.
    chevronStyle.size = std::max(40, style.size + 8);
    chevronStyle.colour = interactable ? listChevronColor : Color{1, 1, 1, 0.4f};
    chevronStyle.align = engine::TextAnchor::MiddleCenter;
    auto* chevron = engine::CreateUiObject("Chevron", row);
    StyledText(chevron, chevronStyle, interactable ? ">" : "");
    RightEdge(chevron, -34, 70);

    LabelStyle tickStyle = style;
    tickStyle.colour = listChevronColor;
    tickStyle.style = engine::FontStyle::Bold;
    tickStyle.align = engine::TextAnchor::MiddleCenter;
    auto* tick = engine::CreateUiObject("Selected", row);
    StyledText(tick, tickStyle, "\u2713");
    // Lies 118 to 174 units from the right edge, clear of the chevron at 34 to 104.
    RightEdge(tick, -118, 56);
    // Hidden until RefreshPaymentMethodListSelection finds it by the name "Selected".
    tick->SetActive(false);

    if (interactable) {
        // The listener holds a reference that can turn null, not a bare this, so a tap after the
        // manager is gone does nothing.
        engine::Ref<VantrixDepositManager> self(this);
        button->onClick.AddListener(
            [self, code] {
                if (auto* m = self.get()) m->SelectPaymentMethod(code);
            },
            "SelectPaymentMethod");
    }
    return row;
}

// Rebuilds the rows from availablePaymentMethods. The order at the end matters: rows are placed
// first, then the card is fitted to their number, then the selection is marked on the new objects,
// which start unmarked.
void VantrixDepositManager::RenderPaymentMethodList() {
    EnsurePaymentList();
    auto* holder = paymentMethodListHolder.get();
    if (!holder) return;
    ClearRows();
    std::string codes;
    for (const auto& method : availablePaymentMethods) {
        GameObject* row = nullptr;
        if (paymentMethodItemPrefab) {
            row = paymentMethodItemPrefab(holder);
            if (row) {
                // Gives a prefab row the name that MakeRow would, without which the selection
                // could never match it.
                row->SetName("Method_" + method.systemCode);
                row->SetActive(true);
                if (auto* text = row->GetComponentInChildren<engine::Text>(true))
                    text->SetText(engine::Trim(method.displayName).empty() ? method.systemCode : method.displayName);
                if (auto* button = row->GetComponentInChildren<engine::Button>(true)) {
                    engine::Ref<VantrixDepositManager> self(this);
                    const std::string code = method.systemCode;
                    button->onClick.AddListener(
                        [self, code] {
                            if (auto* m = self.get()) m->SelectPaymentMethod(code);
                        },
                        "SelectPaymentMethod");
                }
            }
        } else {
            row = MakeRow(method.displayName, method.systemCode, true);
        }
        // A prefab call that yields no row drops that method from the list and from the logged
        // codes, while the logged count still includes it.
        if (!row) continue;
        paymentMethodRows.emplace_back(row);
        codes += (codes.empty() ? "" : ", ") + method.systemCode;
    }
    engine::Log("[VANTRIX] Payment methods loaded: country=" + GetAuthoritativeCountryCode() +
                " count=" + std::to_string(availablePaymentMethods.size()) + " [" + codes + "]");
    LayoutPaymentMethodRows();
    FitPaymentListHeight();
    RefreshPaymentMethodListSelection();
    ApplyFeeOverlayVisibility();
    if (gameObject()->activeInHierarchy()) StartCoroutine(LayoutSummaryLater());
}

// Replaces the whole list with a single message row that can't be pressed.
void VantrixDepositManager::RenderPaymentMethodStatusRow(const std::string& message) {
    EnsurePaymentList();
    if (!paymentMethodListHolder) return;
    ClearRows();
    paymentMethodRows.emplace_back(MakeRow(message, "", false));
    LayoutPaymentMethodRows();
    FitPaymentListHeight();
    ApplyFeeOverlayVisibility();
}

void VantrixDepositManager::LayoutPaymentMethodRows() {
    auto* holder = engine::GetRectTransform(paymentMethodListHolder.get());
    if (!holder) return;
    const float h = std::max(1.f, listRowHeight);
    int k = 0;
    // Places the rows by hand from the top down. k counts only rows that still exist, so a
    // destroyed one leaves no gap. With height 100 and spacing 10 three rows stand at 0, -110 and
    // -220.
    for (auto& row : paymentMethodRows) {
        if (!row) continue;
        auto* r = engine::GetRectTransform(row.get());
        r->SetAnchors({0, 1}, {1, 1});
        r->SetPivot({0.5f, 1});
        r->SetAnchoredPosition({0, -static_cast<float>(k) * (h + listRowSpacing)});
        r->SetSizeDelta({0, h});
        ++k;
    }
    // Back to the top, so a new list doesn't open at the old scroll position.
    holder->SetAnchoredPosition({0, 0});
    // Three such rows give 3 * 100 + 2 * 10 = 320. No rows need their own case, as the formula
    // would give minus one spacing.
    holder->SetSizeDelta({holder->sizeDelta().x, k == 0 ? 0 : k * h + (k - 1) * listRowSpacing});
}

void VantrixDepositManager::FitPaymentListHeight() {
    auto* holder = paymentMethodListHolder.get();
    // Only a card built by BuildPaymentListContainer is resized; a container from elsewhere keeps
    // its own size.
    if (!autoBuiltContainer || !holder || !holder->parent() || !engine::GetRectTransform(holder->parent())) return;
    const auto heights =
        FitHeights(static_cast<int>(paymentMethodRows.size()), listRowHeight, listRowSpacing, maxPaymentListHeight);
    if (auto* le = paymentListScrollLe.get()) le->SetMinHeight(heights.scroll).SetPreferredHeight(heights.scroll);
    if (auto* scroll = paymentListScrollRt.get()) {
        scroll->SetSizeDelta({scroll->sizeDelta().x, heights.scroll});
        // Two levels up from the scroll area: first Inner, then the card.
        GameObject* card = scroll->gameObject()->parent() ? scroll->gameObject()->parent()->parent() : nullptr;
        if (auto* cardRect = engine::GetRectTransform(card)) {
            cardRect->SetSizeDelta({cardRect->sizeDelta().x, heights.card});
            engine::LayoutRebuilder::ForceRebuildLayoutImmediate(cardRect);
        }
    }
}

// Waits two frames so that the layout has settled, then rebuilds it and logs the resulting sizes.
// The holder is looked up only after the wait, since it may be destroyed meanwhile.
engine::Routine VantrixDepositManager::LayoutSummaryLater() {
    co_await engine::NextFrame();
    co_await engine::NextFrame();
    auto* holder = engine::GetRectTransform(paymentMethodListHolder.get());
    if (!holder) co_return;
    engine::LayoutRebuilder::ForceRebuildLayoutImmediate(holder);
    if (auto* parent = holder->parentRect()) engine::LayoutRebuilder::ForceRebuildLayoutImmediate(parent);
    auto whole = [](float v) { return std::to_string(static_cast<int>(std::lround(v))); };
    std::string line = "[VANTRIX] List layout: rows=" + std::to_string(paymentMethodRows.size());
    line += " viewportH=" + whole(paymentListScrollRt ? paymentListScrollRt->rect().height : 0);
    line += " contentH=" + whole(holder->rect().height);
    for (auto& row : paymentMethodRows)
        if (auto* r = engine::GetRectTransform(row.get()))
            line += " [y=" + whole(r->anchoredPosition().y) + " h=" + whole(r->rect().height) + "]";
    engine::Log(line);
}

void VantrixDepositManager::RefreshPaymentMethodListSelection() {
    if (!paymentListBuilt) return;
    for (auto& row : paymentMethodRows) {
        if (!row) continue;
        // A status row is never selected, nor is any row while no method is chosen. Case is
        // ignored, so "BKASH_B" matches a row named "Method_bkash_b".
        const bool selected = row->name() != "Method_status" && !selectedPaymentSystem.empty() &&
                              engine::EqualsIgnoreCase(row->name(), "Method_" + selectedPaymentSystem);
        // Prefab rows may name their mark differently; only the first name found is switched.
        for (const char* mark : {"Selected", "SelectedMark", "Checkmark", "Tick"})
            if (GameObject* child = row->FindChild(mark)) {
                child->SetActive(selected);
                break;
            }
        if (auto* image = row->GetComponent<engine::Image>()) {
            if (selected)
                image->color = listRowSelectedColor;
            else
                image->color =
                    listRowBackground && image->sprite() == listRowBackground ? Color::white() : listRowColor;
        }
    }
}

// ---------------------------------------------------------------- fee overlay

void VantrixDepositManager::FindFeeOverlays() {
    feeOverlayPanels.clear();
    engine::detail::ForEachLoadedObject(true, [this](GameObject* g) {
        // Panels are known only by name, in any case: "Fee Info Panel" counts. Renaming such a
        // panel takes it out of the watch.
        if (engine::ToLower(g->name()).find("info panel") != std::string::npos) feeOverlayPanels.emplace_back(g);
        return true;
    });
}

void VantrixDepositManager::FindPayButton() {
    if (payButton) return;
    // Looks first around the card, then under the manager's own object if that is a different
    // place.
    GameObject* root =
        paymentListCardRoot && paymentListCardRoot->parent() ? paymentListCardRoot->parent() : gameObject();
    auto search = [this](GameObject* under) {
        for (auto* button : under->GetComponentsInChildren<engine::Button>(true))
            if (button->onClick.HasListenerNamed("PayNow")) {
                payButton = engine::Ref<engine::Button>(button);
                return true;
            }
        return false;
    };
    if (!search(root) && root != gameObject()) search(gameObject());
}

void VantrixDepositManager::ApplyFeeOverlayVisibility() {
    if (!paymentListCardRoot && !payButton) FindPayButton();
    if (!paymentListCardRoot && !payButton) return;
    // While no panel is known each call searches again, so one loaded later is still found. Once
    // there is one, only StartFeeOverlayWatcher refreshes the list.
    if (feeOverlayPanels.empty()) FindFeeOverlays();
    const bool overlay = std::any_of(feeOverlayPanels.begin(), feeOverlayPanels.end(),
                                     [](const engine::Ref<GameObject>& p) { return p && p->activeInHierarchy(); });
    // Acts only when the state changes. Without this the next poll would read the Pay button it
    // had hidden itself, store false in payButtonWasActive, and never show it again.
    if (overlay == cardHiddenForFeeOverlay) return;
    cardHiddenForFeeOverlay = overlay;
    if (paymentListCardRoot) paymentListCardRoot->SetActive(!overlay);
    if (payButton) {
        if (overlay) {
            // Remembers whether Pay was showing, so closing the panel doesn't reveal a button that
            // was hidden for another reason.
            payButtonWasActive = payButton->gameObject()->activeSelf();
            payButton->gameObject()->SetActive(false);
        } else if (payButtonWasActive) {
            payButton->gameObject()->SetActive(true);
        }
    }
}

void VantrixDepositManager::StartFeeOverlayWatcher() {
    FindFeeOverlays();
    FindPayButton();
    // Ends an earlier watch first, so that two never run side by side.
    StopFeeOverlayWatcher();
    if (gameObject()->activeInHierarchy()) feeOverlayWatcher = StartCoroutine(FeeOverlayWatch());
    // Applies the state now instead of after the first 0.3 seconds.
    ApplyFeeOverlayVisibility();
}

// Ends the polling only; a card or button hidden at that moment stays hidden until
// ApplyFeeOverlayVisibility runs again.
void VantrixDepositManager::StopFeeOverlayWatcher() {
    if (feeOverlayWatcher) StopCoroutine(feeOverlayWatcher);
    feeOverlayWatcher = {};
}

engine::Routine VantrixDepositManager::FeeOverlayWatch() {
    while (enabled()) {
        // Polls in real time, so a panel's opening or closing shows within about 0.3 seconds even
        // if game time is slowed or stopped.
        co_await engine::WaitForSecondsRealtime(0.3);
        ApplyFeeOverlayVisibility();
    }
}

}  // namespace orvistar
