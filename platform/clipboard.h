#pragma once
// The system clipboard, for copying a text the player wants to paste
// elsewhere (player id, referral code).
//
//   platform::CurrentClipboard().SetText(code);
//
// Each runtime has one clipboard; a MemoryClipboard unless another is
// installed (the desktop window may install one over its toolkit). Main thread.
#include <memory>
#include <string>
#include <string_view>

namespace orvistar::platform {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void SetText(std::string_view text) = 0;
    virtual std::string Text() const = 0;
};

// Keeps the text in the process; tests read it back.
class MemoryClipboard final : public Clipboard {
public:
    void SetText(std::string_view text) override { text_ = std::string(text); }
    std::string Text() const override { return text_; }

private:
    std::string text_;
};

Clipboard& CurrentClipboard();
void SetClipboard(std::unique_ptr<Clipboard> clipboard);

}  // namespace orvistar::platform
