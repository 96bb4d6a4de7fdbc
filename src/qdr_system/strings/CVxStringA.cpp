// CVxStringA.cpp - the narrow string: thin members over the shared string logic.
#include "qdr_system/strings/CVxStringA.h"

#include "strings/VxStringOps.h"
#include "strings/VxTextCodec.h"
#include "w32_system/VxFormat.h"

#include <QString>

#include <cstring>

namespace {

// Wide text as the constructor and operator= convert it: the whole text up to
// the first unit that does not convert.
std::string fromWide(const char16_t* text) {
  std::string out;
  if (text) qdr_internal::appendWideAsNarrow(out, std::u16string_view(text, qdr_internal::utf16Length(text)));
  return out;
}

// Narrows the helpers' 64-bit positions to the int that these members return; a small negative
// result such as -1 keeps its value.
int toInt(long long v) { return static_cast<int>(v); }

}  // namespace

// --- construction and assignment ------------------------------------------

CVxStringA::CVxStringA() = default;
// A copy takes only what untilNul returns, while a move takes over the whole buffer, so copying
// and moving a string with an embedded NUL can give different results.
CVxStringA::CVxStringA(const CVxStringA& other) : m_str(qdr_internal::untilNul(other.m_str)) {}
// The standard leaves a moved-from std::string valid but unspecified; the clear makes the source
// reliably empty.
CVxStringA::CVxStringA(CVxStringA&& other) noexcept : m_str(std::move(other.m_str)) { other.m_str.clear(); }
CVxStringA::CVxStringA(const std::string& text) : m_str(text) {}
CVxStringA::CVxStringA(std::string&& text) noexcept : m_str(std::move(text)) {}
// QString::toStdString yields UTF-8, whereas the char16_t overloads convert through
// appendWideAsNarrow. The two routes need not produce the same bytes for the same text.
CVxStringA::CVxStringA(const QString& text) : m_str(text.toStdString()) {}

// `capacity` is a reservation, not a limit: "abcdef" with a capacity of 3 still stores all six
// characters. Null text gives an empty string with the room reserved.
CVxStringA::CVxStringA(const char* text, std::size_t capacity) {
  if (capacity) m_str.reserve(capacity);
  if (text) m_str.append(text);
}

CVxStringA::CVxStringA(const char16_t* text, std::size_t capacity) {
  if (capacity) m_str.reserve(capacity);
  if (text) qdr_internal::appendWideAsNarrow(m_str, std::u16string_view(text, qdr_internal::utf16Length(text)));
}

// A lone number is room to reserve, not a value to turn into text; the string starts empty.
CVxStringA::CVxStringA(unsigned __int64 capacity) { m_str.reserve(capacity); }
CVxStringA::~CVxStringA() = default;

const CVxStringA& CVxStringA::operator=(const CVxStringA& other) {
  if (this != &other) m_str.assign(qdr_internal::untilNul(other.m_str));
  return *this;
}

const CVxStringA& CVxStringA::operator=(CVxStringA&& other) noexcept {
  // Without this test a self-move would reach the clear below and lose the text.
  if (this != &other) {
    m_str = std::move(other.m_str);
    other.m_str.clear();
  }
  return *this;
}

const CVxStringA& CVxStringA::operator=(const std::string& text) {
  // `text` may be this object's own m_str, in which case there is nothing to do.
  if (&text != &m_str) m_str = text;
  return *this;
}

const CVxStringA& CVxStringA::operator=(std::string&& text) noexcept {
  // Moving m_str into itself would leave its content unspecified, so that case is skipped.
  if (&text != &m_str) m_str = std::move(text);
  return *this;
}

const CVxStringA& CVxStringA::operator=(const QString& text) {
  m_str = text.toStdString();
  return *this;
}

// Null empties the string here, whereas AddString ignores null. Assigning the string's own c_str()
// changes nothing.
const CVxStringA& CVxStringA::operator=(const char* text) {
  if (!text)
    m_str.clear();
  else if (text != m_str.c_str())
    m_str.assign(text);
  return *this;
}

