#pragma once
// The promotional banners of Home and the strips that move them.
//
// SlidingBanner and Slider fetch the same banner list (form post of the
// player id to "api/player/banners"; each banner's "url" is its picture,
// "target_url" the page a click opens) and build one clickable banner per
// entry: SlidingBanner into a holder, opening a click's page outside the
// app; Slider into a paged carousel with page dots that advances every
// `slideInterval` seconds, opening a click's page in the in-app browser.
// Pictures are fetched one after the other. A target that is not an http
// or https address leaves its banner unclickable, as an empty one does, and
// a picture address that is not one is not fetched.
//
// Sliding eases a strip one viewport width at a time with a pause at each
// page; AutoScroll runs a strip from start to end endlessly. Failures only
// reach the log. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/graphics/texture.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"

namespace orvistar {

struct Banner {
    std::string Name;  // not filled
    std::string Url;  // the page a click opens
    std::shared_ptr<engine::Sprite> Sprite;
};

// Builds one banner object (an image with a button) under a parent.
using BannerTemplate = std::function<engine::GameObject*(engine::GameObject* parent)>;

// The list request and reply shared by both fetchers.
struct BannerList {
    static constexpr std::string_view Path = "api/player/banners";
    struct Entry {
        std::string url;
        std::string targetUrl;
    };
    // Whether a banner's target may be opened at all.
    static bool Clickable(std::string_view targetUrl);
};

class SlidingBanner : public engine::Component {
public:
    BannerTemplate banner;
    engine::Ref<engine::GameObject> banneritemHolder;
    engine::Ref<engine::GameObject> banner_item;  // the banner being filled
    float slideSpeed = 1;
    float waitTime = 2;
    // Recorded when the component starts; nothing moves by them.
    engine::Ref<engine::RectTransform> bannerContainer;
    int bannerCount = 0;
    float bannerWidth = 0;
    engine::Vector2 startAnchoredPosition;

    engine::Routine GetBanner();
    void Start() override;
};

class Slider : public engine::Component {
public:
    std::vector<Banner> Banners;
    bool Random = false;
    bool Elastic = true;
    engine::Ref<engine::GameObject> BannerGrid;  // grid cells take the slider's own size
    BannerTemplate bannerButton;
    engine::Ref<engine::GameObject> PaginationGrid;  // carries a toggle group
    BannerTemplate pageDot;  // builds an object with a toggle
    engine::Ref<engine::HorizontalScrollSnap> HorizontalScrollSnap;
    float slideInterval = 3;
    int count = 0;
    bool slideForward = true;

    engine::Routine GetBanner();
    engine::Routine AutoSlide();
    void Start() override;

private:
    engine::Routine StartRoutine();
    void BuildPages();
};

class Sliding : public engine::Component {
public:
    engine::Ref<engine::ScrollRect> scrollRect;
    float slideSpeed = 1;
    float pauseDuration = 2;
    engine::Ref<engine::RectTransform> contentRect;
    float targetPosition = 0;
    bool isPaused = false;

    engine::Routine SlideBanner();
    void Start() override;

    // The target after `target` for a content of `contentWidth` seen through
    // a viewport of `viewportWidth`: one viewport further left, or back to 0
    // past the end.
    static float NextTarget(float target, float viewportWidth, float contentWidth);
};

class AutoScroll : public engine::Component {
public:
    engine::Ref<engine::ScrollRect> scrollRect;
    float scrollSpeed = 0.1f;

    // The strip's normalised position `seconds` after the start.
    static float PositionAt(double seconds, float speed);
    void Update() override;
};

}  // namespace orvistar
