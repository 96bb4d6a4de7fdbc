// OpticsText.cpp - the magnification of an optics text.

#include "jsonmetadata/OpticsText.h"

#include "w32_system/internal/VxText.h"

namespace JsonMetadata {}

namespace qdr_internal::metadata {
using namespace JsonMetadata;  // the layer's own names, as from inside it
namespace {

using qdr_internal::w32::isCDigit;
bool isTimes(char c) { return c == 'x' || c == 'X'; }

std::size_t digitsEnd(std::string_view text, std::size_t at) {
  while (at < text.size() && isCDigit(static_cast<unsigned char>(text[at]))) ++at;
  return at;
}

// Too large a number gives infinity, too small 0.
double readNumber(std::string_view number) {
  double value = 0.0;
  qdr_internal::w32::ReadDecimalC(number.data(), number.data() + number.size(), value);
  return value;
}

}  // namespace

bool magnificationFromOptics(std::string_view text, double& magnification) {
  for (std::size_t start = 0; start < text.size(); ++start) {
    // A match starting inside a run of digits ends where one from the run's
    // first digit does: only runs' first digits need trying.
    if (!isCDigit(static_cast<unsigned char>(text[start])) ||
        (start > 0 && isCDigit(static_cast<unsigned char>(text[start - 1]))))
      continue;
    const std::size_t integerEnd = digitsEnd(text, start);
    std::size_t end = std::string_view::npos;
    if (integerEnd + 1 < text.size() && text[integerEnd] == '.' &&
        isCDigit(static_cast<unsigned char>(text[integerEnd + 1]))) {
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

}  // namespace qdr_internal::metadata
