// In-app push messages and notices: which texts a message shows, the one
// dialog at a time, notices seen only once their dialog was on screen, the
// seen-id list, and deposit pushes reloading an active Home once.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/backend/fcm_push.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/event_data.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "platform/scripted_phone_push_service.h"
#include "tests/support/harness.h"

namespace orvistar {
namespace {

using engine::GameObject;
using engine::Prefs;
using engine::http::Reply;
using platform::PushMessage;

// With title and body both empty the notification part stays unset, which makes a data-only
// message. The emptiness test has to come before the strings are moved from.
PushMessage Message(std::string title, std::string body, std::map<std::string, std::string> data) {
    PushMessage m;
    if (!title.empty() || !body.empty()) m.notification = platform::PushNotification{std::move(title), std::move(body)};
    m.data = std::move(data);
    return m;
}

// Serves as both the scene component and the wallet port, and counts reloads instead of performing
// them.
class FakeHome : public engine::Component, public IHomeWalletPort {
public:
    bool IsActiveInScene() const override { return gameObject()->activeInHierarchy(); }
    void GetDetaiils() override { ++reloads; }
    int reloads = 0;
};

class InAppNotices : public ::testing::Test {
protected:
    std::string Text(const char* name) {
        auto* dialog = FcmPush::activeDialog();
        if (!dialog) return "<none>";
        for (auto* t : dialog->GetComponentsInChildren<engine::Text>(true))
            if (t->gameObject()->name() == name) return t->text();
        return "<missing>";
    }
    void PressOk() {
        auto* dialog = FcmPush::activeDialog();
        ASSERT_NE(dialog, nullptr);
        // Clicks every button found in the dialog, so no button name is needed. The step
        // afterwards lets the closing finish before a test looks at activeDialog(). A dialog must
        // be open on entry.
        for (auto* b : dialog->GetComponentsInChildren<engine::Button>(true)) {
            engine::PointerEventData tap;
            b->OnPointerClick(tap);
        }
        h.Step();
    }
    void Notices(const std::string& list) {
        h.http().Route("GET", "/api/player/notices", Reply::Ok(R"({"notices":)" + list + "}"));
    }

