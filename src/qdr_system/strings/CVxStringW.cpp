// CVxStringW.cpp - the wide string: thin members over the shared string logic.
#include "qdr_system/strings/CVxStringW.h"

#include "strings/VxStringOps.h"
#include "strings/VxTextCodec.h"
#include "w32_system/VxFormat.h"

#include <QString>

#include <climits>
#include <cstring>
#include <stdexcept>

namespace {

// Narrow text as the constructor and operator= convert it: everything that
// converts before the first failure.
std::u16string fromNarrow(const char* text) {
  std::u16string out;
  if (text) qdr_internal::appendNarrowAsWide(out, std::string_view(text));
  return out;
}

// Narrows the helpers' long long indexes for the int interface; -1 for "not found" survives the
// cast.
int toInt(long long v) { return static_cast<int>(v); }

}  // namespace

// --- construction and assignment ------------------------------------------

CVxStringW::CVxStringW() = default;
// A copy ends at the first NUL, while a move keeps every unit: a held "ab", NUL, "cd" copies as 2
// units but moves as 5.
CVxStringW::CVxStringW(const CVxStringW& other) : m_str(qdr_internal::untilNul(other.m_str)) {}
// The standard leaves a moved-from string's content unspecified, so the explicit clear is what
// guarantees an empty source.
CVxStringW::CVxStringW(CVxStringW&& other) noexcept : m_str(std::move(other.m_str)) { other.m_str.clear(); }
CVxStringW::CVxStringW(const std::u16string& text) : m_str(text) {}
CVxStringW::CVxStringW(std::u16string&& text) noexcept : m_str(std::move(text)) {}
CVxStringW::CVxStringW(const QString& text) : m_str(text.toStdU16String()) {}

// The capacity is only room to reserve; the text's length comes from its terminator. Null text
// gives an empty string.
CVxStringW::CVxStringW(const char* text, std::size_t capacity) {
  if (capacity) m_str.reserve(capacity);
  if (text) qdr_internal::appendNarrowAsWide(m_str, std::string_view(text));
}

CVxStringW::CVxStringW(const char16_t* text, std::size_t capacity) {
  if (capacity) m_str.reserve(capacity);
  if (text) m_str.append(text);
}

// The number is reserved room, not a length: the string starts out empty.
CVxStringW::CVxStringW(unsigned __int64 capacity) { m_str.reserve(capacity); }
CVxStringW::~CVxStringW() = default;

const CVxStringW& CVxStringW::operator=(const CVxStringW& other) {
  // Without the self test, assigning a string to itself would cut it at an embedded NUL.
  if (this != &other) m_str.assign(qdr_internal::untilNul(other.m_str));
  return *this;
}

const CVxStringW& CVxStringW::operator=(CVxStringW&& other) noexcept {
  // Without this test a self-move would end in the clear below and lose the text.
  if (this != &other) {
    m_str = std::move(other.m_str);
    other.m_str.clear();
  }
  return *this;
}

const CVxStringW& CVxStringW::operator=(const std::u16string& text) {
  if (&text != &m_str) m_str = text;
  return *this;
}

const CVxStringW& CVxStringW::operator=(std::u16string&& text) noexcept {
  if (&text != &m_str) m_str = std::move(text);
  return *this;
}

const CVxStringW& CVxStringW::operator=(const QString& text) {
  m_str = text.toStdU16String();
  return *this;
}

const CVxStringW& CVxStringW::operator=(const char* text) {
  m_str = fromNarrow(text);
  return *this;
}

const CVxStringW& CVxStringW::operator=(const char16_t* text) {
  // Null empties the string. Text equal to the string's own buffer is left alone, so units behind
  // an embedded NUL survive.
  if (!text)
    m_str.clear();
  else if (text != m_str.c_str())
    m_str.assign(text);  // assign copes with text inside m_str
  return *this;
}

const CVxStringW& CVxStringW::operator=(char ch) {
  // The terminator makes this a text for fromNarrow, so a NUL char gives an empty string; the
  // char16_t overload instead stores a NUL as one unit.
  const char text[2] = {ch, '\0'};
  m_str = fromNarrow(text);
  return *this;
}

const CVxStringW& CVxStringW::operator=(char16_t ch) {
  m_str.assign(1, ch);
  return *this;
}

// --- appending ------------------------------------------------------------

CVxStringW& CVxStringW::operator+=(const QString& text) { return AddString(text); }
CVxStringW& CVxStringW::operator+=(const char* text) { return AddString(text); }

