#pragma once
// Internal helpers shared by the reader and the writer.
#include <string>
#include <string_view>

namespace engine::json::detail {

// Appends text as a quoted JSON string literal (see Quote()).
void AppendQuoted(std::string& out, std::string_view text);

// A number text (IsNumberText) the reader accepts: one whose value is within
// the range of a double. Texts too small to represent read as zero and pass.
bool IsReadableNumber(std::string_view text);

}  // namespace engine::json::detail
