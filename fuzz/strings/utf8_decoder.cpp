// Fuzzes the UTF-8 decoders and the UTF-8 check: no read past the input, the
// SSE2 forms of the lenient decoder and the encoder agree with the best forms
// of the processor, and well-formed UTF-8 round-trips through both codecs.
#include "qdr_system/strings/CVxStringUtils.h"
#include "qdr_system/strings/CVxStringUtils_testing.h"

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
  CVxStringW baseline;
  qdr_internal::StringsBaselineVectorsForTest(true);
  const bool baselineOk = CVxStringUtils::UTF8toW(text.c_str(), baseline);
  CVxStringA baselineBytes;
  CVxStringUtils::WtoUTF8(lenient.GetString(), baselineBytes);
  qdr_internal::StringsBaselineVectorsForTest(false);
  CVxStringA bestBytes;
  if (baselineOk != CVxStringUtils::UTF8toW(text.c_str(), lenient) || baseline.GetStdString() != lenient.GetStdString())
    std::abort();
  CVxStringUtils::WtoUTF8(lenient.GetString(), bestBytes);
  if (bestBytes.GetStdString() != baselineBytes.GetStdString()) std::abort();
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
