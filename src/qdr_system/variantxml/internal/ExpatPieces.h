// ExpatPieces.h - hands a whole input to expat, whose length argument is an
// int, in pieces. Internal to the library; the variant XML reader and the
// XML document share it.
#pragma once

#include <expat.h>

#include <cstddef>

namespace qdr_internal {

// Parses `size` bytes in pieces of at most 2^30, the last one final. False
// as soon as expat refuses a piece (or a handler stopped it).
bool parseXmlInPieces(XML_Parser parser, const char* bytes, std::size_t size);

}  // namespace qdr_internal
