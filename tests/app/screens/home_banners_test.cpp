// Home's banner strips: the list and its pictures, what a click opens, the
// carousel's steps and the two moving strips.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/screens/home_banners.h"
#include "engine/core/engine.h"
#include "engine/prefs/prefs.h"
#include "engine/render/image_io.h"
#include "engine/render/procedural.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"
#include "platform/in_app_browser.h"
#include "platform/url_opener.h"
#include "tests/support/harness.h"

namespace orvistar {
namespace {

using engine::GameObject;
using engine::http::Reply;

// The banners decode what they download, so the replies need a real PNG. Building the string from
// two iterators keeps the zero bytes of the image; building it from a plain char pointer would
// stop at the first one.
std::string PngBytes(int size) {
    const auto png = engine::EncodeToPNG(*engine::procedural::Solid(size, size, engine::Color::Rgb(200, 30, 30)));
    return std::string(png.begin(), png.end());
}

// The recorders take the place of the opener and the in-app browser before a banner exists, so a
// click is noted in a list and the tests can tell which of the two it used. The fixture only keeps
// plain pointers to them and does not delete them.
struct BannerFixture : ::testing::Test {
    testsupport::Harness h;
    platform::RecordingUrlOpener* opener = platform::RecordingUrlOpener::Install();
    platform::RecordingInAppBrowser* browser = platform::RecordingInAppBrowser::Install();
    // The picture a banner has before its own arrives. Tests compare with this pointer to
    // recognise a banner whose download failed.
    std::shared_ptr<engine::Sprite> templatePicture = engine::Sprite::FromTexture(engine::procedural::Circle(8));

    // Three banners: the second's picture fails; targets: a page, none, a page.
    void RouteThreeBanners(const std::string& firstTarget = "https://promo.example/cup") {
        engine::Prefs::SetString("PID", "1042");
        // firstTarget is pasted into the JSON without escaping, so it must not contain a quote or
        // a backslash.
        h.http().Route("POST", "api/player/banners",
                       Reply::Ok(R"({"banners":[{"url":"https://cdn.example/1.png","target_url":")" + firstTarget +
                                 R"("},{"url":"https://cdn.example/2.png","target_url":""},)"
                                 R"({"url":"https://cdn.example/3.png","target_url":"http://promo.example/three"}]})"));
        h.http().Route("GET", "https://cdn.example/1.png", Reply::Ok(PngBytes(4)));
        h.http().Route("GET", "https://cdn.example/2.png", Reply::Status(404));
        h.http().Route("GET", "https://cdn.example/3.png", Reply::Ok(PngBytes(6)));
    }

