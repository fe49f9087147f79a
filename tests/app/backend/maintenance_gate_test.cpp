/*
 * Checks how the maintenance flag and message held by RemoteConfig decide whether matchmaking may
 * start. Block() returns false and changes nothing while the flag is off; while it is on, it
 * returns true, logs a warning, shows the given panel and writes the message into the panel's
 * first text. Most tests set the flag directly through SetMaintenance(). The last two start the
 * engine with the content hooks instead, so the flag arrives from stored preferences or from a
 * manifest reply.
 */
#include "app/backend/maintenance_gate.h"

#include <string>

#include <gtest/gtest.h>

#include "app/backend/content_bootstrapper.h"
#include "app/backend/remote_config.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/http/fake_client.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/graphic.h"
#include "tests/support/harness.h"

namespace orvistar::content {
namespace {

using engine::GameObject;
using engine::Text;

// Applies a config directly, with no manifest request, so a test can set the state in one call.
void SetMaintenance(bool on, std::string message) {
    RemoteConfigDto dto;
    dto.maintenance = on;
    dto.message = std::move(message);
    RemoteConfig::Apply(&dto, "1");
}

// The object is deactivated last, after its text is in place, which lets tests build labels hidden
// from the start.
Text* AddText(GameObject* parent, const char* name, const char* text, bool active = true) {
    auto* go = GameObject::Create(name, parent);
    auto* t = go->AddComponent<Text>();
    t->SetText(text);
    go->SetActive(active);
    return t;
}

TEST(MaintenanceGate, MessageFallsBackOnlyWhenEmpty) {
    testsupport::Harness h;
    SetMaintenance(true, "");
    EXPECT_TRUE(MaintenanceGate::IsActive());
    EXPECT_EQ(MaintenanceGate::Message(), "The game is under maintenance. Please try again shortly.");
    // Blanks count as a message and are kept; the default stands in for an empty string alone. The
    // text also stays readable while maintenance is off.
    SetMaintenance(true, "   ");
    EXPECT_EQ(MaintenanceGate::Message(), "   ");
    SetMaintenance(false, "Back at 5");
    EXPECT_FALSE(MaintenanceGate::IsActive());
    EXPECT_EQ(MaintenanceGate::Message(), "Back at 5");
}

TEST(MaintenanceGate, OffLetsTheSearchStartAndTouchesNothing) {
    testsupport::Harness h;
    engine::LogCapture logs;
    SetMaintenance(false, "Back at 5");
    auto* panel = GameObject::Create("BotNotice");
    Text* label = AddText(panel, "Label", "Finding players");
    panel->SetActive(false);

    // Nothing may change here: the panel stays hidden, its label keeps its words and nothing is
    // logged. A null panel gives the same answer.
    EXPECT_FALSE(MaintenanceGate::Block(panel));
    EXPECT_FALSE(MaintenanceGate::Block(nullptr));
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_EQ(label->text(), "Finding players");
    EXPECT_TRUE(logs.entries().empty());
}

TEST(MaintenanceGate, WritesTheMessageIntoThePanelsFirstTextDepthFirst) {
    testsupport::Harness h;
    engine::LogCapture logs;
    SetMaintenance(true, "Upgrading servers");

    // Panel (inactive) > Frame > Inner (inactive) > Deep text; then a later sibling text.
    auto* panel = GameObject::Create("BotNotice");
    auto* frame = GameObject::Create("Frame", panel);
    auto* inner = GameObject::Create("Inner", frame);
    inner->SetActive(false);
    // Sits three levels down, inactive inside an inactive parent, yet it must be chosen over
    // "Later", which is a direct child. A search level by level, or one that skips inactive
    // objects, would pick the wrong text.
    Text* deep = AddText(inner, "Deep", "old", false);
    Text* later = AddText(panel, "Later", "later");
    panel->SetActive(false);

    EXPECT_TRUE(MaintenanceGate::Block(panel));
    EXPECT_EQ(deep->text(), "Upgrading servers");
    EXPECT_EQ(later->text(), "later");
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_TRUE(logs.Contains(engine::LogLevel::Warning, "[MAINTENANCE] matchmaking blocked: Upgrading servers"));
}

TEST(MaintenanceGate, ATextOnThePanelItselfComesFirst) {
    testsupport::Harness h;
    SetMaintenance(true, "");
    auto* panel = GameObject::Create("BotNotice");
    // The search begins with the panel itself, so its own text wins over a child's.
    auto* own = panel->AddComponent<Text>();
    Text* child = AddText(panel, "Child", "child");

    EXPECT_TRUE(MaintenanceGate::Block(panel));
    EXPECT_EQ(own->text(), "The game is under maintenance. Please try again shortly.");
    EXPECT_EQ(child->text(), "child");
}

TEST(MaintenanceGate, APanelWithoutTextIsShownAndNullIsAllowed) {
    testsupport::Harness h;
    engine::LogCapture logs;
    SetMaintenance(true, "");
    auto* panel = GameObject::Create("BotNotice");
    // Has no text component, so there is nowhere to write the message; the panel must still be
    // shown.
    GameObject::Create("Icon", panel);
    panel->SetActive(false);
    EXPECT_TRUE(MaintenanceGate::Block(panel));
    EXPECT_TRUE(panel->activeSelf());

    // Emptied so that the warning found below can only come from the call with a null panel.
    logs.Clear();
    EXPECT_TRUE(MaintenanceGate::Block(nullptr));
    EXPECT_TRUE(logs.Contains(engine::LogLevel::Warning,
                              "[MAINTENANCE] matchmaking blocked: The game is under maintenance. Please try again "
                              "shortly."));
}

TEST(MaintenanceGate, TheCachedFlagBlocksFromTheFirstFrame) {
    testsupport::Harness h;
    engine::Prefs::SetInt("rc.maintenance", 1);
    engine::Prefs::SetString("rc.message", "Back at 5");
    // The manifest never answers, so the flag and message can come from nowhere but the
    // preferences stored above. No frame is run after Boot() either.
    h.http().Route("GET", "/api/content/manifest", engine::http::Reply::Never());
    h.engine().RegisterScene("First", [] {});
    RegisterContentStartupHooks(h.engine());
    h.engine().Boot("First");

    EXPECT_TRUE(MaintenanceGate::IsActive());
    EXPECT_TRUE(MaintenanceGate::Block(nullptr));
    EXPECT_EQ(MaintenanceGate::Message(), "Back at 5");
}

TEST(MaintenanceGate, AManifestSwitchesItOnAndOff) {
    testsupport::Harness h;
    h.engine().RegisterScene("First", [] {});
    h.http().Route("GET", "/api/content/manifest",
                   engine::http::Reply::Ok(R"({"active":false,"config":{"maintenance":true,"message":"Soon"}})"));
    // Registered before Boot(), so that the hooks are in place when the engine starts.
    RegisterContentStartupHooks(h.engine());
    h.engine().Boot("First");
    h.Frames(3);
    EXPECT_TRUE(MaintenanceGate::IsActive());
    EXPECT_EQ(engine::Prefs::GetInt("rc.maintenance"), 1);

    h.http().Route("GET", "/api/content/manifest",
                   engine::http::Reply::Ok(R"({"active":false,"config":{"maintenance":false}})"));
    // The changed route takes effect at a later manifest request; running on for 121 gives the app
    // time to ask again without a restart.
    h.RunFor(121);
    EXPECT_FALSE(MaintenanceGate::IsActive());
    // The fallback of -1 shows that 0 was really written, not that the key is missing.
    EXPECT_EQ(engine::Prefs::GetInt("rc.maintenance", -1), 0);
}

}  // namespace
}  // namespace orvistar::content
