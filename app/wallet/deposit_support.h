#pragma once
// Small helpers the deposit screen's files share.
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/object.h"
#include "engine/ui/graphic.h"

namespace orvistar::deposit {

inline void SetActive(const engine::Ref<engine::GameObject>& go, bool active) {
    if (go) go->SetActive(active);
}

inline void SetText(const engine::Ref<engine::Text>& text, std::string value) {
    if (auto* t = text.get()) t->SetText(std::move(value));
}

// A transaction id as the gateway writes them (letters, digits, "-", "_",
// "."; at most 128): anything else from a link or page is not used.
inline bool PlausibleTransactionId(std::string_view id) {
    if (id.empty() || id.size() > 128) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_' ||
              c == '.'))
            return false;
    return true;
}

// An address without its query, for the log: a payment page's query may
// carry the gateway's session.
inline std::string WithoutQuery(std::string_view url) { return std::string(url.substr(0, url.find_first_of("?#"))); }

// The host of an http(s) address, lower-cased; "" for anything else.
std::string HostOf(std::string_view url);
// The path of an address, without query or fragment.
std::string PathOf(std::string_view url);

}  // namespace orvistar::deposit