CVxStringW& CVxStringW::AddString(const QString& text) {
  // Takes the length from size(), so NULs inside the QString are appended as well.
  m_str.append(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
  return *this;
}

CVxStringW& CVxStringW::AddString(const char* text) {
  if (text) qdr_internal::appendNarrowAsWide(m_str, std::string_view(text));
  return *this;
}

CVxStringW& CVxStringW::AddChar(char ch) {
  // A NUL is skipped and nothing is appended.
  if (ch) qdr_internal::appendNarrowAsWide(m_str, std::string_view(&ch, 1));
  return *this;
}

// A negative count reads up to the terminator. Any other count takes exactly that many units, NULs
// included, so the caller must have that many readable.
void CVxStringW::AddChars(const char16_t* text, int count) {
  if (!text) return;
  if (count < 0)
    m_str.append(text);
  else
    m_str.append(text, static_cast<std::size_t>(count));
}

CVxStringW& CVxStringW::AddInt(int value) {
  qdr_internal::appendInt(m_str, value);
  return *this;
}

// Fixed notation, independent of the locale. A negative precision means 6 digits: 2.5 with -1
// appends "2.500000", with 2 it appends "2.50".
CVxStringW& CVxStringW::AddDouble(double value, int precision) {
  qdr_internal::appendFixed(m_str, value, precision);
  return *this;
}

CVxStringW& CVxStringW::AppendFormat(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  AppendFormatV(format, args);
  va_end(args);
  return *this;
}

// Passes m_str itself to the formatter, without the side buffer FormatV uses, and does not look at
// the result.
CVxStringW& CVxStringW::AppendFormatV(const char16_t* format, va_list args) {
  if (format) VX_FormatAppendV(m_str, format, args);
  return *this;
}

// --- access ---------------------------------------------------------------

QString CVxStringW::GetQString() const { return QString::fromStdU16String(m_str); }

int CVxStringW::SetAt(unsigned __int64 index, char16_t ch) {
  // The index equal to the length is refused too, which protects the terminator. Storing a NUL
  // inside keeps the length, but copies and comparisons then stop there.
  if (index >= m_str.size()) return VX_E_CHARINDEX;
  m_str[index] = ch;
  return VX_OK;
}

void CVxStringW::Preallocate(int count) {
  // A negative count cast to size_t would be enormous and make reserve throw.
  if (count > 0) m_str.reserve(static_cast<std::size_t>(count));
}

CVxStringW& CVxStringW::Empty() {
  m_str.clear();
  return *this;
}

void CVxStringW::Clear() { m_str.clear(); }
void CVxStringW::Reset() { m_str.clear(); }

// --- comparison -----------------------------------------------------------

bool CVxStringW::Equals(const CVxStringW& other) const { return qdr_internal::compareStrings(m_str, other.m_str) == 0; }
// Comparisons stop at the first NUL on either side. A null char16_t text equals the empty string
// and ranks above every other one.
bool CVxStringW::Equals(const char16_t* text) const { return qdr_internal::compareWithText(m_str.c_str(), text) == 0; }
bool CVxStringW::Equals(const char* text) const { return qdr_internal::compareStrings(m_str, fromNarrow(text)) == 0; }
bool CVxStringW::Less(const CVxStringW& other) const { return qdr_internal::compareStrings(m_str, other.m_str) < 0; }
bool CVxStringW::Less(const char16_t* text) const { return qdr_internal::compareWithText(m_str.c_str(), text) < 0; }
// Null narrow text becomes an empty string here, so a non-empty string is not less than it,
// whereas Less with a null char16_t text is true.
bool CVxStringW::Less(const char* text) const { return qdr_internal::compareStrings(m_str, fromNarrow(text)) < 0; }
bool CVxStringW::LessEqual(const CVxStringW& other) const {
  return qdr_internal::compareStrings(m_str, other.m_str) <= 0;
}
bool CVxStringW::LessEqual(const char16_t* text) const {
  return qdr_internal::compareWithText(m_str.c_str(), text) <= 0;
}
bool CVxStringW::LessEqual(const char* text) const {
  return qdr_internal::compareStrings(m_str, fromNarrow(text)) <= 0;
}
// Orders by unsigned UTF-16 unit and returns -1, 0 or 1. A surrogate pair therefore sorts below
// units from E000 up.
int CVxStringW::Compare(const char16_t* text) const { return qdr_internal::compareWithText(m_str.c_str(), text); }
int CVxStringW::CompareNoCase(const char16_t* text) const {
  return qdr_internal::compareWithText<char16_t, true>(m_str.c_str(), text);
}

// --- search ---------------------------------------------------------------

int CVxStringW::Find(const char16_t* text, int start) const {
  return toInt(qdr_internal::findText(m_str, text, start));
}
int CVxStringW::Find(char16_t ch, unsigned __int64 start) const {
  return toInt(qdr_internal::findChar(m_str, ch, start));
}
// Null text counts as empty here and is found at any valid start, unlike in Find. Each call lowers
// copies of both texts.
int CVxStringW::FindNoCase(const char16_t* text, int start) const {
  return toInt(qdr_internal::findTextNoCase(m_str, text, start));
}
int CVxStringW::FindNoCase(char16_t ch, int start) const {
  // The start taken as unsigned: a negative one is past every end.
  return toInt(qdr_internal::findCharNoCase(m_str, ch, static_cast<unsigned int>(start)));
}
// A null or empty set gives -1, on which the tokenizer's handling of empty separators depends.
int CVxStringW::FindOneOf(const char16_t* set, unsigned __int64 start) const {
  return toInt(qdr_internal::findOneOf(m_str, set, start));
}
// The start is the index where the backward walk begins; a negative one means the last unit. In
// "abcabc", 'b' from 3 is found at 1.
int CVxStringW::ReverseFind(char16_t ch, int start) const { return toInt(qdr_internal::reverseFind(m_str, ch, start)); }
// Here start counts units skipped from the end, and a negative one gives -1. In "abcabc", 'b' with
// start 1 is found at 4, where ReverseFind gives 1.
int CVxStringW::ReverseFindNoCase(char16_t ch, int start) const {
  return toInt(qdr_internal::reverseFindNoCase(m_str, ch, start));
}
int CVxStringW::Count(char16_t ch) const { return toInt(std::count(m_str.begin(), m_str.end(), ch)); }

// --- substrings -----------------------------------------------------------

CVxStringW CVxStringW::Left(unsigned __int64 count) const { return CVxStringW(qdr_internal::left(m_str, count)); }
CVxStringW CVxStringW::Right(unsigned __int64 count) const { return CVxStringW(qdr_internal::right(m_str, count)); }
// A negative count runs to the end and a large one is cut: Mid(4, 9) of "abcdef" is "ef". A start
// at or past the end gives an empty string.
CVxStringW CVxStringW::Mid(unsigned __int64 start, int count) const {
  return CVxStringW(qdr_internal::mid(m_str, start, count));
}

// --- editing --------------------------------------------------------------

CVxStringW& CVxStringW::Insert(const char16_t* text, unsigned __int64 pos, int count) {
  qdr_internal::insertText(m_str, text, pos, count);
  return *this;
}

// A negative count deletes to the end: Delete(2, -1) turns "abcdef" into "ab". A pos past the end
// changes nothing.
CVxStringW& CVxStringW::Delete(unsigned __int64 pos, int count) {
  qdr_internal::eraseAt(m_str, pos, count);
  return *this;
}

CVxStringW& CVxStringW::DeleteLeft(int count) {
  // A negative count empties the string, as a count past the end does.
  qdr_internal::deleteLeft(m_str, count < 0 ? ULLONG_MAX : static_cast<unsigned long long>(count));
  return *this;
}

CVxStringW& CVxStringW::DeleteRight(int count) {
  qdr_internal::deleteRight(m_str, count < 0 ? ULLONG_MAX : static_cast<unsigned long long>(count));
  return *this;
}

// Only shortens; a length beyond the current one is ignored, not padded.
CVxStringW& CVxStringW::TruncateAt(unsigned __int64 length) {
  qdr_internal::truncateAt(m_str, length);
  return *this;
}

// A null set trims spaces alone, so tabs stay; an empty set trims nothing. The set is read again
// after the left trim has shifted the text, so it must not point into this string.
CVxStringW& CVxStringW::Trim(const char16_t* set) {
  qdr_internal::trimLeft(m_str, set);
  qdr_internal::trimRight(m_str, set);
  return *this;
}

CVxStringW& CVxStringW::TrimLeft(const char16_t* set) {
  qdr_internal::trimLeft(m_str, set);
  return *this;
}

CVxStringW& CVxStringW::TrimRight(const char16_t* set) {
  qdr_internal::trimRight(m_str, set);
  return *this;
}

// Maps one unit to one unit with towlower in the current locale, so the length cannot change.
// MakeUpper works the same way with towupper.
CVxStringW& CVxStringW::MakeLower() {
  qdr_internal::makeLower(m_str);
  return *this;
}

CVxStringW& CVxStringW::MakeUpper() {
  qdr_internal::makeUpper(m_str);
  return *this;
}

int CVxStringW::Remove(char16_t ch) { return static_cast<int>(qdr_internal::removeAll(m_str, ch)); }

// Inserted text is not searched again: replacing "a" by "aa" in "aa" gives "aaaa" and returns 2. A
// null replacement deletes the matches; a null or empty search returns 0.
int CVxStringW::Replace(const char16_t* search, const char16_t* replacement) {
  return static_cast<int>(qdr_internal::replaceAll<char16_t, false>(m_str, search, replacement));
}

// Matches are located in a lowered copy whose indexes agree with the original, so the text between
// matches keeps its case.
int CVxStringW::ReplaceNoCase(const char16_t* search, const char16_t* replacement) {
  return static_cast<int>(qdr_internal::replaceAll<char16_t, true>(m_str, search, replacement));
}

CVxStringW& CVxStringW::ReplaceAt(int pos, int count, const char16_t* text) {
  // The range must lie wholly inside the string, since nothing is clamped: pos 4 with count 3 on
  // "abcdef" changes nothing. The sum is formed in 64 bits because pos + count could overflow int.
  // Null text deletes the range.
  if (count > 0 && pos >= 0 &&
      static_cast<unsigned long long>(pos) + static_cast<unsigned long long>(count) <= m_str.size())
    qdr_internal::replaceRange(m_str, static_cast<std::size_t>(pos), static_cast<std::size_t>(count), text);
  return *this;
}

// An empty string becomes a single backslash.
CVxStringW& CVxStringW::EndInSlash() {
  qdr_internal::endInSlash(m_str);
  return *this;
}

// --- formatting -----------------------------------------------------------

CVxStringW& CVxStringW::Format(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
  return *this;
}

CVxStringW& CVxStringW::FormatV(const char16_t* format, va_list args) {
  // Formatted aside first, so a format may take this string's own text.
  std::u16string out;
  // A failed format keeps the old text, while a null format leaves the side buffer empty and so
  // empties the string.
  if (format && VX_FormatAppendV(out, format, args) == VX_FORMAT_FAILED) return *this;
  m_str.swap(out);
  return *this;
}

// --- conversion and copying out -------------------------------------------

CVxStringW CVxStringW::FromStdStringUtf8(const std::string& utf8) {
  std::u16string out;
  if (!qdr_internal::appendUtf8Strict(out, utf8)) throw std::range_error("bad conversion");
  return CVxStringW(std::move(out));
}

std::string CVxStringW::ToStdStringUtf8() const {
  std::string out;
  if (!qdr_internal::appendUtf8(out, m_str, qdr_internal::LoneSurrogate::Refuse))
    throw std::range_error("bad conversion");
  return out;
}

// The size includes the terminator, and the result does not: "abcd" into 3 chars stores "ab" and
// returns 2. Units from 256 up become '?', so a surrogate pair gives two. A null buffer or a size
// of 0 or less writes nothing and returns 0.
__int64 CVxStringW::CopyToBufferA(char* buffer, __int64 size) const {
  return qdr_internal::copyToBuffer(m_str, buffer, size,
                                    [](char16_t u) { return u < 256 ? static_cast<char>(u) : '?'; });
}

// Same limits as CopyToBufferA, counted in units, so a short buffer can split a surrogate pair.
unsigned __int64 CVxStringW::CopyToBufferW(char16_t* buffer, __int64 size) const {
  return static_cast<unsigned __int64>(qdr_internal::copyToBuffer(m_str, buffer, size, [](char16_t u) { return u; }));
}

// --- free operators -------------------------------------------------------

CVxStringW operator+(const CVxStringW& left, const CVxStringW& right) {
  return CVxStringW(qdr_internal::concat<char16_t>(left.GetStdString(), right.GetStdString()));
}
// Null text on either side of these overloads counts as empty.
CVxStringW operator+(const CVxStringW& left, const char16_t* right) {
  return CVxStringW(qdr_internal::concat<char16_t>(left.GetStdString(), qdr_internal::viewOf(right)));
}
CVxStringW operator+(const char16_t* left, const CVxStringW& right) {
  return CVxStringW(qdr_internal::concat<char16_t>(qdr_internal::viewOf(left), right.GetStdString()));
}
// A NUL unit is appended like any other, because the view has a fixed length of 1.
CVxStringW operator+(const CVxStringW& left, char16_t right) {
  return CVxStringW(qdr_internal::concat<char16_t>(left.GetStdString(), std::u16string_view(&right, 1)));
}
CVxStringW operator+(char16_t left, const CVxStringW& right) {
  return CVxStringW(qdr_internal::concat<char16_t>(std::u16string_view(&left, 1), right.GetStdString()));
}

// With the text on the left the operands are swapped and the sign test reversed, so the null rule
// holds both ways: a non-empty string is less than null text, and null text is greater than it.
QDR_DEFINE_STRING_COMPARISONS(CVxStringW, char16_t)