const CVxStringA& CVxStringA::operator=(const char16_t* text) {
  // The conversion finishes in a separate string before m_str is replaced, so the source may point
  // to any memory without being disturbed.
  m_str = fromWide(text);
  return *this;
}

const CVxStringA& CVxStringA::operator=(char ch) {
  m_str.assign(1, ch);
  return *this;
}

const CVxStringA& CVxStringA::operator=(char16_t ch) {
  std::string out;
  // A unit that does not convert leaves the string empty; the clear drops whatever the helper may
  // have appended before it gave up.
  if (!qdr_internal::appendWideAsNarrow(out, std::u16string_view(&ch, 1))) out.clear();
  m_str.swap(out);
  return *this;
}

// --- appending ------------------------------------------------------------

CVxStringA& CVxStringA::operator+=(const CVxStringA& other) { return AddString(other); }
CVxStringA& CVxStringA::operator+=(const char* text) { return AddString(text); }
CVxStringA& CVxStringA::operator+=(const char16_t* text) { return AddString(text); }
CVxStringA& CVxStringA::operator+=(char ch) { return AddChar(ch); }

// Appends all of the other m_str, including anything after an embedded NUL, without the untilNul
// step of a copy. Appending a string to itself works: "ab" becomes "abab".
CVxStringA& CVxStringA::AddString(const CVxStringA& other) {
  m_str.append(other.m_str);
  return *this;
}

CVxStringA& CVxStringA::AddString(const QString& text) {
  m_str.append(text.toStdString());
  return *this;
}

CVxStringA& CVxStringA::AddString(const char* text) {
  if (text) m_str.append(text);
  return *this;
}

CVxStringA& CVxStringA::AddString(const char16_t* text) {
  // The helper's result is not passed on, so a caller gets no sign that some of the text did not
  // convert.
  if (text) qdr_internal::appendWideAsNarrow(m_str, std::u16string_view(text, qdr_internal::utf16Length(text)));
  return *this;
}

// A '\0' is stored like any other character and adds 1 to the length, although C-style readers of
// the text will stop there.
CVxStringA& CVxStringA::AddChar(char ch) {
  m_str.push_back(ch);
  return *this;
}

// Sees a single UTF-16 unit. A character beyond U+FFFF takes two units and has to be passed whole
// to AddString, because its halves mean nothing separately.
CVxStringA& CVxStringA::AddChar(char16_t ch) {
  qdr_internal::appendWideAsNarrow(m_str, std::u16string_view(&ch, 1));
  return *this;
}

// A negative count reads up to the NUL. Otherwise exactly `count` characters are taken, embedded
// NULs included, so `text` must have that many: "ab\0cd" with 5 appends five characters, with -1
// only two.
void CVxStringA::AddChars(const char* text, int count) {
  if (!text) return;
  if (count < 0)
    m_str.append(text);
  else
    m_str.append(text, static_cast<std::size_t>(count));
}

CVxStringA& CVxStringA::AddInt(int value) {
  qdr_internal::appendInt(m_str, value);
  return *this;
}

CVxStringA& CVxStringA::AddDouble(double value, int precision) {
  qdr_internal::appendFixed(m_str, value, precision);
  return *this;
}

CVxStringA& CVxStringA::AppendFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  AppendFormatV(format, args);
  va_end(args);
  return *this;
}

// Consumes `args`: the caller still owes the va_end, as AppendFormat shows, and must not read
// further arguments from the list. A null format appends nothing.
CVxStringA& CVxStringA::AppendFormatV(const char* format, va_list args) {
  if (format) VX_FormatAppendV(m_str, format, args);
  return *this;
}

// --- access ---------------------------------------------------------------

QString CVxStringA::GetQString() const { return QString::fromStdString(m_str); }

int CVxStringA::SetAt(unsigned __int64 index, char ch) {
  // Only existing characters can be replaced; an index equal to the length is refused, so this
  // never extends the string.
  if (index >= m_str.size()) return VX_E_CHARINDEX;
  m_str[index] = ch;
  return VX_OK;
}

// Changes the reserved room only, not the length.
void CVxStringA::Preallocate(unsigned __int64 count) { m_str.reserve(count); }

