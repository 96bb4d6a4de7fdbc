// LiteReaderXmlText.cpp - the lite reader's XML text: one element per record in the
// element layout of the variant XML form, written to a string, a file or the
// diagnostics, and read back by a tolerant scanner of its own.
#include "qdr_system/memory/Base64Coder.h"
#include "qdr_system/memory/CVxAlloc.h"
#include "qdr_system/variantxml/CVxXMLAPI.h"
#include "qdr_system/variantinfo/CVxLiteVariantR.h"
#include "qdr_system/variantinfo/CVxLiteVariantW.h"
#include "variant/internal/VariantAccess.h"
#include "variantinfo/LiteFormat.h"
#include "variantinfo/LitePath.h"
#include "variantinfo/LiteRunType.h"
#include "w32_system/VxDiag.h"
#include "w32_system/VxFile.h"
#include "w32_system/VxFormat.h"
#include "w32_system/VxStorage.h"
#include "w32_system/VxStrings.h"
#include "w32_system/internal/VxText.h"

#include <bit>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using qdr_internal::lite::LiteRecord;

namespace {

// Stands in the tag of a level whose first item is no run type. On the way back it tells the
// scanner to open a plain level and to store no run type item in it.
constexpr std::u16string_view kListRunType = u"CVxListVariant";
// Written for a record whose name is empty, since an element needs a name. The scanner has no
// special case for it, so such a record comes back named "no_name".
constexpr std::u16string_view kNoName = u"no_name";
constexpr std::u16string_view kDeclaration = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>";
// Compared unit for unit when a file is loaded: a root tag with another version, spacing or
// attribute does not match, and then nothing is scanned.
constexpr std::u16string_view kRootTag = u"<variant version=\"1.0\">";
constexpr std::u16string_view kRootName = u"variant";
constexpr std::u16string_view kRootEnd = u"</variant>";
constexpr char16_t kByteOrderMark = 0xFEFF;
constexpr unsigned kFileShare = 3;
constexpr unsigned kFileAttributes = 0xFFFFFFFF;
// The file form is written in pieces of about this many units.
constexpr std::size_t kFlushUnits = 32 * 1024;
constexpr std::size_t kAlignment = 16;

// The run type of each value record type (1 to 9), in the element text and
// for the scanner.
constexpr std::u16string_view kValueRunTypes[] = {u"",          u"bool",   u"vx_int32", u"vx_uint32",  u"vx_int64",
                                                  u"vx_uint64", u"double", u"voidPtr",  u"CVxStringW", u"CVxByteArray"};

// The inverse of the table above, whose index is the record type. The search starts at 1, so an
// empty run type does not match the unused entry 0 and gives kTypeEnd like any unknown text.
unsigned char valueTypeOf(std::u16string_view runType) {
  for (unsigned char type = qdr_internal::lite::kTypeBool; type <= qdr_internal::lite::kTypeByteArray; ++type)
    if (kValueRunTypes[type] == runType) return type;
  return qdr_internal::lite::kTypeEnd;
}

// --- writing -----------------------------------------------------------------------

// Integers in the "C" form of "%d", "%u", "%lld", "%llu".
template <class T>
void appendInteger(std::u16string& out, T value) {
  // The longest 64-bit values, such as -9223372036854775808, take 20 characters, so to_chars
  // cannot run out of room. It writes no NUL, hence the append up to its end pointer.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

// Text that does not convert gives 0.0, so a damaged value still becomes a double record.
double readDoubleValue(const char16_t* text) {
  double value = 0.0;
  return VX_StringToDouble(text, &value) == VX_OK ? value : 0.0;
}

// "%.15f" when the reader gives the value back, else "%.17g", which always does.
void appendDouble(std::u16string& out, double value) { qdr_internal::w32::AppendRoundTripDouble(out, value, u"%.15f"); }

// `count` is in units, not bytes. The source lies in the record buffer at any address, odd ones
// included, so it is copied bytewise instead of being read through a char16_t pointer.
void appendUnits(std::u16string& out, const unsigned char* units, std::size_t count) {
  const std::size_t start = out.size();
  out.resize(start + count);
  if (count) std::memcpy(out.data() + start, units, 2 * count);
}

// Uses the length up to the first stored NUL, not nameUnits: a stored name normally counts its
// terminator, which must not get into the tag.
void appendName(std::u16string& out, const LiteRecord& record) {
  const std::size_t length = record.nameLength();
  if (length == 0)
    out += kNoName;
  else
    appendUnits(out, record.name, length);
}

// Where the elements go: the string form appends them to one text; the file
// form writes one line each, indented, in buffered pieces.
class StringSink {
 public:
  explicit StringSink(std::u16string& out) : m_out(out) {}
  // WriteXmlElements reads this at compile time to choose how a pointer value is spelled.
  static constexpr bool kFileForm = false;
  std::u16string& begin(int) { return m_out; }
  int end() { return VX_OK; }

 private:
  std::u16string& m_out;
};

// Text gathers in m_buffer and reaches the file when a line end finds kFlushUnits or more in it.
// There is no destructor to write the rest, so whoever uses the sink must call flush() last.
class FileSink {
 public:
  FileSink(VX_HFILE file, int newlines) : m_file(file), m_newlines(newlines) {}
  static constexpr bool kFileForm = true;
  // The line's indentation: a blank right-aligned in a field of
  // newlines * depth units (printf's "%*s" with a blank).
  std::u16string& begin(int depth) {
    // Widened before multiplying, so that two large ints cannot overflow. With newlines 4, depth 2
    // gives 8 blanks; depth 0 gives width 0 and still one blank, as printf would. A negative width
    // counts by its size.
    long long width = static_cast<long long>(m_newlines) * depth;
    if (width < 0) width = -width;
    if (width > INT_MAX) width = INT_MAX;
    m_buffer.append(width > 1 ? std::size_t(width) : 1, u' ');
    return m_buffer;
  }
  int end() {
    if (m_newlines) m_buffer += u'\n';
    // Checked between elements, so the buffer can pass kFlushUnits by the length of one element,
    // however long its value is.
    return m_buffer.size() >= kFlushUnits ? flush() : VX_OK;
  }
  int flush() {
    const int rc = writeUnits(m_file, m_buffer);
    // Cleared after a failed write too: the same text is not sent again by a later flush.
    m_buffer.clear();
    return rc;
  }
  static int writeUnits(VX_HFILE file, std::u16string_view text) {
    // 2^30 units are 2^31 bytes, which still fits the unsigned count passed to VX_WriteFile;
    // longer text goes out in several writes.
    const std::size_t maxUnits = std::size_t(1) << 30;  // 32-bit byte counts
    while (!text.empty()) {
      const std::size_t units = std::min(text.size(), maxUnits);
      const int rc = VX_WriteFile(file, text.data(), unsigned(2 * units), nullptr, nullptr);
      if (rc != VX_OK) return rc;
      text.remove_prefix(units);
    }
    return VX_OK;
  }

 private:
  VX_HFILE m_file;
  int m_newlines;
  std::u16string m_buffer;
};

// --- reading -----------------------------------------------------------------------

bool startsWith(const char16_t* p, const char16_t* end, std::u16string_view prefix) {
  // The length is compared first, so the view never reaches past `end`. With p equal to `end` the
  // answer is false, which LiteVariantFromXML relies on.
  return std::size_t(end - p) >= prefix.size() && std::u16string_view(p, prefix.size()) == prefix;
}

// Gives `end` when the unit is absent; callers must test for that before they step past the
// result.
const char16_t* findUnit(const char16_t* p, const char16_t* end, char16_t unit) {
  while (p < end && *p != unit) ++p;
  return p;
}

// Scans the element text of the lite XML form into a writer: each
// `<name runtype="T" value="V"/>` is a record, each `<name runtype="T">` a
// level (a struct run type is its first item "__m_runType"), each closing tag
// ends the level its opening tag began. What it cannot use is passed over.
class XmlScanner {
 public:
  explicit XmlScanner(CVxLiteVariantW& writer) : m_writer(writer) {}

  // Takes one tag per turn. `continue` passes over a tag it has no use for and looks for the next
  // "<"; `return` ends the scan at a cut-off or malformed tag. Records written before that point
  // stay in the writer, and finish() then closes the open levels.
  void scan(const char16_t* p, const char16_t* end) {
    for (;;) {
      p = findUnit(p, end, u'<');
      if (p == end) return;
      ++p;
      if (p < end && *p == u'/') {
        const char16_t* close = findUnit(p + 1, end, u'>');
        if (close == end) return;
        // The root's closing tag ends the scan, so text after it is not looked at.
        if (std::u16string_view(p + 1, std::size_t(close - p - 1)) == kRootName) return;
        // The name in the closing tag is not compared with the opening one: levels are paired by
        // order alone.
        endLevel();
        p = close + 1;
        continue;
      }
      // The name runs to the first blank. For "<?xml version=..." or "<variant version=..." the
      // text after the blank is not `runtype="`, so both are passed over without opening a level.
      const char16_t* blank = findUnit(p, end, u' ');
      if (blank == end) return;
      const std::u16string name(p, blank);
      p = blank + 1;
      constexpr std::u16string_view kRunType = u"runtype=\"";
      if (!startsWith(p, end, kRunType)) continue;
      p += kRunType.size();
      const char16_t* quote = findUnit(p, end, u'"');
      if (quote == end) return;
      const std::u16string runType(p, quote);
      p = quote + 1;
      const bool isList = runType == kListRunType;
      // Set when a run type other than the list one has no value attribute behind it: that is what
      // tells a struct level from a value record.
      bool isStruct = false;
      std::u16string value;
      if (!isList) {
        constexpr std::u16string_view kValue = u" value=\"";
        if (startsWith(p, end, kValue)) {
          p += kValue.size();
          quote = findUnit(p, end, u'"');
          if (quote == end) return;
          value.assign(p, quote);
          p = quote + 1;
          while (p < end && *p == u' ') ++p;
          // A value element must close with "/>", with blanks allowed before the slash. For a
          // level tag this block is not entered, so p still stands right behind the run type's
          // quote.
          if (p == end || *p != u'/') return;
          ++p;
        } else {
          isStruct = true;
        }
      }
      // A level tag must have its ">" directly after the run type. The empty-element form `<a
      // runtype="CVxListVariant"/>` fails here and opens nothing, which fits, as no closing tag
      // follows it.
      if (p == end || *p != u'>') continue;
      ++p;
      if (isList || isStruct) {
        beginLevel(name);
        // Must follow beginLevel and come before any other item: WriteXmlElements looks for the
        // run type in the level's first record only.
        if (isStruct) m_writer.Set(runType.c_str(), qdr_internal::lite::kRunTypeName);
      } else {
        writeValue(name, runType, value);
      }
    }
  }

  // A level the writer refused (at the top of a non-empty buffer, or too
  // deep) is remembered too, so that its closing tag does not end the level
  // around it.
  // Ends the levels still open. VX_OK or VX_E_OUTOFMEMORY (a table could not
  // be written).
  int finish() {
    int rc = VX_OK;
    while (!m_opened.empty()) {
      // Goes on after a failure, so that the remaining levels are still ended, innermost first,
      // and the error is kept for the result.
      if (m_opened.back() && m_writer.LevelEnd() != VX_OK) rc = VX_E_OUTOFMEMORY;
      m_opened.pop_back();
    }
    return rc;
  }

 private:
  void beginLevel(const std::u16string& name) { m_opened.push_back(m_writer.LevelBegin(name.c_str()) == VX_OK); }
  void endLevel() {
    // A closing tag with nothing open is ignored.
    if (m_opened.empty()) return;
    if (m_opened.back()) m_writer.LevelEnd();
    m_opened.pop_back();
  }

  template <class T>
  static T integer(const std::u16string& value) {
    // Starts at 0, the result for text from which readInteger stores nothing.
    T out = 0;
    qdr_internal::readInteger(value.c_str(), out);
    return out;
  }

  void writeValue(const std::u16string& name, const std::u16string& runType, const std::u16string& value) {
    const char16_t* n = name.c_str();
    switch (valueTypeOf(runType)) {
      // Exactly "true" gives true; "True", "1" and an empty value all give false.
      case qdr_internal::lite::kTypeBool: m_writer.Set(value == u"true", n); break;
      case qdr_internal::lite::kTypeInt32: m_writer.Set(integer<std::int32_t>(value), n); break;
      case qdr_internal::lite::kTypeUInt32: m_writer.Set(integer<std::uint32_t>(value), n); break;
      // The cast names the type the writer's Set is declared with; std::int64_t may be a distinct
      // type of the same width, which would leave the choice of overload open.
      case qdr_internal::lite::kTypeInt64: m_writer.Set(static_cast<__int64>(integer<std::int64_t>(value)), n); break;
      case qdr_internal::lite::kTypeUInt64:
        m_writer.Set(static_cast<unsigned __int64>(integer<std::uint64_t>(value)), n);
        break;
      case qdr_internal::lite::kTypeDouble: m_writer.Set(readDoubleValue(value.c_str()), n); break;
      case qdr_internal::lite::kTypeVoidPtr: {
        std::uint64_t bits = 0;
        qdr_internal::readPointer(value.c_str(), bits);
        m_writer.Set(reinterpret_cast<void*>(bits), n);
        break;
      }
      case qdr_internal::lite::kTypeString: {
        CVxStringW text(value);
        // Undoes the escaping that WriteXmlElements applied with ValidateXML_AttValue, and must
        // run before the text is stored.
        CVxXMLAPI::RevalidateXML_AttValue(text);
        m_writer.Set(text.GetString(), n);
        break;
      }
      case qdr_internal::lite::kTypeByteArray: {
        // Declared at the top of the case so that it outlives the Set call, which reads from the
        // coder's decoded buffer.
        Base64Coder coder;
        std::size_t size = 0;
        const unsigned char* bytes = nullptr;
        if (!value.empty()) {
          coder.DecodeW(value.c_str());
          bytes = coder.DecodedBuffer(&size);
        }
        // `size` counts only when there are bytes; an empty value gets here with a null pointer
        // and passes 0.
        m_writer.Set(bytes, bytes ? size : 0, n);
        break;
      }
      default: break;  // no record for another run type
    }
  }

  CVxLiteVariantW& m_writer;
  // One entry for each level tag not yet closed, true when the writer really opened the level.
  // Only true entries may be answered with LevelEnd.
  std::vector<bool> m_opened;
};

}  // namespace

// --- writing -------------------------------------------------------------------------

template <class Sink>
int CVxLiteVariantR::WriteXmlElements(Sink& sink, int depth) {
  // Writes the records of the level the cursor stands in, one per turn, and calls itself for the
  // items of a nested level. Each turn must end with MovePast, or the same record would be written
  // again.
  for (;;) {
    LiteRecord record;
    // The end of the walk, or a record that cannot be read.
    if (!RecordAtCursor(record, true)) break;
    if (record.type == qdr_internal::lite::kTypeLevelAbs) {
      // The conversion changes the record's bytes, so what was read before is stale and the record
      // is read anew. If it still has the old type, the conversion failed and the walk of this
      // level ends.
      ConvertLV31toLV32();
      if (!RecordAtCursor(record, true) || record.type == qdr_internal::lite::kTypeLevelAbs) break;
    }
    if (record.type == qdr_internal::lite::kTypeLevel) {
      // Opened before the tag is written: the run type is its first item.
      const bool opened = CurrentLevelBegin(nullptr) == VX_OK;
      LiteRecord first;
      // The order of the tests matters: only after a successful open does the cursor stand on the
      // level's first item rather than on the level itself.
      const bool hasRunType = opened && RecordAtCursor(first, true) && qdr_internal::lite::isRunTypeRecord(first);
      // The text belongs to the sink and may be written out and cleared by end(), so the closing
      // tag below calls begin() again instead of reusing this reference.
      std::u16string& open = sink.begin(depth);
      open += u'<';
      appendName(open, record);
      open += u" runtype=\"";
      if (hasRunType) {
        // valueSize is in bytes and includes the NUL: a run type of 3 units is stored in 8 bytes,
        // and 8 / 2 - 1 gives 3.
        appendUnits(open, m_pData + first.valueOffset, first.valueSize / 2 - 1);
        // Keeps the run type, now in the tag, from being written a second time as an item. Without
        // a run type the cursor stays, and the first item is written as usual.
        MovePast(first);
      } else {
        open += kListRunType;
      }
      open += u"\">";
      int rc = sink.end();
      // A level too deep to open is written without its items.
      if (opened) {
        if (rc == VX_OK) rc = WriteXmlElements(sink, depth + 1);
        // Runs even when writing an item failed, so that each successful open is matched and the
        // cursor is back in the enclosing level before MovePast(record).
        LevelEnd();
      }
      if (rc != VX_OK) return rc;
      std::u16string& close = sink.begin(depth);
      close += u"</";
      appendName(close, record);
      close += u'>';
      rc = sink.end();
      if (rc != VX_OK) return rc;
    } else {
      std::u16string& out = sink.begin(depth);
      out += u'<';
      appendName(out, record);
      out += u" runtype=\"";
      const unsigned char* value = m_pData + record.valueOffset;
      // The index is in range: both level types are handled above, and readRecordAt reports no
      // record for a type of 0 or above 11, which leaves 1 to 9.
      out += kValueRunTypes[record.type];
      out += u"\" value=\"";
      switch (record.type) {
        case qdr_internal::lite::kTypeBool: out += value[0] ? u"true" : u"false"; break;
        case qdr_internal::lite::kTypeInt32:
          // The bytes are loaded unsigned and then reinterpreted: 0xFFFFFFFF is written as -1 here
          // and as 4294967295 for the unsigned type.
          appendInteger(out, std::int32_t(qdr_internal::lite::loadU32(value)));
          break;
        case qdr_internal::lite::kTypeUInt32: appendInteger(out, qdr_internal::lite::loadU32(value)); break;
        case qdr_internal::lite::kTypeInt64:
          appendInteger(out, std::int64_t(qdr_internal::lite::loadU64(value)));
          break;
        case qdr_internal::lite::kTypeUInt64: appendInteger(out, qdr_internal::lite::loadU64(value)); break;
        case qdr_internal::lite::kTypeDouble: {
          double d;
          std::memcpy(&d, value, sizeof d);
          appendDouble(out, d);
          break;
        }
        case qdr_internal::lite::kTypeVoidPtr: {
          void* pointer;
          std::memcpy(&pointer, value, sizeof pointer);
          // The two forms spell a pointer differently, but the scanner reads either through the
          // same readPointer.
          if constexpr (Sink::kFileForm)
            VX_FormatAppend(out, u"%Ix", reinterpret_cast<std::size_t>(pointer));
          else
            VX_FormatAppend(out, u"%p", pointer);
          break;
        }
        case qdr_internal::lite::kTypeString: {
          std::u16string units;
          // Copied without the terminating NUL and escaped in the copy, since ValidateXML_AttValue
          // changes its argument and the record must stay as it is.
          appendUnits(units, value, record.valueSize / 2 - 1);
          CVxStringW text(std::move(units));
          CVxXMLAPI::ValidateXML_AttValue(text);
          out += text.GetStdString();
          break;
        }
        case qdr_internal::lite::kTypeByteArray: {
          // An array of no bytes is written as an empty value, which the scanner turns back into a
          // size of 0.
          if (record.valueSize) {
            Base64Coder coder;
            coder.Encode(value, record.valueSize);
            unsigned length = 0;
            const unsigned char* encoded = coder.EncodedBuffer(&length);
            // Base64 text is plain ASCII, so widening each byte to one unit is exact.
            out.append(encoded, encoded + length);
          }
          break;
        }
        default: break;
      }
      out += u"\"/>";
      const int rc = sink.end();
      if (rc != VX_OK) return rc;
    }
    // For a level this steps over its items and table as well, as the record's length covers them.
    MovePast(record);
  }
  // Reached at the end of the level and also at a record that cannot be read; both count as VX_OK.
  // An error result comes only from the sink.
  FirstValue();
  return VX_OK;
}

int CVxLiteVariantR::LiteVariantToXML(CVxStringW& text) {
  std::u16string out;
  StringSink sink(out);
  // The result is not needed: StringSink::end() always gives VX_OK, so the walk has no way to
  // fail.
  WriteXmlElements(sink, 0);
  // Appends to what the caller's text already holds. The text has the elements alone, without
  // declaration or root tag.
  text += CVxStringW(std::move(out));
  return VX_OK;
}

int CVxLiteVariantR::LiteVariantToXML(void* file, int newlines, int depth) {
  FileSink sink(static_cast<VX_HFILE>(file), newlines);
  const int rc = WriteXmlElements(sink, depth);
  // Needed even for a short text, which otherwise would still sit in the buffer. The error of the
  // walk comes before that of the flush.
  const int flushed = sink.flush();
  return rc != VX_OK ? rc : flushed;
}

int CVxLiteVariantR::SaveToXMLFile(const vxwchar* path, bool useStorageFolder, bool storageKind, int newlines,
                                   int depth) {
  std::u16string full;
  int rc = qdr_internal::lite::fullPath(path, useStorageFolder, storageKind, full);
  if (rc != VX_OK) return rc;
  qdr_internal::lite::FileCloser closer;
  if (VX_OpenFile(full.c_str(), VX_FILE_OPEN_OR_CREATE, kFileShare, kFileAttributes, &closer.file) != VX_OK)
    return VX_E_NOTFOUND;
  // The byte order mark must come first: LiteVariantFromXML does not scan a file that starts with
  // anything else.
  std::u16string head(1, kByteOrderMark);
  head += kDeclaration;
  if (newlines) head += u'\n';
  head += kRootTag;
  if (newlines) head += u'\n';
  rc = FileSink::writeUnits(closer.file, head);
  if (rc == VX_OK) rc = LiteVariantToXML(closer.file, newlines, depth);
  if (rc == VX_OK) {
    std::u16string tail(kRootEnd);
    if (newlines) tail += u'\n';
    rc = FileSink::writeUnits(closer.file, tail);
  }
  // The file is opened without being emptied, so an older, longer text would otherwise remain
  // behind the new one: 600 bytes written over 1000 would leave 400 old ones. Done after a failed
  // write too, whose error is the one returned.
  const int cut = VX_SetEOF(closer.file);
  return rc != VX_OK ? rc : cut;
}

int CVxLiteVariantR::Trace() {
  CVxStringW text;
  LiteVariantToXML(text);
  const std::u16string& all = text.GetStdString();
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t stop = all.find(u'>', start);
    // Each piece ends just behind a ">", so "<a><b/>" is traced as "<a>" and "<b/>"; text after
    // the last ">" forms a final piece. `stop` is always beyond `start`, so the loop ends.
    stop = stop == std::u16string::npos ? all.size() : stop + 1;
    const std::u16string piece = all.substr(start, stop - start);
    VX_TRACE(u"%s", piece.c_str());  // a "%" in a name or value stays as it is
    start = stop;
  }
  return VX_OK;
}

