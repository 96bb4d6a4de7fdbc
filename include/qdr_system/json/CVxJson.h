// CVxJson.h - JSON held as text: values, arrays and objects built bottom-up,
// rendered in one fixed layout, re-indented, and read item by item.
//
// Nothing is parsed in advance. A value keeps its JSON text, an array the text
// of each item, an object the text of each member under its name (held
// without quotes, escapes undecoded). The typed getters parse the text they
// are asked about when they are asked; a nested array or object is read out of
// an item's text into the caller's array or object on demand.
//
// What a caller must know:
// - Every text handed to the readers and getters may be outside input: any
//   text gives a result (false, 0, -1 or an empty text), never a crash, a
//   hang or a read past the text. Nothing recurses; nesting is only counted.
// - Strings come out of the getters as written between the quotes: escape
//   sequences stay undecoded ("a\nb" gives a, backslash, n, b).
// - Each object keeps the message of its last failed parse in an error text
//   that the const getters write too: one object is used by one thread at a
//   time. The static functions keep no state and may run on any thread.
// - The only exception of the classes' own is the std::out_of_range
//   ("invalid vector subscript") of CVxJsonArray's index getters for an index
//   outside the array; std::bad_alloc passes through.
// - Texts of 2^31 code units or more are refused (the readers give false).
// - A reader that fails leaves its target as it was; one that succeeds adds
//   to what the target held.
#pragma once

#include "qdr_system/core/VxDefs.h"
#include "qdr_system/strings/CVxStringW.h"

#include <cstddef>
#include <map>
#include <string_view>
#include <vector>

class CVxJsonArray;
class CVxJsonObject;
namespace qdr_internal {
struct JsonTesting;  // CVxJson_testing.h
}

// The common base: the error text, the virtual getters with their neutral
// answers (an array or object is "null" for isNull, a value is neither array
// nor object), and the static parse functions.
class QDR_API CVxJson {
 public:
  virtual ~CVxJson();

  virtual bool isNull() const;
  virtual bool isEmpty() const;
  // Each output pointer may be null: then only the test is made. An output is
  // written only when the test succeeds.
  virtual bool isBool(bool* value) const;
  virtual bool isDouble(double* value) const;
  // Fails (output untouched) for a number with a fraction or an exponent and
  // for one outside the int range.
  virtual bool isInteger(int* value) const;
  // The code units between the quotes, escapes undecoded.
  virtual bool isString(CVxStringW* value) const;
  // An array answers true with its item count.
  virtual bool isArray(int* count) const;
  // An object answers true and replaces the vector's content by its member
  // names in map order.
  virtual bool isObject(std::vector<CVxStringW>* names) const;

  // The item tests of an array; they throw std::out_of_range("invalid vector
  // subscript") for a negative index or one at or after the item count.
  // Array and object outputs receive the nested items or members in addition
  // to what they hold (nothing is emptied first); a failed read adds nothing.
  virtual bool isItemAtIndexNull(int index) const;
  virtual bool isItemAtIndexBool(int index, bool* value) const;
  virtual bool isItemAtIndexDouble(int index, double* value) const;
  virtual bool isItemAtIndexInteger(int index, int* value) const;
  virtual bool isItemAtIndexString(int index, CVxStringW* value) const;
  virtual bool isItemAtIndexArray(int index, CVxJsonArray* value) const;
  virtual bool isItemAtIndexObject(int index, CVxJsonObject* value) const;

  // The member tests of an object; false for a name that is not a member.
  virtual bool isItemWithNameNull(const CVxStringW& name) const;
  virtual bool isItemWithNameBool(const CVxStringW& name, bool* value) const;
  virtual bool isItemWithNameDouble(const CVxStringW& name, double* value) const;
  virtual bool isItemWithNameInteger(const CVxStringW& name, int* value) const;
  virtual bool isItemWithNameString(const CVxStringW& name, CVxStringW* value) const;
  virtual bool isItemWithNameArray(const CVxStringW& name, CVxJsonArray* value) const;
  virtual bool isItemWithNameObject(const CVxStringW& name, CVxJsonObject* value) const;

