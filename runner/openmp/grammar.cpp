/*
 * Reads the team-size and thread-limit settings under two grammars, libgomp's and the narrower one
 * of LLVM's runtime. The two libgomp readers share one number scanner that eats its text from the
 * front, so each caller judges what is left: a list goes on at a comma, and a limit must leave
 * nothing. The two LLVM readers scan the characters themselves.
 */
#include "openmp/grammar.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>

namespace {

// The cast matters because std::isspace is undefined for a negative char.
bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// One positive number as libgomp reads it: white space, strtoul's number
// (which takes a '+'), white space; at most LONG_MAX. Moves `text` past it.
bool readRuntimeNumber(std::string_view& text, long& value) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  if (text.empty() || text.front() == '-') return false;
  // std::from_chars takes no '+', so it is dropped first; "+-4" still fails, since an unsigned
  // parse finds no digit at the '-'.
  if (text.front() == '+') text.remove_prefix(1);
  unsigned long long v = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (error != std::errc() || v == 0 || v > static_cast<unsigned long long>(LONG_MAX)) return false;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  value = static_cast<long>(v);
  return true;
}

}  // namespace

bool readTeamSetting(std::string_view value, long& first) {
  long v = 0;
  if (!readRuntimeNumber(value, v)) return false;
  // Set before the rest of the list is checked, so "4,x" returns false but leaves 4 in `first`.
  first = v;
  while (!value.empty()) {
    if (value.front() != ',') return false;
    value.remove_prefix(1);
    if (!readRuntimeNumber(value, v)) return false;
  }
  return true;
}

bool readableByLlvm(std::string_view teamSetting) {
  bool digits = false;
  bool blankAfterDigit = false;
  bool previousDigit = false;
  for (char c : teamSetting) {
    if (c >= '0' && c <= '9') {
      // A digit after a blank needs a comma in between: "1 2" fails at the 2, while "1 , 2" passes
      // because the comma clears both flags.
      if (blankAfterDigit) return false;
      digits = true;
      previousDigit = true;
    } else if (c == ' ' || c == '\t') {
      if (previousDigit) blankAfterDigit = true;
    } else if (c == ',') {
      previousDigit = false;
      blankAfterDigit = false;
    } else {
      return false;
    }
  }
  return digits;
}

bool readThreadLimit(std::string_view value, long& limit) {
  long v = 0;
  if (!readRuntimeNumber(value, v) || !value.empty()) return false;
  limit = std::min<long>(v, INT_MAX);
  return true;
}

bool readLlvmThreadLimit(std::string_view value, long& limit) {
  const std::size_t first = value.find_first_not_of(" \t");
  if (first == std::string_view::npos) return false;
  const std::size_t end = value.find_first_not_of("0123456789", first);
  if (end == first || (end != std::string_view::npos && value.find_first_not_of(" \t", end) != std::string_view::npos))
    return false;
  const std::string_view digits = value.substr(first, end == std::string_view::npos ? end : end - first);
  long v = 0;
  const auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (error != std::errc() || v < 1 || v > INT_MAX) return false;
  limit = v;
  return true;
}
