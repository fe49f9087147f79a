#pragma once
// The app's own version name (a build setting) and the order of version
// names.
//
// A version name is dot-separated whole numbers ("1.0.10"), optionally
// with a leading "v", a pre-release after "-" ("1.0.1-beta.2") and build
// data after "+" (ignored). Missing parts count as 0, so "1.0" equals
// "1.0.0"; parts compare as numbers, so "1.10" is newer than "1.9"; a
// pre-release is older than its release, pre-release parts compare as
// numbers when both are numbers, else as text, and numbers sort before
// text. A name of any other form has no place in the order.
#include <optional>
#include <string_view>

namespace orvistar {

struct AppVersion {
    // The version name this build carries.
    static constexpr std::string_view BuildVersionName = "1.0.0";

    // Negative, 0 or positive as a is older than, the same as or newer than
    // b; empty when either is not a version name.
    static std::optional<int> Compare(std::string_view a, std::string_view b);
};

}  // namespace orvistar