  // The JSON text in the fixed layout: several-line containers separated by
  // CR LF, nested texts not indented (reformat indents them).
  virtual CVxStringW toString() const = 0;

  // Lines deeper than this get the indentation of this level from reformat:
  // the indentation of every line grows with its depth, so a deep text would
  // otherwise cost depth × lines (a 1 MB text gave a 1.2 GB result); texts
  // nested no deeper are indented in full.
  static constexpr int kMaxIndentLevel = 64;

  // Reads the array text (white space before "[" is skipped) and appends its
  // items' texts to the target, nested arrays and objects measured but not
  // checked. With a null target: whether the first non-white unit is "[".
  // "[ ]" is an empty array (true, nothing added). On a failure: false, the
  // message in `error` (when not null), and the target as it was. Text after
  // the closing "]" is not looked at. A text nesting deeper than
  // kMaxTreeDepth (arrays and objects together, this array the first level)
  // is refused with "Nesting too deep", so walking a text through the
  // getters, which copies each level's rest, costs at most depth × size.
  static bool readArrayFromString(const CVxStringW& text, CVxJsonArray* target, CVxStringW* error);
  // The same for an object text. A member whose name the target already
  // holds (from before or earlier in the text) keeps its first value; a later
  // value of that name is only measured, never checked.
  static bool readObjectFromString(const CVxStringW& text, CVxJsonObject* target, CVxStringW* error);
  // Re-indents a text that has its line breaks (as toString writes them):
  // after each LF the white space is dropped and (depth × width) blanks are
  // added, one level less before a closing "}" or "]", the depth taken as at
  // most kMaxIndentLevel; a width below 1 adds none. Gives an empty text, with
  // the message in `error`, for an unmatched closer ("Unballanced braces",
  // "Unballanced brackets"), a bad string (its message) or a result of 2^31
  // code units or more ("Result too large").
  static CVxStringW reformat(const CVxStringW& text, CVxStringW* error, int width);

 protected:
  CVxJson();
  // Copies take the other's error text; moves take it over.
  CVxJson(const CVxJson& other);
  CVxJson(CVxJson&& other) noexcept;
  CVxJson& operator=(const CVxJson& other);
  CVxJson& operator=(CVxJson&& other) noexcept;

  CVxStringW errorString() const;
  // A null text empties the error text.
  void setErrorString(const char16_t* text);

  // The tests of the getters, applied to any text, with this object's error
  // text receiving the parse messages. The scalar tests read from the text's
  // first unit (no white space skipped) and ignore what follows the value.
  bool isStringNull(const CVxStringW& text) const;
  bool isStringBool(const CVxStringW& text, bool* value) const;
  bool isStringDouble(const CVxStringW& text, double* value) const;
  bool isStringInteger(const CVxStringW& text, int* value) const;
  bool isStringString(const CVxStringW& text, CVxStringW* value) const;
  bool isStringArray(const CVxStringW& text, CVxJsonArray* value) const;
  bool isStringObject(const CVxStringW& text, CVxJsonObject* value) const;

