// The support panel: built once, the player-id line, copy, the prepared
// mail and the back key.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/screens/support_chat_manager.h"
#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/prefs/prefs.h"
#include "engine/render/procedural.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "platform/clipboard.h"
#include "platform/url_opener.h"
#include "platform/web_view.h"
#include "tests/support/harness.h"

namespace orvistar {
namespace {

using engine::GameObject;
using engine::Prefs;

// Sets up a closed support panel under a canvas and drives it as a player would: the tests call
// OpenSupportChat, find buttons by caption, invoke their clicks or inject Escape, then read the
// panel's texts, the clipboard and the recorded mails. The player id reaches the panel through the
// PID preference, which stays unset until a test writes it. A test that clicks a button opens the
// panel first, because the lookup runs over the panel's children. The harness is declared before
// the recorders and so is constructed ahead of them.
struct SupportFixture : ::testing::Test {
    testsupport::Harness h;
    platform::RecordingUrlOpener* opener = platform::RecordingUrlOpener::Install();
    std::shared_ptr<platform::RecordingWebView> web = std::make_shared<platform::RecordingWebView>();
    SupportChatManager* support = nullptr;
    GameObject* panel = nullptr;

    void SetUp() override {
        auto* canvas = engine::CreateUiObject("Canvas");
        canvas->AddComponent<engine::Canvas>();
        panel = engine::CreateUiObject("SupportPanel", canvas);
        // Gives the panel a picture, so the first test can see opening take it away and leave
        // PanelColour.
        panel->AddComponent<engine::Image>()->SetSprite(engine::Sprite::FromTexture(engine::procedural::Solid(4, 4)));
        panel->SetActive(false);
        support = engine::CreateUiObject("Support", canvas)->AddComponent<SupportChatManager>();
        support->supportPanel = panel;
        support->supportWebView = web;
        support->supportEmail = "help@orvistar.test";
        // Shown beforehand, so a hidden web view after opening is the work of OpenSupportChat.
        web->Show();
    }
    std::vector<engine::Button*> Buttons() { return panel->GetComponentsInChildren<engine::Button>(true); }
    // Compares the whole caption with the first text found under each button, inactive ones
    // included, and returns null when none matches.
    engine::Button* ButtonLabelled(const std::string& caption) {
        for (auto* b : Buttons())
            if (auto* t = b->GetComponentInChildren<engine::Text>(true); t && t->text() == caption) return b;
        return nullptr;
    }
};

TEST_F(SupportFixture, OpeningTwiceBuildsOneSetOfCardsAndRefreshesTheId) {
    support->OpenSupportChat();
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_FALSE(web->shown);
    EXPECT_EQ(support->playerIdBannerText->text(), "Player ID: (Not signed in)");
    auto* image = panel->GetComponent<engine::Image>();
    EXPECT_EQ(image->sprite(), nullptr);
    EXPECT_EQ(image->color, SupportChatManager::PanelColour);
    const auto built = panel->GetComponentsInChildren<engine::Text>(true).size();
    // Intro, id line, 2 captions, contact title and text, heading, 5 x 2 questions, footer.
    EXPECT_EQ(built, 18u);

    support->CloseSupportChat();
    // The id changes while the panel is closed. The unchanged text count below shows that the
    // cards were reused, the new id line that the preference was read again.
    Prefs::SetString("PID", "1042");
    support->OpenSupportChat();
    EXPECT_EQ(panel->GetComponentsInChildren<engine::Text>(true).size(), built);
    EXPECT_EQ(support->playerIdBannerText->text(), "Player ID: 1042");
    EXPECT_NE(ButtonLabelled("Email help@orvistar.test"), nullptr);
    bool footer = false;
    for (auto* t : panel->GetComponentsInChildren<engine::Text>(true))
        footer |= t->text() == "Zandoro  ·  help@orvistar.test";
    EXPECT_TRUE(footer);
}

TEST_F(SupportFixture, CopyNeedsAnIdAndTheMailEncodesBlanksAsPercentTwenty) {
    support->OpenSupportChat();
    // A marker value: a click that copied an empty id would overwrite it.
    platform::CurrentClipboard().SetText("before");
    ButtonLabelled("Copy Player ID")->onClick.Invoke();
    EXPECT_EQ(platform::CurrentClipboard().Text(), "before");  // no id: nothing copied
    ButtonLabelled("Email help@orvistar.test")->onClick.Invoke();
    ASSERT_EQ(opener->mails.size(), 1u);
    // Colons, slashes and line breaks are encoded as well (%3A, %2F, %0A). With no id stored, its
    // line is still there but ends after the blank.
    EXPECT_EQ(opener->mails[0],
              "mailto:help@orvistar.test?subject=Zandoro%20Support"
              "&body=Player%20ID%3A%20%0AAmount%2FMatch%20ID%3A%20%0AWhat%20happened%3A%20");

    // The panel is not reopened here, so both buttons have to read the id at the moment of the
    // click.
    Prefs::SetString("PID", "1042");
    ButtonLabelled("Copy Player ID")->onClick.Invoke();
    EXPECT_EQ(platform::CurrentClipboard().Text(), "1042");
    ButtonLabelled("Email help@orvistar.test")->onClick.Invoke();
    EXPECT_NE(opener->mails.at(1).find("body=Player%20ID%3A%201042%0A"), std::string::npos);
    // A plus sign in a mailto address is a literal plus, not a blank, so none may appear.
    EXPECT_EQ(opener->mails[1].find('+'), std::string::npos);
}

TEST_F(SupportFixture, TheBackKeyClosesThePanelOnlyWhileItIsShown) {
    h.Step();
    engine::input::Inject::Key(engine::KeyCode::Escape);
    h.Step();
    EXPECT_FALSE(panel->activeSelf());
    support->OpenSupportChat();
    // A frame without a new key press: the earlier Escape must not linger and close the panel just
    // opened.
    h.Step();
    EXPECT_TRUE(panel->activeSelf());
    engine::input::Inject::Key(engine::KeyCode::Escape);
    h.Step();
    EXPECT_FALSE(panel->activeSelf());
}

TEST_F(SupportFixture, ButtonsUseTheSceneButtonPictureOrTheFallbackGreen) {
    support->OpenSupportChat();
    for (auto* b : Buttons()) {
        auto* image = b->GetComponent<engine::Image>();
        EXPECT_EQ(image->sprite(), nullptr);
        EXPECT_EQ(image->color, SupportChatManager::ButtonFill);
    }

    // A second app, because buttonSprite has to be set before the first open and the fixture's
    // panel already has its buttons.
    testsupport::Harness other;
    other.On([] {
        auto* canvas = engine::CreateUiObject("Canvas");
        canvas->AddComponent<engine::Canvas>();
        auto* panel = engine::CreateUiObject("SupportPanel", canvas);
        panel->AddComponent<engine::Image>();
        auto* support = canvas->AddComponent<SupportChatManager>();
        support->supportPanel = panel;
        support->buttonSprite = engine::Sprite::FromTexture(engine::procedural::Solid(8, 8));
        support->OpenSupportChat();
        for (auto* b : panel->GetComponentsInChildren<engine::Button>(true)) {
            auto* image = b->GetComponent<engine::Image>();
            EXPECT_EQ(image->sprite(), support->buttonSprite);
            EXPECT_EQ(image->type, engine::Image::Type::Sliced);
            // White leaves the picture's own colours untinted; ButtonFill here would colour it.
            EXPECT_EQ(image->color, engine::Color::white());
        }
    });
}

}  // namespace
}  // namespace orvistar