CVxStringA& CVxStringA::Empty() {
  m_str.clear();
  return *this;
}

void CVxStringA::Reset() { m_str.clear(); }

// --- comparison -----------------------------------------------------------

bool CVxStringA::Equals(const CVxStringA& other) const { return qdr_internal::compareStrings(m_str, other.m_str) == 0; }
// Only a pointer goes to the helper, so characters after an embedded NUL in this string cannot
// take part. The CVxStringA overload passes both strings with their lengths.
bool CVxStringA::Equals(const char* text) const { return qdr_internal::compareWithText(m_str.c_str(), text) == 0; }
// The wide text is narrowed first, and only the part that converted is compared. Null becomes an
// empty string, so it equals an empty CVxStringA.
bool CVxStringA::Equals(const char16_t* text) const { return qdr_internal::compareStrings(m_str, fromWide(text)) == 0; }
bool CVxStringA::Less(const CVxStringA& other) const { return qdr_internal::compareStrings(m_str, other.m_str) < 0; }
bool CVxStringA::Less(const char* text) const { return qdr_internal::compareWithText(m_str.c_str(), text) < 0; }
bool CVxStringA::Less(const char16_t* text) const { return qdr_internal::compareStrings(m_str, fromWide(text)) < 0; }
bool CVxStringA::LessEqual(const CVxStringA& other) const {
  return qdr_internal::compareStrings(m_str, other.m_str) <= 0;
}
bool CVxStringA::LessEqual(const char* text) const { return qdr_internal::compareWithText(m_str.c_str(), text) <= 0; }
bool CVxStringA::LessEqual(const char16_t* text) const {
  return qdr_internal::compareStrings(m_str, fromWide(text)) <= 0;
}
int CVxStringA::Compare(const char* text) const { return qdr_internal::compareWithText(m_str.c_str(), text); }
int CVxStringA::CompareNoCase(const char* text) const {
  return qdr_internal::compareWithText<char, true>(m_str.c_str(), text);
}

// --- search ---------------------------------------------------------------

__int64 CVxStringA::Find(const char* text, unsigned __int64 start) const {
  // Tested while `start` is still unsigned: a huge value such as 2^64 - 1 would become -1 in the
  // cast below. A start equal to the length passes on to the helper.
  if (start > m_str.size()) return -1;
  return qdr_internal::findText(m_str, text, static_cast<long long>(start));
}

int CVxStringA::Find(char ch, unsigned __int64 start) const { return toInt(qdr_internal::findChar(m_str, ch, start)); }

__int64 CVxStringA::FindNoCase(const char* text, unsigned __int64 start) const {
  // Same order as in Find: the range test has to come before the signed cast.
  if (start > m_str.size()) return -1;
  return qdr_internal::findTextNoCase(m_str, text, static_cast<long long>(start));
}

int CVxStringA::FindNoCase(char ch, unsigned __int64 start) const {
  return toInt(qdr_internal::findCharNoCase(m_str, ch, start));
}

int CVxStringA::FindOneOf(const char* set, unsigned __int64 start) const {
  return toInt(qdr_internal::findOneOf(m_str, set, start));
}

int CVxStringA::ReverseFind(char ch, int start) const { return toInt(qdr_internal::reverseFind(m_str, ch, start)); }
int CVxStringA::ReverseFindNoCase(char ch, int start) const {
  return toInt(qdr_internal::reverseFindNoCase(m_str, ch, start));
}

// --- substrings -----------------------------------------------------------

CVxStringA CVxStringA::Left(unsigned __int64 count) const { return CVxStringA(qdr_internal::left(m_str, count)); }
CVxStringA CVxStringA::Right(unsigned __int64 count) const { return CVxStringA(qdr_internal::right(m_str, count)); }
CVxStringA CVxStringA::Mid(unsigned __int64 start, int count) const {
  return CVxStringA(qdr_internal::mid(m_str, start, count));
}

// --- editing --------------------------------------------------------------

CVxStringA& CVxStringA::Insert(const char* text, unsigned __int64 pos, int count) {
  qdr_internal::insertText(m_str, text, pos, count);
  return *this;
}

