/*
 * Loads the banner list, turns its entries into clickable pictures and moves banner strips.
 * SlidingBanner and Slider share FetchList, FetchPicture and WireBannerButton; the two fetch
 * routines write their results through pointers into the caller's frame, so the caller has to
 * co_await them to the end. SlidingBanner puts each item into its holder before fetching the
 * picture, while Slider gathers all pictures first, then builds the pages, sets up the snap view
 * and starts its timer. Sliding and AutoScroll request nothing and just move the scroll view they
 * are given.
 */
#include "app/screens/home_banners.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/backend/api_request.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/http/http.h"
#include "engine/http/operation.h"
#include "engine/prefs/prefs.h"
#include "engine/render/image_io.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui_extensions.h"
#include "platform/in_app_browser.h"
#include "platform/url_opener.h"

namespace orvistar {

namespace http = engine::http;
using engine::GameObject;
using engine::Log;
using engine::LogError;

namespace {

// The list, or nullopt on a failed request (already logged).
struct ListOutcome {
    // Tells a reply without banners from a failed one, since `entries` is empty in both cases.
    bool ok = false;
    std::vector<BannerList::Entry> entries;
};

// Posts the list request; the reply is parsed into `out`.
engine::Routine FetchList(ListOutcome* out) {
    Log("Sliding Banner Called");
    auto request = http::Request::PostForm(api::Url(BannerList::Path), {{"playerid", engine::Prefs::GetString("PID")}});
    // The client's default time-out, so a stalled list cannot hold the strip.
    request = api::WithTimeout(std::move(request), 0);
    http::Response reply = co_await http::Send(std::move(request));
    Log(reply.body);
    if (!api::Succeeded(reply)) {
        LogError(api::FailureText(reply));
        co_return;
    }
    auto parsed = engine::json::Parse(reply.body);
    if (!parsed.ok) {
        LogError("Banner list unreadable: " + parsed.error);
        co_return;
    }
    // Set once the body parses, even if "banners" holds nothing; the exits above leave it false.
    // Addresses are taken as they come and checked later, the picture's in FetchPicture and the
    // target's in WireBannerButton.
    out->ok = true;
    const auto& banners = parsed.value["banners"];
    for (size_t i = 0; i < banners.size(); ++i)
        out->entries.push_back({banners[i]["url"].AsString(), banners[i]["target_url"].AsString()});
}

// Fetches one picture into *sprite (null on failure, logged).
engine::Routine FetchPicture(std::string url, std::shared_ptr<engine::Sprite>* sprite) {
    if (!platform::UrlOpener::IsWebAddress(url)) {
        LogError("Banner picture address is not a web address: " + url);
        co_return;
    }
    // As for the list, 0 picks the client's default time-out. Pictures are awaited one by one, so
    // a stalled one would hold up those behind it.
    http::Response reply = co_await http::Send(api::WithTimeout(http::Request::Get(url), 0));
    auto texture = api::PictureOf(reply, "Banner picture");
    if (!texture) co_return;
    *sprite = engine::Sprite::FromTexture(std::move(texture));
}

// The button of a banner: earlier handlers gone, disabled without a target
// it may open, else a click hands the target to `open`.
void WireBannerButton(engine::Button* button, const std::string& target, std::function<void(const std::string&)> open) {
    if (!button) return;
    button->onClick.RemoveAllListeners();
    const bool clickable = BannerList::Clickable(target);
    button->SetInteractable(clickable);
    // The listener captures its own copy of the target, because the entry it came from may be gone
    // by the time of a click.
    if (clickable) button->onClick.AddListener([target, open = std::move(open)] { open(target); });
}

}  // namespace

bool BannerList::Clickable(std::string_view targetUrl) { return platform::UrlOpener::IsWebAddress(targetUrl); }

// ---- SlidingBanner ----

void SlidingBanner::Start() {
    bannerContainer = engine::GetRectTransform(gameObject());
    // Counts the children this object has before the fetch, not the banners of the reply.
    bannerCount = static_cast<int>(gameObject()->children().size());
    if (bannerContainer) {
        bannerWidth = bannerContainer->rect().width;
        startAnchoredPosition = bannerContainer->anchoredPosition();
    }
    StartCoroutine(GetBanner());
}

// The holder is emptied before the request, so a failed or empty list leaves the strip without
// banners. Items then appear one at a time, each showing the template's picture until its own
// arrives.
engine::Routine SlidingBanner::GetBanner() {
    if (banneritemHolder) engine::ClearChildren(banneritemHolder.get());
    ListOutcome list;
    co_await FetchList(&list);
    if (!list.ok || list.entries.empty()) co_return;
    Log("Get Banner Data Success");
    for (const auto& entry : list.entries) {
        // Checked on each pass, as the holder may be destroyed while the previous picture loads.
        if (!banner || !banneritemHolder) co_return;
        banner_item = engine::Ref<GameObject>(banner(banneritemHolder.get()));
        // A local handle keeps this pass on its own item even if banner_item changes during the
        // wait; it is tested again afterwards.
        engine::Ref<GameObject> item = banner_item;
        std::shared_ptr<engine::Sprite> sprite;
        co_await FetchPicture(entry.url, &sprite);
        // A failed picture leaves the template's own picture and button.
        if (!sprite || !item) continue;
        if (auto* image = item->GetComponent<engine::Image>()) image->SetOverrideSprite(sprite);
        WireBannerButton(item->GetComponent<engine::Button>(), entry.targetUrl,
                         [](const std::string& url) { platform::CurrentUrlOpener().Open(url); });
    }
}

// ---- Slider ----

void Slider::Start() { StartCoroutine(StartRoutine()); }

// Appends to Banners, so entries set beforehand stay and come first. A banner whose picture failed
// gets no page, unlike in SlidingBanner, where its item remains.
engine::Routine Slider::GetBanner() {
    ListOutcome list;
    co_await FetchList(&list);
    if (!list.ok) co_return;
    if (list.entries.empty()) {
        Log("No banners available");
        co_return;
    }
    Log("Get Banner Data Success");
    for (const auto& entry : list.entries) {
        std::shared_ptr<engine::Sprite> sprite;
        co_await FetchPicture(entry.url, &sprite);
        if (sprite) Banners.push_back({"", entry.targetUrl, std::move(sprite)});
    }
}

// Works from Banners as it stands, so GetBanner must have finished. Three banners give three pages
// and three dots, whose toggles join the grid's group so that one is on at a time.
void Slider::BuildPages() {
    if (BannerGrid) engine::ClearChildren(BannerGrid.get());
    if (PaginationGrid) engine::ClearChildren(PaginationGrid.get());
    if (BannerGrid)
        if (auto* grid = BannerGrid->GetComponent<engine::GridLayoutGroup>())
            if (auto* own = engine::GetRectTransform(gameObject())) grid->cellSize = own->rect().size();
    auto* group = PaginationGrid ? PaginationGrid->GetComponent<engine::ToggleGroup>() : nullptr;
    for (const auto& banner : Banners) {
        if (!bannerButton || !BannerGrid) break;
        auto* page = bannerButton(BannerGrid.get());
        WireBannerButton(page->GetComponent<engine::Button>(), banner.Url,
                         [](const std::string& url) { platform::CurrentInAppBrowser().Open(url, url); });
        if (auto* image = page->GetComponent<engine::Image>()) image->SetSprite(banner.Sprite);
        // A single banner has no page dots.
        if (Banners.size() >= 2 && pageDot && PaginationGrid) {
            auto* dot = pageDot(PaginationGrid.get());
            if (auto* toggle = dot->GetComponent<engine::Toggle>()) toggle->SetGroup(group);
        }
    }
}

// The order matters: Init needs the finished pages and runs a frame after they are built. The
// timer starts last, and also when no banner was loaded.
engine::Routine Slider::StartRoutine() {
    co_await GetBanner();
    BuildPages();
    co_await engine::NextFrame();
    if (HorizontalScrollSnap) {
        HorizontalScrollSnap->Init(Random);
        if (auto* scroll = HorizontalScrollSnap->scrollRect())
            scroll->movementType =
                Elastic ? engine::ScrollRect::MovementType::Elastic : engine::ScrollRect::MovementType::Clamped;
    }
    StartCoroutine(AutoSlide());
}

engine::Routine Slider::AutoSlide() {
    while (true) {
        co_await engine::WaitForSeconds(slideInterval);
        // A step that cannot move (no pages, no view) is skipped.
        if (HorizontalScrollSnap) HorizontalScrollSnap->NextScreen();
        // Counts steps, not the page in view. With three banners it goes to 1 and 2, and the third
        // step reaches 3, resets it and sends the view back to page 0. With one banner or none,
        // each step does so.
        count += 1;
        if (count >= static_cast<int>(Banners.size())) {
            count = 0;
            if (HorizontalScrollSnap) HorizontalScrollSnap->GoToScreen(0);
        }
    }
}

// ---- Sliding ----

float Sliding::NextTarget(float target, float viewportWidth, float contentWidth) {
    // With a viewport of 100 and a content of 300 the targets run 0, -100, -200; the next would be
    // -300, whose size reaches the content width, so it returns to 0. Content no wider than the
    // viewport stays at 0.
    const float next = target - viewportWidth;
    return contentWidth <= std::fabs(next) ? 0.f : next;
}

void Sliding::Start() {
    if (scrollRect) contentRect = engine::Ref<engine::RectTransform>(scrollRect->content());
    StartCoroutine(SlideBanner());
}

engine::Routine Sliding::SlideBanner() {
    while (true) {
        co_await engine::NextFrame();
        // The loop clears its own pause before coming round again, so setting isPaused from
        // outside holds the strip still, frame by frame, until it is cleared.
        if (isPaused || !contentRect) continue;
        auto position = contentRect->anchoredPosition();
        // The share of the remaining distance covered in this frame. At speed 1 and a frame of
        // 0.02 s it is 2 %, so a strip at 0 heading for -100 moves to -2. The upper limit of 1
        // keeps a long frame from overshooting the target.
        const float step = std::clamp(static_cast<float>(engine::Time::deltaTime()) * slideSpeed, 0.f, 1.f);
        position.x += (targetPosition - position.x) * step;
        contentRect->SetAnchoredPosition(position);
        // Easing only approaches the target, so less than 0.1 away counts as arrived. A strip that
        // starts at 0 arrives in its first frame and therefore pauses on the first page before
        // moving.
        if (std::fabs(position.x - targetPosition) >= 0.1f) continue;
        isPaused = true;
        co_await engine::WaitForSeconds(pauseDuration);
        isPaused = false;
        // Both may have gone during the pause.
        if (!scrollRect || !contentRect) continue;
        auto* viewport = scrollRect->viewRect();
        targetPosition = NextTarget(targetPosition, viewport ? viewport->rect().width : 0, contentRect->rect().width);
    }
}

// ---- AutoScroll ----

float AutoScroll::PositionAt(double seconds, float speed) {
    // Keeps the fraction of the distance travelled: at speed 0.1, 25 s give 2.5 and so position
    // 0.5, and a run takes 10 s. Floor rather than truncation makes a negative speed run
    // backwards, -0.3 becoming 0.7. The clamp keeps the rounded float within 0 to 1.
    const double travelled = seconds * speed;
    return std::clamp(static_cast<float>(travelled - std::floor(travelled)), 0.f, 1.f);
}

// The position is derived from the engine's time and not from the current one, so a drag by the
// player is overwritten at the next update.
void AutoScroll::Update() {
    if (scrollRect) scrollRect->SetHorizontalNormalizedPosition(PositionAt(engine::Time::time(), scrollSpeed));
}

}  // namespace orvistar
