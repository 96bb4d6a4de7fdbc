// OpticsText.cpp - the magnification of an optics text.

#include "jsonmetadata/OpticsText.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace JsonMetadata::internal {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isTimes(char c) { return c == 'x' || c == 'X'; }

std::size_t digitsEnd(std::string_view text, std::size_t at) {
  while (at < text.size() && isDigit(text[at])) ++at;
  return at;
}

double readNumber(std::string_view number) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  (void)end;
  if (error == std::errc::result_out_of_range) {
    // Too large (a non-zero integer part) or too small to be a double.
    for (const char c : number) {
      if (c == '.') break;
      if (c != '0') return std::numeric_limits<double>::infinity();
    }
    return 0.0;
  }
  return value;
}

}  // namespace

bool magnificationFromOptics(std::string_view text, double& magnification) {
  for (std::size_t start = 0; start < text.size(); ++start) {
    // A match starting inside a run of digits ends where one from the run's
    // first digit does: only runs' first digits need trying.
    if (!isDigit(text[start]) || (start > 0 && isDigit(text[start - 1]))) continue;
    const std::size_t integerEnd = digitsEnd(text, start);
    std::size_t end = std::string_view::npos;
    if (integerEnd + 1 < text.size() && text[integerEnd] == '.' && isDigit(text[integerEnd + 1])) {
      const std::size_t fractionEnd = digitsEnd(text, integerEnd + 1);
      if (fractionEnd < text.size() && isTimes(text[fractionEnd])) end = fractionEnd;
    }
    if (end == std::string_view::npos && integerEnd < text.size() && isTimes(text[integerEnd])) end = integerEnd;
    if (end != std::string_view::npos) {
      magnification = readNumber(text.substr(start, end - start));
      return true;
    }
    start = integerEnd - 1;  // the rest of this run gives the same outcome
  }
  return false;
}

}  // namespace JsonMetadata::internal