CVxStringA& CVxStringA::Delete(unsigned __int64 pos, int count) {
  qdr_internal::eraseAt(m_str, pos, count);
  return *this;
}

CVxStringA& CVxStringA::DeleteLeft(unsigned __int64 count) {
  qdr_internal::deleteLeft(m_str, count);
  return *this;
}

CVxStringA& CVxStringA::DeleteRight(unsigned __int64 count) {
  qdr_internal::deleteRight(m_str, count);
  return *this;
}

CVxStringA& CVxStringA::TruncateAt(unsigned __int64 length) {
  qdr_internal::truncateAt(m_str, length);
  return *this;
}

CVxStringA& CVxStringA::Trim(const char* set) {
  qdr_internal::trimLeft(m_str, set);
  qdr_internal::trimRight(m_str, set);
  return *this;
}

CVxStringA& CVxStringA::TrimLeft(const char* set) {
  qdr_internal::trimLeft(m_str, set);
  return *this;
}

CVxStringA& CVxStringA::TrimRight(const char* set) {
  qdr_internal::trimRight(m_str, set);
  return *this;
}

CVxStringA& CVxStringA::MakeLower() {
  qdr_internal::makeLower(m_str);
  return *this;
}

CVxStringA& CVxStringA::MakeUpper() {
  qdr_internal::makeUpper(m_str);
  return *this;
}

unsigned __int64 CVxStringA::Remove(char ch) { return qdr_internal::removeAll(m_str, ch); }

// Shares replaceAll with ReplaceNoCase; the second template argument alone selects whether case
// counts.
__int64 CVxStringA::Replace(const char* search, const char* replacement) {
  return static_cast<__int64>(qdr_internal::replaceAll<char, false>(m_str, search, replacement));
}

__int64 CVxStringA::ReplaceNoCase(const char* search, const char* replacement) {
  return static_cast<__int64>(qdr_internal::replaceAll<char, true>(m_str, search, replacement));
}

CVxStringA& CVxStringA::ReplaceAt(unsigned __int64 pos, unsigned __int64 count, const char* text) {
  // A range that does not fit is ignored, not shortened. In a string of 5, position 3 with count 2
  // is replaced, while count 3 does nothing. Subtracting from the size avoids pos + count, which
  // could wrap around. A count of 0 also does nothing, so this cannot serve as an insert.
  if (count != 0 && pos <= m_str.size() && count <= m_str.size() - pos)
    qdr_internal::replaceRange(m_str, static_cast<std::size_t>(pos), static_cast<std::size_t>(count), text);
  return *this;
}

CVxStringA& CVxStringA::EndInSlash() {
  qdr_internal::endInSlash(m_str);
  return *this;
}

// --- formatting -----------------------------------------------------------

CVxStringA& CVxStringA::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
  return *this;
}

CVxStringA& CVxStringA::FormatV(const char* format, va_list args) {
  // Formatting into a separate string lets the arguments point into this string's current text,
  // and lets a failure return with that text intact. A null format is no failure: `out` stays
  // empty and the swap empties the string.
  std::string out;
  if (format && VX_FormatAppendV(out, format, args) == VX_FORMAT_FAILED) return *this;
  m_str.swap(out);
  return *this;
}

// --- conversion and copying out -------------------------------------------

CVxStringA CVxStringA::Utf8FromUtf16(const char16_t* text) {
  std::string out;
  if (text)
    qdr_internal::appendUtf8(out, std::u16string_view(text, qdr_internal::utf16Length(text)),
                             qdr_internal::LoneSurrogate::Replace);
  return CVxStringA(std::move(out));
}

__int64 CVxStringA::CopyToBufferA(char* buffer, unsigned __int64 size) const {
  // Keeps the signed cast below from turning a very large size negative.
  if (size > static_cast<unsigned __int64>(LLONG_MAX)) size = LLONG_MAX;
  return qdr_internal::copyToBuffer(m_str, buffer, static_cast<long long>(size), [](char c) { return c; });
}

