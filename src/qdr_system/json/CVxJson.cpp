// CVxJson.cpp - the text-backed JSON values, arrays and objects: building,
// the fixed text layout and the typed getters.
#include "qdr_system/json/CVxJson.h"

#include "json/JsonText.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <utility>

namespace json = qdr_internal::json;

namespace {

// Both containers' multi-line layouts use this CR LF; hasLineFeed only has to look for the LF to
// notice a nested text that was laid out this way.
constexpr char16_t kLineBreak[] = u"\r\n";

// Decides the layout of a container with one item. A line feed inside a string built by
// CVxJsonValue does not count, as it was escaped to the two units \n before it was stored.
bool hasLineFeed(const CVxStringW& text) { return text.Find(u'\n') >= 0; }

// The text of a finite double: "%lf" when it reads back to the same bits,
// else the shortest text that does.
CVxStringW doubleText(double value) {
  // 0.5 gives "0.500000". 1e-7 would print as "0.000000" and read back as 0, so it takes the
  // shortest text instead.
  std::u16string text;
  qdr_internal::w32::AppendRoundTripDouble(text, value, u"%.6f", qdr_internal::w32::RoundTripFallback::Shortest);
  return CVxStringW(std::move(text));
}

// Member names are kept without quotes and are escaped only here, on output. appendEscaped leaves
// complete escape sequences as they stand, so a name that was read from a JSON text with its
// escapes is not escaped twice.
void appendQuoted(std::u16string& out, const CVxStringW& text) {
  out.push_back(u'"');
  json::appendEscaped(out, text.GetString(), static_cast<std::size_t>(text.GetLength()));
  out.push_back(u'"');
}

}  // namespace

// --- CVxJson ---------------------------------------------------------------

CVxJson::CVxJson() = default;
CVxJson::CVxJson(const CVxJson& other) = default;
CVxJson::CVxJson(CVxJson&& other) noexcept = default;
CVxJson& CVxJson::operator=(const CVxJson& other) = default;
CVxJson& CVxJson::operator=(CVxJson&& other) noexcept = default;
CVxJson::~CVxJson() = default;

// The base answers as a null, empty value. Its typed queries return false and leave their outputs
// untouched, so a subclass overrides just those its own kind can answer.
bool CVxJson::isNull() const { return true; }
bool CVxJson::isEmpty() const { return true; }
bool CVxJson::isBool(bool*) const { return false; }
bool CVxJson::isDouble(double*) const { return false; }
bool CVxJson::isInteger(int*) const { return false; }
bool CVxJson::isString(CVxStringW*) const { return false; }
bool CVxJson::isArray(int*) const { return false; }
bool CVxJson::isObject(std::vector<CVxStringW>*) const { return false; }
// No index is checked here: a value that is no array returns false for any index, whereas
// CVxJsonArray throws on a bad one.
bool CVxJson::isItemAtIndexNull(int) const { return false; }
bool CVxJson::isItemAtIndexBool(int, bool*) const { return false; }
bool CVxJson::isItemAtIndexDouble(int, double*) const { return false; }
bool CVxJson::isItemAtIndexInteger(int, int*) const { return false; }
bool CVxJson::isItemAtIndexString(int, CVxStringW*) const { return false; }
bool CVxJson::isItemAtIndexArray(int, CVxJsonArray*) const { return false; }
bool CVxJson::isItemAtIndexObject(int, CVxJsonObject*) const { return false; }
bool CVxJson::isItemWithNameNull(const CVxStringW&) const { return false; }
bool CVxJson::isItemWithNameBool(const CVxStringW&, bool*) const { return false; }
bool CVxJson::isItemWithNameDouble(const CVxStringW&, double*) const { return false; }
bool CVxJson::isItemWithNameInteger(const CVxStringW&, int*) const { return false; }
bool CVxJson::isItemWithNameString(const CVxStringW&, CVxStringW*) const { return false; }
bool CVxJson::isItemWithNameArray(const CVxStringW&, CVxJsonArray*) const { return false; }
bool CVxJson::isItemWithNameObject(const CVxStringW&, CVxJsonObject*) const { return false; }

