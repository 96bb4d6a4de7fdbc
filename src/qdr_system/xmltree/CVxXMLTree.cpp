// CVxXMLTree.cpp - the XML document: expat parse, text form, loading with
// byte-order marks and declared encodings, saving through the platform's file replacement.
// The installed expat is built with DTD support; this only makes its
// amplification settings visible.
#ifndef XML_DTD
#define XML_DTD
#endif
#include "qdr_system/xmltree/CVxXMLTree.h"

#include "qdr_system/memory/CVxAlloc.h"
#include "strings/internal/Utf8.h"
#include "variantxml/internal/ExpatPieces.h"
#include "xmltree/XmlNodeAccess.h"
#include "xmltree/XmlTextForm.h"

#include "w32_system/VxFile.h"
#include "w32_system/internal/VxFileReplace.h"
#include "w32_system/internal/VxText.h"

#include <expat.h>
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

static_assert(sizeof(XML_Char) == sizeof(char16_t), "the document needs expat's UTF-16 build");

namespace {

constexpr char16_t kUtf16Declaration[] = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n";
constexpr char kUtf8Declaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";

const char16_t* units(const unsigned short* text) { return reinterpret_cast<const char16_t*>(text); }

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

// expat's UTF-16 reader lets a high surrogate without its low half through.
bool holdsLoneSurrogate(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (!w32_internal::isSurrogate(unit)) continue;
    if (!w32_internal::isHighSurrogate(unit) || i + 1 >= text.size() || !w32_internal::isLowSurrogate(text[i + 1]))
      return true;
    ++i;
  }
  return false;
}

// --- the saved text ------------------------------------------------------------------------------

// The first unit that XML 1.0 cannot carry (a C0 control other than TAB, LF,
// CR; U+FFFE; U+FFFF; a lone surrogate), or npos.
std::size_t findUnwritableUnit(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit >= 0x20 && unit < 0xD800) continue;
    if (unit < 0x20) {
      if (unit != u'\t' && unit != u'\n' && unit != u'\r') return i;
    } else if (w32_internal::isHighSurrogate(unit)) {
      if (i + 1 >= text.size() || !w32_internal::isLowSurrogate(text[i + 1])) return i;
      ++i;
    } else if (unit <= 0xDFFF || unit == 0xFFFE || unit == 0xFFFF) {
      return i;
    }
  }
  return std::u16string_view::npos;
}

}  // namespace

// --- the parse -----------------------------------------------------------------------------------

struct CVxXMLTree::ParseState {
  XML_Parser parser = nullptr;
  bool stopped = false;
  std::exception_ptr error;  // raised in a handler, passed on after the parse
  std::u16string scratch;    // the attribute text being built
};

CVxXMLTree::CVxXMLTree() : CVxXMLNode(CVxXMLNodeDocument, nullptr) {}

CVxXMLTree::CVxXMLTree(const CVxXMLTree& other)
    : CVxXMLNode(other), m_trim(other.m_trim), m_prettyXML(other.m_prettyXML),
      m_useXMLHeader(other.m_useXMLHeader), m_keepAttribsOrder(other.m_keepAttribsOrder) {}

CVxXMLTree& CVxXMLTree::operator=(const CVxXMLTree& other) {
  if (this == &other) return *this;
  CVxXMLNode::operator=(other);
  m_trim = other.m_trim;
  m_prettyXML = other.m_prettyXML;
  m_useXMLHeader = other.m_useXMLHeader;
  m_keepAttribsOrder = other.m_keepAttribsOrder;
  return *this;
}

CVxXMLTree::~CVxXMLTree() = default;

CVxXMLNode* CVxXMLTree::ActiveElement() { return m_openElements.empty() ? this : m_openElements.back(); }

int CVxXMLTree::SetValue(char* bytes, std::size_t size, bool trim) { return parse(bytes, size, nullptr, trim); }

int CVxXMLTree::SetValue(const CVxStringW& text, bool trim) {
  // The units as UTF-16LE, named so, so that a text need not start with "<".
  return parse(reinterpret_cast<const char*>(text.GetString()), text.GetLength() * sizeof(char16_t), u"UTF-16LE",
               trim);
}