  // The parse functions measure the value at a position: its length in code
  // units (> 0), 0 when it is not a value of that kind, -1 when it begins like
  // one but is malformed (the message then goes to `error` when not null). A
  // position outside the text reads as NUL, which begins no value. Outputs are
  // written only on success; `raw` receives the value as written.
  static int parseWhitespaces(const CVxStringW& text, int position);
  // "null" in any letter case: 4 or 0.
  static int parseFinalNull(const CVxStringW& text, int position, CVxStringW* raw, CVxStringW* error);
  // "true" or "false" in any letter case: 4, 5 or 0.
  static int parseFinalBool(const CVxStringW& text, int position, CVxStringW* raw, bool* value, CVxStringW* error);
  // A JSON number; `isInteger` tells whether it has neither fraction nor
  // exponent. A value past the double range reads as ±infinity, one below it
  // as ±0.
  static int parseFinalNumber(const CVxStringW& text, int position, CVxStringW* raw, double* value, bool* isInteger,
                              CVxStringW* error);
  // A string up to its next unescaped quote, escapes checked but not decoded;
  // `raw` gets it with the quotes, `value` without.
  static int parseFinalString(const CVxStringW& text, int position, CVxStringW* raw, CVxStringW* value,
                              CVxStringW* error);
  // "[" through its matching "]" (strings skipped whole, content unchecked);
  // -1 with "Nesting too deep" past kMaxTreeDepth levels of arrays and
  // objects, as for every measured value.
  static int parseArray(const CVxStringW& text, int position, CVxStringW* raw, CVxStringW* error);
  // "{" through its matching "}".
  static int parseObject(const CVxStringW& text, int position, CVxStringW* raw, CVxStringW* error);
  // The first of null, bool, number, string, object and array found at the
  // position: its length, or 0 (a malformed value leaves its message).
  static int parseValue(const CVxStringW& text, int position, CVxStringW* raw, CVxStringW* error);
  // level × width blanks (computed in 64 bits); empty when the product is
  // below 1 or not below 2^31.
  static CVxStringW makeIndentWithSpaces(int level, int width);

 private:
  // The message of the last failed parse made through this object. Emptied
  // only by setErrorString and assignment.
  mutable CVxStringW m_wsErrorText;
};

// One value: null, a bool, a number or a string.
class QDR_API CVxJsonValue : public CVxJson {
 public:
  // "null".
  CVxJsonValue();
  CVxJsonValue(std::nullptr_t);
  // "true" or "false".
  CVxJsonValue(bool value);
  // Decimal digits.
  CVxJsonValue(int value);
  // Six digits after the point ("C" locale, 1.5 gives 1.500000) when that text
  // reads back to the same double, else the shortest text that does (1e-07);
  // NaN and the infinities give "null".
  CVxJsonValue(double value);
  // The text as JSON string content between double quotes: units that would
  // break the string are escaped ('"', controls, lone surrogates, a backslash
  // that begins no valid escape), while valid escapes stay as written, so a
  // text the getters handed out, or one the caller escaped, goes back
  // unchanged. A backslash meant literally before one of " \ / b f n r t u
  // must be doubled by the caller (C:\\new, not C:\new). A null text gives "null".
  CVxJsonValue(const char16_t* text);
  // Narrow and 32-bit texts and single characters would otherwise become bool or int.
  CVxJsonValue(const char* text) = delete;
  CVxJsonValue(const wchar_t* text) = delete;
  CVxJsonValue(char value) = delete;
  CVxJsonValue(char16_t value) = delete;
  CVxJsonValue(wchar_t value) = delete;
  CVxJsonValue(const CVxJsonValue& other);
  // The other is left with an empty text.
  CVxJsonValue(CVxJsonValue&& other) noexcept;
  CVxJsonValue& operator=(const CVxJsonValue& other);
  CVxJsonValue& operator=(CVxJsonValue&& other) noexcept;
  ~CVxJsonValue() override;

  bool isNull() const override;
  // True only for an empty text (a moved-from value); "null" is not empty.
  bool isEmpty() const override;
  bool isBool(bool* value) const override;
  bool isDouble(double* value) const override;
  bool isInteger(int* value) const override;
  bool isString(CVxStringW* value) const override;
  CVxStringW toString() const override;

 private:
  CVxStringW m_wsText;
};

// An ordered list of item texts.
class QDR_API CVxJsonArray : public CVxJson {
 public:
  CVxJsonArray();
  // One item: the given object's toString(). (A CVxJsonArray argument picks the
  // copy constructor; nest arrays with addItem.)
  explicit CVxJsonArray(const CVxJson& item);
  CVxJsonArray(const CVxJsonArray& other);
  // The other is left without items.
  CVxJsonArray(CVxJsonArray&& other) noexcept;
  CVxJsonArray& operator=(const CVxJsonArray& other);
  CVxJsonArray& operator=(CVxJsonArray&& other) noexcept;
  ~CVxJsonArray() override;

