// XMLParseContext.h - the state of one variant XML parse, handed to expat as
// its user data, and the escaping core shared by the writer and
// CVxXMLAPI::ValidateXML_AttValue. Private to the variant XML codec.
#pragma once

#include "qdr_system/variant/CVxVariant.h"
#include "variant/internal/VariantAccess.h"

#include <expat.h>

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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

// Hashes the keys of the prototype cache and their views alike, so that a
// lookup needs no key string of its own.
struct PrototypeKeyHash {
  using is_transparent = void;
  std::size_t operator()(std::u16string_view key) const noexcept { return std::hash<std::u16string_view>{}(key); }
};

// Beyond this many distinct element kinds a document's fresh nodes are made
// one by one (keeps a hostile document from growing the cache without bound).
inline constexpr std::size_t kMaxPrototypes = 256;

// The reader gives up the list lock it keeps between elements after this many.
inline constexpr int kElementsPerListLock = 1024;

struct SVxXMLParseContext {
  std::vector<XMLParseEntry> stack;
  CVxVariant* target = nullptr;
  int depth = -1;  // -1 before the root element, 0 inside it
  int state = kParseReading;
  bool savedTypeChange = false;  // the target's permission before the top element began
  XML_Parser parser = nullptr;   // stopped at the depth limit
  std::exception_ptr error;      // raised inside a handler, rethrown after the parse
  std::string runTypeText;       // scratch text of the handlers, reused element after element
  // The fresh node of each element kind seen (element name + run-type text):
  // default value, name, type change off. Appending a copy makes a new child
  // in one step instead of building and renaming it inside its list.
  std::unordered_map<std::u16string, CVxVariant, PrototypeKeyHash, std::equal_to<>> prototypes;
  std::u16string prototypeKey;            // scratch key of the cache lookup
  CVxVariant uncachedPrototype;           // the fresh node once the cache is full
  CVxStringW valueText;                   // scratch text of a value being unescaped
  std::optional<ListLockScope> listLock;  // kept by the reader between elements
  int elementsUnderLock = 0;
};

// Appends the escaped attribute value to `out` (the rules of CVxXMLAPI.h).
// False when the value holds a unit that XML cannot carry (a lone surrogate,
// U+FFFE, U+FFFF); such a unit is appended unchanged.
bool appendEscapedAttValue(std::u16string& out, std::u16string_view value);

}  // namespace qdr_internal