int CVxXMLTree::parse(const char* bytes, std::size_t size, const char16_t* encoding, bool trim) {
  m_trim = trim;
  m_openElements.clear();
  if (!bytes && size > 0) return VX_E_NOTFOUND;
  CVxXMLNode* const lastBefore = lastChild();
  ParseState state;
  XML_Parser parser = XML_ParserCreate(reinterpret_cast<const XML_Char*>(encoding));
  bool parsed = false;
  if (parser) {
    state.parser = parser;
    m_parse = &state;
    XML_SetUserData(parser, this);
    (void)XML_SetBillionLaughsAttackProtectionActivationThreshold(parser, kEntityAmplificationThreshold);
    XML_SetElementHandler(parser, &Parser_StartElementHandler, &Parser_EndElementHandler);
    XML_SetCharacterDataHandler(parser, &Parser_XMLTextHandler);
    XML_SetCommentHandler(parser, &Parser_XMLCommentHandler);
    parsed = qdr_internal::parseXmlInPieces(parser, bytes ? bytes : "", size) && !state.stopped;
    XML_ParserFree(parser);
    m_parse = nullptr;
  }
  m_openElements.clear();
  if (parsed) return VX_OK;
  // A refused text leaves the document as it was.
  removeChildrenAfter(lastBefore);
  if (state.error) std::rethrow_exception(state.error);
  return VX_E_NOTFOUND;
}

namespace {

// Runs a handler's work, which gives false for a text to refuse; an exception (std::bad_alloc) stops the parser and
// is passed on after it, since it must not cross expat's C frames.
template <class State, class Work>
void guarded(State& state, Work&& work) {
  if (state.stopped) return;
  try {
    if (!work()) {
      state.stopped = true;
      XML_StopParser(state.parser, XML_FALSE);
    }
  } catch (...) {
    state.error = std::current_exception();
    state.stopped = true;
    XML_StopParser(state.parser, XML_FALSE);
  }
}

}  // namespace

void CVxXMLTree::Parser_StartElementHandler(void* userData, const unsigned short* name,
                                            const unsigned short** attributes) {
  auto& tree = *static_cast<CVxXMLTree*>(userData);
  ParseState& state = *tree.m_parse;
  guarded(state, [&] {
    if (tree.m_openElements.size() >= static_cast<std::size_t>(kMaxTreeDepth)) return false;
    CVxXMLNode* element =
        CVxXMLNodeAccess::appendChild(*tree.ActiveElement(), new CVxXMLNode(CVxXMLNodeElement, units(name)));
    tree.m_openElements.push_back(element);
    if (!attributes[0]) return true;
    state.scratch.clear();
    for (const unsigned short** pair = attributes; pair[0]; pair += 2) {
      if (holdsLoneSurrogate(units(pair[1]))) return false;
      CVxXMLNodeAccess::addAttribute(*element, units(pair[0]), units(pair[1]));
      if (tree.m_keepAttribsOrder) qdr_internal::appendXmlAttribute(state.scratch, units(pair[0]), units(pair[1]));
    }
    if (tree.m_keepAttribsOrder) CVxXMLNodeAccess::setAttribsText(*element, std::move(state.scratch));
    return true;
  });
}

void CVxXMLTree::Parser_EndElementHandler(void* userData, const unsigned short* /*name*/) {
  auto& tree = *static_cast<CVxXMLTree*>(userData);
  if (!tree.m_parse->stopped && !tree.m_openElements.empty()) tree.m_openElements.pop_back();
}

void CVxXMLTree::Parser_XMLTextHandler(void* userData, const unsigned short* text, int length) {
  auto& tree = *static_cast<CVxXMLTree*>(userData);
  guarded(*tree.m_parse, [&] {
    std::u16string_view run(units(text), length > 0 ? static_cast<std::size_t>(length) : 0);
    if (tree.m_trim) {
      const std::size_t first = run.find_first_not_of(u" \t\r\n");
      if (first == std::u16string_view::npos) return true;
      run = run.substr(first, run.find_last_not_of(u" \t\r\n") - first + 1);
    }
    if (run.empty()) return true;
    if (holdsLoneSurrogate(run)) return false;
    auto* node = new CVxXMLNode(CVxXMLNodeText, nullptr);
    CVxXMLNodeAccess::appendChild(*tree.ActiveElement(), node);
    CVxXMLNodeAccess::setName(*node, run);
    return true;
  });
}

void CVxXMLTree::Parser_XMLCommentHandler(void* userData, const unsigned short* text) {
  auto& tree = *static_cast<CVxXMLTree*>(userData);
  guarded(*tree.m_parse, [&] {
    if (holdsLoneSurrogate(units(text))) return false;
    tree.ActiveElement()->AddChild(CVxXMLNodeComment, units(text));
    return true;
  });
}