// The parsers write this text when they meet malformed input and do not reset it on success. A
// text found here may therefore stem from an earlier call, and a mere mismatch of kind (a number
// asked for as a bool) leaves none.
CVxStringW CVxJson::errorString() const { return m_wsErrorText; }

void CVxJson::setErrorString(const char16_t* text) { m_wsErrorText = text; }

// The parsers return the matched length, 0 for another kind and, for numbers and strings, -1 for
// malformed text. The match starts at position 0 without skipping white space, ignores letter
// case, and does not look at what follows the value.
bool CVxJson::isStringNull(const CVxStringW& text) const {
  return parseFinalNull(text, 0, nullptr, &m_wsErrorText) > 0;
}

bool CVxJson::isStringBool(const CVxStringW& text, bool* value) const {
  return parseFinalBool(text, 0, nullptr, value, &m_wsErrorText) > 0;
}

// Whole numbers match too, so "5" answers both as a double and as an integer.
bool CVxJson::isStringDouble(const CVxStringW& text, double* value) const {
  return parseFinalNumber(text, 0, nullptr, value, nullptr, &m_wsErrorText) > 0;
}

// Needs a number without fraction or exponent that also fits an int: "1.0" and "1e3" fail on the
// integer flag, "2147483648" in the conversion. The output is written only on success.
bool CVxJson::isStringInteger(const CVxStringW& text, int* value) const {
  bool integer = false;
  const int length = parseFinalNumber(text, 0, nullptr, nullptr, &integer, &m_wsErrorText);
  return length > 0 && integer && json::integerValue(text.GetString(), length, value);
}

// The output gets the units between the quotes with their escapes undecoded: a stored \n arrives
// as a backslash and an n.
bool CVxJson::isStringString(const CVxStringW& text, CVxStringW* value) const {
  return parseFinalString(text, 0, nullptr, value, &m_wsErrorText) > 0;
}

// Items are appended to those the target already holds, and a failed read takes them off again.
// With a null target only the first non-white unit is tested, so true does not yet mean that the
// whole array is well formed.
bool CVxJson::isStringArray(const CVxStringW& text, CVxJsonArray* value) const {
  return readArrayFromString(text, value, &m_wsErrorText);
}

// Members are added to the target's own; a name it already holds keeps its old value. A null
// target limits the test to the opening brace.
bool CVxJson::isStringObject(const CVxStringW& text, CVxJsonObject* value) const {
  return readObjectFromString(text, value, &m_wsErrorText);
}

// --- CVxJsonValue ----------------------------------------------------------

CVxJsonValue::CVxJsonValue() : m_wsText(u"null") {}
CVxJsonValue::CVxJsonValue(std::nullptr_t) : CVxJsonValue() {}
CVxJsonValue::CVxJsonValue(bool value) : m_wsText(value ? u"true" : u"false") {}
CVxJsonValue::CVxJsonValue(int value) { m_wsText.AddInt(value); }

// Only the text is kept, so the kind can change on the way back: 2.0 is stored as "2.000000" and
// is no integer to isInteger, and a NaN reads back as null, not as a double.
CVxJsonValue::CVxJsonValue(double value) {
  m_wsText = std::isfinite(value) ? doubleText(value) : CVxStringW(u"null");  // JSON has no NaN or infinity
}

// A null pointer makes the JSON value null, not an empty string. Text that already holds complete
// escape sequences keeps them; a lone backslash is doubled.
CVxJsonValue::CVxJsonValue(const char16_t* text) {
  if (!text) {
    m_wsText = u"null";
    return;
  }
  std::u16string quoted;
  const std::size_t length = std::char_traits<char16_t>::length(text);
  // Room for the text and its two quotes; each escape makes the string grow past it.
  quoted.reserve(length + 2);
  quoted.push_back(u'"');
  json::appendEscaped(quoted, text, length);
  quoted.push_back(u'"');
  m_wsText = std::move(quoted);
}

