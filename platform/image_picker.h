#pragma once
// The phone's gallery picker and camera: pick a picture under a title and
// a type, or take one, reported as the path of the picture's file (empty
// when the player cancelled), with the permission state the platform gives.
//
// The desktop has neither: FileChooserImagePicker stands in for the
// gallery with a path given to it (by a test, or the environment variable
// ORVISTAR_PICK_IMAGE when the app runs), answering at once, and its camera
// reports that it is not available (permission NotAvailable, no picture).
// Each runtime has one picker. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace orvistar::platform {

enum class ImagePermission { Denied, Granted, ShouldAsk, NotAvailable };
std::string_view ToString(ImagePermission permission);

class ImagePicker {
public:
    using Done = std::function<void(const std::string& path)>;
    virtual ~ImagePicker() = default;
    // `done` runs once, with the picked file's path or empty when nothing
    // was picked; it may run before the call returns.
    virtual ImagePermission PickImage(const std::string& title, const std::string& mimeType, Done done) = 0;
    virtual ImagePermission TakePicture(Done done) = 0;
};

ImagePicker& CurrentImagePicker();
void SetImagePicker(std::unique_ptr<ImagePicker> picker);

class FileChooserImagePicker final : public ImagePicker {
public:
    static constexpr const char* PathVariable = "ORVISTAR_PICK_IMAGE";
    // Installs one as the runtime's picker (tests).
    static FileChooserImagePicker* Install();

    // The file the next pick returns; empty: the player cancels.
    std::string chosenPath;
    // What the last pick asked for.
    std::string lastTitle, lastMimeType;
    int picks = 0;
    int cameraRequests = 0;

    FileChooserImagePicker();
    ImagePermission PickImage(const std::string& title, const std::string& mimeType, Done done) override;
    ImagePermission TakePicture(Done done) override;
};

}  // namespace orvistar::platform
