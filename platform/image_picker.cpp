/*
 * Keeps one picker per runtime and answers a pick or a camera request by calling `done` before
 * returning: a pick gives the path in chosenPath, the camera an empty one. The path is read from
 * the environment when the picker is built, and tests can change it between picks.
 */
#include "platform/image_picker.h"

#include <cstdlib>

#include "engine/core/runtime.h"

namespace orvistar::platform {

namespace {
struct PickerHolder {
    std::unique_ptr<ImagePicker> picker;
};
}  // namespace

std::string_view ToString(ImagePermission permission) {
    switch (permission) {
        case ImagePermission::Denied: return "Denied";
        case ImagePermission::Granted: return "Granted";
        case ImagePermission::ShouldAsk: return "ShouldAsk";
        case ImagePermission::NotAvailable: return "NotAvailable";
    }
    // Reached only for a value outside the enumeration.
    return "Denied";
}

ImagePicker& CurrentImagePicker() {
    auto& holder = engine::Runtime::Current().State<PickerHolder>();
    if (!holder.picker) holder.picker = std::make_unique<FileChooserImagePicker>();
    return *holder.picker;
}

void SetImagePicker(std::unique_ptr<ImagePicker> picker) {
    engine::Runtime::Current().State<PickerHolder>().picker = std::move(picker);
}

FileChooserImagePicker* FileChooserImagePicker::Install() {
    auto picker = std::make_unique<FileChooserImagePicker>();
    // Drops a path the constructor took from the environment, so a test starts with a cancelled
    // pick.
    picker->chosenPath.clear();
    auto* raw = picker.get();
    SetImagePicker(std::move(picker));
    return raw;
}

FileChooserImagePicker::FileChooserImagePicker() {
    if (const char* path = std::getenv(PathVariable)) chosenPath = path;
}

ImagePermission FileChooserImagePicker::PickImage(const std::string& title, const std::string& mimeType, Done done) {
    ++picks;
    lastTitle = title;
    lastMimeType = mimeType;
    // An empty function is allowed; the request is still counted.
    if (done) done(chosenPath);
    return ImagePermission::Granted;
}

ImagePermission FileChooserImagePicker::TakePicture(Done done) {
    ++cameraRequests;
    if (done) done({});
    return ImagePermission::NotAvailable;
}

}  // namespace orvistar::platform
