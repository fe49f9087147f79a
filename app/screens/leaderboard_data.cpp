/*
 * Loads the leaderboard with one GET request and shows it in the podium and live feed views or,
 * when either is missing, as rows of a plain list. Start, OnEnable and the feed's callback all
 * lead to RefreshLeaderboard, which uses isFetching to let one fetch run at a time.
 * Leaderboardlist parses the reply into a shared read-only payload, puts the country into the
 * title and chooses the display. The plain list reads the raw JSON instead of the payload.
 */
#include "app/screens/leaderboard_data.h"

#include <utility>

#include "app/backend/api_request.h"
#include "app/screens/leaderboard_format.h"
#include "engine/core/log.h"
#include "engine/core/strings.h"
#include "engine/http/operation.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/rect_transform.h"

namespace orvistar {

namespace http = engine::http;
namespace json = engine::json;
using engine::GameObject;
using engine::Prefs;
using engine::Text;
using ui::leaderboard::LeaderboardFormat;
using ui::leaderboard::LeaderboardPayload;

namespace {

Text* ChildText(GameObject* row, int index) {
    if (!row || index >= row->childCount()) return nullptr;
    return row->GetChild(index)->GetComponentInChildren<Text>(true);
}

// Clears the fetch flag however the routine ends.
struct Fetching {
    engine::Ref<LeaderboardData> owner;
    // The routine has several exits; resetting in the destructor covers them all. A flag left true
    // would make RefreshLeaderboard ignore every later call. The Ref is tested because the
    // component may be gone by then.
    ~Fetching() {
        if (auto* d = owner.get()) d->isFetching = false;
    }
};

}  // namespace

// Country and token are each looked up under two keys, and the first non-empty value wins. A
// country "IN" adds "?country_code=IN"; without one the query is left off, and without a token no
// Authorization header is sent.
http::Request LeaderboardData::LeaderboardRequest() {
    std::string country = Prefs::GetString("country_code", "");
    if (country.empty()) country = Prefs::GetString("COUNTRY_CODE", "");
    std::string url = api::Url(LeaderboardPath);
    if (!country.empty()) url += "?country_code=" + http::EscapeQuery(country);
    auto request = http::Request::Get(std::move(url));
    std::string token = Prefs::GetString("JWT", "");
    if (token.empty()) token = Prefs::GetString("token", "");
    if (!token.empty()) request.AddHeader("Authorization", "Bearer " + token);
    return api::WithTimeout(std::move(request), RequestTimeoutSeconds);
}

void LeaderboardData::Awake() {
    if (auto* feed = liveFeedPanel.get()) {
        // The callback holds a Ref, so a refresh asked for after this component is gone does
        // nothing.
        engine::Ref<LeaderboardData> self(this);
        feed->Initialize([self] {
            if (auto* d = self.get()) d->RefreshLeaderboard();
        });
    }
}

void LeaderboardData::Start() {
    initialized = true;
    RefreshLeaderboard();
}

// On first activation OnEnable comes before Start, so the flag leaves the first load to Start;
// later activations reload from here.
void LeaderboardData::OnEnable() {
    if (initialized) RefreshLeaderboard();
}

void LeaderboardData::RefreshLeaderboard() {
    // A call during a running fetch is dropped, not queued.
    if (isFetching) return;
    StartCoroutine(Leaderboardlist(engine::Ref<LeaderboardData>(this)));
}

engine::Routine LeaderboardData::Leaderboardlist(engine::Ref<LeaderboardData> self) {
    if (self->isFetching) co_return;
    // The number of this fetch, compared with the counter after the wait. If fetch 4 finds the
    // counter at 5, its reply is outdated and it leaves the views alone.
    const int sequence = ++self->requestSequence;
    self->isFetching = true;
    Fetching guard{self};
    if (auto* feed = self->liveFeedPanel.get()) feed->SetLoading(true);

    http::Operation request = http::Send(LeaderboardRequest());
    http::Response reply = co_await request;
    if (sequence != self->requestSequence) co_return;
    if (!api::Succeeded(reply)) {
        engine::LogWarning("[LEADERBOARD] Request failed: " +
                           (reply.error.empty() ? "HTTP " + std::to_string(reply.status) : reply.error));
        if (auto* feed = self->liveFeedPanel.get()) feed->ShowError("Network error. Tap Retry to reload.");
        co_return;
    }
    const auto parsed = json::Parse(reply.body);
    const json::Value& root = parsed.value;  // absent when unreadable: an empty payload
    auto payload = std::make_shared<const LeaderboardPayload>(LeaderboardPayload::Parse(root));
    self->ApplyCountryLabel(payload->country);
    auto* podium = self->podiumView.get();
    auto* feed = self->liveFeedPanel.get();
    // Both views are required; with just one of them the plain list is used. The feed receives the
    // shared pointer itself, while the banner gets a plain pointer that does not extend the
    // payload's life.
    if (podium && feed) {
        podium->Bind(payload->podium, self->avatars, self.get());
        if (auto* banner = self->achievementBanner.get()) banner->Bind(payload.get());
        feed->Bind(payload, self->avatars, self.get());
    } else {
        self->PopulateLegacyList(root);
    }
}

// The escaped bytes are a middle dot in UTF-8, giving for example "Leaderboard · IN". A set
// heading is always written, so an empty country resets it; without one, the first text reading
// just "Leaderboard" is used instead.
void LeaderboardData::ApplyCountryLabel(const std::string& country) {
    const std::string title = country.empty() ? "Leaderboard" : "Leaderboard \xC2\xB7 " + country;
    if (auto* heading = headingTitleText.get()) {
        heading->SetText(title);
        return;
    }
    if (country.empty()) return;
    for (Text* t : GetComponentsInChildren<Text>(true))
        if (engine::EqualsIgnoreCase(engine::Trim(t->text()), "Leaderboard")) {
            t->SetText(title);
            return;
        }
}

// Ranks follow the order of the reply, with no sorting here. Row children by position: 1 rank, 2
// the avatar's parent, 3 name, 4 "wincoin".
void LeaderboardData::PopulateLegacyList(const json::Value& root) {
    GameObject* parent = parentObject.get();
    if (!parent || !leaderboardItem) return;
    std::vector<GameObject*> children;
    for (int i = 0; i < parent->childCount(); ++i) children.push_back(parent->GetChild(i));
    // Destroyed children may stay under the parent for a while, which is why ShowEmptyState asks
    // isDestroying.
    for (auto* child : children) engine::Destroy(child);
    const json::Value& list = root["leaderboard"];
    if (!list.IsArray() || list.size() == 0) {
        ShowEmptyState();
        return;
    }
    for (size_t i = 0; i < list.size(); ++i) {
        const json::Value& element = list[i];
        GameObject* row = leaderboardItem(parent);
        if (!row) return;
        if (auto* t = ChildText(row, 1)) t->SetText(std::to_string(i + 1));
        if (auto* t = ChildText(row, 3)) {
            t->SetText(LeaderboardFormat::TruncateName(element["username"].AsString(), 18));
            t->SetWordWrap(true);
            t->SetVerticalOverflow(engine::VerticalWrapMode::Truncate);
            t->SetAutoSize(true);
            t->SetAutoSizeRange(16, 32);
        }
        if (auto* t = ChildText(row, 4)) t->SetText(element["wincoin"].AsString());
        // Avatars go round by position: with five of them, the row at index 6 takes number 1. The
        // test for an empty list also prevents a division by zero in the remainder.
        if (!avatars.empty() && row->childCount() > 2 && row->GetChild(2)->childCount() > 0)
            if (auto* image = row->GetChild(2)->GetChild(0)->GetComponent<engine::Image>())
                image->SetSprite(avatars[i % avatars.size()]);
    }
}

void LeaderboardData::ShowEmptyState() {
    GameObject* parent = parentObject.get();
    if (!parent) return;
    for (int i = 0; i < parent->childCount(); ++i) {
        GameObject* child = parent->GetChild(i);
        // A message already on display is kept, so repeated empty replies do not stack up; one
        // that is being destroyed does not count.
        if (child->name() == "LeaderboardEmpty" && !child->isDestroying()) return;
    }
    // Found before the new object is created, so the search cannot return the message's own text.
    // With no text to copy from, the defaults stay.
    Text* style = name.get();
    if (!style) style = GetComponentInChildren<Text>(true);
    GameObject* go = engine::CreateUiObject("LeaderboardEmpty", parent);
    engine::GetRectTransform(go)->SetSizeDelta({700, 90});
    auto* text = go->AddComponent<Text>();
    if (style) {
        if (!style->font().empty()) text->SetFont(style->font());
        text->SetFontSize(style->fontSize());
        text->color = style->color;
        text->SetFontStyle(style->fontStyle());
    }
    text->SetAlignment(engine::TextAnchor::MiddleCenter);
    text->SetWordWrap(true);
    text->SetVerticalOverflow(engine::VerticalWrapMode::Truncate);
    text->SetText("No players in your country yet.");
}

}  // namespace orvistar
