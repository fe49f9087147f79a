// The sign-in screen as a player sees it: the number panel, the code panel
// after a code was sent, and the registration form, drawn headless. Checks
// pixels that prove each panel is drawn where it belongs and saves the
// pictures into the build folder (screenshots/).
#include <cmath>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "engine/frame/frame.h"
#include "engine/render/image_io.h"
#include "tests/app/scenes/auth_fixture.h"
#include "tests/support/screenshots.h"

namespace orvistar {
namespace {

using engine::Color;
using testing_auth::AuthFixture;
using testing_auth::Reply;
using testsupport::ScreenshotDir;

const Color kBackground = Color::Rgb(18, 32, 64), kPanel = Color::Rgb(28, 44, 84), kAction = Color::Rgb(52, 92, 180),
            kConfirm = Color::Rgb(38, 150, 80);

class AuthenticationScreenshots : public ::testing::Test {
protected:
    void SetUp() override {
        engine::render::EnableFrameRendering(1080, 1920);
        f.h.http().Route("POST", "api/mobile/checkuser", Reply::Ok(testing_auth::kExists));
        f.Load();
    }
    void TearDown() override { engine::render::DisableFrameRendering(); }

    // Renders, checks the pixels and saves the picture.
    void Check(const char* file, std::initializer_list<testsupport::PixelCheck> pixels) {
        f.h.RunFor(0.5);
        testsupport::RenderCheckAndSave(file, pixels);
    }

    AuthFixture f;
};

TEST_F(AuthenticationScreenshots, NumberPanel) {
    f.Type("MobileNumber", "98765 43210");
    Check("auth_number_panel.png", {{90, 500, kPanel, "number panel"},
                                    {150, 520, kAction, "GET OTP button"},
                                    {90, 1100, kBackground, "no code panel yet"},
                                    {90, 1400, kPanel, "e-mail sign-in"}});
}

TEST_F(AuthenticationScreenshots, CodePanel) {
    f.AskForCode();
    f.Type("Otp", "1234");
    Check("auth_code_panel.png", {{90, 500, kPanel, "number panel stays"},
                                  {90, 1100, kPanel, "code panel"},
                                  {150, 1090, kConfirm, "VERIFY button"}});
}

TEST_F(AuthenticationScreenshots, RegistrationForm) {
    f.h.http().Route("POST", "api/mobile/checkuser", Reply::Ok(testing_auth::kMissing));
    f.AskForCode();
    f.CloseAlert();
    f.Type("Username", "Asha K");
    f.Type("RegEmail", "asha@example.com");
    Check("auth_registration_form.png",
          {{90, 500, kBackground, "the form covers the number panel"}, {150, 1200, kConfirm, "REGISTER button"}});
}

}  // namespace
}  // namespace orvistar
