/*
 * Shows and hides a support panel whose content is made in code at the first opening and kept for
 * later ones. Opening activates the panel, builds the content if needed and then writes the
 * current player id into it; closing hides the panel without destroying anything. The font and
 * button picture are borrowed from the surrounding scene so that the content matches it. The copy
 * and mail buttons read the id from the preferences at each press, not from the text on screen.
 */
#include "app/screens/support_chat_manager.h"

#include <utility>

#include "app/uikit/builder_kit.h"
#include "engine/http/http.h"
#include "engine/input/input.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/canvas.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui.h"
#include "platform/clipboard.h"
#include "platform/url_opener.h"
#include "platform/web_view.h"

namespace orvistar {

using engine::Color;
using engine::GameObject;
using engine::Image;
using engine::Text;
using engine::TextAnchor;

namespace {

constexpr const char* kIntro =
    "We usually reply within a few hours. Include your Player ID so we can find your account instantly.";
constexpr const char* kContactBody =
    "Email our support team with your Player ID, the amount or match ID, and what happened.";

// Both pointers refer to string literals, so the table can be constexpr and needs no clean-up.
struct Question {
    const char* question;
    const char* answer;
};
// The table order is the order on screen, and the numbers are part of the texts, so an inserted
// question means renumbering the ones after it. The last answer says the id is shown above and
// quotes the caption of the copy button; it has to change with the layout or that caption.
constexpr Question kQuestions[] = {
    {"1. My deposit was not credited",
     "Most deposits land within 5 minutes. If the payment succeeded but the balance did not update, email us the "
     "transaction ID and the amount. Do not pay twice."},
    {"2. My withdrawal is pending",
     "Withdrawals are processed by the payment provider. If it has been pending for more than 24 hours, send us the "
     "request ID shown on the withdrawal screen."},
    {"3. I was disconnected during a match",
     "Reconnect and the match resumes from the server state. If you stay disconnected past the grace window, the seat "
     "takes a skip; three skips end the match."},
    {"4. My opponent is a bot",
     "If no human joins within the search window, a bot takes the empty seat so you are never trapped waiting in an "
     "empty room."},
    {"5. How do I get my Player ID?",
     "Your Player ID is shown above and on your Profile screen. Tap 'Copy Player ID' to copy it directly."},
};

// Fills the parent except for the four insets, given as positive distances. The upper right offset
// is therefore negated: insets of 20, 20, 10, 10 give offsets of (20, 10) and (-20, -10).
engine::RectTransform* StretchIn(GameObject* go, float left, float right, float bottom, float top) {
    auto* r = engine::GetRectTransform(go);
    r->SetAnchors({0, 0}, {1, 1});
    r->SetPivot({0.5f, 0.5f});
    r->SetOffsetMin({left, bottom});
    r->SetOffsetMax({-right, -top});
    return r;
}

// Lays out children top to bottom, widths stretched, heights as preferred.
engine::VerticalLayoutGroup* Column(GameObject* go, int padLeft, int padRight, int padTop, int padBottom,
                                    float spacing) {
    auto* group = go->AddComponent<engine::VerticalLayoutGroup>();
    group->padding = {padLeft, padRight, padTop, padBottom};
    group->spacing = spacing;
    group->childControlWidth = true;
    group->childControlHeight = true;
    group->childForceExpandWidth = true;
    group->childForceExpandHeight = false;
    return group;
}

}  // namespace

std::string SupportChatManager::EscapeMailField(std::string_view text) { return engine::http::UrlEncode(text); }

std::string SupportChatManager::MailLink(std::string_view playerId) const {
    // The body is a form for the player to complete; its line breaks put each item on a line of
    // its own.
    const std::string body = "Player ID: " + std::string(playerId) + "\nAmount/Match ID: \nWhat happened: ";
    // Subject and body are encoded one by one, so the "?", "&" and "=" between the fields keep
    // their meaning, while such signs inside a field do not split the link.
    return "mailto:" + supportEmail + "?subject=" + EscapeMailField(Subject) + "&body=" + EscapeMailField(body);
}

void SupportChatManager::Awake() {
    if (supportWebView) supportWebView->Hide();
}

void SupportChatManager::Update() {
    // The test covers the parents too, so the key is left alone when the panel is active itself
    // but sits under a hidden object.
    if (supportPanel && supportPanel->activeInHierarchy() && engine::Input::GetKeyDown(engine::KeyCode::Escape))
        CloseSupportChat();
}

void SupportChatManager::OpenSupportChat() {
    if (supportWebView) supportWebView->Hide();
    if (supportPanel) supportPanel->SetActive(true);
    // The content has to exist before the id is refreshed, because building creates the text that
    // RefreshPlayerId writes to. On later openings the build returns at once.
    BuildContent();
    RefreshPlayerId();
}

void SupportChatManager::CloseSupportChat() {
    if (supportWebView) supportWebView->Hide();
    if (supportPanel) supportPanel->SetActive(false);
}

void SupportChatManager::CopyPlayerId() {
    const std::string id = engine::Prefs::GetString("PID");
    // Without a stored id the clipboard keeps what it held.
    if (id.empty()) return;
    platform::CurrentClipboard().SetText(id);
}

void SupportChatManager::OpenMail() {
    // Unlike copying, the mail also opens without a stored id; the line after "Player ID:" is then
    // blank for the player to fill in.
    platform::CurrentUrlOpener().OpenMail(MailLink(engine::Prefs::GetString("PID")));
}

void SupportChatManager::RefreshPlayerId() {
    // There is no id line until the content has been built.
    if (!playerIdBannerText) return;
    const std::string id = engine::Prefs::GetString("PID");
    playerIdBannerText->SetText(id.empty() ? std::string(NotSignedIn) : "Player ID: " + id);
}

// Expects supportPanel to be set, which BuildContent checks before the call. The button picture is
// taken from the first source that has one: the assigned sprite, an image named "viewmore", then a
// sliced button near the panel. If none fits, the cached sprite is left as it was, and without one
// the buttons get a plain fill.
void SupportChatManager::FindFontAndButtonSprite() {
    auto* canvas = supportPanel->GetComponentInParent<engine::Canvas>();
    // The search starts at the enclosing canvas to reach texts and buttons outside the empty
    // panel; without a canvas the panel itself has to do.
    GameObject* root = canvas ? canvas->gameObject() : supportPanel.get();
    // Hidden texts count as well, and when there is no text at all cachedFont keeps its value.
    if (auto* text = root->GetComponentInChildren<Text>(true)) cachedFont = text->font();
    if (buttonSprite) {
        cachedButtonSprite = buttonSprite;
        return;
    }
    // The history rows' "view more" button, when the scene has them.
    for (auto* image : engine::FindObjectsOfType<Image>(true))
        if (image->gameObject()->name() == "viewmore" && image->sprite()) {
            cachedButtonSprite = image->sprite();
            return;
        }
    for (auto* button : root->GetComponentsInChildren<engine::Button>(true)) {
        auto* image = button->GetComponent<Image>();
        // Sliced images are wanted because their borders keep their shape when stretched to the
        // width of a card.
        if (!image || image->type != Image::Type::Sliced || !image->sprite()) continue;
        const auto& name = image->sprite()->name;
        if (name == "UISprite" || name == "Background") continue;
        cachedButtonSprite = image->sprite();
        return;
    }
}

void SupportChatManager::BuildContent() {
    // nativeRoot marks the content as built; without this check each opening would add a second
    // copy.
    if (nativeRoot || !supportPanel) return;
    if (auto* panelImage = supportPanel->GetComponent<Image>()) {
        // The panel's own picture is dropped so that PanelColour shows as a flat background.
        panelImage->SetSprite(nullptr);
        panelImage->color = PanelColour;
    }
    // This runs before the first object is created, so the search meets the scene's own texts and
    // buttons and not the ones made below.
    FindFontAndButtonSprite();

    auto* view = engine::CreateUiObject("NativeSupportContent", supportPanel.get());
    StretchIn(view, 32, 32, 36, 36);
    auto* scroll = view->AddComponent<engine::ScrollRect>();
    scroll->horizontal = false;
    scroll->vertical = true;
    scroll->scrollSensitivity = 35;
    scroll->movementType = engine::ScrollRect::MovementType::Clamped;
    auto* viewport = engine::CreateUiObject("Viewport", view);
    StretchIn(viewport, 0, 0, 0, 0);
    viewport->AddComponent<engine::RectMask2D>();
    // The image is fully transparent and is there to receive drags: cards and texts have
    // raycastTarget off, so they would not catch them.
    viewport->AddComponent<Image>()->color = Color{1, 1, 1, 0};
    auto* content = engine::CreateUiObject("Content", viewport);
    auto* contentRect = engine::GetRectTransform(content);
    // Anchors and pivot lie on the top edge, so the content starts at the top and grows downwards
    // as its height increases.
    contentRect->SetAnchors({0, 1}, {1, 1});
    contentRect->SetPivot({0.5f, 1});
    contentRect->SetAnchoredPosition({0, 0});
    contentRect->SetSizeDelta({0, 0});
    Column(content, 36, 36, 28, 48, 26);
    // The height follows the column's preferred height, so the scroll range fits however many
    // lines the texts wrap to.
    content->AddComponent<engine::ContentSizeFitter>()->verticalFit = engine::ContentSizeFitter::FitMode::PreferredSize;
    scroll->SetContent(contentRect);
    scroll->SetViewport(engine::GetRectTransform(viewport));
    nativeRoot = engine::Ref<GameObject>(view);

    const std::string font = cachedFont;
    // The helpers capture font, sprite and each other by reference, so they must not outlive this
    // call.
    auto text = [&font](GameObject* parent, std::string value, int size, bool bold, Color colour,
                        TextAnchor align = TextAnchor::UpperLeft) {
        auto* go = engine::CreateUiObject("Text", parent);
        auto* label = go->AddComponent<Text>();
        label->SetText(std::move(value));
        label->SetFont(font);
        label->SetFontSize(size);
        label->SetBold(bold);
        label->color = colour;
        label->SetAlignment(align);
        label->SetWordWrap(true);
        // The label lets presses through, so a tap on a caption reaches the button beneath it.
        label->raycastTarget = false;
        return label;
    };
    auto card = [](GameObject* parent, int padding) {
        auto* go = engine::CreateUiObject("Card", parent);
        auto* image = go->AddComponent<Image>();
        image->color = CardColour;
        image->raycastTarget = false;
        Column(go, padding, padding, padding, padding, 18);
        return go;
    };
    const auto sprite = cachedButtonSprite;
    auto button = [&text, &sprite](GameObject* parent, std::string caption) {
        auto* go = engine::CreateUiObject("Button", parent);
        // The column sizes children by their preferred height, so the button states its own of
        // 108.
        go->AddComponent<engine::LayoutElement>()->SetMinHeight(108).SetPreferredHeight(108);
        auto* image = go->AddComponent<Image>();
        if (sprite) {
            image->SetSprite(sprite);
            image->type = Image::Type::Sliced;
            // White leaves the borrowed sprite in its own colours; without a sprite, ButtonFill
            // supplies the colour.
            image->color = Color::white();
        } else {
            image->color = ButtonFill;
        }
        auto* b = go->AddComponent<engine::Button>();
        b->SetTargetGraphic(image);
        auto* label = text(go, std::move(caption), 40, true, Color::white(), TextAnchor::MiddleCenter);
        StretchIn(label->gameObject(), 20, 20, 10, 10);
        // The label is placed by the insets above, and ignoring layout keeps a layout group from
        // moving it.
        label->gameObject()->AddComponent<engine::LayoutElement>()->SetIgnoreLayout(true);
        return b;
    };

    // The column stacks children in the order they are created, so the order of the calls from
    // here on is the order on screen.
    text(content, kIntro, 42, false, Color{1, 1, 1, 0.92f});
    auto* idCard = card(content, 24);
    // The reference is kept for RefreshPlayerId, which replaces this placeholder during the same
    // opening.
    playerIdBannerText = engine::Ref<Text>(text(idCard, "Player ID: ", 40, true, Color{0.58f, 0.96f, 0.74f, 1}));
    kit::Bind(button(idCard, "Copy Player ID"), this, "CopyPlayerId", [](auto& t) { t.CopyPlayerId(); });
    auto* contact = card(content, 24);
    text(contact, "Contact Us", 48, true, Color::white());
    text(contact, kContactBody, 40, false, Color{1, 1, 1, 0.85f});
    // The address is copied into the caption and the footer at build time, whereas MailLink reads
    // supportEmail at each press. A new address must therefore be set before the first opening to
    // show everywhere.
    kit::Bind(button(contact, "Email " + supportEmail), this, "OpenMail", [](auto& t) { t.OpenMail(); });
    text(content, "Common Questions", 48, true, Color::white());
    for (const auto& q : kQuestions) {
        auto* entry = card(content, 22);
        text(entry, q.question, 42, true, Color::white());
        text(entry, q.answer, 38, false, Color{1, 1, 1, 0.82f});
    }
    text(content, "Zandoro  ·  " + supportEmail, 36, false, Color{1, 1, 1, 0.6f}, TextAnchor::UpperCenter);
}

}  // namespace orvistar
