/*
 * Keeps one clipboard per runtime, created in memory on first use and replaceable through
 * SetClipboard.
 */
#include "platform/clipboard.h"

#include "engine/core/runtime.h"

namespace orvistar::platform {

namespace {
struct ClipboardHolder {
    std::unique_ptr<Clipboard> clipboard;
};
}  // namespace

Clipboard& CurrentClipboard() {
    auto& holder = engine::Runtime::Current().State<ClipboardHolder>();
    if (!holder.clipboard) holder.clipboard = std::make_unique<MemoryClipboard>();
    return *holder.clipboard;
}

// Replacing it ends references got earlier; null brings back the default on next use.
void SetClipboard(std::unique_ptr<Clipboard> clipboard) {
    engine::Runtime::Current().State<ClipboardHolder>().clipboard = std::move(clipboard);
}

}  // namespace orvistar::platform