CVxJsonValue::CVxJsonValue(const CVxJsonValue& other) = default;
// The base constructor moves only the base part out of other, so its m_wsText is still intact for
// the second move.
CVxJsonValue::CVxJsonValue(CVxJsonValue&& other) noexcept
    : CVxJson(std::move(other)), m_wsText(std::move(other.m_wsText)) {}
CVxJsonValue& CVxJsonValue::operator=(const CVxJsonValue& other) = default;
CVxJsonValue& CVxJsonValue::operator=(CVxJsonValue&& other) noexcept {
  CVxJson::operator=(std::move(other));
  m_wsText = std::move(other.m_wsText);
  return *this;
}
CVxJsonValue::~CVxJsonValue() = default;

// Each getter parses the stored text anew, and any error message lands in this value's own error
// text.
bool CVxJsonValue::isNull() const { return isStringNull(m_wsText); }
// A null value is not empty: it holds the four units of "null".
bool CVxJsonValue::isEmpty() const { return m_wsText.IsEmpty(); }
bool CVxJsonValue::isBool(bool* value) const { return isStringBool(m_wsText, value); }
bool CVxJsonValue::isDouble(double* value) const { return isStringDouble(m_wsText, value); }
bool CVxJsonValue::isInteger(int* value) const { return isStringInteger(m_wsText, value); }
bool CVxJsonValue::isString(CVxStringW* value) const { return isStringString(m_wsText, value); }
CVxStringW CVxJsonValue::toString() const { return m_wsText; }

// --- CVxJsonArray ----------------------------------------------------------

CVxJsonArray::CVxJsonArray() = default;
// Makes an array with the item as its one element. An argument that is itself a CVxJsonArray picks
// the copy constructor instead; nesting it takes addItem.
CVxJsonArray::CVxJsonArray(const CVxJson& item) { addItem(item); }
CVxJsonArray::CVxJsonArray(const CVxJsonArray& other) = default;
CVxJsonArray::CVxJsonArray(CVxJsonArray&& other) noexcept
    : CVxJson(std::move(other)), m_items(std::move(other.m_items)) {
  other.m_items.clear();
}
CVxJsonArray& CVxJsonArray::operator=(const CVxJsonArray& other) = default;
CVxJsonArray& CVxJsonArray::operator=(CVxJsonArray&& other) noexcept {
  CVxJson::operator=(std::move(other));
  m_items = std::move(other.m_items);
  // A vector that was assigned from by move is left in an unspecified state; clearing it makes the
  // source a usable empty array.
  other.m_items.clear();
  return *this;
}
CVxJsonArray::~CVxJsonArray() = default;

// Stores the item's text as of now, so later changes to the item do not show here. The text is
// complete before the vector grows, so an array can be added to itself: [] becomes [[]].
void CVxJsonArray::addItem(const CVxJson& item) { m_items.push_back(item.toString()); }
int CVxJsonArray::itemCount() const { return static_cast<int>(m_items.size()); }

// The indexed getters all come through here, so a bad index throws instead of returning false. The
// reference holds only until the items change.
const CVxStringW& CVxJsonArray::itemAt(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= m_items.size())
    throw std::out_of_range("invalid vector subscript");
  return m_items[static_cast<std::size_t>(index)];
}

bool CVxJsonArray::isEmpty() const { return m_items.empty(); }

bool CVxJsonArray::isArray(int* count) const {
  if (count) *count = itemCount();
  return true;
}