unsigned __int64 CVxStringA::CopyToBufferW(char16_t* buffer, unsigned __int64 size) const {
  if (!buffer || size == 0) return 0;
  std::u16string units;
  const bool ok = qdr_internal::appendNarrowAsWide(units, qdr_internal::untilNul(m_str));
  // Both the text and the buffer size limit the copy. With units 'a', 'b' and a surrogate pair and
  // a size of 3, n starts at 3, drops to 2 because the third unit is a high surrogate, and a NUL
  // goes into the freed place.
  std::size_t n = static_cast<std::size_t>(std::min<unsigned __int64>(units.size(), size));
  // Never split a surrogate pair at the end of the buffer.
  if (n > 0 && n < units.size() && units[n - 1] >= 0xD800 && units[n - 1] <= 0xDBFF) --n;
  std::memcpy(buffer, units.data(), n * sizeof(char16_t));
  // The terminator is written only when there is room: five units into a buffer of five return 5
  // with no NUL, so callers must go by the returned count.
  if (n < size) buffer[n] = u'\0';
  // Reports a failed conversion only when the converted part ends inside the buffer; that part has
  // been written and terminated by then. If it fills the buffer, the normal count is returned.
  if (!ok && units.size() < size) return static_cast<unsigned __int64>(-1);
  return n;
}

// A negative sourceLength means text up to its NUL, and the result is then the full converted
// length without the terminator, whatever the buffer holds. For "abc" with -1, a buffer of 10 gets
// "abc" and a NUL, a buffer of 2 gets "ab" with no NUL, and both return 3.
__int64 CVxStringA::convert_to_mb(const char16_t* source, int sourceLength, char* buffer, __int64 size, bool utf8) {
  if (!source) return -2;
  const std::u16string_view units = sourceLength < 0
                                        ? std::u16string_view(source)
                                        : std::u16string_view(source, static_cast<std::size_t>(sourceLength));
  std::string bytes;
  if (utf8)
    qdr_internal::appendUtf8(bytes, units, qdr_internal::LoneSurrogate::Replace);
  else
    qdr_internal::appendWideAsNarrow(bytes, units);
  // The count includes the terminator when the whole NUL-terminated text was asked for.
  const __int64 count = static_cast<__int64>(bytes.size()) + (sourceLength < 0 ? 1 : 0);
  // Reached with a sourceLength of 0, or with a positive one when nothing converted. An empty text
  // with a negative sourceLength counts its terminator, so it passes and returns 0.
  if (count == 0) return -2;
  if (buffer && size > 0) {
    const std::size_t n = static_cast<std::size_t>(std::min<__int64>(count, size));
    // `count` can be one more than bytes.size() because of the terminator; the inner min keeps the
    // copy within `bytes`, and the next line writes the NUL itself.
    std::memcpy(buffer, bytes.data(), std::min(n, bytes.size()));
    if (n > bytes.size()) buffer[bytes.size()] = '\0';
  }
  if (sourceLength > 0 && buffer) {
    buffer[size > 0 ? size : 0] = '\0';  // the caller's buffer holds size + 1 bytes
    return count;
  }
  return count - 1;
}

// --- free operators -------------------------------------------------------

CVxStringA operator+(const CVxStringA& left, const CVxStringA& right) {
  return CVxStringA(qdr_internal::concat<char>(left.GetStdString(), right.GetStdString()));
}
CVxStringA operator+(const CVxStringA& left, const char* right) {
  return CVxStringA(qdr_internal::concat<char>(left.GetStdString(), qdr_internal::viewOf(right)));
}
CVxStringA operator+(const char* left, const CVxStringA& right) {
  return CVxStringA(qdr_internal::concat<char>(qdr_internal::viewOf(left), right.GetStdString()));
}
CVxStringA operator+(const CVxStringA& left, char right) {
  // The view refers to the parameter `right`, which lives until the call ends; the result has its
  // own storage by then.
  return CVxStringA(qdr_internal::concat<char>(left.GetStdString(), std::string_view(&right, 1)));
}
CVxStringA operator+(char left, const CVxStringA& right) {
  return CVxStringA(qdr_internal::concat<char>(std::string_view(&left, 1), right.GetStdString()));
}

QDR_DEFINE_STRING_COMPARISONS(CVxStringA, char)
