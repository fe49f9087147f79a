// The in-app side of push messaging: the dialog, pushed and back-end
// notices, the seen-notice list and the wallet reload on Home.
#include <algorithm>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/backend/api_request.h"
#include "app/backend/auth_session.h"
#include "app/backend/fcm_push.h"
#include "app/uikit/builder_kit.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/strings.h"
#include "engine/http/operation.h"
#include "engine/json/json.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"

namespace orvistar {

namespace http = engine::http;
namespace json = engine::json;
using engine::Color;
using engine::GameObject;
using engine::Prefs;
using kit::Place;

namespace {

// homeOwner tracks the life of the component behind homePort. The port is a bare pointer that
// cannot tell when its screen is gone, so it may be used only while homeOwner still refers to an
// object.
struct NoticeState {
    std::vector<FcmPush::PushNotice> cachedNotices;
    engine::Ref<GameObject> activeDialog;
    engine::Ref<engine::Component> homeOwner;
    IHomeWalletPort* homePort = nullptr;
};

// Local to this file and separate from the State in fcm_push.cpp, which holds the runner and the
// message hook.
NoticeState& State() { return engine::Runtime::Current().State<NoticeState>(); }

// An absent key reads as empty, so the fallbacks in HandleInAppMessage treat absent and blank
// alike.
std::string Get(const std::map<std::string, std::string>& data, const char* key) {
    auto it = data.find(key);
    return it == data.end() ? std::string() : it->second;
}

http::Request NoticesRequest(std::string_view accessToken) {
    return api::WithTimeout(api::WithBearer(http::Request::Get(api::Url(FcmPush::NoticesPath)), accessToken),
                            FcmPush::NoticesTimeoutSeconds);
}

// Sets what the dialog's texts have in common and returns the label, so the caller can add what
// differs, such as word wrap for the body.
engine::Text* DialogText(GameObject* go, const std::string& text, Color colour, int size, bool bold) {
    auto* label = go->AddComponent<engine::Text>();
    label->SetText(text);
    label->color = colour;
    label->SetFontSize(size);
    label->SetBold(bold);
    label->SetAlignment(engine::TextAnchor::MiddleCenter);
    return label;
}

}  // namespace

// ---------------------------------------------------------------- incoming messages

void FcmPush::HandleInAppMessage(const platform::PushMessage& message) {
    // The notification part wins over the data map, field by field. A notification with the title
    // "Hi" and no body, plus the data entry message = "Win", shows "Hi" and "Win"; the data entry
    // "body" is used only when "message" is blank too.
    std::string title = message.notification ? message.notification->title : std::string();
    std::string body = message.notification ? message.notification->body : std::string();
    if (title.empty()) title = Get(message.data, "title");
    if (body.empty()) body = Get(message.data, "message");
    if (body.empty()) body = Get(message.data, "body");
    const std::string type = Get(message.data, "type");
    const std::string target = Get(message.data, "targetRef");

    // Tested before the type, so a "deposit" message without title and text does not reload the
    // wallet either.
    if (title.empty() && body.empty()) {
        engine::Log("[FCM] Data-only message, nothing to show");
        return;
    }
    engine::Log("[FCM] Foreground message: " + title + " / " + type);
    if (type == "notice") {
        // The routine takes its strings by value, because it waits for a fetch and outlives the
        // locals of this function.
        Runner()->StartCoroutine(ShowPushedNotice(title, body, target));
        return;
    }
    ShowInAppDialog(title.empty() ? "Notification" : title, body);
    // The reload does not depend on the dialog: it also happens when another dialog was open and
    // this message was dropped.
    if (type == "deposit" || type == "withdrawal") RefreshWalletIfHome();
}

void FcmPush::SetHomeScreen(engine::Component* owner, IHomeWalletPort* port) {
    auto& s = State();
    if (!port) {
        // Only the registered owner can end the registration. If a new Home screen registers
        // before the old one signs off, the late call from the old one leaves the new entry alone.
        if (s.homeOwner.get() == owner) {
            s.homeOwner = nullptr;
            s.homePort = nullptr;
        }
        return;
    }
    s.homeOwner = owner;
    s.homePort = port;
}

void FcmPush::RefreshWalletIfHome() {
    auto& s = State();
    if (!s.homeOwner || !s.homePort) return;
    if (!s.homePort->IsActiveInScene()) return;
    // A standard exception from the screen ends here as a warning, so a failed reload does not
    // break off message handling.
    try {
        s.homePort->GetDetaiils();
    } catch (const std::exception& e) {
        engine::LogWarning(std::string("[FCM] Wallet refresh failed: ") + e.what());
    }
}

engine::Routine FcmPush::ShowPushedNotice(std::string title, std::string body, std::string targetRef) {
    // The fetch gives the pushed notice a chance to be in the cached list. If it is not found
    // there, the title and body of the push are shown, and targetRef is still marked once the
    // dialog was up.
    co_await FetchNotices();
    if (!targetRef.empty()) {
        // The loop holds references into the cached list, so it must not wait inside: another
        // fetch could clear the list meanwhile.
        for (const auto& notice : State().cachedNotices) {
            if (notice.id != targetRef) continue;
            // A blank field of the notice keeps the pushed text for that field.
            if (!notice.title.empty()) title = notice.title;
            if (!notice.message.empty()) body = notice.message;
            break;
        }
    }
    const bool shown = ShowInAppDialog(title.empty() ? "Notification" : title, body);
    // A dropped dialog leaves the notice unseen, so a later Home start shows it.
    if (shown && !targetRef.empty()) MarkNoticeSeen(targetRef);
}

// ---------------------------------------------------------------- notices

void FcmPush::RefreshNoticesOnHome() { Runner()->StartCoroutine(RefreshNoticesRoutine()); }

engine::Routine FcmPush::RefreshNoticesRoutine() {
    // A failed request leaves the cached list as it was, so the next step may show a notice from
    // an earlier fetch.
    co_await FetchNotices();
    ShowLatestUnseenNotice();
}

// Returns nothing to its callers; the result is the cached list, which changes only through
// ParseNotices after a successful reply. Without an access token no request is made, and after a
// 401 or 403 the second answer is final.
engine::Routine FcmPush::FetchNotices() {
    const std::string access = AuthSession::AccessToken();
    if (access.empty()) co_return;
    http::Response reply = co_await http::Send(NoticesRequest(access));
    if (api::Succeeded(reply)) {
        ParseNotices(reply.body);
        co_return;
    }
    if (reply.status != 401 && reply.status != 403) co_return;
    auto refreshed = std::make_shared<std::optional<bool>>();
    co_await AuthSession::RefreshNow([refreshed](bool ok) { *refreshed = ok; });
    if (!refreshed->value_or(false)) co_return;
    http::Response retry = co_await http::Send(NoticesRequest(AuthSession::AccessToken()));
    if (api::Succeeded(retry)) ParseNotices(retry.body);
}

std::string FcmPush::Str(const json::Value* node, std::string_view key) {
    if (!node) return {};
    return (*node)[key].AsString();  // absent and null give ""
}

// Replaces the whole list. Text that is not JSON or lacks "notices" keeps the old list, while a
// "notices" that is not an array leaves it empty. The order of the reply is kept, and
// ShowLatestUnseenNotice depends on it.
void FcmPush::ParseNotices(const std::string& text) {
    auto parsed = json::Parse(text);
    if (!parsed.ok) {
        engine::LogWarning("[FCM] Notice parse failed: " + parsed.error);
        return;
    }
    if (!parsed.value.Has("notices")) return;
    auto& list = State().cachedNotices;
    list.clear();
    const auto& notices = parsed.value["notices"];
    if (!notices.IsArray()) {
        engine::LogWarning("[FCM] Notice parse failed: \"notices\" is not an array");
        return;
    }
    for (const auto& item : notices.items())
        list.push_back({Str(&item, "id"), Str(&item, "title"), Str(&item, "message"), Str(&item, "iconUrl"),
                        Str(&item, "imageUrl"), Str(&item, "endDate"), Str(&item, "createdAt")});
}

const std::vector<FcmPush::PushNotice>& FcmPush::cachedNotices() { return State().cachedNotices; }

// Takes the first unseen notice in list order, without comparing dates. With a, b and c cached and
// a seen, it shows b and marks it, and c waits for a later call. A notice without an id cannot be
// remembered, so it is shown again whenever it is reached.
void FcmPush::ShowLatestUnseenNotice() {
    const auto seenList = GetSeenIds();
    const std::unordered_set<std::string> seen(seenList.begin(), seenList.end());
    for (const auto& notice : State().cachedNotices) {
        if (!notice.id.empty() && seen.count(notice.id)) continue;
        const bool shown = ShowInAppDialog(notice.title.empty() ? "Notice" : notice.title, notice.message);
        if (shown && !notice.id.empty()) MarkNoticeSeen(notice.id);
        // One notice per call. If a dialog was already open, this notice stays unseen and no other
        // is tried.
        return;
    }
}

// Splits the stored text at commas, trims each part and drops blanks and repeats, keeping the
// first of each: " a,,b, a" gives a and b.
std::vector<std::string> FcmPush::GetSeenIds() {
    std::vector<std::string> ids;
    const std::string stored = Prefs::GetString(SeenNoticesKey, "");
    size_t start = 0;
    // The last part has no comma, so its end is set to the text's length; start then moves one
    // past that and the loop ends. An empty text gets one pass that adds nothing.
    while (start <= stored.size()) {
        size_t comma = stored.find(',', start);
        if (comma == std::string::npos) comma = stored.size();
        std::string id(engine::Trim(std::string_view(stored).substr(start, comma - start)));
        if (!id.empty() && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(std::move(id));
        start = comma + 1;
    }
    return ids;
}

// The list runs from oldest to newest, so trimming takes from the front: with 50 ids stored, a new
// one pushes out the first, which then counts as unseen again. An id already listed keeps its
// place.
void FcmPush::MarkNoticeSeen(const std::string& id) {
    auto ids = GetSeenIds();
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) return;
    ids.push_back(id);
    while (ids.size() > MaxSeenNotices) ids.erase(ids.begin());
    // GetSeenIds splits this text again, so an id must not contain a comma.
    std::string joined;
    for (const auto& part : ids) {
        if (!joined.empty()) joined += ',';
        joined += part;
    }
    Prefs::SetString(SeenNoticesKey, joined);
    Prefs::Save();
}

// ---------------------------------------------------------------- dialog

GameObject* FcmPush::activeDialog() { return State().activeDialog.get(); }

// Shows one dialog at a time and does not queue: while one is open the new text is dropped. The
// callers use the result to decide whether a notice may be marked as seen.
bool FcmPush::ShowInAppDialog(const std::string& title, const std::string& message) {
    auto& s = State();
    // A dialog already being destroyed does not count as open.
    if (s.activeDialog && !s.activeDialog->isDestroying()) return false;

    auto* root = engine::CreateUiObject("FcmDialogCanvas");
    // Keeps the dialog up through a scene change, for instance when a message arrives just before
    // Home loads.
    engine::DontDestroyOnLoad(root);
    auto* canvas = root->AddComponent<engine::Canvas>();
    canvas->SetSortingOrder(999);
    root->AddComponent<engine::GraphicRaycaster>();
    s.activeDialog = root;

    auto* dim = engine::CreateUiObject("Dim", root);
    Place(dim, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    dim->AddComponent<engine::Image>()->color = Color{0, 0, 0, 0.6f};

    auto* card = engine::CreateUiObject("Card", root);
    Place(card, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {880, 560});
    card->AddComponent<engine::Image>()->color = Color{0.04f, 0.17f, 0.12f, 1};

    auto* titleObject = engine::CreateUiObject("Title", card);
    Place(titleObject, {0, 1}, {1, 1}, {0.5f, 1}, {0, -40}, {-80, 90});
    DialogText(titleObject, title.empty() ? "Notification" : title, Color::white(), 44, true);

    auto* bodyObject = engine::CreateUiObject("Body", card);
    auto* bodyRect = engine::GetRectTransform(bodyObject);
    bodyRect->SetAnchors({0, 0}, {1, 1});
    // The insets leave 760 by 260 units of the 880 by 560 card for the text, which wraps at that
    // width.
    bodyRect->SetOffsetMin({60, 150});
    bodyRect->SetOffsetMax({-60, -150});
    DialogText(bodyObject, message, Color{1, 1, 1, 0.88f}, 34, false)->SetWordWrap(true);

    auto* okObject = engine::CreateUiObject("OkButton", card);
    Place(okObject, {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0, 45}, {420, 110});
    auto* okImage = okObject->AddComponent<engine::Image>();
    okImage->color = Color{0.85f, 0.67f, 0.21f, 1};
    auto* ok = okObject->AddComponent<engine::Button>();
    ok->SetTargetGraphic(okImage);
    auto* labelObject = engine::CreateUiObject("Label", okObject);
    auto* labelRect = engine::GetRectTransform(labelObject);
    labelRect->SetAnchors({0, 0}, {1, 1});
    labelRect->SetOffsetMin({0, 0});
    labelRect->SetOffsetMax({0, 0});
    // With the label out of hit testing, a tap on the text lands on the button's image.
    DialogText(labelObject, "OK", Color{0.05f, 0.1f, 0.08f, 1}, 38, true)->raycastTarget = false;

    // The listener holds a Ref rather than the bare pointer, so a click that comes after the
    // dialog is gone finds it empty and does nothing.
    engine::Ref<GameObject> self(root);
    ok->onClick.AddListener([self] {
        if (!self) return;
        // Cleared only while it still names this dialog, so closing an old one cannot unregister a
        // newer one. Clearing it before Destroy lets the next dialog open at once.
        if (State().activeDialog.get() == self.get()) State().activeDialog = nullptr;
        engine::Destroy(self.get());
    });
    return true;
}

}  // namespace orvistar
