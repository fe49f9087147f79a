#pragma once
// The player's profile picture: loaded from the address the player-details
// reply stored ("pic_name", falling back to "pic_url"), replaced by a
// picture picked from the gallery or taken with the camera, and uploaded to
// the back-end as the file field "profile_img" of a multipart post to
// "api/player/profile/image/update" with the bearer.
//
// The upload sends the picture's own type (image/jpeg or image/png, taken
// from its bytes) and at most MaxUploadBytes: a larger picture is sent as
// its bounded copy encoded as JPEG, and refused when even that is too
// large. It gives up after UploadTimeoutSeconds. Only http(s) addresses are
// downloaded. Failures reach the log; the picture shown stays. Main thread.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/graphics/texture.h"
#include "engine/ui/graphic.h"

namespace orvistar {

class EditProfileController : public engine::Component {
public:
    static constexpr std::string_view UploadPath = "api/player/profile/image/update";
    static constexpr std::string_view Updated = "Image Updated";
    static constexpr std::string_view PickTitle = "Select a PNG image";
    static constexpr std::string_view PickType = "image/png";
    static constexpr std::int64_t MaxUploadBytes = 512 * 1024;
    static constexpr int UploadTimeoutSeconds = 30;
    static constexpr int DownloadTimeoutSeconds = 10;
    static constexpr int BoundedJpegQuality = 85;

    engine::Ref<engine::GameObject> loading;
    engine::Ref<engine::Image> Pro_Pic;
    engine::Ref<engine::Image> ProfilePhotoPanel;
    engine::Ref<engine::GameObject> Dialog;
    std::shared_ptr<engine::Sprite> sprites;  // the picture last picked or taken
    // The back-end's folder of pictures, ending with "/"; the base address's
    // "pictures/" while empty.
    std::string PicURl;

    // Reloads the picture named by "pic_name".
    void LoadImageProfile();
    void PickImage(int maxSize);
    void TakePicture(int maxSize);
    // Deletes every preference and returns to sign-in.
    void Logout();
    void GetPictureFromCamera() {}
    void GetPictureFromGallery() {}

    // The upload of `bytes`; `shown` becomes the picture on success.
    engine::Routine upload_pro_image(std::string bytes, std::shared_ptr<engine::Sprite> shown);

    // "image/jpeg" or "image/png" by the bytes' signature; empty for neither.
    static std::string_view PictureType(std::string_view bytes);

private:
    engine::Routine LoadRoutine();
    void Picked(const std::string& path, int maxSize);
    void Show(const std::shared_ptr<engine::Sprite>& sprite);
    std::string PicturesFolder() const;
};

}  // namespace orvistar