  // Appends the item's toString() as the new last item.
  void addItem(const CVxJson& item);
  int itemCount() const;

  bool isEmpty() const override;
  bool isArray(int* count) const override;
  bool isItemAtIndexNull(int index) const override;
  bool isItemAtIndexBool(int index, bool* value) const override;
  bool isItemAtIndexDouble(int index, double* value) const override;
  bool isItemAtIndexInteger(int index, int* value) const override;
  bool isItemAtIndexString(int index, CVxStringW* value) const override;
  bool isItemAtIndexArray(int index, CVxJsonArray* value) const override;
  bool isItemAtIndexObject(int index, CVxJsonObject* value) const override;
  // "[]" without items; "[item]" for one item without LF; else "[", CR LF and
  // the items separated by ",", CR LF and one blank, then CR LF and "]".
  CVxStringW toString() const override;

 private:
  friend class CVxJson;  // the reader appends items
  friend struct qdr_internal::JsonTesting;
  const CVxStringW& itemAt(int index) const;

  std::vector<CVxStringW> m_items;
};

// Members: name to JSON text, ordered by CVxStringW's operator<.
class QDR_API CVxJsonObject : public CVxJson {
 public:
  CVxJsonObject();
  // The pairs added in order with addItem: a repeated name keeps its first value.
  CVxJsonObject(const CVxStringW& name, const CVxJson& value);
  CVxJsonObject(const CVxStringW& name1, const CVxJson& value1, const CVxStringW& name2, const CVxJson& value2);
  CVxJsonObject(const CVxStringW& name1, const CVxJson& value1, const CVxStringW& name2, const CVxJson& value2,
                const CVxStringW& name3, const CVxJson& value3);
  CVxJsonObject(const CVxJsonObject& other);
  // The other is left without members.
  CVxJsonObject(CVxJsonObject&& other) noexcept;
  CVxJsonObject& operator=(const CVxJsonObject& other);
  CVxJsonObject& operator=(CVxJsonObject&& other) noexcept;
  ~CVxJsonObject() override;

  // Adds the member with the value's toString() unless the name is present
  // (then nothing changes and the result is false).
  bool addItem(const CVxStringW& name, const CVxJson& value);

  bool isEmpty() const override;
  bool isObject(std::vector<CVxStringW>* names) const override;
  bool isItemWithNameNull(const CVxStringW& name) const override;
  bool isItemWithNameBool(const CVxStringW& name, bool* value) const override;
  bool isItemWithNameDouble(const CVxStringW& name, double* value) const override;
  bool isItemWithNameInteger(const CVxStringW& name, int* value) const override;
  bool isItemWithNameString(const CVxStringW& name, CVxStringW* value) const override;
  bool isItemWithNameArray(const CVxStringW& name, CVxJsonArray* value) const override;
  bool isItemWithNameObject(const CVxStringW& name, CVxJsonObject* value) const override;
  // "{}" without members; {"name" : text} for one member without LF; else
  // "{", CR LF, the members separated by ",", CR LF, then CR LF and "}".
  // Names are written between quotes with the escaping of CVxJsonValue's
  // text constructor (names read from a text pass unchanged).
  CVxStringW toString() const override;

 private:
  friend class CVxJson;  // the reader adds members
  friend struct qdr_internal::JsonTesting;
  // The test applied to the member's text; false for a name that is not a member.
  template <class Test>
  bool onMember(const CVxStringW& name, Test test) const;

  // The order of CVxStringW's operator< (code units up to the first NUL),
  // without a call per comparison: names are stored cut at their first NUL,
  // and lookups cut theirs.
  struct NameLess {
    using is_transparent = void;
    bool operator()(const CVxStringW& a, const CVxStringW& b) const noexcept { return a.GetView() < b.GetView(); }
    bool operator()(const CVxStringW& a, std::u16string_view b) const noexcept { return a.GetView() < b; }
    bool operator()(std::u16string_view a, const CVxStringW& b) const noexcept { return a < b.GetView(); }
  };
  using Members = std::map<CVxStringW, CVxStringW, NameLess>;

  Members m_members;
};