    BannerTemplate Template() {
        // The local copy lets the lambda share ownership of the sprite without capturing the
        // fixture, so the returned template does not depend on this.
        auto picture = templatePicture;
        return [picture](GameObject* parent) {
            auto* go = engine::CreateUiObject("Banner", parent);
            go->AddComponent<engine::Image>()->SetSprite(picture);
            go->AddComponent<engine::Button>();
            return go;
        };
    }
};

TEST_F(BannerFixture, SlidingBannerShowsEveryEntryAndOpensOnlyWebTargetsOutside) {
    // The first target becomes a script address here, to be treated like no target at all.
    RouteThreeBanners("javascript:alert(1)");
    auto* holder = engine::CreateUiObject("Holder");
    engine::CreateUiObject("Stale", holder);  // from an earlier fill
    auto* strip = engine::CreateUiObject("SlidingBanner")->AddComponent<SlidingBanner>();
    strip->banneritemHolder = holder;
    strip->banner = Template();
    // One second leaves time for two rounds of requests: first the list, then the pictures it
    // names.
    h.RunFor(1);

    const auto request = h.http().RequestsTo("api/player/banners").at(0);
    EXPECT_EQ(request.Field("playerid"), "1042");
    EXPECT_EQ(request.Header("Authorization"), "");
    // Three children prove two things. The stale one is gone, or there would be four, and the
    // banner with the failed picture has stayed, or there would be two.
    ASSERT_EQ(holder->children().size(), 3u);
    auto image = [&](int i) { return holder->children()[i]->GetComponent<engine::Image>(); };
    auto button = [&](int i) { return holder->children()[i]->GetComponent<engine::Button>(); };
    // A downloaded picture is laid over the template's own as overrideSprite. Without one,
    // activeSprite still gives the template's picture, which is what the second banner shows.
    EXPECT_NE(image(0)->overrideSprite(), nullptr);
    EXPECT_EQ(image(1)->activeSprite(), templatePicture);  // its picture failed
    EXPECT_NE(image(2)->overrideSprite(), nullptr);
    // A target that is not a web page cannot be clicked, like an empty one.
    EXPECT_FALSE(button(0)->IsInteractable());
    EXPECT_TRUE(button(2)->IsInteractable());
    button(2)->onClick.Invoke();
    // This strip opens its target through the url opener and leaves the in-app browser unused; the
    // carousel does the reverse.
    EXPECT_EQ(opener->opened, std::vector<std::string>{"http://promo.example/three"});
    EXPECT_TRUE(browser->opened.empty());
}

// Plain pointers to the parts that the tests look at. The struct owns none of them.
struct Carousel {
    Slider* slider = nullptr;
    engine::HorizontalScrollSnap* snap = nullptr;
    GameObject* grid = nullptr;
    GameObject* dots = nullptr;
};

Carousel MakeCarousel(BannerTemplate page) {
    Carousel c;
    auto* root = engine::CreateUiObject("Slider");
    engine::GetRectTransform(root)->SetSizeDelta({600, 200});
    // Kept inactive while the parts are joined, so that Slider does not come alive with its fields
    // still null. SetActive(true) at the end starts it with everything in place, and new fields
    // have to be set before that call.
    root->SetActive(false);
    auto* view = engine::CreateUiObject("View", root);
    engine::GetRectTransform(view)->SetSizeDelta({600, 200});
    auto* scroll = view->AddComponent<engine::ScrollRect>();
    c.grid = engine::CreateUiObject("BannerGrid", view);
    auto* grid = c.grid->AddComponent<engine::GridLayoutGroup>();
    // A single row puts the pages side by side, and the size fitter below widens the grid with
    // their number, which gives the snap something to scroll through.
    grid->constraint = engine::GridLayoutGroup::Constraint::FixedRowCount;
    grid->constraintCount = 1;
    c.grid->AddComponent<engine::ContentSizeFitter>()->horizontalFit =
        engine::ContentSizeFitter::FitMode::PreferredSize;
    scroll->SetContent(engine::GetRectTransform(c.grid));
    scroll->SetViewport(engine::GetRectTransform(view));
    c.snap = view->AddComponent<engine::HorizontalScrollSnap>();
    c.dots = engine::CreateUiObject("Pagination", root);
    c.dots->AddComponent<engine::ToggleGroup>();
    c.snap->SetPagination(c.dots->transform());
    c.slider = root->AddComponent<Slider>();
    c.slider->BannerGrid = c.grid;
    c.slider->PaginationGrid = c.dots;
    c.slider->HorizontalScrollSnap = c.snap;
    c.slider->bannerButton = std::move(page);
    // The dots need a Toggle because the pagination object they are placed under works as a
    // ToggleGroup.
    c.slider->pageDot = [](GameObject* parent) {
        auto* dot = engine::CreateUiObject("Dot", parent);
        dot->AddComponent<engine::Toggle>();
        return dot;
    };
    root->SetActive(true);
    return c;
}

TEST_F(BannerFixture, SliderLeavesOutFailedPicturesAndOpensTargetsInTheBrowser) {
    RouteThreeBanners();
    auto c = MakeCarousel(Template());
    h.RunFor(0.5);
    // The carousel drops a banner whose picture failed, so three entries give two pages and two
    // dots. SlidingBanner keeps such an entry.
    ASSERT_EQ(c.slider->Banners.size(), 2u);
    EXPECT_EQ(c.grid->children().size(), 2u);
    EXPECT_EQ(c.dots->children().size(), 2u);
    // A page takes the size of the view, which MakeCarousel sets to 600 by 200.
    EXPECT_EQ(c.grid->GetComponent<engine::GridLayoutGroup>()->cellSize, (engine::Vector2{600, 200}));
    c.grid->children()[0]->GetComponent<engine::Button>()->onClick.Invoke();
    ASSERT_EQ(browser->opened.size(), 1u);
    EXPECT_EQ(browser->opened[0].url, "https://promo.example/cup");
    EXPECT_TRUE(opener->opened.empty());

    // Every 3 s one page on; after the last the carousel returns to the first.
    EXPECT_EQ(c.snap->currentPage(), 0);
    // With the 0.5 s above, 3.7 s have passed, enough for one step but not for two. A step changes
    // count first, and the additional second gives the snap time to arrive before currentPage is
    // read.
    h.RunFor(3.2);
    EXPECT_EQ(c.slider->count, 1);
    h.RunFor(1);
    EXPECT_EQ(c.snap->currentPage(), 1);
    // The second step raises count from 1 to 2, which equals the number of pages, so it goes back
    // to 0.
    h.RunFor(2.2);
    EXPECT_EQ(c.slider->count, 0);
    h.RunFor(1);
    EXPECT_EQ(c.snap->currentPage(), 0);
}

TEST_F(BannerFixture, OneBannerHasNoPageDotAndAnEmptyListBuildsNothing) {
    h.http().Route("POST", "api/player/banners",
                   Reply::Ok(R"({"banners":[{"url":"https://cdn.example/1.png","target_url":""}]})"));
    h.http().Route("GET", "https://cdn.example/1.png", Reply::Ok(PngBytes(4)));
    auto one = MakeCarousel(Template());
    h.RunFor(0.5);
    EXPECT_EQ(one.grid->children().size(), 1u);
    EXPECT_TRUE(one.dots->children().empty());
    EXPECT_FALSE(one.grid->children()[0]->GetComponent<engine::Button>()->IsInteractable());
    h.RunFor(3);
    EXPECT_EQ(one.slider->count, 0);  // stepped to 1, which is the count: back to 0
    EXPECT_EQ(one.snap->currentPage(), 0);

    // The first carousel has already read its list, so the new route is met only by the second
    // one.
    h.http().Route("POST", "api/player/banners", Reply::Ok(R"({"banners":[]})"));
    auto none = MakeCarousel(Template());
    h.RunFor(7);  // the carousel's steps find no page and change nothing
    EXPECT_TRUE(none.grid->children().empty());
    EXPECT_TRUE(none.slider->Banners.empty());
}

TEST_F(BannerFixture, APictureAddressThatIsNotAWebAddressIsNotFetched) {
    h.http().Route("POST", "api/player/banners",
                   Reply::Ok(R"({"banners":[{"url":"file:///etc/passwd","target_url":"https://promo.example/"}]})"));
    auto c = MakeCarousel(Template());
    h.RunFor(0.5);
    // The single request is the one for the list. An entry whose picture cannot be fetched gets no
    // page, even though its target is a proper web page.
    EXPECT_EQ(h.http().requests().size(), 1u);
    EXPECT_TRUE(c.slider->Banners.empty());
}

TEST_F(BannerFixture, AFailedListBuildsNothing) {
    h.http().Route("POST", "api/player/banners", Reply::ConnectionFailure());
    auto* holder = engine::CreateUiObject("Holder");
    auto* strip = engine::CreateUiObject("SlidingBanner")->AddComponent<SlidingBanner>();
    strip->banneritemHolder = holder;
    strip->banner = Template();
    h.RunFor(1);
    EXPECT_TRUE(holder->children().empty());
}

TEST(Sliding, StepsOneViewportAtATimeAndWrapsAfterTheLastPage) {
    // A content three viewports wide: 0, -w, -2w, then back to 0.
    const float w = 300, content = 900;
    float target = 0;
    std::vector<float> seen;
    // Each result is the input of the next call: 0, -300, -600. The step after that would reach
    // -900, the full width of the content, where nothing is left to show, so it gives 0 and the
    // round starts again.
    for (int i = 0; i < 4; ++i) seen.push_back(target = Sliding::NextTarget(target, w, content));
    EXPECT_EQ(seen, (std::vector<float>{-300, -600, 0, -300}));
    EXPECT_EQ(Sliding::NextTarget(0, 300, 300), 0);  // one page never moves
}

TEST(Sliding, RestsAtEachPageThenEasesToTheNext) {
    testsupport::Harness h;
    auto* view = engine::CreateUiObject("Strip");
    engine::GetRectTransform(view)->SetSizeDelta({300, 100});
    auto* scroll = view->AddComponent<engine::ScrollRect>();
    auto* content = engine::CreateUiObject("Content", view);
    auto* rect = engine::GetRectTransform(content);
    rect->SetSizeDelta({900, 100});
    scroll->SetContent(rect);
    scroll->SetViewport(engine::GetRectTransform(view));
    // Unrestricted movement keeps the ScrollRect from pulling the content back while Sliding moves
    // it.
    scroll->movementType = engine::ScrollRect::MovementType::Unrestricted;
    auto* sliding = view->AddComponent<Sliding>();
    sliding->scrollRect = scroll;
    h.RunFor(1);
    EXPECT_TRUE(sliding->isPaused);
    EXPECT_EQ(sliding->targetPosition, 0);
    // At 1 s the strip still rests at 0, and by 2.5 s the next target is set. The position is only
    // checked to have left 0, so the test does not depend on how far the easing has come.
    h.RunFor(1.5);
    EXPECT_EQ(sliding->targetPosition, -300);
    EXPECT_LT(rect->anchoredPosition().x, -1);  // on its way
}

TEST(AutoScroll, RunsFromStartToEndInTenSecondsAndStartsAgain) {
    // The position is the time multiplied by the speed, without its whole part: 25 * 0.1 = 2.5
    // gives 0.5. At 10 s the product is 1, which already counts as the start of the next run and
    // gives 0.
    EXPECT_FLOAT_EQ(AutoScroll::PositionAt(25, 0.1f), 0.5f);
    EXPECT_FLOAT_EQ(AutoScroll::PositionAt(3, 0.1f), 0.3f);
    EXPECT_NEAR(AutoScroll::PositionAt(10, 0.1f), 0.f, 1e-5);
}

}  // namespace
}  // namespace orvistar
