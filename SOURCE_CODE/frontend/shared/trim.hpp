// The front end's texts (file names, the comment, keywords and column names,
// the version text) are blank-padded as fixed-length texts are: their
// trailing blanks are padding, not part of the text.
#pragma once

#include <string_view>

namespace varn::frontend {

// `text` without its trailing blanks (empty when it holds nothing else).
constexpr std::string_view trim_right(std::string_view text) {
  const auto last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

}  // namespace varn::frontend
