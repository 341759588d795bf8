#include "frontend/shared/input_console.hpp"

#include <algorithm>
#include <iostream>

#include "frontend/shared/console.hpp"

namespace varn::frontend {

void read_failure(int line_number, std::string_view line_kind,
                  std::string_view expected, std::string_view found) {
  std::cout.flush();
  std::cerr << ">>>>> READ ERROR in line " << line_number << " of the input file ("
            << line_kind << ")\n"
            << "      expected: " << expected << '\n'
            << "      found   : " << found << '\n';
  stop("##### Varn ABORTED: input file cannot be read #####", kExitError);
}

std::string found_at(std::string_view text, std::size_t pos) {
  // Skip the separators a free-format read skips: blanks (tabs too) and one
  // comma.
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (pos < text.size() && blank(text[pos])) ++pos;
  if (pos < text.size() && text[pos] == ',') ++pos;
  while (pos < text.size() && blank(text[pos])) ++pos;
  if (pos >= text.size()) return "end of line";
  std::size_t end = pos;
  while (end < text.size() && !blank(text[end]) && text[end] != ',') ++end;
  // A long run of garbage is shown by its start only.
  constexpr std::size_t kShown = 40;
  std::string item(text.substr(pos, std::min(end - pos, kShown)));
  // Control characters (binary garbage) are shown as '?'.
  for (char& c : item) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) c = '?';
  }
  return "\"" + item + (end - pos > kShown ? "...\"" : "\"");
}

}  // namespace varn::frontend
