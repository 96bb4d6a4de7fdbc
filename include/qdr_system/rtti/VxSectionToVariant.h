// VxSectionToVariant.h - module sections and UTF-16 buffers of variant XML
// documents to variant trees.
//
// A module of the family carries its class declarations ("kes9IDX") and its
// version record ("kes9ID") as UTF-16 variant XML documents, each ending at a
// NUL unit (see VxModuleDeclare.h). These functions cut such a buffer into its
// documents and read each into one member of a plain list.
//
// What a caller must know:
// - Section bytes are outside input: a document that does not read (bad XML,
//   no <variant version="1.0"> root, too deep) becomes a "CVxStringW" member
//   named "USER" holding its text; nothing is read outside the buffer.
// - The documents are read by the variant XML codec directly (no serializer
//   object is made). Calls may run on several threads at once, each on its
//   own output node.
#pragma once

#include "qdr_system/core/VxDefs.h"
#include "qdr_system/strings/CVxStringW.h"

class CVxVariant;

// Reads section `sectionName` of the module file `modulePath` into `output`
// (VX_StringToVariant over its bytes; an odd last byte is ignored). The
// platform's status when the section cannot be read (output untouched), else
// VX_StringToVariant's result.
QDR_API int VX_SectionToVariant(CVxVariant& output, const CVxStringW& modulePath, const char* sectionName);

// Replaces `output`'s value with a plain list of one member per document of
// the `count` units at `text` (a document runs from a "<" to the next NUL or
// to the end of the count), or with no value when there is no document. The
// output keeps its name and its type-change permission. Always VX_OK.
QDR_API int VX_StringToVariant(CVxVariant& output, const char16_t* text, unsigned count);
