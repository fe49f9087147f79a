// The profile picture: loaded from the stored addresses, picked (the
// desktop's file chooser stand-in) or taken (no camera here), and uploaded
// with its own type, a bound on its size and a time-out.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "app/lobby/edit_profile_controller.h"
#include "app/ludo/game_manager.h"
#include "engine/core/engine.h"
#include "engine/prefs/prefs.h"
#include "engine/render/image_io.h"
#include "engine/render/procedural.h"
#include "engine/ui/graphic.h"
#include "platform/image_picker.h"
#include "tests/support/harness.h"
#include "tests/support/temp_dir.h"

namespace orvistar {
namespace {

using engine::GameObject;
using engine::Prefs;
using engine::http::Reply;

// Drives the profile-picture controller from a picked file or a stored address to the request it
// sends and the sprites it sets. The fixture signs a player in through two preferences, installs a
// picker and builds the small UI tree the controller writes to. A picking test writes a file into
// the temporary directory, names it in the picker, calls PickImage and then runs the harness clock
// so that the request and its reply can finish. Results are read back from the recorded requests,
// the preferences, the shared GameManager and the two images. Replies are routed before the clock
// runs.
std::string Png(int w, int h) {
    // The same size must give the same bytes on each call, because the first upload test encodes
    // the picture again to compare it with what was sent.
    const auto bytes = engine::EncodeToPNG(
        *engine::procedural::VerticalGradient(w, h, engine::Color::Rgb(250, 10, 10), engine::Color::Rgb(10, 10, 250)));
    return std::string(bytes.begin(), bytes.end());
}

// Noise does not compress: a picture whose PNG is larger than the bound.
std::string NoisyPng(int size) {
    // The pixels come from a sequence with a fixed start, so the size of the PNG does not change
    // from run to run.
    engine::Texture texture(size, size);
    uint32_t seed = 12345;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Unsigned 32-bit arithmetic wraps on overflow, which is well defined and is what
            // keeps the sequence going.
            seed = seed * 1664525u + 1013904223u;
            // The OR sets the top byte to 255 for each pixel, so only the lower 24 bits carry
            // noise.
            texture.SetPixel(x, y, seed | 0xff000000u);
        }
    const auto bytes = engine::EncodeToPNG(texture);
    return std::string(bytes.begin(), bytes.end());
}

// Members are built in the order they are declared and destroyed in reverse, so the harness exists
// before the picker is installed and outlives the temporary directory.
struct PictureFixture : ::testing::Test {
    testsupport::Harness h;
    testsupport::ScopedTempDir dir;
    // A borrowed pointer: tests set the path it will return and read back what it was asked, and
    // nothing here deletes it.
    platform::FileChooserImagePicker* picker = platform::FileChooserImagePicker::Install();
    EditProfileController* edit = nullptr;
    engine::Image* proPic = nullptr;
    engine::Image* panelPic = nullptr;

