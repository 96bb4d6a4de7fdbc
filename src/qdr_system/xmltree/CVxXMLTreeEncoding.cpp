// CVxXMLTreeEncoding.cpp - what a loaded file's bytes are: the byte-order
// marks handed to the parser as they are, the encoding a declaration names,
// and the conversion of the declared 8-bit code pages to UTF-16.
#include "qdr_system/xmltree/CVxXMLTree.h"

#include "qdr_system/memory/CVxAlloc.h"
#include "strings/internal/Utf8.h"

#include "w32_system/VxDiag.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// --- the declared encoding -----------------------------------------------------------------------

template <class Unit>
std::size_t findAscii(std::basic_string_view<Unit> text, std::string_view needle) {
  if (needle.size() > text.size()) return std::basic_string_view<Unit>::npos;
  for (std::size_t i = 0; i + needle.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < needle.size() && text[i + k] == static_cast<Unit>(needle[k])) ++k;
    if (k == needle.size()) return i;
  }
  return std::basic_string_view<Unit>::npos;
}

// Where the encoding pseudo-attribute of the declaration lies: the "e" of
// "encoding=", the name's first unit and its closing quote. The declaration
// must close ("?>") before the first CR (or, without CR, the first LF).
struct DeclaredEncoding {
  std::size_t attribute = 0;
  std::size_t nameStart = 0;
  std::size_t nameEnd = 0;
};

template <class Unit>
bool findDeclaredEncoding(std::basic_string_view<Unit> text, DeclaredEncoding& found) {
  using View = std::basic_string_view<Unit>;
  std::size_t lineEnd = text.find(static_cast<Unit>('\r'));
  if (lineEnd == View::npos) lineEnd = text.find(static_cast<Unit>('\n'));
  if (lineEnd == View::npos) return false;
  const std::size_t close = findAscii(text.substr(0, lineEnd), "?>");
  if (close == View::npos) return false;
  const std::size_t attribute = findAscii(text.substr(0, close), "encoding=");
  if (attribute == View::npos) return false;
  const std::size_t quote = attribute + 9;
  if (quote >= close || (text[quote] != static_cast<Unit>('"') && text[quote] != static_cast<Unit>('\''))) return false;
  std::size_t end = quote + 1;
  while (end < close && text[end] != static_cast<Unit>('"') && text[end] != static_cast<Unit>('\'')) ++end;
  if (end >= close) return false;
  found = {attribute, quote + 1, end};
  return true;
}

// ASCII letters only: the comparison must not follow the host's locale.
bool equalsAsciiNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The declared names converted here, with glibc's name for each code page.
struct KnownEncoding {
  const char* declared;
  const char* iconvName;  // null: the library's own UTF-8 decoder
};
constexpr KnownEncoding kKnownEncodings[] = {
    {"Windows-1250", "CP1250"}, {"CP852", "CP852"}, {"US-ASCII", "ANSI_X3.4-1968"}, {"UTF-8", nullptr}};

// Appends the UTF-16 of single-byte text; every byte the character set does
// not define becomes U+FFFD. False when glibc has no converter.
bool appendCodePage(std::u16string& out, const char* iconvName, const char* bytes, std::size_t size) {
  iconv_t converter = iconv_open("UTF-16LE", iconvName);
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  const std::size_t start = out.size();
  // One byte gives one unit in these character sets; the rest is slack.
  out.resize(start + size + 8);
  char* in = const_cast<char*>(bytes);
  std::size_t inLeft = size;
  std::size_t written = start;
  bool ok = true;
  while (inLeft > 0) {
    if (out.size() - written < 4) out.resize(out.size() + inLeft + 8);
    char* to = reinterpret_cast<char*>(out.data() + written);
    std::size_t toLeft = (out.size() - written) * sizeof(char16_t);
    const std::size_t before = toLeft;
    const std::size_t result = iconv(converter, &in, &inLeft, &to, &toLeft);
    written += (before - toLeft) / sizeof(char16_t);
    if (result != static_cast<std::size_t>(-1)) break;
    if (errno == EILSEQ || errno == EINVAL) {
      out[written++] = 0xFFFD;
      ++in;
      --inLeft;
    } else if (errno != E2BIG) {
      ok = false;
      break;
    }
  }
  iconv_close(converter);
  out.resize(written);
  return ok;
}

}  // namespace

bool CVxXMLTree::IsUTFCheckByBOM(char* data, unsigned int size) {
  static constexpr std::string_view kMarks[] = {
      std::string_view("\xFE\xFF", 2), std::string_view("\xFF\xFE", 2), std::string_view("\xEF\xBB\xBF", 3),
      std::string_view("\x2B\x2F\x76", 3), std::string_view("\x00\x00\xFE\xFF", 4)};
  if (!data) return false;
  const std::string_view bytes(data, size);
  for (const std::string_view mark : kMarks)
    if (bytes.substr(0, mark.size()) == mark) return true;
  return false;
}

int CVxXMLTree::GetEncondingOutOfHeader(CVxStringA& name, char* data, unsigned int size) {
  if (!data) return VX_E_XMLMISSING;
  // The data is read as 8-bit text, which ends at its first NUL.
  const std::string_view text(data, ::strnlen(data, size));
  DeclaredEncoding found;
  if (!findDeclaredEncoding(text, found)) return VX_E_XMLMISSING;
  name += CVxStringA(std::string(text.substr(found.nameStart, found.nameEnd - found.nameStart)).c_str());
  return VX_OK;
}

int CVxXMLTree::RemoveEncodingFromBuf(char16_t* text) {
  if (!text) return VX_E_BADARG;
  const std::u16string_view view(text);
  DeclaredEncoding found;
  if (!findDeclaredEncoding(view, found)) return VX_E_XMLMISSING;
  for (std::size_t i = found.attribute; i <= found.nameEnd; ++i) text[i] = u' ';
  return VX_OK;
}

int CVxXMLTree::ConvertBuffer2UTF16(const char* encoding, char*& buffer, unsigned int& size) {
  const KnownEncoding* known = nullptr;
  for (const KnownEncoding& candidate : kKnownEncodings)
    if (encoding && equalsAsciiNoCase(encoding, candidate.declared)) known = &candidate;
  if (!known) {
    VX_TRACE(u"ERROR: CVxXMLTree::ConvertBuffer2UTF16 - file encoding %hs is not implemented",
             encoding ? encoding : "");
    return VX_E_NOTSUPPORTED;
  }
  std::u16string text(1, u'\xFEFF');
  bool converted = buffer != nullptr;
  if (converted) {
    if (known->iconvName)
      converted = appendCodePage(text, known->iconvName, buffer, size);
    else
      qdr_internal::appendUtf8Replacing(text, std::string_view(buffer, size));
  }
  if (!converted || text.size() <= 1) {
    TraceLastOsErr(__FILE__, __LINE__);
    return VX_E_NOTFOUND;
  }
  // In 64 bits: the new size must fit the 32-bit count.
  const std::uint64_t bytes = std::uint64_t{text.size()} * sizeof(char16_t);
  if (bytes > UINT32_MAX) return VX_E_NOTFOUND;
  auto* block = static_cast<char*>(CVxAlloc::Alloc(CVxAlloc::kZeroFill, bytes + sizeof(char16_t), 16));
  if (!block) return VX_E_NOTFOUND;
  std::memcpy(block, text.data(), bytes);
  CVxAlloc::Free(buffer);
  buffer = block;
  size = static_cast<unsigned int>(bytes);
  RemoveEncodingFromBuf(reinterpret_cast<char16_t*>(block));
  return VX_OK;
}
