// Fuzzes the UTF-8 decoders and the UTF-8 check: no read past the input, and
// well-formed UTF-8 round-trips through both codecs.
#include "qdr_system/strings/CVxStringUtils.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  // The counted decoder reads the raw input, which carries no terminator.
  CVxStringW counted;
  CVxStringUtils::UTF8toWn(bytes, counted, static_cast<unsigned int>(size));

  const std::string text(bytes, strnlen(bytes, size));
  CVxStringW lenient;
  CVxStringUtils::UTF8toW(text.c_str(), lenient);
  if (lenient.GetStdString() != counted.GetStdString()) std::abort();
  const bool checked = CVxStringUtils::utf8_check_is_valid(text.c_str());

  CVxStringW strict;
  try {
    strict = CVxStringW::FromStdStringUtf8(text);
  } catch (const std::range_error&) {
    return 0;
  }
  // Well-formed input: both decoders agree, the check passes, and both
  // encoders give the bytes back.
  if (!checked || strict.GetStdString() != lenient.GetStdString()) std::abort();
  CVxStringA encoded;
  CVxStringUtils::WtoUTF8(strict.GetString(), encoded);
  if (encoded.GetStdString() != text || strict.ToStdStringUtf8() != text) std::abort();
  return 0;
}