bool CVxJsonArray::isItemAtIndexNull(int index) const { return isStringNull(itemAt(index)); }
bool CVxJsonArray::isItemAtIndexBool(int index, bool* value) const { return isStringBool(itemAt(index), value); }
bool CVxJsonArray::isItemAtIndexDouble(int index, double* value) const { return isStringDouble(itemAt(index), value); }
bool CVxJsonArray::isItemAtIndexInteger(int index, int* value) const { return isStringInteger(itemAt(index), value); }
bool CVxJsonArray::isItemAtIndexString(int index, CVxStringW* value) const {
  return isStringString(itemAt(index), value);
}
// The item's text is passed by reference, so value may be this very array; readArrayFromString
// detects that case and gathers the new items apart.
bool CVxJsonArray::isItemAtIndexArray(int index, CVxJsonArray* value) const {
  return isStringArray(itemAt(index), value);
}
bool CVxJsonArray::isItemAtIndexObject(int index, CVxJsonObject* value) const {
  return isStringObject(itemAt(index), value);
}

// One single-line item stays on the line, as in [1]. Items 1 and 2 give "[", "1,", " 2" and "]" on
// four lines, with a space before each item but the first. Nested texts go in as they are;
// indenting by depth is left to reformat.
CVxStringW CVxJsonArray::toString() const {
  if (m_items.empty()) return CVxStringW(u"[]");
  if (m_items.size() == 1 && !hasLineFeed(m_items.front())) return u"[" + m_items.front() + u"]";
  // 6 covers the brackets and two line breaks, 4 per item the comma, line break and space. For
  // items 1 and 2 that reserves 16 units, of which 12 are used, as the first item has no
  // separator.
  std::size_t size = 6;
  for (const CVxStringW& item : m_items) size += static_cast<std::size_t>(item.GetLength()) + 4;
  std::u16string out;
  out.reserve(size);
  out.append(u"[").append(kLineBreak).append(m_items.front().GetView());
  for (std::size_t i = 1; i < m_items.size(); ++i)
    out.append(u",").append(kLineBreak).append(u" ").append(m_items[i].GetView());
  out.append(kLineBreak).append(u"]");
  return CVxStringW(std::move(out));
}

// --- CVxJsonObject ---------------------------------------------------------

CVxJsonObject::CVxJsonObject() = default;

CVxJsonObject::CVxJsonObject(const CVxStringW& name, const CVxJson& value) { addItem(name, value); }

// addItem's result is dropped, so of two equal names the first one's value stays.
CVxJsonObject::CVxJsonObject(const CVxStringW& name1, const CVxJson& value1, const CVxStringW& name2,
                             const CVxJson& value2) {
  addItem(name1, value1);
  addItem(name2, value2);
}

CVxJsonObject::CVxJsonObject(const CVxStringW& name1, const CVxJson& value1, const CVxStringW& name2,
                             const CVxJson& value2, const CVxStringW& name3, const CVxJson& value3) {
  addItem(name1, value1);
  addItem(name2, value2);
  addItem(name3, value3);
}

CVxJsonObject::CVxJsonObject(const CVxJsonObject& other) = default;
CVxJsonObject::CVxJsonObject(CVxJsonObject&& other) noexcept
    : CVxJson(std::move(other)), m_members(std::move(other.m_members)) {
  other.m_members.clear();
}
CVxJsonObject& CVxJsonObject::operator=(const CVxJsonObject& other) = default;
CVxJsonObject& CVxJsonObject::operator=(CVxJsonObject&& other) noexcept {
  CVxJson::operator=(std::move(other));
  m_members = std::move(other.m_members);
  other.m_members.clear();
  return *this;
}
CVxJsonObject::~CVxJsonObject() = default;

// Never replaces a value: a name already present returns false and keeps its old text.
bool CVxJsonObject::addItem(const CVxStringW& name, const CVxJson& value) {
  const CVxStringW key(name);  // the copy ends at the first NUL, as comparisons do
  const auto found = m_members.lower_bound(key);
  // lower_bound gives the first name not less than the key, so if the key is not less than it
  // either, they are equal. With a and c stored, b finds c, counts as new, and c's position serves
  // as the insertion hint.
  if (found != m_members.end() && !(key.GetView() < found->first.GetView())) return false;
  m_members.emplace_hint(found, key, value.toString());
  return true;
}