// --- text form -----------------------------------------------------------------------------------

int CVxXMLTree::GetValue(CVxStringW& out, bool indent, bool /*ignored*/) {
  return GetValueInternal(out, 0, indent, m_prettyXML);
}

int CVxXMLTree::GetValueInternal(CVxStringW& out, unsigned int /*level*/, bool indent, bool lineBreaks) {
  std::u16string text;
  const int result = writeTextForm(text, m_useXMLHeader, indent, lineBreaks);
  if (result == VX_OK) out = std::move(text);
  return result;
}

int CVxXMLTree::writeTextForm(std::u16string& out, bool header, bool indent, bool lineBreaks) const {
  if (header) out = kUtf16Declaration;
  return writeChildren(out, 0, indent, lineBreaks);
}

// --- loading -------------------------------------------------------------------------------------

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
    DiagOutputExW_hlp(__FILE__, __LINE__);
    DiagOutputExW(u"ERROR: CVxXMLTree::ConvertBuffer2UTF16 - file encoding %hs is not implemented",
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

int CVxXMLTree::LoadFromFile(CVxStringW path, bool trim) {
  VX_HFILE file = nullptr;
  int result = VX_OpenFile(path.GetString(), VX_FILE_READ, 3, 0xFFFFFFFFu, &file);
  if (result != VX_OK) return result;
  std::unique_ptr<SVxFile, int (*)(VX_HFILE)> closer(file, &VX_CloseFile);
  unsigned __int64 fileSize = 0;
  result = VX_GetFileSize(file, &fileSize);
  if (result != VX_OK) return result;
  if (fileSize >= UINT32_MAX) return VX_E_OUTOFMEMORY;
  char* data = static_cast<char*>(CVxAlloc::Alloc(0, fileSize + 1, 16));
  if (!data) return VX_E_OUTOFMEMORY;
  std::unique_ptr<char, CVxAlloc::Deleter> owner(data);
  unsigned int size = 0;
  result = VX_ReadFile(file, data, static_cast<unsigned int>(fileSize), &size, nullptr);
  if (result != VX_OK) return result;
  data[size] = 0;  // the file may have shrunk since it was measured
  if (!IsUTFCheckByBOM(data, size)) {
    CVxStringA name;
    if (GetEncondingOutOfHeader(name, data, size) == VX_OK) {
      result = ConvertBuffer2UTF16(name.GetString(), data, size);
      if (result != VX_OK) return result;
      (void)owner.release();
      owner.reset(data);
    }
  }
  return SetValue(data, size, trim);
}

// --- saving --------------------------------------------------------------------------------------

int CVxXMLTree::SaveToFile(CVxStringW path, bool indent, bool utf8) {
  // The whole text is made and converted before any file is touched. A UTF-8
  // file carries its own declaration, so the text form then goes without one.
  std::u16string text;
  const int made = writeTextForm(text, m_useXMLHeader && !utf8, indent, m_prettyXML);
  if (made != VX_OK) return made;
  const std::u16string_view units = text;
  if (const std::size_t bad = findUnwritableUnit(units); bad != std::u16string_view::npos) {
    DiagOutputExW_hlp(__FILE__, __LINE__);
    DiagOutputExW(u"ERROR: CVxXMLTree::SaveToFile - the text holds U+%04X at unit %I64u, which XML cannot carry; "
                  u"nothing written",
                  static_cast<unsigned>(units[bad]), static_cast<unsigned __int64>(bad));
    return VX_E_NOTFOUND;
  }
  std::string bytes;
  if (utf8) {
    bytes.reserve(units.size() + units.size() / 4 + 64);
    bytes = "\xEF\xBB\xBF";
    if (m_useXMLHeader) bytes += kUtf8Declaration;
    qdr_internal::appendUtf8(bytes, units, qdr_internal::LoneSurrogate::Refuse);
  } else {
    bytes.resize(2 + units.size() * sizeof(char16_t));
    bytes[0] = '\xFF';
    bytes[1] = '\xFE';
    for (std::size_t i = 0; i < units.size(); ++i) {
      bytes[2 + 2 * i] = static_cast<char>(units[i] & 0xFF);
      bytes[3 + 2 * i] = static_cast<char>(units[i] >> 8);
    }
  }
  return w32_internal::replaceFileContents(path.GetString(), bytes.data(), bytes.size());
}
