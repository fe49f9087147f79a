// The older pay-now screen in Home, drawn headless: an amount refused by
// Pay, and the screen found by the coin-pack buttons' look-up.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "app/backend/auth_session.h"
#include "app/scenes/home_scene.h"
#include "app/uikit/palette.h"
#include "app/wallet/web_view.h"
#include "engine/core/engine.h"
#include "engine/frame/frame.h"
#include "engine/prefs/prefs.h"
#include "engine/render/image_io.h"
#include "engine/ui/selectable.h"
#include "platform/web_view.h"
#include "tests/support/harness.h"
#include "tests/support/jwt.h"
#include "tests/support/screenshots.h"

namespace orvistar {
namespace {

using engine::GameObject;
using engine::Prefs;
using engine::http::Reply;

// Opens the hidden pay-now screen in Home, presses Pay with an amount of zero and checks that it
// is refused with a message and that no page is loaded. It then renders the screen and samples the
// Pay button at a spot worked out from its own rectangle. All times hang on this one fixed moment,
// so the session tokens never expire during the run.
constexpr int64_t kNow = 1'700'000'000;

TEST(PayNowScreenshot, AnAmountOfNothingIsRefused) {
    testsupport::Harness h;
    h.On([&] {
        engine::render::EnableFrameRendering(1080, 1920);
        // Both tokens below run out at kNow + 3600, an hour after the time this clock reports, so
        // the session counts as valid.
        AuthSession::SetUtcClock([] { return kNow; });
        auto view = platform::RecordingWebView::InstallForScreens();
        Prefs::SetString("JWT", testsupport::JwtExpiringAt(kNow + 3600));
        Prefs::SetString("token", testsupport::JwtExpiringAt(kNow + 3600));
        Prefs::SetString("PID", "1042");
        h.http().Route(
            "POST", "api/player/details",
            Reply::Ok(
                R"({"message":"All Details Fetched Successfully","playerdata":[{"playerid":"1042","username":"Asha","playcoin":"500"}]})"));
        RegisterHomeScene(h.engine());
        h.LoadScene(kHomeScene);
        h.RunFor(0.5);
        // What the coin-pack buttons look for.
        auto* screen = engine::FindObjectOfType<WebView>(true);
        ASSERT_NE(screen, nullptr);
        screen->gameObject()->SetActive(true);
        // Later siblings are drawn on top, so this keeps Home's other panels from covering the
        // button that is sampled.
        screen->gameObject()->transform()->SetAsLastSibling();
        screen->Amount->SetText("0");
        GameObject::Find("PayNowButton")->GetComponent<engine::Button>()->onClick.Invoke();
        EXPECT_EQ(screen->StatusText->text(), "Minimum Deposit Balance is 1");
        // An accepted amount would have opened a payment page, so an empty list proves that the
        // refusal came first.
        EXPECT_TRUE(view->loaded.empty());
        h.RunFor(0.3);
        auto frame = engine::render::RenderNow();
        ASSERT_TRUE(frame);
        const auto r = engine::GetRectTransform(GameObject::Find("PayNowButton"))->worldRect();
        // The rectangle counts y upwards from the bottom and the picture counts it downwards from
        // the top, hence the flip. A button with y 400 and height 100 has its middle at 450, which
        // is row 1920 - 450 = 1470. Stepping 24 in from the left edge keeps clear of the centred
        // label.
        const auto c = frame->GetPixelColor(static_cast<int>(r.x + 24), static_cast<int>(1920 - (r.y + r.height / 2)));
        // The tolerance of 0.08 on a scale of 0 to 1 is about 20 steps of 255.
        EXPECT_NEAR(c.g, palette::kConfirm.g, 0.08f);
        std::string error;
        EXPECT_TRUE(engine::SavePNG(*frame, testsupport::ScreenshotDir() / "pay_now.png", &error)) << error;
        engine::render::DisableFrameRendering();
    });
}

}  // namespace
}  // namespace orvistar
