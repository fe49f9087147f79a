/*
 * Draws profile figures and pictures into widgets whose parts may be missing, so each reference is
 * looked up before use. The avatar shows a sprite at once when it has one; otherwise it shows an
 * initial and starts a coroutine that fills the shared cache and then the view. The ring sets its
 * texts straight away and leaves the arc to a tween, with both the reset and the tween steps going
 * through SetFill so that arc and caps agree. The card, badge and format row keep no state of
 * their own and simply overwrite what was drawn before.
 */
#include "app/screens/profile_widgets.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/backend/api_request.h"
#include "app/screens/number_text.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/strings.h"
#include "engine/http/operation.h"
#include "engine/render/image_io.h"

namespace orvistar::ui::profile {

namespace http = engine::http;
using engine::Color;

namespace {

constexpr const char* kDash = "\xE2\x80\x94";

// The first character of the text (a whole UTF-8 sequence), upper-cased.
std::string Initial(std::string_view name) {
    // Trimming comes first, so a name of blanks counts as empty and gives "P".
    name = engine::Trim(name);
    if (name.empty()) return "P";
    size_t length = 1;
    const auto lead = static_cast<unsigned char>(name.front());
    // The lead byte of a UTF-8 sequence tells its length: "é" starts with 0xC3, which is at least
    // 0xC0 but below 0xE0, so two bytes are taken. Cutting after one byte would leave half a
    // character.
    if (lead >= 0xF0)
        length = 4;
    else if (lead >= 0xE0)
        length = 3;
    else if (lead >= 0xC0)
        length = 2;
    // The min keeps a name that ends in the middle of a sequence from being read past its end.
    return engine::ToUpper(name.substr(0, std::min(length, name.size())));
}

}  // namespace

// ---- avatar ----

std::unordered_map<std::string, std::shared_ptr<engine::Sprite>>& ProfileAvatarView::AvatarCache() {
    struct Cache {
        std::unordered_map<std::string, std::shared_ptr<engine::Sprite>> sprites;
    };
    // The struct is local to this function, so its type serves as a key of its own for the
    // runtime's state.
    return engine::Runtime::Current().State<Cache>().sprites;
}

void ProfileAvatarView::SetAvatar(std::shared_ptr<engine::Sprite> directSprite, const std::string& url,
                                  const std::string& displayName, engine::Component* host) {
    if (directSprite) return ApplySprite(std::move(directSprite));
    if (!url.empty()) {
        auto& cache = AvatarCache();
        // An entry without a sprite counts as a miss and goes on to the download.
        if (auto it = cache.find(url); it != cache.end() && it->second) return ApplySprite(it->second);
    }
    // The initial is drawn before the checks below, so a view that starts no download still shows
    // something.
    ShowInitialFallback(displayName);
    if (url.empty() || !url.starts_with("http") || !host || url == activeUrl) return;
    activeUrl = url;
    // The running download is stopped on the host that started it, which need not be the host
    // passed this time.
    if (auto* previous = loadHost_.get(); previous && loadRoutine.IsRunning()) previous->StopCoroutine(loadRoutine);
    loadHost_ = engine::Ref<engine::Component>(host);
    loadRoutine = host->StartCoroutine(DownloadAvatar(engine::Ref<ProfileAvatarView>(this), url));
}

void ProfileAvatarView::ApplySprite(std::shared_ptr<engine::Sprite> sprite) {
    if (auto* image = avatarImage.get()) {
        image->SetSprite(std::move(sprite));
        image->color = Color::white();
        image->preserveAspect = true;
        image->SetEnabled(true);
    }
    // Picture and initial exclude each other: this hides the letter, and ShowInitialFallback
    // disables the image.
    if (auto* text = initialText.get()) text->gameObject()->SetActive(false);
}

void ProfileAvatarView::ShowInitialFallback(const std::string& displayName) {
    if (auto* image = avatarImage.get()) image->SetEnabled(false);
    if (auto* text = initialText.get()) {
        text->SetText(Initial(displayName));
        text->gameObject()->SetActive(true);
    }
}

void ProfileAvatarView::SetBorderColor(Color color) {
    if (auto* border = borderImage.get()) border->color = color;
}

engine::Routine ProfileAvatarView::DownloadAvatar(engine::Ref<ProfileAvatarView> view, std::string url) {
    http::Operation request = http::Send(api::WithTimeout(http::Request::Get(url), DownloadTimeoutSeconds));
    http::Response reply = co_await request;
    // A failed request or an undecodable body ends here, and the initial stays on screen.
    if (!api::Succeeded(reply)) co_return;
    auto texture = engine::DecodeImage(std::string_view(reply.body));
    if (!texture) co_return;
    auto sprite = engine::Sprite::FromTexture(std::move(texture), {0.5f, 0.5f});
    // The cache is filled before the view is looked up, so a finished download serves later
    // avatars even when this view is gone.
    AvatarCache()[url] = sprite;
    if (auto* v = view.get()) v->ApplySprite(std::move(sprite));
}

// ---- win-rate ring ----

void ProfileWinRateRing::OnDisable() { animTween.Kill(); }

void ProfileWinRateRing::SetFill(float fill) {
    if (auto* ring = fillRing.get()) ring->SetFillAmount(fill);
    UpdateCaps(fill);
}

void ProfileWinRateRing::UpdateCaps(float fill) {
    // The caps are hidden near both ends of the range, at 0.01 or less and from 0.995 up, where
    // the arc is almost empty or its ends almost meet.
    const bool visible = fill > 0.01f && fill < 0.995f;
    if (auto* cap = startCap.get()) cap->SetActive(visible);
    if (auto* pivot = endCapPivot.get()) {
        pivot->SetActive(visible);
        // The end cap follows the tip of the arc: a fill of 0.25 turns the pivot by -90 degrees.
        pivot->transform()->SetLocalRotation(-360.0f * fill);
    }
}

void ProfileWinRateRing::Bind(int wins, int totalGames, bool consistent) {
    // A tween left from an earlier Bind would go on writing its old fill over the new one.
    animTween.Kill();
    // More wins than games cannot be a rate, so it is shown as unavailable even when the caller
    // calls the totals consistent.
    if (totalGames < wins || !consistent) {
        if (auto* t = percentText.get()) t->SetText(kDash);
        if (auto* t = subtitleText.get()) t->SetText("Win rate \xC2\xB7 Unavailable");
        SetFill(0);
        return;
    }
    // Zero games would divide by zero and count as 0 percent. With 3 wins of 4 games pct is 75,
    // the text reads "75%" and the ring runs to 0.75.
    const float pct =
        totalGames < 1 ? 0.0f
                       : std::clamp(static_cast<float>(wins) * 100.0f / static_cast<float>(totalGames), 0.0f, 100.0f);
    if (auto* t = percentText.get()) t->SetText(std::to_string(RoundWhole(pct)) + "%");
    if (auto* t = subtitleText.get())
        t->SetText(totalGames < 1 ? "Win rate \xC2\xB7 No games yet"
                                  : "Win rate \xC2\xB7 " + std::to_string(wins) + " of " + std::to_string(totalGames));
    SetFill(0);
    // A rate of zero needs no tween, since SetFill(0) has already drawn the empty ring.
    if (pct / 100.0f > 0.001f) {
        // The callback holds a reference instead of a bare pointer, because the tween may still
        // step after the ring is gone.
        engine::Ref<ProfileWinRateRing> self(this);
        animTween = engine::tween::Value(this, 0.0f, pct / 100.0f, FillSeconds, [self](float fill) {
                        if (auto* ring = self.get()) ring->SetFill(fill);
                    }).SetEase(engine::tween::Ease::OutCubic);
    }
}

// ---- streak card, badge, format row ----

void ProfileStreakCard::Bind(int value, const std::string& label, bool available) {
    // The dash keeps a missing statistic apart from a real streak of 0.
    if (auto* t = valueText.get()) t->SetText(available ? GroupThousands(value) : kDash);
    if (auto* t = labelText.get()) t->SetText(label);
}

void ProfileMatchResultBadge::SetStyle(Color backgroundColour, Color borderColour, Color textColour,
                                       const std::string& code) {
    if (auto* b = background.get()) b->color = backgroundColour;
    if (auto* b = border.get()) b->color = borderColour;
    if (auto* t = label.get()) {
        t->SetText(code);
        t->color = textColour;
    }
}

void ProfileMatchResultBadge::Bind(MatchOutcome outcome) {
    switch (outcome) {
        case MatchOutcome::Win: return SetStyle(WinBg, WinBg, WinText, "W");
        case MatchOutcome::Loss: return SetStyle(LossBg, LossBorder, LossText, "L");
        case MatchOutcome::Draw: return SetStyle(DrawBg, DrawBorder, DrawText, "D");
        // No result borrows the border and text colours of a loss; its background and the dash
        // tell the two apart.
        case MatchOutcome::None: return SetStyle(NeutralBg, LossBorder, LossText, kDash);
    }
}

void ProfileFormatProgressRow::Bind(const std::string& formatLabel, int wins, int maxWins) {
    gameObject()->SetActive(true);
    if (auto* t = labelText.get()) t->SetText(formatLabel);
    if (auto* t = countText.get()) t->SetText(GroupThousands(wins));
    // The bar is relative to maxWins: 3 wins against a maximum of 12 fill 0.25 of the track. A
    // maximum below 1 gives an empty bar instead of a division by zero.
    const float fraction =
        maxWins >= 1 ? std::clamp(static_cast<float>(wins) / static_cast<float>(maxWins), 0.0f, 1.0f) : 0.0f;
    if (auto* r = fillRect.get()) {
        // With both offsets at zero the right anchor alone sets the width, so the bar keeps its
        // share when the parent is resized.
        r->SetAnchors({0, 0}, {fraction, 1});
        r->SetOffsetMin({0, 0});
        r->SetOffsetMax({0, 0});
    }
}

}  // namespace orvistar::ui::profile
