// XMLParseContext.h - the state of one variant XML parse, handed to expat as
// its user data, and the escaping core shared by the writer and
// CVxXMLAPI::ValidateXML_AttValue. Internal to the library.
#pragma once

#include "qdr_system/variant/CVxVariant.h"

#include <expat.h>

#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace qdr_internal {

// One open element below the root: its node and the node's child count when
// the element began, or kDetachedNode for a node outside the tree, which is
// deleted when its element ends.
struct XMLParseEntry {
  CVxVariant* node;
  int count;
};
inline constexpr int kDetachedNode = -2;

enum XMLParseState : int {
  kParseReading = 0,
  kParseDone = 100,         // the top node's element ended; the rest is not read
  kParseBadRoot = -100,     // the root element is not "variant"
  kParseBadVersion = -101,  // the root has no version "1.0"
  kParseTooDeep = -102,     // nesting beyond kMaxTreeDepth; the parser was stopped
  kParseException = -103,   // a handler raised (std::bad_alloc); the parser was stopped
  kParseMalformed = -104,   // a text with a unit XML does not allow (expat passes some lone surrogates)
};

struct SVxXMLParseContext {
  std::vector<XMLParseEntry> stack;
  CVxVariant* target = nullptr;
  int depth = -1;  // -1 before the root element, 0 inside it
  int state = kParseReading;
  bool savedTypeChange = false;  // the target's permission before the top element began
  XML_Parser parser = nullptr;   // stopped at the depth limit
  std::exception_ptr error;      // raised inside a handler, rethrown after the parse
  std::string runTypeText;       // scratch text of the handlers, reused element after element
};

// Appends the escaped attribute value to `out` (the rules of CVxXMLAPI.h).
// False when the value holds a unit that XML cannot carry (a lone surrogate,
// U+FFFE, U+FFFF); such a unit is appended unchanged.
bool appendEscapedAttValue(std::u16string& out, std::u16string_view value);

}  // namespace qdr_internal
