/*
 * Gets a player's picture onto the screen by two paths that end in Show, which sets both images
 * and the GameManager avatar together. LoadImageProfile tries the stored addresses one after the
 * other; PickImage and TakePicture hand a file path to Picked, which prepares the bytes for
 * upload_pro_image. An upload shows its picture only after the back-end confirms it, so a refused
 * one leaves the old picture in place. The upload coroutine takes its bytes and sprite by value,
 * so they outlive the caller while it waits for the reply.
 */
#include "app/lobby/edit_profile_controller.h"

#include <fstream>
#include <iterator>
#include <utility>

#include "app/backend/api_request.h"
#include "app/ludo/game_manager.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/http/http.h"
#include "engine/http/operation.h"
#include "engine/prefs/prefs.h"
#include "engine/render/image_io.h"
#include "platform/image_picker.h"
#include "platform/url_opener.h"

namespace orvistar {

namespace http = engine::http;
using engine::Log;
using engine::LogError;
using engine::Prefs;

namespace {

// Downloads a picture; null on failure (logged).
engine::Routine Download(std::string url, std::shared_ptr<engine::Texture>* out) {
    // An address refused here leaves *out untouched, so the caller must pass a pointer that is
    // already null to tell failure from success.
    if (!platform::UrlOpener::IsWebAddress(url)) {
        LogError("Profile picture address is not a web address");
        co_return;
    }
    http::Response reply =
        co_await http::Send(api::WithTimeout(http::Request::Get(url), EditProfileController::DownloadTimeoutSeconds));
    *out = api::PictureOf(reply, "Profile picture");
}

// A file that cannot be opened gives an empty string, which PictureType then reports as neither
// type.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::string_view EditProfileController::PictureType(std::string_view bytes) {
    // Each signature must be followed by at least one more byte: FF D8 FF alone gives an empty
    // type, while four bytes starting with it give JPEG. The results are views of literals, so
    // they stay valid after the bytes are moved or freed.
    if (bytes.size() > 3 && bytes.substr(0, 3) == "\xff\xd8\xff") return "image/jpeg";
    if (bytes.size() > 8 && bytes.substr(0, 8) == "\x89PNG\r\n\x1a\n") return "image/png";
    return {};
}

std::string EditProfileController::PicturesFolder() const { return PicURl.empty() ? api::Url("pictures/") : PicURl; }

void EditProfileController::Show(const std::shared_ptr<engine::Sprite>& sprite) {
    if (Pro_Pic) Pro_Pic->SetSprite(sprite);
    if (ProfilePhotoPanel) ProfilePhotoPanel->SetSprite(sprite);
    GameManager::Instance().avatarMy = sprite;
}

void EditProfileController::LoadImageProfile() { StartCoroutine(LoadRoutine()); }

engine::Routine EditProfileController::LoadRoutine() {
    co_await engine::WaitForSeconds(0.1);
    std::shared_ptr<engine::Texture> texture;
    co_await Download(Prefs::GetString("pic_name"), &texture);
    // When the first address yields a texture the routine ends here; "pic_url" is then neither
    // read nor uploaded again.
    if (texture) {
        Show(engine::Sprite::FromTexture(std::move(texture)));
        co_return;
    }
    const std::string fallback = Prefs::GetString("pic_url");
    // An address under 11 characters, an empty one included, is not tried, and the shown picture
    // stays.
    if (fallback.size() < 11) co_return;
    co_await Download(fallback, &texture);
    if (!texture) co_return;
    auto sprite = engine::Sprite::FromTexture(texture);
    Show(sprite);
    // The picture the back-end could not serve by its own name goes up again.
    std::string error;
    const auto png = engine::EncodeToPNG(*texture, &error);
    if (png.empty()) {
        LogError("Profile picture could not be encoded: " + error);
        co_return;
    }
    StartCoroutine(upload_pro_image(std::string(png.begin(), png.end()), std::move(sprite)));
}

void EditProfileController::PickImage(int maxSize) {
    // The picker may answer after the controller is gone, so the callback holds a Ref and tests
    // it. The permission returned below is only logged; the picture arrives through the callback.
    engine::Ref<EditProfileController> self(this);
    const auto permission = platform::CurrentImagePicker().PickImage(std::string(PickTitle), std::string(PickType),
                                                                     [self, maxSize](const std::string& path) {
                                                                         if (self) self->Picked(path, maxSize);
                                                                     });
    Log("Permission result: " + std::string(platform::ToString(permission)));
}

void EditProfileController::TakePicture(int maxSize) {
    engine::Ref<EditProfileController> self(this);
    const auto permission = platform::CurrentImagePicker().TakePicture([self, maxSize](const std::string& path) {
        if (self) self->Picked(path, maxSize);
    });
    Log("Permission result: " + std::string(platform::ToString(permission)));
}

void EditProfileController::Picked(const std::string& path, int maxSize) {
    if (path.empty()) return;  // cancelled
    std::string error;
    auto texture = engine::LoadImageFile(path, maxSize, &error);
    if (!texture) {
        LogError("Couldn't load texture from " + path + ": " + error);
        return;
    }
    // Set before the upload starts, because upload_pro_image stops at once while sprites is null.
    sprites = engine::Sprite::FromTexture(texture);
    std::string bytes = ReadFile(path);
    // The limit is 524288 bytes: a JPEG or PNG file of exactly that size goes up unchanged, and
    // one byte more has it re-encoded from the loaded texture. If the encoder returns nothing,
    // bytes becomes empty and the upload refuses it as neither type.
    if (static_cast<std::int64_t>(bytes.size()) > MaxUploadBytes || PictureType(bytes).empty()) {
        // Too large (or not a file type the back-end takes): the bounded copy.
        const auto jpeg = engine::EncodeToJPG(*texture, BoundedJpegQuality, &error);
        bytes.assign(jpeg.begin(), jpeg.end());
    }
    if (loading) loading->SetActive(true);
    StartCoroutine(upload_pro_image(std::move(bytes), sprites));
}

engine::Routine EditProfileController::upload_pro_image(std::string bytes, std::shared_ptr<engine::Sprite> shown) {
    if (loading) loading->SetActive(true);
    if (!sprites) {
        LogError("OOPS, Image is empty!!!!");
        if (loading) loading->SetActive(false);
        co_return;
    }
    const std::string_view type = PictureType(bytes);
    // Checked again on the final bytes, as a re-encoded copy can still exceed the limit.
    if (type.empty() || static_cast<std::int64_t>(bytes.size()) > MaxUploadBytes) {
        LogError(type.empty() ? "Profile picture is not a JPEG or PNG picture." : "Profile picture is too large.");
        if (loading) loading->SetActive(false);
        co_return;
    }
    const std::string pid = Prefs::GetString("PID");
    // The name ends in .jpg for PNG bytes too; the part's type carries the real format. Player 42
    // gives pp42.jpg, and the same name is appended to the folder for "pic_url" below.
    const std::string fileName = "pp" + pid + ".jpg";
    http::Request request;
    request.method = "POST";
    request.url = api::Url(UploadPath);
    request.multipartFields = {{"playerid", pid}};
    request.file = http::FilePart{"profile_img", fileName, std::string(type), std::move(bytes)};
    request = api::WithTimeout(api::WithBearer(std::move(request)), UploadTimeoutSeconds);
    http::Response reply = co_await http::Send(std::move(request));
    if (!api::Succeeded(reply)) {
        LogError(api::FailureText(reply));
        if (loading) loading->SetActive(false);
        co_return;
    }
    Log(reply.body);
    auto parsed = engine::json::Parse(reply.body);
    // A successful HTTP status is not enough: only the exact notice text counts as saved.
    // Unreadable JSON takes the else branch, which leaves the picture, the stored address and the
    // dialog alone.
    if (parsed.ok && parsed.value["notice"].AsString() == Updated) {
        Show(shown);
        Prefs::SetString("pic_url", PicturesFolder() + fileName);
        if (Dialog) Dialog->SetActive(true);
    } else {
        Log("Image update failed.");
    }
    if (loading) loading->SetActive(false);
}

void EditProfileController::Logout() {
    // Unlike InitHome's log-out, this sends nothing to the back-end and clears all preferences
    // instead of a list of keys.
    Prefs::DeleteAll();
    Prefs::Save();
    engine::SceneManager::LoadScene("Authentication");
}

}  // namespace orvistar
