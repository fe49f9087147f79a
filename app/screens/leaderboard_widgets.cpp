/*
 * Draws a parsed leaderboard reply as podium, banner and scrolling rows, and animates them. A
 * payload reaches the podium and the feed through their Bind methods, which pass single entries on
 * to slots and rows; those fill their texts, badge and avatar. Avatars show a fallback at once and
 * swap in a downloaded picture later, sharing one cache. The feed keeps its last payload and a
 * pool of rows, so it can switch between compact and full view without a new fetch. Tweens are
 * killed before they are restarted, because widgets are bound again while older animations may
 * still run.
 */
#include "app/screens/leaderboard_widgets.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "app/backend/api_request.h"
#include "app/screens/leaderboard_format.h"
#include "app/screens/number_text.h"
#include "engine/core/runtime.h"
#include "engine/core/strings.h"
#include "engine/http/operation.h"
#include "engine/prefs/prefs.h"
#include "engine/render/image_io.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"

namespace orvistar::ui::leaderboard {

namespace http = engine::http;
namespace tween = engine::tween;
using engine::Color;
using engine::GameObject;
using engine::Vector3;

namespace {

// Gold marks the player's own row, in both its texts and its avatar frame; other rows use the two
// colours below.
constexpr Color kGoldText{0.906f, 0.776f, 0.361f, 1};
constexpr Color kPlainText{0.945f, 0.957f, 0.941f, 1};
constexpr Color kOtherFrame{0.773f, 0.682f, 0.392f, 0.85f};

void SetShown(const engine::Ref<GameObject>& go, bool shown) {
    if (auto* g = go.get()) g->SetActive(shown);
}

}  // namespace

// ---- rank badge ----

Color LeaderboardRankBadge::ColorForRank(int rank) {
    switch (rank) {
        case 1: return {0.91f, 0.94f, 0.96f, 1};
        case 2: return {0.91f, 0.36f, 0.62f, 1};
        case 3: return {0.906f, 0.776f, 0.361f, 1};
        case 4: return {0.23f, 0.51f, 0.96f, 1};
        case 5: return {0.13f, 0.77f, 0.37f, 1};
        case 6: return {0.98f, 0.45f, 0.09f, 1};
        default: return {0.18f, 0.37f, 0.29f, 1};
    }
}

void LeaderboardRankBadge::SetRank(int rank) {
    if (auto* t = rankText.get()) {
        // Zero or less means unranked and shows "-" on the default badge colour. Ranks 1 and 3
        // have light badges, so their number is dark.
        t->SetText(rank <= 0 ? "-" : std::to_string(rank));
        t->color = rank == 1 || rank == 3 ? Color{0.05f, 0.16f, 0.11f, 1} : Color::white();
    }
    if (auto* b = badgeImage.get()) b->color = ColorForRank(rank);
}

// ---- avatar ----

std::unordered_map<std::string, std::shared_ptr<engine::Sprite>>& LeaderboardAvatarView::spriteCache() {
    // The local struct is a type of its own, which gives the cache its own slot in the runtime's
    // state, apart from the texture list below.
    struct Cache {
        std::unordered_map<std::string, std::shared_ptr<engine::Sprite>> sprites;
    };
    return engine::Runtime::Current().State<Cache>().sprites;
}

std::vector<std::shared_ptr<engine::Texture>>& LeaderboardAvatarView::ownedTextures() {
    struct Owned {
        std::vector<std::shared_ptr<engine::Texture>> textures;
    };
    return engine::Runtime::Current().State<Owned>().textures;
}

// After this, the next SetAvatar for an address downloads it again. A download still running adds
// its picture to the emptied cache when it ends.
void LeaderboardAvatarView::ClearCache() {
    spriteCache().clear();
    ownedTextures().clear();
}

void LeaderboardAvatarView::Show(std::shared_ptr<engine::Sprite> sprite) {
    auto* image = avatarImage.get();
    if (!image) return;
    image->SetSprite(std::move(sprite));
    // ApplyFallback may have disabled the image while it had no picture, so it is switched on
    // again here.
    image->SetEnabled(true);
    image->color = Color::white();
    image->preserveAspect = true;
}

void LeaderboardAvatarView::ApplyFallback(const Fallbacks& fallbacks, int seed) {
    const int n = static_cast<int>(fallbacks.size());
    if (n > 0) {
        // The seed picks the first candidate and null pictures are skipped in a circle: with 4
        // pictures and seed 6 the order is 2, 3, 0, 1. Widening to long long keeps the absolute
        // value of the smallest int from overflowing.
        const int start = static_cast<int>(std::llabs(static_cast<long long>(seed)) % n);
        for (int i = 0; i < n; ++i)
            if (const auto& sprite = fallbacks[static_cast<size_t>((start + i) % n)]) return Show(sprite);
    }
    // Reached when no usable fallback exists; an image that already holds a picture stays enabled.
    if (auto* image = avatarImage.get(); image && !image->sprite()) image->SetEnabled(false);
}

void LeaderboardAvatarView::SetAvatar(const std::string& url, const Fallbacks& fallbacks, int seed,
                                      engine::Component* host) {
    // Raised before any early return, so even a call with an empty address makes a download still
    // running for the previous player stale.
    const int version = ++loadVersion;
    if (auto* frame = frameImage.get()) frame->SetEnabled(frame->sprite() != nullptr);
    ApplyFallback(fallbacks, seed);
    if (engine::Trim(url).empty() || !avatarImage || !host) return;
    const std::string address(engine::Trim(url));
    if (!address.starts_with("http://") && !address.starts_with("https://")) return;
    auto& cache = spriteCache();
    if (auto it = cache.find(address); it != cache.end() && it->second) return Show(it->second);
    // The coroutine gets a Ref instead of the bare pointer because the view may be destroyed while
    // the download runs.
    host->StartCoroutine(LoadRemoteAvatar(engine::Ref<LeaderboardAvatarView>(this), address, version));
}

// The address and version are taken by value, since they must outlive the caller while the routine
// is suspended.
engine::Routine LeaderboardAvatarView::LoadRemoteAvatar(engine::Ref<LeaderboardAvatarView> view, std::string url,
                                                        int version) {
    http::Operation request = http::Send(api::WithTimeout(http::Request::Get(url), DownloadTimeoutSeconds));
    http::Response reply = co_await request;
    auto* v = view.get();
    // Everything is checked again after the wait. If the view was bound anew and went from version
    // 4 to 5, the reply for 4 is dropped here and is not cached either.
    if (!v || v->loadVersion != version || !v->avatarImage || !api::Succeeded(reply)) co_return;
    auto texture = engine::DecodeImage(std::string_view(reply.body));
    // Bytes that do not decode leave the fallback on screen and nothing in the cache.
    if (!texture) co_return;
    auto sprite = engine::Sprite::FromTexture(texture, {0.5f, 0.5f}, 100);
    spriteCache()[url] = sprite;
    ownedTextures().push_back(std::move(texture));
    v->Show(std::move(sprite));
}

void LeaderboardAvatarView::SetFrameColor(Color color) {
    auto* frame = frameImage.get();
    if (!frame) return;
    // A frame without a picture is hidden instead of tinted.
    if (!frame->sprite()) {
        frame->SetEnabled(false);
        return;
    }
    frame->SetEnabled(true);
    frame->color = color;
}

// ---- outlined button ----

void LeaderboardOutlinedButton::Awake() { baseScale = transform()->localScale(); }

// Without the reset, a button disabled in mid-press would come back shrunken.
void LeaderboardOutlinedButton::OnDisable() {
    press_.Kill();
    transform()->SetLocalScale(baseScale);
}

void LeaderboardOutlinedButton::OnPointerDown(engine::PointerEventData&) {
    press_.Kill();
    // Both press tweens aim at multiples of the scale saved in Awake, not of the current one, so
    // quick repeated taps do not shrink the button further and further.
    press_ = tween::Scale(transform(), baseScale * 0.95f, 0.08).SetEase(tween::Ease::OutQuad);
}

void LeaderboardOutlinedButton::OnPointerUp(engine::PointerEventData&) {
    press_.Kill();
    press_ = tween::Scale(transform(), baseScale, 0.12).SetEase(tween::Ease::OutBack);
}

void LeaderboardOutlinedButton::SetLabel(const std::string& text) {
    // The child text is looked up until one is found and then kept.
    if (!labelText) labelText = engine::Ref<engine::Text>(GetComponentInChildren<engine::Text>(true));
    SetText(labelText, text);
}

// ---- banner ----

std::string LeaderboardAchievementBanner::Message(const LeaderboardPayload* payload) {
    // No payload means the reply is still awaited. With rank 12, 340 players, 7 games and no
    // winnings today, the text is "You: Rank #12 of 340 in", the country, then "7 games played";
    // winnings above zero take the place of the games count. An unranked player gets "Unranked"
    // without a total.
    if (!payload) return "Loading your country rank...";
    std::string country(engine::Trim(payload->country));
    if (country.empty()) country = "your country";
    if (const auto& me = payload->me) {
        std::string standing = me->rank <= 0 ? "Unranked" : "Rank #" + std::to_string(me->rank);
        if (me->rank > 0 && payload->totalPlayers > 0) standing += " of " + GroupThousands(payload->totalPlayers);
        const std::string tail = me->todayWinnings > 0
                                     ? " \xC2\xB7 Today: " + LeaderboardFormat::FormatAmount(me->todayWinnings)
                                     : " \xC2\xB7 " + std::to_string(me->playedGames) + " games played";
        return "You: " + standing + " in " + country + tail;
    }
    if (payload->totalPlayers <= 0) return "No ranked players in " + country + " yet.";
    return "Play a match in " + country + " to join " + GroupThousands(payload->totalPlayers) + " ranked players.";
}

void LeaderboardAchievementBanner::Bind(const LeaderboardPayload* payload) {
    if (messageText) SetText(messageText, Message(payload));
}

// ---- top bar ----

void SharedTopBarVisibility::SyncVisibility() {
    auto* bar = sharedTopBar.get();
    if (!bar) return;
    // A root that is not set counts as hidden. Only each root's own flag is read, not whether its
    // parents are active.
    const bool shown = (homeRoot && homeRoot->activeSelf()) || (leaderboardRoot && leaderboardRoot->activeSelf());
    if (bar->activeSelf() != shown) bar->SetActive(shown);
}

// ---- row ----

void LeaderboardPlayerRow::Bind(const LeaderboardEntry* entry, bool isCurrentUser, const Fallbacks& fallbacks,
                                engine::Component* host) {
    // A null entry hides the row, and a later Bind with an entry shows it again.
    if (!entry) {
        gameObject()->SetActive(false);
        return;
    }
    gameObject()->SetActive(true);
    if (auto* bg = rowBackground.get())
        bg->color = bg->sprite() ? (isCurrentUser ? SelfSpriteTint : NormalSpriteTint)
                                 : (isCurrentUser ? FallbackSelfBg : FallbackNormalBg);
    SetShown(youTag, isCurrentUser);
    // The player's own name is cut at 13 units rather than 16 to leave room for the " (You)" that
    // follows.
    SetText(nameText, isCurrentUser ? LeaderboardFormat::TruncateName(entry->username, 13) + " (You)"
                                    : LeaderboardFormat::TruncateName(entry->username, 16));
    const Color textColour = isCurrentUser ? kGoldText : kPlainText;
    if (auto* t = nameText.get()) t->color = textColour;
    if (auto* t = amountText.get()) t->color = textColour;
    if (auto* badge = rankBadge.get()) badge->SetRank(entry->rank);
    SetText(playedGamesText, entry->playedGames <= 0 ? "0" : GroupThousands(entry->playedGames));
    SetText(amountText, LeaderboardFormat::FormatAmount(std::string_view(entry->wincoin)));
    if (auto* avatar = avatarView.get()) {
        avatar->SetFrameColor(isCurrentUser ? kGoldText : kOtherFrame);
        // The rank serves as seed, so a player without a picture keeps the same fallback across
        // refreshes while the rank stays the same.
        avatar->SetAvatar(entry->photoUrl, fallbacks, entry->rank, host);
    }
}

void LeaderboardPlayerRow::PlayPopIn(double delay) {
    // A pooled row can be bound again during its last pop-in, and two tweens would fight over the
    // scale. The start scale is set at once, so the row waits out its delay slightly small.
    pop_.Kill();
    transform()->SetLocalScale({0.97f, 0.97f, 1});
    pop_ = tween::Scale(transform(), Vector3{1, 1, 1}, 0.22).SetDelay(delay).SetEase(tween::Ease::OutQuad);
}

// ---- podium ----

Color LeaderboardPodiumView::NameplateColor(int rank) {
    // The podium passes the slot's place here, not the entry's rank; any value other than 1 or 2
    // gets the third colour.
    if (rank == 1) return {0.11f, 0.48f, 0.56f, 0.96f};
    if (rank == 2) return {0.32f, 0.49f, 0.25f, 0.96f};
    return {0.43f, 0.3f, 0.61f, 0.96f};
}

Color LeaderboardPodiumView::FrameColor(int rank) {
    if (rank == 1) return {0.91f, 0.78f, 0.38f, 1};
    if (rank == 2) return {0.84f, 0.88f, 0.91f, 1};
    return {0.79f, 0.55f, 0.36f, 1};
}

void LeaderboardPodiumPlayer::Awake() {
    // The resting scale must be saved before the pulse in Bind changes it.
    if (auto* crown = crownIcon.get()) baseCrownScale = crown->transform()->localScale();
}

void LeaderboardPodiumPlayer::OnDisable() { crownTween.Kill(); }

void LeaderboardPodiumPlayer::Bind(const LeaderboardEntry* entry, const Fallbacks& fallbacks, engine::Component* host) {
    if (!entry) {
        gameObject()->SetActive(false);
        return;
    }
    gameObject()->SetActive(true);
    SetText(nameText, LeaderboardFormat::TruncateName(entry->username, 12));
    if (auto* plate = nameplateBg.get()) plate->color = LeaderboardPodiumView::NameplateColor(place);
    if (auto* avatar = avatarView.get()) {
        avatar->SetFrameColor(LeaderboardPodiumView::FrameColor(place));
        // Place plus rank spreads the fallbacks: with 5 pictures, places 1 to 3 holding ranks 1 to
        // 3 give seeds 2, 4 and 6, which start at pictures 2, 4 and 1.
        avatar->SetAvatar(entry->photoUrl, fallbacks, place + entry->rank, host);
    }
    auto* crown = crownIcon.get();
    if (!crown) return;
    crown->gameObject()->SetActive(true);
    crown->color = Color::white();
    crownTween.Kill();
    // A crown is shown on any place that has one, but only first place pulses. The scale is reset
    // first, so a new pulse does not start from a half-grown crown.
    if (place != 1) return;
    crown->transform()->SetLocalScale(baseCrownScale);
    crownTween = tween::Scale(crown->transform(), baseCrownScale * 1.06f, 1.25)
                     .SetEase(tween::Ease::InOutSine)
                     .SetLoops(-1, tween::LoopType::Yoyo);
}

void LeaderboardPodiumView::Bind(const std::vector<EntryPtr>& podium, const Fallbacks& fallbacks,
                                 engine::Component* host) {
    // Slots are filled by position in the list. With two entries the third slot gets null and
    // hides itself.
    const engine::Ref<LeaderboardPodiumPlayer>* slots[] = {&firstPlace, &secondPlace, &thirdPlace};
    for (size_t i = 0; i < 3; ++i)
        if (auto* slot = slots[i]->get()) slot->Bind(i < podium.size() ? podium[i].get() : nullptr, fallbacks, host);
    // Runs after the binding because AnimateSlot skips slots that Bind has just hidden.
    PlayEntrance();
}

void LeaderboardPodiumView::PlayEntrance() {
    // First place starts at once, second after 0.05 and third after 0.1.
    AnimateSlot(secondPlace.get(), 0.05);
    AnimateSlot(firstPlace.get(), 0);
    AnimateSlot(thirdPlace.get(), 0.1);
}

void LeaderboardPodiumView::AnimateSlot(LeaderboardPodiumPlayer* slot, double delay) {
    if (!slot || !slot->gameObject()->activeSelf()) return;
    slot->slotTween.Kill();
    slot->transform()->SetLocalScale({0.9f, 0.9f, 1});
    slot->slotTween =
        tween::Scale(slot->transform(), Vector3{1, 1, 1}, 0.35).SetDelay(delay).SetEase(tween::Ease::OutBack);
}

// ---- live feed ----

void LeaderboardLiveFeedPanel::Initialize(std::function<void()> refreshCallback) {
    onRefreshRequested = std::move(refreshCallback);
    engine::Ref<LeaderboardLiveFeedPanel> self(this);
    // The callback is looked up at click time through a Ref, so a destroyed panel is skipped and a
    // callback replaced later is the one that runs.
    auto refresh = [self] {
        if (auto* p = self.get(); p && p->onRefreshRequested) p->onRefreshRequested();
    };
    for (auto* button : {refreshButton.get(), retryButton.get()})
        if (button) {
            // Replacing the whole event drops earlier listeners, so calling Initialize twice does
            // not make one click refresh twice.
            button->onClick = {};
            button->onClick.AddListener(refresh, "RefreshLeaderboard");
        }
    if (auto* button = viewAllButton.get()) {
        button->onClick = {};
        button->onClick.AddListener(
            [self] {
                if (auto* p = self.get()) p->ToggleViewAll();
            },
            "ToggleViewAll");
    }
    UpdateViewAllLabel();
}

void LeaderboardLiveFeedPanel::SetLoading(bool loading) {
    if (auto* b = refreshButton.get()) b->SetInteractable(!loading);
    if (auto* icon = refreshIcon.get()) {
        // The old spin is killed and the angle set to zero in both cases, so the icon neither
        // spins twice over nor stops at a slant.
        spin_.Kill();
        if (!loading) {
            icon->transform()->SetLocalRotation(0);
            return;
        }
        icon->transform()->SetLocalRotation(0);
        spin_ = tween::Rotate(icon->transform(), -360, 0.9).SetEase(tween::Ease::Linear).SetLoops(-1);
    }
    // During a refresh the old rows stay visible; the loading text appears only when there is
    // nothing to show.
    if (loading && !HasEntries()) {
        SetRowsVisible(0);
        ShowState("Loading leaderboard...", false);
    }
}

void LeaderboardLiveFeedPanel::Bind(std::shared_ptr<const LeaderboardPayload> payload, const Fallbacks& fallbacks,
                                    engine::Component* host) {
    // Stored before anything else because HasEntries, used by SetLoading and below, must judge the
    // new payload. The fallbacks and host are kept for ToggleViewAll, which has no arguments.
    currentPayload = std::move(payload);
    fallbacks_ = fallbacks;
    host_ = engine::Ref<engine::Component>(host);
    SetLoading(false);
    if (HasEntries()) {
        HideState();
        RenderRows(fallbacks, host, false);
        return;
    }
    SetRowsVisible(0);
    ShowState("No ranked players in your country yet.", true);
}

void LeaderboardLiveFeedPanel::ShowError(const std::string& message) {
    SetLoading(false);
    // A failed refresh keeps the list already shown and does not display the message.
    if (HasEntries()) return;
    SetRowsVisible(0);
    ShowState(engine::Trim(message).empty() ? "Unable to load leaderboard." : message, true);
}

void LeaderboardLiveFeedPanel::RenderRows(const Fallbacks& fallbacks, engine::Component* host,
                                          bool rebindOnlyVisibility) {
    GameObject* container = rowsContainer.get();
    if (!container || !rowTemplate || !currentPayload) return;
    const auto& entries = currentPayload->entries;
    const int count = static_cast<int>(entries.size());
    std::string me(engine::Trim(engine::Prefs::GetString("PID", "")));
    // The stored "PID" decides which row is the player's own; the reply's `me` is asked only when
    // that is blank. With both empty, no row is marked.
    if (me.empty() && currentPayload->me) me = currentPayload->me->playerId;
    // With 12 entries and compactCount 5, five rows show until showAll is set.
    const int visible = showAll ? count : std::min(compactCount, count);
    if (!rebindOnlyVisibility) {
        // The pool grows to the entry count and does not shrink here; surplus rows from a longer
        // reply are hidden further down.
        while (static_cast<int>(pool.size()) < count) {
            LeaderboardPlayerRow* row = rowTemplate(container);
            if (!row) return;
            row->gameObject()->SetName("LeaderboardRow_" + std::to_string(pool.size() + 1));
            pool.emplace_back(row);
        }
        for (int i = 0; i < count; ++i) {
            auto* row = pool[static_cast<size_t>(i)].get();
            if (!row) continue;
            const auto& entry = *entries[static_cast<size_t>(i)];
            // Rows beyond the visible ones are bound too, so "View All" only has to reveal them.
            // Their avatar downloads therefore start now as well.
            row->Bind(&entry, !me.empty() && engine::EqualsIgnoreCase(me, entry.playerId), fallbacks, host);
            // The delay grows by 0.03 per row and stops at 0.25: row index 5 waits 0.15, index 9
            // and later 0.25.
            if (i < visible) row->PlayPopIn(std::min(i * 0.03, 0.25));
        }
    }
    // Must follow the binding, since Bind activates each row it fills, including those that
    // compact view hides.
    SetRowsVisible(visible);
    if (auto* b = viewAllButton.get()) b->gameObject()->SetActive(compactCount < count);
    RebuildLayout();
}

void LeaderboardLiveFeedPanel::SetRowsVisible(int count) {
    for (size_t i = 0; i < pool.size(); ++i)
        if (auto* row = pool[i].get()) row->gameObject()->SetActive(static_cast<int>(i) < count);
}

void LeaderboardLiveFeedPanel::ToggleViewAll() {
    showAll = !showAll;
    UpdateViewAllLabel();
    // Passing true changes visibility only, with no new binding or pop-in. Before the first
    // payload just the flag and label change, and the next Bind follows them.
    if (currentPayload) RenderRows(fallbacks_, host_.get(), true);
}

void LeaderboardLiveFeedPanel::UpdateViewAllLabel() {
    if (auto* b = viewAllOutlined.get()) b->SetLabel(showAll ? "Show Less" : "View All");
}

void LeaderboardLiveFeedPanel::ShowState(const std::string& message, bool showRetry) {
    SetShown(stateContainer, true);
    SetText(stateText, message);
    // Retry is offered for the empty and error states, but not while loading.
    if (auto* b = retryButton.get()) b->gameObject()->SetActive(showRetry);
    RebuildLayout();
}

void LeaderboardLiveFeedPanel::HideState() {
    SetShown(stateContainer, false);
    RebuildLayout();
}

void LeaderboardLiveFeedPanel::RebuildLayout() {
    auto rebuild = [](GameObject* go) {
        if (go) engine::LayoutRebuilder::ForceRebuildLayoutImmediate(engine::GetRectTransform(go));
    };
    // Goes from the inside out, so the panel and its parent are laid out with the new size of the
    // rows.
    rebuild(rowsContainer.get());
    rebuild(gameObject());
    rebuild(gameObject()->parent());
}

void LeaderboardLiveFeedPanel::OnDisable() {
    // The spin does not resume when the panel is enabled again; the next SetLoading(true) starts
    // it.
    spin_.Kill();
    if (auto* icon = refreshIcon.get()) icon->transform()->SetLocalRotation(0);
}

}  // namespace orvistar::ui::leaderboard
