// CVxXMLTree.cpp - the XML document: expat parse, text form, loading (the
// declared encodings are in CVxXMLTreeEncoding.cpp) and saving through the
// platform's file replacement.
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

#include <cstdint>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

// Builds a node tree from XML text with expat and writes it back as UTF-16 or UTF-8. Loading reads
// the whole file into one block, converts it when it has no byte-order mark but declares an
// encoding, and hands it to parse. There expat calls the static handlers, which reach the tree
// through the user data and the state of the running parse through m_parse. The open elements form
// a stack whose top receives the next child. Saving makes the complete text and its bytes first
// and replaces the file last.
static_assert(sizeof(XML_Char) == sizeof(char16_t), "the document needs expat's UTF-16 build");

namespace {

constexpr char16_t kUtf16Declaration[] = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n";
constexpr char kUtf8Declaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";

const char16_t* units(const unsigned short* text) { return reinterpret_cast<const char16_t*>(text); }

// expat's UTF-16 reader lets a high surrogate without its low half through.
bool holdsLoneSurrogate(std::u16string_view text) {
  // A high surrogate followed by a low one is stepped over as a pair; a low one met on its own, or
  // a high one at the very end, counts as lone.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (!qdr_internal::w32::isSurrogate(unit)) continue;
    if (!qdr_internal::w32::isHighSurrogate(unit) || i + 1 >= text.size() ||
        !qdr_internal::w32::isLowSurrogate(text[i + 1]))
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
    // Nearly all ordinary text takes this short way; the tests below see just control characters
    // and units from U+D800 up.
    if (unit >= 0x20 && unit < 0xD800) continue;
    if (unit < 0x20) {
      if (unit != u'\t' && unit != u'\n' && unit != u'\r') return i;
    } else if (qdr_internal::w32::isHighSurrogate(unit)) {
      if (i + 1 >= text.size() || !qdr_internal::w32::isLowSurrogate(text[i + 1])) return i;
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
  // Set once the text is refused or a handler has thrown; from then on the handlers leave the tree
  // alone.
  bool stopped = false;
  std::exception_ptr error;  // raised in a handler, passed on after the parse
  std::u16string scratch;    // the attribute text being built
};

CVxXMLTree::CVxXMLTree() : CVxXMLNode(CVxXMLNodeDocument, nullptr) {}

// The base class takes over the nodes and the four settings are copied here. The stack of open
// elements and m_parse belong to a running parse and are not carried over.
CVxXMLTree::CVxXMLTree(const CVxXMLTree& other)
    : CVxXMLNode(other),
      m_trim(other.m_trim),
      m_prettyXML(other.m_prettyXML),
      m_useXMLHeader(other.m_useXMLHeader),
      m_keepAttribsOrder(other.m_keepAttribsOrder) {}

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

// Before the root element opens and after it closes, new nodes go directly under the document.
CVxXMLNode* CVxXMLTree::ActiveElement() { return m_openElements.empty() ? this : m_openElements.back(); }

int CVxXMLTree::SetValue(char* bytes, std::size_t size, bool trim) { return parse(bytes, size, nullptr, trim); }

int CVxXMLTree::SetValue(const CVxStringW& text, bool trim) {
  // The units as UTF-16LE, named so, so that a text need not start with "<".
  return parse(reinterpret_cast<const char*>(text.GetString()), text.GetLength() * sizeof(char16_t), u"UTF-16LE", trim);
}

int CVxXMLTree::parse(const char* bytes, std::size_t size, const char16_t* encoding, bool trim) {
  m_trim = trim;
  m_openElements.clear();
  if (!bytes && size > 0) return VX_E_NOTFOUND;
  // New nodes go behind the children already present, so this marks where a refused text has to be
  // cut off again.
  CVxXMLNode* const lastBefore = lastChild();
  ParseState state;
  // A null encoding leaves the choice to expat, which goes by the byte-order mark or the
  // declaration; a given name overrides the declaration.
  XML_Parser parser = XML_ParserCreate(reinterpret_cast<const XML_Char*>(encoding));
  bool parsed = false;
  if (parser) {
    state.parser = parser;
    // The state lives on this stack frame, so m_parse is valid only until the parser is freed and
    // is cleared right after.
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
  // A refused text can leave elements open, and their pointers must not outlive the nodes removed
  // below.
  m_openElements.clear();
  if (parsed) return VX_OK;
  // A refused text leaves the document as it was.
  removeChildrenAfter(lastBefore);
  // Comes last, so that the parser is freed and the tree restored before the exception leaves.
  if (state.error) std::rethrow_exception(state.error);
  return VX_E_NOTFOUND;
}

namespace {

// Runs a handler's work, which gives false for a text to refuse; an exception (std::bad_alloc) stops the parser and
// is passed on after it, since it must not cross expat's C frames.
template <class State, class Work>
void guarded(State& state, Work&& work) {
  // Expat may still deliver some callbacks after XML_StopParser, and those must not change the
  // tree.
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
    // Refuses the whole text when the new element would exceed the depth limit; the elements still
    // open are the depth.
    if (tree.m_openElements.size() >= static_cast<std::size_t>(kMaxTreeDepth)) return false;
    CVxXMLNode* element =
        CVxXMLNodeAccess::appendChild(*tree.ActiveElement(), new CVxXMLNode(CVxXMLNodeElement, units(name)));
    tree.m_openElements.push_back(element);
    if (!attributes[0]) return true;
    // The string was moved from by an earlier element, which leaves its content unspecified, so it
    // is emptied before use.
    state.scratch.clear();
    // Expat passes names and values alternately and ends the list with a null name, hence the step
    // of two.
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
  // Once stopped, the start handler pushes nothing more, so an end tag must not pop either or the
  // two would fall out of step.
  if (!tree.m_parse->stopped && !tree.m_openElements.empty()) tree.m_openElements.pop_back();
}

void CVxXMLTree::Parser_XMLTextHandler(void* userData, const unsigned short* text, int length) {
  auto& tree = *static_cast<CVxXMLTree*>(userData);
  guarded(*tree.m_parse, [&] {
    std::u16string_view run(units(text), length > 0 ? static_cast<std::size_t>(length) : 0);
    if (tree.m_trim) {
      // With trimming on, "\n  a b " is stored as "a b", and a run of nothing but white space
      // makes no node at all.
      const std::size_t first = run.find_first_not_of(u" \t\r\n");
      if (first == std::u16string_view::npos) return true;
      run = run.substr(first, run.find_last_not_of(u" \t\r\n") - first + 1);
    }
    if (run.empty()) return true;
    if (holdsLoneSurrogate(run)) return false;
    // The run is not terminated by a NUL, so the node is made without a text and gets it from the
    // view, which knows its length.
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
  // The caller's string is replaced only on success.
  if (result == VX_OK) out = std::move(text);
  return result;
}

int CVxXMLTree::writeTextForm(std::u16string& out, bool header, bool indent, bool lineBreaks) const {
  // The declaration replaces whatever out held, so it has to be in place before the children are
  // written behind it.
  if (header) out = kUtf16Declaration;
  return writeChildren(out, 0, indent, lineBreaks);
}

// --- loading -------------------------------------------------------------------------------------

int CVxXMLTree::LoadFromFile(CVxStringW path, bool trim) {
  VX_HFILE file = nullptr;
  int result = VX_OpenFile(path.GetString(), VX_FILE_READ, 3, 0xFFFFFFFFu, &file);
  if (result != VX_OK) return result;
  // Closes the file on every way out from here, including the early error returns.
  std::unique_ptr<SVxFile, int (*)(VX_HFILE)> closer(file, &VX_CloseFile);
  unsigned __int64 fileSize = 0;
  result = VX_GetFileSize(file, &fileSize);
  if (result != VX_OK) return result;
  // The read call counts in 32 bits, so a larger size would be cut short by the cast below.
  if (fileSize >= UINT32_MAX) return VX_E_OUTOFMEMORY;
  // The extra byte holds the terminating zero written after the read, even when the file fills the
  // rest.
  char* data = static_cast<char*>(CVxAlloc::Alloc(0, fileSize + 1, 16));
  if (!data) return VX_E_OUTOFMEMORY;
  std::unique_ptr<char, CVxAlloc::Deleter> owner(data);
  unsigned int size = 0;
  result = VX_ReadFile(file, data, static_cast<unsigned int>(fileSize), &size, nullptr);
  if (result != VX_OK) return result;
  data[size] = 0;  // the file may have shrunk since it was measured
  // Bytes with a mark go to the parser untouched, and so do those without a declared encoding.
  if (!IsUTFCheckByBOM(data, size)) {
    CVxStringA name;
    if (GetEncondingOutOfHeader(name, data, size) == VX_OK) {
      result = ConvertBuffer2UTF16(name.GetString(), data, size);
      // A failed conversion leaves the old block in place, and owner still frees it.
      if (result != VX_OK) return result;
      (void)owner.release();
      // On success the conversion has already freed the old block and put a new one in data. The
      // old pointer therefore had to be released first, or reset would free it a second time.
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
  // Checked before any byte is made, so a text that no XML parser could read back never replaces
  // the existing file.
  if (const std::size_t bad = findUnwritableUnit(units); bad != std::u16string_view::npos) {
    VX_TRACE(
        u"ERROR: CVxXMLTree::SaveToFile - the text holds U+%04X at unit %I64u, which XML cannot carry; "
        u"nothing written",
        static_cast<unsigned>(units[bad]), static_cast<unsigned __int64>(bad));
    return VX_E_NOTFOUND;
  }
  std::string bytes;
  if (utf8) {
    // Only a guess that saves regrowing: 400 units reserve 564 bytes, and text with many non-ASCII
    // characters simply grows further.
    bytes.reserve(units.size() + units.size() / 4 + 64);
    bytes = "\xEF\xBB\xBF";
    if (m_useXMLHeader) bytes += kUtf8Declaration;
    qdr_internal::appendUtf8(bytes, units, qdr_internal::LoneSurrogate::Refuse);
  } else {
    // Two bytes for the mark and two for each unit, so unit i starts at byte 2 + 2 * i.
    bytes.resize(2 + units.size() * sizeof(char16_t));
    bytes[0] = '\xFF';
    bytes[1] = '\xFE';
    for (std::size_t i = 0; i < units.size(); ++i) {
      // The low byte goes first whatever the host's byte order, matching the FF FE mark: U+20AC is
      // written as AC 20.
      bytes[2 + 2 * i] = static_cast<char>(units[i] & 0xFF);
      bytes[3 + 2 * i] = static_cast<char>(units[i] >> 8);
    }
  }
  return qdr_internal::w32::replaceFileContents(path.GetString(), bytes.data(), bytes.size());
}