// --- reading -------------------------------------------------------------------------

namespace {

// The scan into a scratch writer whose buffer the reader takes when complete.
int scanInto(CVxLiteVariantR& reader, const char16_t* begin, const char16_t* end) {
  // The reader is not touched until the scan and finish() are done, so when a table cannot be
  // written it keeps its old contents.
  CVxLiteVariantW writer;
  XmlScanner scanner(writer);
  scanner.scan(begin, end);
  // Must come before Finalize: input that breaks off inside a level leaves that level open in the
  // writer.
  const int rc = scanner.finish();
  if (rc != VX_OK) return rc;
  writer.Finalize(reader, 0);  // no level open: cannot fail
  return VX_OK;
}

}  // namespace

// Asks for no byte order mark, declaration or root tag, unlike the file form; if the latter two
// are present, the scanner passes over them.
int CVxLiteVariantR::LiteVariantFromXML(const CVxStringW& text) {
  const std::u16string& units = text.GetStdString();
  return scanInto(*this, units.data(), units.data() + units.size());
}

int CVxLiteVariantR::LiteVariantFromXML(void* file) {
  unsigned __int64 size = 0;
  int rc = VX_GetFileSize(static_cast<VX_HFILE>(file), &size);
  if (rc != VX_OK) return rc;
  // VX_ReadFile takes a 32-bit byte count, so a larger size would be cut off by the cast below.
  if (size > 0xFFFFFFFFull) return VX_E_OUTOFMEMORY;
  // An empty file still asks for 1 byte, so that a null block can only mean a failed allocation.
  auto* block = static_cast<unsigned char*>(CVxAlloc::Alloc(0, size ? std::size_t(size) : 1, kAlignment));
  if (!block) return VX_E_OUTOFMEMORY;
  unsigned done = 0;
  rc = VX_ReadFile(static_cast<VX_HFILE>(file), block, unsigned(size), &done, nullptr);
  if (rc == VX_OK) {
    // An odd trailing byte is no unit.
    const auto* p = reinterpret_cast<const char16_t*>(block);
    // Counts the bytes really read, not the file size, so a short read does not expose unread
    // memory to the scan.
    const char16_t* end = p + done / 2;
    // Without the byte order mark this is `end`, and the comparison below then fails. A file that
    // lacks the mark, the declaration or the root tag leaves the reader unchanged and gives VX_OK.
    const char16_t* declaration = p < end && *p == kByteOrderMark ? findUnit(p + 1, end, u'<') : end;
    if (startsWith(declaration, end, kDeclaration)) {
      const char16_t* root = findUnit(declaration + kDeclaration.size(), end, u'<');
      if (startsWith(root, end, kRootTag)) rc = scanInto(*this, root + kRootTag.size(), end);
    }
  }
  // Every path after the allocation comes through here. The block may go, because the scanner
  // copied names and values into strings of its own.
  CVxAlloc::Free(block);
  return rc;
}

int CVxLiteVariantR::LoadFromXMLFile(const vxwchar* path, bool useStorageFolder, bool storageKind) {
  std::u16string full;
  const int rc = qdr_internal::lite::fullPath(path, useStorageFolder, storageKind, full);
  if (rc != VX_OK) return rc;
  qdr_internal::lite::FileCloser closer;
  // Any failure to open is reported as VX_E_NOTFOUND, whatever status VX_OpenFile gave. The closer
  // releases the handle after the load has returned.
  if (VX_OpenFile(full.c_str(), VX_FILE_READ, kFileShare, kFileAttributes, &closer.file) != VX_OK) return VX_E_NOTFOUND;
  return LiteVariantFromXML(closer.file);
}