    testsupport::Harness h;
    engine::LogCapture log;
};

// The notification's texts win over the data. Without a notification, the body may come from
// "message" or "body", and a missing title becomes "Notification". A message with just a type
// opens nothing.
TEST_F(InAppNotices, WhichTextsAMessageShows) {
    struct Case {
        PushMessage message;
        const char* title;
        const char* body;
    } cases[] = {
        {Message("", "", {{"message", "Only data"}}), "Notification", "Only data"},
        {Message("Hi", "From notification", {{"message", "From data"}}), "Hi", "From notification"},
        {Message("", "", {{"title", "T"}, {"body", "B"}}), "T", "B"},
        {Message("", "", {{"type", "deposit"}}), "<none>", "<none>"},
    };
    for (auto& c : cases) {
        FcmPush::OnMessageReceived(c.message);
        EXPECT_EQ(Text("Title"), c.title);
        EXPECT_EQ(Text("Body"), c.body);
        if (FcmPush::activeDialog()) PressOk();
        EXPECT_EQ(FcmPush::activeDialog(), nullptr);
    }
    EXPECT_TRUE(log.Contains("[FCM] Data-only message, nothing to show"));
}

TEST_F(InAppNotices, ASecondMessageIsDroppedAndTheDialogSurvivesSceneLoads) {
    h.engine().RegisterScene("Other", [] { GameObject::Create("Thing"); });
    FcmPush::OnMessageReceived(Message("First", "one", {}));
    // Dropped, not queued: once the first dialog is closed, none takes its place.
    FcmPush::OnMessageReceived(Message("Second", "two", {}));
    EXPECT_EQ(Text("Title"), "First");
    h.LoadScene("Other");
    EXPECT_EQ(Text("Title"), "First");
    PressOk();
    EXPECT_EQ(FcmPush::activeDialog(), nullptr);
}

TEST_F(InAppNotices, ANoticeIsSeenOnlyOnceItsDialogWasShown) {
    // The list is requested with this token; without one, no request is sent.
    Prefs::SetString("JWT", "access-1");
    Notices(
        R"([{"id":"a","title":"A","message":"first"},{"id":"b","title":"","message":"second"},{"id":7,"title":"C","message":null}])");
    // A deliberately untidy list: blanks are trimmed, empty entries skipped and the repeat merged,
    // so it reads back as the single id "a".
    Prefs::SetString(std::string(FcmPush::SeenNoticesKey), " a ,, a");

    // A pushed notice arriving while another dialog is open is not recorded.
    FcmPush::ShowInAppDialog("Busy", "x");
    FcmPush::OnMessageReceived(Message("Pushed", "body", {{"type", "notice"}, {"targetRef", "b"}}));
    h.Frames(3);
    EXPECT_EQ(Text("Title"), "Busy");
    EXPECT_EQ(FcmPush::GetSeenIds(), (std::vector<std::string>{"a"}));
    PressOk();

    // Home start: b comes back (the list's own texts), then 7 on the next start.
    FcmPush::RefreshNoticesOnHome();
    h.Frames(3);
    EXPECT_EQ(Text("Title"), "Notice");
    EXPECT_EQ(Text("Body"), "second");
    PressOk();
    FcmPush::RefreshNoticesOnHome();
    h.Frames(3);
    EXPECT_EQ(Text("Title"), "C");
    EXPECT_EQ(Text("Body"), "");
    PressOk();
    // The number 7 is stored as text, and the untidy list has been rewritten without blanks or
    // repeats, in the order the notices were shown.
    EXPECT_EQ(Prefs::GetString(std::string(FcmPush::SeenNoticesKey)), "a,b,7");

    // A pushed notice not in the list shows the pushed texts and is recorded.
    FcmPush::OnMessageReceived(Message("Pushed", "body", {{"type", "notice"}, {"targetRef", "zz"}}));
    h.Frames(3);
    EXPECT_EQ(Text("Title"), "Pushed");
    PressOk();
    EXPECT_EQ(FcmPush::GetSeenIds().back(), "zz");
}

TEST_F(InAppNotices, NoticesListKeptWithoutTokenOrKeyAndEmptiedByAnEmptyArray) {
    // Fills the cached list directly, so the refresh below has a notice to show even though it
    // sends no request.
    FcmPush::ParseNotices(R"({"notices":[{"id":"x"}]})");
    FcmPush::RefreshNoticesOnHome();  // no access token: no request
    h.Frames(3);
    EXPECT_TRUE(h.http().RequestsTo("/api/player/notices").empty());
    EXPECT_EQ(Text("Title"), "Notice");
    PressOk();
    // A reply without the "notices" key leaves the one cached entry in place; an empty array is a
    // real answer and clears the list.
    FcmPush::ParseNotices(R"({"other":1})");
    EXPECT_EQ(FcmPush::cachedNotices().size(), 1u);
    FcmPush::ParseNotices(R"({"notices":[]})");
    EXPECT_TRUE(FcmPush::cachedNotices().empty());
}

TEST_F(InAppNotices, SeenListKeepsTheNewestFiftyAndDoesNotMoveARepeat) {
    // With room for 50, the 51st id pushes out "n1". Marking "n30" again neither adds an entry nor
    // moves it to the end, so "n51" stays last.
    for (int i = 1; i <= 51; ++i) FcmPush::MarkNoticeSeen("n" + std::to_string(i));
    FcmPush::MarkNoticeSeen("n30");
    const auto ids = FcmPush::GetSeenIds();
    ASSERT_EQ(ids.size(), 50u);
    EXPECT_EQ(ids.front(), "n2");
    EXPECT_EQ(ids.back(), "n51");
}

TEST_F(InAppNotices, DepositAndWithdrawalReloadAnActiveHomeOnce) {
    auto* home = GameObject::Create("Home")->AddComponent<FakeHome>();
    // The same object is passed twice, once as the component and once as the port.
    FcmPush::SetHomeScreen(home, home);
    // Three messages but two reloads, since "other" shows its dialog without touching the wallet.
    // Each dialog is closed so that the next message is not dropped.
    for (const char* type : {"deposit", "withdrawal", "other"}) {
        FcmPush::OnMessageReceived(Message("Wallet", "updated", {{"type", type}}));
        PressOk();
    }
    EXPECT_EQ(home->reloads, 2);
    // An inactive Home is not reloaded, so the count stays at 2.
    home->gameObject()->SetActive(false);
    FcmPush::OnMessageReceived(Message("Wallet", "updated", {{"type", "deposit"}}));
    EXPECT_EQ(home->reloads, 2);
}

}  // namespace
}  // namespace orvistar