// A missing name gives false without an error text, just like a member of another kind.
template <class Test>
bool CVxJsonObject::onMember(const CVxStringW& name, Test test) const {
  const std::u16string_view view = name.GetView();
  // Cuts the name at its first NUL to match the keys addItem stores; without a NUL, find returns
  // npos and substr keeps the whole name.
  const auto found = m_members.find(view.substr(0, view.find(u'\0')));
  return found != m_members.end() && test(found->second);
}

bool CVxJsonObject::isEmpty() const { return m_members.empty(); }

// The list is replaced, not extended, and follows the map's order rather than the order of adding.
bool CVxJsonObject::isObject(std::vector<CVxStringW>* names) const {
  if (names) {
    names->clear();
    names->reserve(m_members.size());
    for (const auto& member : m_members) names->push_back(member.first);
  }
  return true;
}

bool CVxJsonObject::isItemWithNameNull(const CVxStringW& name) const {
  return onMember(name, [&](const CVxStringW& text) { return isStringNull(text); });
}
bool CVxJsonObject::isItemWithNameBool(const CVxStringW& name, bool* value) const {
  return onMember(name, [&](const CVxStringW& text) { return isStringBool(text, value); });
}
bool CVxJsonObject::isItemWithNameDouble(const CVxStringW& name, double* value) const {
  return onMember(name, [&](const CVxStringW& text) { return isStringDouble(text, value); });
}
bool CVxJsonObject::isItemWithNameInteger(const CVxStringW& name, int* value) const {
  return onMember(name, [&](const CVxStringW& text) { return isStringInteger(text, value); });
}
bool CVxJsonObject::isItemWithNameString(const CVxStringW& name, CVxStringW* value) const {
  return onMember(name, [&](const CVxStringW& text) { return isStringString(text, value); });
}
bool CVxJsonObject::isItemWithNameArray(const CVxStringW& name, CVxJsonArray* value) const {
  return onMember(name, [&](const CVxStringW& text) { return isStringArray(text, value); });
}
bool CVxJsonObject::isItemWithNameObject(const CVxStringW& name, CVxJsonObject* value) const {
  return onMember(name, [&](const CVxStringW& text) { return isStringObject(text, value); });
}

// Same choice of layouts as for arrays: {"a" : 1} on one line, but several members, or one whose
// value holds a line feed, take a line each. Later members get no leading space here.
CVxStringW CVxJsonObject::toString() const {
  if (m_members.empty()) return CVxStringW(u"{}");
  const auto first = m_members.begin();
  std::u16string out;
  if (m_members.size() == 1 && !hasLineFeed(first->second)) {
    out.reserve(static_cast<std::size_t>(first->first.GetLength() + first->second.GetLength()) + 8);
    out.push_back(u'{');
    appendQuoted(out, first->first);
    // push_back returns nothing, so it has to end the chain.
    out.append(u" : ").append(first->second.GetView()).push_back(u'}');
    return CVxStringW(std::move(out));
  }
  // 6 covers the braces and two line breaks; 8 per member covers two quotes, " : ", the comma and
  // a line break. Escapes in names are not counted and may make the string grow.
  std::size_t size = 6;
  for (const auto& member : m_members)
    size += static_cast<std::size_t>(member.first.GetLength() + member.second.GetLength()) + 8;
  out.reserve(size);
  out.append(u"{").append(kLineBreak);
  for (auto it = first; it != m_members.end(); ++it) {
    // Writing the separator before each member but the first leaves no trailing comma, which
    // readObjectFromString would reject.
    if (it != first) out.append(u",").append(kLineBreak);
    appendQuoted(out, it->first);
    out.append(u" : ").append(it->second.GetView());
  }
  out.append(kLineBreak).append(u"}");
  return CVxStringW(std::move(out));
}
