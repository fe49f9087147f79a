#pragma once
// Internal helpers shared by the reader and the writer.
#include <string>
#include <string_view>

namespace engine::json::detail {

// Appends text as a quoted JSON string literal (see Quote()).
void AppendQuoted(std::string& out, std::string_view text);

}  // namespace engine::json::detail