    void SetUp() override {
        // The player id comes back twice in the upload, as the "playerid" field and inside the
        // file name "pp1042.jpg". The token below comes back in the Authorization header.
        Prefs::SetString("PID", "1042");
        Prefs::SetString("JWT", "jwt-abc");
        auto* root = engine::CreateUiObject("EditProfile");
        edit = root->AddComponent<EditProfileController>();
        proPic = engine::CreateUiObject("ProPic", root)->AddComponent<engine::Image>();
        panelPic = engine::CreateUiObject("PanelPic", root)->AddComponent<engine::Image>();
        edit->Pro_Pic = proPic;
        edit->ProfilePhotoPanel = panelPic;
        edit->loading = engine::CreateUiObject("Loading", root);
        // The loading mark and the dialog start hidden, so a test that finds either one active
        // knows that the controller showed it.
        edit->loading->SetActive(false);
        edit->Dialog = engine::CreateUiObject("Dialog", root);
        edit->Dialog->SetActive(false);
        // The base of the stored address. After a good upload "pic_url" is this text followed by
        // the file name.
        edit->PicURl = "http://127.0.0.1:8080/pictures/";
    }
    std::string Write(const std::string& name, const std::string& bytes) {
        const auto path = dir / name;
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed out. Binary mode keeps newline bytes in the picture
        // from being translated.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    void RouteUploadOk() {
        // Success needs "status" true in the body. The refusal test answers with the same HTTP
        // success and "status" false.
        h.http().Route("POST", "api/player/profile/image/update",
                       Reply::Ok(R"({"status":true,"notice":"Image Updated"})"));
    }
};

TEST_F(PictureFixture, APickedPictureIsShownAndUploadedWithItsTypeAndTheBearer) {
    RouteUploadOk();
    picker->chosenPath = Write("me.png", Png(400, 200));
    // The argument bounds the picture on screen, not the upload: 400 by 200 becomes 100 wide in
    // the sprite, while the bytes sent further down are still those of the full-size file.
    edit->PickImage(100);
    EXPECT_EQ(picker->lastTitle, "Select a PNG image");
    EXPECT_EQ(picker->lastMimeType, "image/png");
    ASSERT_NE(edit->sprites, nullptr);
    EXPECT_EQ(edit->sprites->texture->width(), 100);  // larger side bounded
    // Checked before the clock moves, so the loading mark must already be up when PickImage
    // returns.
    EXPECT_TRUE(edit->loading->activeSelf());
    h.RunFor(0.3);

    const auto sent = h.http().Last();
    EXPECT_EQ(sent.Path(), "/api/player/profile/image/update");
    EXPECT_EQ(sent.Field("playerid"), "1042");
    EXPECT_EQ(sent.Header("Authorization"), "Bearer jwt-abc");
    ASSERT_TRUE(sent.file);
    EXPECT_EQ(sent.file->fieldName, "profile_img");
    // The name ends in ".jpg" whatever the bytes are. It follows from the player id alone, which
    // is why a second picture keeps the same address.
    EXPECT_EQ(sent.file->fileName, "pp1042.jpg");
    EXPECT_EQ(sent.file->contentType, "image/png");  // what the bytes are, not "image/jpg"
    EXPECT_EQ(sent.file->bytes, Png(400, 200));  // the file as picked
    EXPECT_EQ(sent.timeoutSeconds, EditProfileController::UploadTimeoutSeconds);

    // Both images and the GameManager must hold the very sprite the controller holds, not an equal
    // copy.
    EXPECT_EQ(proPic->sprite(), edit->sprites);
    EXPECT_EQ(panelPic->sprite(), edit->sprites);
    EXPECT_EQ(GameManager::Instance().avatarMy, edit->sprites);
    EXPECT_EQ(Prefs::GetString("pic_url"), "http://127.0.0.1:8080/pictures/pp1042.jpg");
    EXPECT_TRUE(edit->Dialog->activeSelf());
    EXPECT_FALSE(edit->loading->activeSelf());

    // A second picture replaces the first everywhere; the address stays.
    const auto first = edit->sprites;
    picker->chosenPath = Write("me2.png", Png(50, 60));
    // The bound of 512 is larger than the 50 by 60 picture, so this pick also covers a picture
    // that already fits.
    edit->PickImage(512);
    h.RunFor(0.3);
    EXPECT_NE(edit->sprites, first);
    EXPECT_EQ(proPic->sprite(), edit->sprites);
    EXPECT_EQ(GameManager::Instance().avatarMy, edit->sprites);
    EXPECT_EQ(Prefs::GetString("pic_url"), "http://127.0.0.1:8080/pictures/pp1042.jpg");
}

TEST_F(PictureFixture, APictureLargerThanTheBoundGoesAsItsSmallerJpegCopy) {
    RouteUploadOk();
    const std::string big = NoisyPng(600);
    // Guards the premise: if the noise fitted within the bound, the file could go unchanged and
    // the checks below would say nothing about the smaller copy. The cast keeps the comparison
    // between signed values.
    ASSERT_GT(static_cast<std::int64_t>(big.size()), EditProfileController::MaxUploadBytes);
    picker->chosenPath = Write("big.png", big);
    edit->PickImage(256);
    h.RunFor(0.3);
    const auto sent = h.http().Last();
    ASSERT_TRUE(sent.file);
    EXPECT_EQ(sent.file->contentType, "image/jpeg");
    EXPECT_LE(static_cast<std::int64_t>(sent.file->bytes.size()), EditProfileController::MaxUploadBytes);
    // Reads the type from the bytes themselves, so a PNG that was merely labelled as JPEG would
    // fail here.
    EXPECT_EQ(EditProfileController::PictureType(sent.file->bytes), "image/jpeg");
}

TEST_F(PictureFixture, AnUploadThatNeverAnswersEndsAtItsTimeOut) {
    h.http().Route("POST", "api/player/profile/image/update", Reply::Never());
    picker->chosenPath = Write("me.png", Png(40, 40));
    edit->PickImage(100);
    // Stops one second short of the limit, in quarter-second steps, and the mark must still be up.
    // The two seconds that follow end one second past the limit, so the upload has to end between
    // the two checks.
    h.RunFor(EditProfileController::UploadTimeoutSeconds - 1, 0.25);
    EXPECT_TRUE(edit->loading->activeSelf());
    h.RunFor(2, 0.25);
    EXPECT_FALSE(edit->loading->activeSelf());
    // The time-out must not look like success, so the dialog stays hidden.
    EXPECT_FALSE(edit->Dialog->activeSelf());
    EXPECT_EQ(proPic->sprite(), nullptr);  // the last picture shown stays
}

TEST_F(PictureFixture, CancelTheCameraAndUnreadableFilesChangeNothing) {
    // An empty path is how the picker reports that the player chose nothing.
    picker->chosenPath.clear();
    edit->PickImage(100);  // cancelled
    edit->TakePicture(100);  // no camera on the desktop
    EXPECT_EQ(picker->cameraRequests, 1);
    // The name ends in ".png" but the content is plain text, so the refusal has to come from
    // reading the bytes.
    picker->chosenPath = Write("notes.png", "not a picture");
    edit->PickImage(100);
    h.RunFor(0.3);
    EXPECT_EQ(edit->sprites, nullptr);
    // Covers all three attempts at once: none of them may have reached the network.
    EXPECT_TRUE(h.http().requests().empty());
    EXPECT_FALSE(edit->loading->activeSelf());
}

TEST_F(PictureFixture, ARefusedUploadKeepsThePictureShown) {
    // The HTTP call itself succeeds. Only "status" in the body refuses the picture, so the
    // controller has to read the body before it shows or stores anything.
    h.http().Route("POST", "api/player/profile/image/update", Reply::Ok(R"({"status":false,"notice":"Nope"})"));
    picker->chosenPath = Write("me.png", Png(40, 40));
    edit->PickImage(100);
    h.RunFor(0.3);
    EXPECT_EQ(proPic->sprite(), nullptr);
    EXPECT_FALSE(edit->Dialog->activeSelf());
    EXPECT_FALSE(Prefs::HasKey("pic_url"));
    EXPECT_FALSE(edit->loading->activeSelf());
}

TEST_F(PictureFixture, LoadingTriesTheStoredAddressThenTheSecondOne) {
    h.http().Route("GET", "http://cdn.example/me.png", Reply::Ok(Png(20, 20)));
    // "pic_name" holds the address tried first and "pic_url" the one tried second.
    Prefs::SetString("pic_name", "http://cdn.example/me.png");
    edit->LoadImageProfile();
    h.RunFor(0.3);
    ASSERT_NE(proPic->sprite(), nullptr);
    EXPECT_EQ(GameManager::Instance().avatarMy, proPic->sprite());

    // The first fails and the second is too short to be an address: nothing.
    GameManager::Instance().avatarMy = nullptr;
    // Cleared along with the avatar above, so the picture loaded a moment ago cannot be mistaken
    // for a result of the next call.
    proPic->SetSprite(nullptr);
    Prefs::SetString("pic_name", "http://cdn.example/gone.png");
    Prefs::SetString("pic_url", "http://a.b");  // 10 characters
    edit->LoadImageProfile();
    h.RunFor(0.3);
    EXPECT_EQ(proPic->sprite(), nullptr);
    // The second address must be dropped before any request, not requested and then failed.
    EXPECT_EQ(h.http().Count("GET", "http://a.b"), 0);
    EXPECT_EQ(h.http().Count("POST", "api/player/profile/image/update"), 0);

    // The second address works: shown, and without a picked picture not uploaded.
    Prefs::SetString("pic_url", "http://cdn.example/me.png");
    // "pic_name" still names the missing picture, so this call fails on the first address again
    // and reaches the second.
    edit->LoadImageProfile();
    h.RunFor(0.3);
    EXPECT_NE(proPic->sprite(), nullptr);
    EXPECT_EQ(h.http().Count("POST", "api/player/profile/image/update"), 0);
}

TEST_F(PictureFixture, AfterAPickTheFallbackPictureGoesUpAgainAsAPng) {
    RouteUploadOk();
    picker->chosenPath = Write("me.png", Png(40, 40));
    edit->PickImage(100);
    h.RunFor(0.3);
    // The pick above is needed for its effect on the controller, but its own upload must not be
    // counted below.
    h.http().ClearRequests();
    h.http().Route("GET", "http://cdn.example/me.png", Reply::Ok(Png(30, 30)));
    Prefs::SetString("pic_name", "file:///etc/passwd");  // not fetched at all
    Prefs::SetString("pic_url", "http://cdn.example/me.png");
    edit->LoadImageProfile();
    h.RunFor(0.3);
    // One download and one upload, in that order. A request for the first address would make it
    // three.
    ASSERT_EQ(h.http().requests().size(), 2u);
    EXPECT_EQ(h.http().requests()[0].url, "http://cdn.example/me.png");
    const auto sent = h.http().Last();
    ASSERT_TRUE(sent.file);
    EXPECT_EQ(sent.file->contentType, "image/png");
    // The uploaded picture is the one shown.
    EXPECT_EQ(proPic->sprite()->texture->width(), 30);
}

TEST(ImagePicker, TheCameraStandInReportsItIsNotAvailable) {
    testsupport::Harness h;
    auto* picker = platform::FileChooserImagePicker::Install();
    bool called = false;
    std::string path = "x";
    // The flag and the path start at values the callback has to change, so a callback that never
    // ran, or ran with some path, would be noticed. No clock runs in between: the answer must
    // arrive before TakePicture returns.
    EXPECT_EQ(picker->TakePicture([&](const std::string& p) {
        called = true;
        path = p;
    }),
              platform::ImagePermission::NotAvailable);
    EXPECT_TRUE(called);
    EXPECT_TRUE(path.empty());
}

}  // namespace
}  // namespace orvistar
