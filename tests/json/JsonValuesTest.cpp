// JsonValuesTest.cpp - building values, arrays and objects, their text
// layout, and the typed getters.
#include "JsonTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <stdexcept>

using namespace json_test;

namespace {

// Builds JSON values, arrays and objects, or reads them from literal text, and checks the text
// they produce and the answers of their typed getters. Containers hold each item or member as JSON
// text, so a getter parses that text when it is called, and a fault inside nested content shows up
// only then. Several tests walk a table of rows that pair an input with its expected result. The
// Parser, Array and Object wrappers make the stored error text readable. That text outlives the
// call that set it, so the order of calls matters wherever a test looks at it.
struct ValueText {
  CVxJsonValue value;
  std::u16string text;
};

}  // namespace

// Doubles are written with six decimals when that text reads back as the same value: 0.1 gives
// 0.100000. One third would give 0.333333, which is another double, and 1e-7 would give 0.000000,
// so those rows expect a form with more digits or an exponent.
TEST(JsonValue, ScalarTexts) {
  // JSON has no number form for NaN or the infinities, so the last three rows expect null.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const ValueText rows[] = {
      {CVxJsonValue(), u"null"},
      {CVxJsonValue(nullptr), u"null"},
      {CVxJsonValue(static_cast<const char16_t*>(nullptr)), u"null"},
      {CVxJsonValue(true), u"true"},
      {CVxJsonValue(false), u"false"},
      {CVxJsonValue(-3), u"-3"},
      {CVxJsonValue(INT_MIN), u"-2147483648"},
      {CVxJsonValue(1.5), u"1.500000"},
      {CVxJsonValue(-0.0), u"-0.000000"},
      {CVxJsonValue(0.1), u"0.100000"},
      {CVxJsonValue(1e15), u"1000000000000000.000000"},
      // No six-digit text reads back: the shortest one does.
      {CVxJsonValue(1e-7), u"1e-07"},
      {CVxJsonValue(1.0 / 3), u"0.3333333333333333"},
      {CVxJsonValue(5e-324), u"5e-324"},
      {CVxJsonValue(nan), u"null"},
      {CVxJsonValue(inf), u"null"},
      {CVxJsonValue(-inf), u"null"},
  };
  for (const ValueText& row : rows) EXPECT_EQ(row.value.toString().GetStdString(), row.text);
  // 1e300 keeps its "%lf" text, all 301 integer digits of it.
  const CVxStringW big = CVxJsonValue(1e300).toString();
  // The 7 units after the integer digits are the decimal point and six decimals.
  EXPECT_EQ(big.GetLength(), 301u + 7u);
  double back = 0;
  // The long text must read back as exactly 1e300, so the comparison below uses no tolerance.
  // Starting from 0 shows that the getter really wrote its output.
  EXPECT_TRUE(CVxJsonValue(1e300).isDouble(&back));
  EXPECT_EQ(back, 1e300);
}

// A backslash sequence that is already a valid JSON escape passes through, and whatever would end
// or break the string is escaped. The input x","admin":true has its three quotes escaped and so
// stays one string instead of adding a member to an object around it. A caller who means a literal
// backslash followed by n must therefore double the backslash.
TEST(JsonValue, StringTextsAreEscapedWhereTheyWouldBreak) {
  const struct {
    std::u16string input;
    std::u16string text;
  } rows[] = {
      {u"plain", u"\"plain\""},
      {u"", u"\"\""},
      {u"a\"b", u"\"a\\\"b\""},
      {u"x\",\"admin\":true", u"\"x\\\",\\\"admin\\\":true\""},
      {u"C:\\dir", u"\"C:\\\\dir\""},  // \d begins no escape
      {u"a\\nb", u"\"a\\nb\""},        // a valid escape stays as written
      {u"\\\\", u"\"\\\\\""},          // one escaped backslash
      {u"\\u00e9 \\uD83D\\ude00", u"\"\\u00e9 \\uD83D\\ude00\""},
      {u"\\u12", u"\"\\\\u12\""},  // too few hex digits
      {u"end\\", u"\"end\\\\\""},
      {u"\n\r\t\b\f", u"\"\\n\\r\\t\\b\\f\""},
      {u"\x01\x1f\x7f", u"\"\\u0001\\u001f\x7f\""},
      {u"\U0001F600", u"\"\U0001F600\""},  // a pair stands
      {u"a\xD800z", u"\"a\\ud800z\""},     // lone surrogates
      {u"\xDC00\xD83D", u"\"\\udc00\\ud83d\""},
      {u"/<>&'", u"\"/<>&'\""},
  };
  for (const auto& row : rows) {
    // The value is built from a bare pointer, which carries no length, so the inputs in the table
    // hold no NUL.
    const CVxJsonValue value(row.input.c_str());
    SCOPED_TRACE(utf8(CVxStringW(row.input)));
    EXPECT_EQ(value.toString().GetStdString(), row.text);
    // The getter hands out the content as written between the quotes.
    CVxStringW content;
    ASSERT_TRUE(value.isString(&content));
    // Dropping the first and last unit removes the quotes: the six units of "a\nb" leave four, and
    // the two of an empty string leave none. The escapes remain, because the getter does not
    // decode them.
    EXPECT_EQ(content.GetStdString(), row.text.substr(1, row.text.size() - 2));
  }
  // What the getters give goes back unchanged.
  CVxJsonArray array;
  ASSERT_TRUE(CVxJson::readArrayFromString(u"[\"a\\n\\\"b\\u0041\"]", &array, nullptr));
  CVxStringW content;
  ASSERT_TRUE(array.isItemAtIndexString(0, &content));
  EXPECT_EQ(CVxJsonValue(content).toString().GetStdString(), u"\"a\\n\\\"b\\u0041\"");
}

// A container is written on one line only if it has at most one entry and that entry's text holds
// no line feed. Otherwise the brackets stand on lines of their own, with CR LF as the break.
// Arrays put a space before each item after the first, while objects put none before a member.
// Nested text is inserted as it is, with no added indentation.
TEST(JsonLayout, ArraysAndObjects) {
  CVxJsonArray two;
  two.addItem(CVxJsonValue(1));
  two.addItem(CVxJsonValue(2));
  // The names are passed as b, then a, and the expected text has a first: members come out in name
  // order, not in the order they were added.
  const CVxJsonObject ba(u"b", CVxJsonValue(1), u"a", CVxJsonValue(u"x"));
  CVxJsonArray ofObject;
  ofObject.addItem(ba);
  CVxJsonArray withBreak;
  withBreak.addItem(two);
  const struct {
    CVxStringW text;
    std::u16string expected;
  } rows[] = {
      {CVxJsonArray().toString(), u"[]"},
      {CVxJsonObject().toString(), u"{}"},
      {CVxJsonArray(CVxJsonValue(1)).toString(), u"[1]"},
      {two.toString(), u"[\r\n1,\r\n 2\r\n]"},
      {CVxJsonObject(u"a", CVxJsonValue(1)).toString(), u"{\"a\" : 1}"},
      {ba.toString(), u"{\r\n\"a\" : \"x\",\r\n\"b\" : 1\r\n}"},
      // One item or member whose text holds a LF takes the several-line form.
      {ofObject.toString(), u"[\r\n{\r\n\"a\" : \"x\",\r\n\"b\" : 1\r\n}\r\n]"},
      {withBreak.toString(), u"[\r\n[\r\n1,\r\n 2\r\n]\r\n]"},
      {CVxJsonObject(u"k", two).toString(), u"{\r\n\"k\" : [\r\n1,\r\n 2\r\n]\r\n}"},
      {CVxJsonObject(u"e", CVxJsonArray(), u"o", CVxJsonObject()).toString(), u"{\r\n\"e\" : [],\r\n\"o\" : {}\r\n}"},
      // Names are quoted as texts are.
      {CVxJsonObject(u"a\"b\\c\n", CVxJsonValue()).toString(), u"{\"a\\\"b\\\\c\\n\" : null}"},
  };
  for (const auto& row : rows) EXPECT_EQ(row.text.GetStdString(), row.expected);
}

TEST(JsonObject, FirstValueOfANameStands) {
  // The constructor drops the third pair without a sign, whereas addItem reports a name already
  // taken by returning false. In both cases the stored value stays, so a keeps 1 and b keeps 2.
  CVxJsonObject object(u"a", CVxJsonValue(1), u"b", CVxJsonValue(2), u"a", CVxJsonValue(3));
  EXPECT_FALSE(object.addItem(u"b", CVxJsonValue(4)));
  EXPECT_TRUE(object.addItem(u"c", CVxJsonValue(5)));
  EXPECT_EQ(members(object),
            (std::vector<std::pair<std::u16string, std::u16string>>{{u"a", u"1"}, {u"b", u"2"}, {u"c", u"5"}}));
  // The stale entry shows that isObject replaces the content of the vector: three names come back,
  // not four. The getters for nested containers append instead.
  std::vector<CVxStringW> names{CVxStringW(u"stale")};
  ASSERT_TRUE(object.isObject(&names));
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0], u"a");
  EXPECT_EQ(names[2], u"c");
  EXPECT_TRUE(object.isObject(nullptr));
  // Names compare up to their first NUL, as CVxStringW's operator< does.
  CVxJsonObject withNul;
  // The length 3 is given explicitly, since a plain literal would end at the NUL and lose the x.
  // To the object this name equals k, so the next add is refused and a lookup with another tail
  // still finds the member.
  EXPECT_TRUE(withNul.addItem(CVxStringW(std::u16string(u"k\0x", 3)), CVxJsonValue(1)));
  EXPECT_FALSE(withNul.addItem(u"k", CVxJsonValue(2)));
  EXPECT_TRUE(withNul.isItemWithNameInteger(CVxStringW(std::u16string(u"k\0y", 3)), nullptr));
  EXPECT_EQ(withNul.toString(), u"{\"k\" : 1}");
  // Names order by code unit: upper case before lower case, U+00E9 after 'z'.
  CVxJsonObject order;
  // The names go in unsorted, so the order checked below can come only from the object: B is 0x42,
  // a is 0x61, z is 0x7A and the accented letter is 0xE9.
  for (const char16_t* name : {u"z", u"\u00e9", u"B", u"a"}) order.addItem(name, CVxJsonValue(0));
  ASSERT_TRUE(order.isObject(&names));
  EXPECT_EQ(names,
            (std::vector<CVxStringW>{CVxStringW(u"B"), CVxStringW(u"a"), CVxStringW(u"z"), CVxStringW(u"\u00e9")}));
}

// The scalar tests on texts, as the getters apply them.
TEST(JsonGetters, ScalarTestsOnTexts) {
  // Each test looks at the start of the text and need not use all of it: "nULl," passes as null,
  // and 012 gives the number 0 because a leading zero ends the integer part. A fraction or an
  // exponent rules out the integer kind even for a whole value, so 2.0 and 1e3 are doubles only.
  // The value columns count only where the flag before them is true.
  const struct {
    std::u16string text;
    bool isNull;
    bool isBool;
    bool boolValue;
    bool isDouble;
    double doubleValue;
    bool isInteger;
    int intValue;
  } rows[] = {
      {u"null", true, false, false, false, 0, false, 0},
      {u"NULL", true, false, false, false, 0, false, 0},
      {u"nULl,", true, false, false, false, 0, false, 0},
      {u"nul", false, false, false, false, 0, false, 0},
      {u"TRUE", false, true, true, false, 0, false, 0},
      {u"fAlSe", false, true, false, false, 0, false, 0},
      {u"7", false, false, false, true, 7, true, 7},
      {u"-0", false, false, false, true, -0.0, true, 0},
      {u"2.0", false, false, false, true, 2.0, false, 0},
      {u"1e3", false, false, false, true, 1000, false, 0},
      {u"-5e+2", false, false, false, true, -500, false, 0},
      {u"012", false, false, false, true, 0, true, 0},  // the leading zero alone
      {u"2147483647", false, false, false, true, 2147483647.0, true, INT_MAX},
      {u"-2147483648", false, false, false, true, -2147483648.0, true, INT_MIN},
      // Outside int: the integer test fails and leaves its output alone.
      {u"2147483648", false, false, false, true, 2147483648.0, false, 0},
      {u"-99999999999999999999", false, false, false, true, -1e20, false, 0},
      {u" 1", false, false, false, false, 0, false, 0},  // no white space is skipped
      {u"+1", false, false, false, false, 0, false, 0},
      {u".5", false, false, false, false, 0, false, 0},
      {u"\"1\"", false, false, false, false, 0, false, 0},
      {u"\u0661", false, false, false, false, 0, false, 0},  // ASCII digits only
      {u"", false, false, false, false, 0, false, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(utf8(CVxStringW(row.text)));
    const Parser parser;
    const CVxStringW text(row.text);
    EXPECT_EQ(parser.isStringNull(text), row.isNull);
    // Starting from the opposite of the expected value exposes a getter that returns true without
    // writing its output.
    bool b = !row.boolValue;
    EXPECT_EQ(parser.isStringBool(text, &b), row.isBool);
    if (row.isBool) {
      EXPECT_EQ(b, row.boolValue);
    }
    // No row holds -123.25, so finding it afterwards proves that a failed test left the output
    // alone.
    double d = -123.25;
    EXPECT_EQ(parser.isStringDouble(text, &d), row.isDouble);
    // The sign is checked apart from the value because -0.0 and 0.0 compare equal, and the row
    // "-0" must keep its sign.
    EXPECT_EQ(std::signbit(d), std::signbit(row.isDouble ? row.doubleValue : -123.25));
    EXPECT_EQ(d, row.isDouble ? row.doubleValue : -123.25);
    // For 2147483648, one above INT_MAX, the integer test must fail and leave 4242 in place,
    // neither wrapping nor clamping the number.
    int i = 4242;
    EXPECT_EQ(parser.isStringInteger(text, &i), row.isInteger);
    EXPECT_EQ(i, row.isInteger ? row.intValue : 4242);
    // A leading quote is enough to predict the answer here only because the one row that has it is
    // also closed. Text with an open quote fails, as StringTest shows.
    EXPECT_EQ(parser.isStringString(text, nullptr), row.text.starts_with(u"\""));
    // Text of another kind is an ordinary false answer and leaves no message, even for near misses
    // such as nul or +1.
    EXPECT_TRUE(parser.errorString().IsEmpty()) << utf8(parser.errorString());
    // Null outputs: only the test.
    EXPECT_EQ(parser.isStringBool(text, nullptr), row.isBool);
    EXPECT_EQ(parser.isStringDouble(text, nullptr), row.isDouble);
    EXPECT_EQ(parser.isStringInteger(text, nullptr), row.isInteger);
  }
}

// A number too large or too small for a double still counts as one: overflow gives an infinity and
// underflow a zero, both with the sign of the text. The exponent alone does not decide this.
// 0.000001e400 is 1e394 and overflows, while the 30-digit number with e-600 is about 1e-571 and
// becomes 0. Exponents too long for an int must work as well.
TEST(JsonGetters, DoublesAtTheEdgesOfTheRange) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    std::u16string text;
    double value;
  } rows[] = {
      {u"1e400", inf},
      {u"-1e400", -inf},
      {u"1e-400", 0.0},
      {u"-1e-400", -0.0},
      {u"0.00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       u"00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       u"00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       u"00000000000000000000000000000001",
       0.0},
      {u"123456789012345678901234567890e-600", 0.0},
      {u"0.000001e400", inf},
      {u"1e99999999999999999999999", inf},
      {u"1e-99999999999999999999999", 0.0},
      {u"5e-324", 5e-324},
      {u"2.2250738585072011e-308", 2.2250738585072011e-308},
      {u"1.7976931348623157e308", 1.7976931348623157e308},
      {u"0.1000000000000000055511151231257827021181583404541015625", 0.1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(utf8(CVxStringW(row.text)));
    double value = 42;
    ASSERT_TRUE(Parser().isStringDouble(CVxStringW(row.text), &value));
    EXPECT_EQ(value, row.value);
    // Only the sign bit separates the -1e-400 row, which gives -0.0, from the 1e-400 row, which
    // gives 0.0.
    EXPECT_EQ(std::signbit(value), std::signbit(row.value));
  }
}

// The getter answers false both for text that is no string and for a malformed string, and only
// the message tells them apart. Text after the closing quote is ignored. A backslash at the very
// end is reported as a bad escape, not as a missing quote.
TEST(JsonGetters, StringTest) {
  const struct {
    std::u16string text;
    int result;  // parse result: 0 not a string, -1 malformed, else ok
    std::u16string value;
    std::u16string message;
  } rows[] = {
      {u"\"a\\nb\"", 1, u"a\\nb", u""},  // two units, not a line feed
      {u"\"a\\\"b\" tail", 1, u"a\\\"b", u""},
      {u"\"\"", 1, u"", u""},
      {u"\"\x01\n\"", 1, u"\x01\n", u""},  // control units belong to the string
      {u"\"a", -1, u"", u"Unballanced quotation marks"},
      {u"\"a\\", -1, u"", u"Unrecognized escape sequence"},
      {u"\"\\x\"", -1, u"", u"Unrecognized escape sequence"},
      {u"\"\\u12g4\"", -1, u"", u"Unrecognized escape sequence"},
      {u" \"a\"", 0, u"", u""},
      {u"'a'", 0, u"", u""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(utf8(CVxStringW(row.text)));
    const Parser parser;
    CVxStringW value(u"untouched");
    EXPECT_EQ(parser.isStringString(CVxStringW(row.text), &value), row.result > 0);
    // After either kind of failure the output keeps its earlier content, so a caller can preset a
    // default.
    EXPECT_EQ(value.GetStdString(), row.result > 0 ? row.value : u"untouched");
    EXPECT_EQ(parser.errorString().GetStdString(), row.message);
  }
}

// Asking for the wrong kind gives false and does not throw, even when an index or a name is used
// on a value that has no items. Null and empty are separate questions: a null value is null but
// not empty, while an empty array or object is both.
TEST(JsonGetters, ValuesArraysAndObjectsAnswerTheirKind) {
  const CVxJsonValue null;
  EXPECT_TRUE(null.isNull());
  EXPECT_FALSE(null.isEmpty());
  EXPECT_FALSE(null.isArray(nullptr));
  EXPECT_FALSE(null.isObject(nullptr));
  EXPECT_FALSE(null.isItemAtIndexNull(0));
  EXPECT_FALSE(null.isItemWithNameNull(u"a"));
  // This is a string whose content looks like an array. Its stored text begins with a quote, so it
  // does not read as one.
  const CVxJsonValue text(u"[1]");
  EXPECT_FALSE(text.isArray(nullptr));
  EXPECT_FALSE(text.isNull());

  CVxJsonArray array;
  EXPECT_TRUE(array.isNull());
  EXPECT_TRUE(array.isEmpty());
  // The -1 shows that the count is written even when it is 0.
  int count = -1;
  EXPECT_TRUE(array.isArray(&count));
  EXPECT_EQ(count, 0);
  EXPECT_FALSE(array.isObject(nullptr));
  EXPECT_FALSE(array.isBool(nullptr));
  EXPECT_FALSE(array.isItemWithNameNull(u"a"));
  array.addItem(CVxJsonValue());
  EXPECT_FALSE(array.isEmpty());
  EXPECT_EQ(array.itemCount(), 1);

  CVxJsonObject object;
  EXPECT_TRUE(object.isNull());
  EXPECT_TRUE(object.isEmpty());
  EXPECT_FALSE(object.isArray(nullptr));
  EXPECT_FALSE(object.isItemAtIndexNull(0));
  object.addItem(u"a", CVxJsonValue());
  EXPECT_FALSE(object.isEmpty());
  EXPECT_TRUE(object.isItemWithNameNull(u"a"));
  // An absent name simply answers false, unlike an index outside an array, which throws.
  EXPECT_FALSE(object.isItemWithNameNull(u"b"));
  EXPECT_FALSE(object.isItemWithNameBool(u"b", nullptr));
}

TEST(JsonGetters, IndexOutsideTheArrayThrows) {
  CVxJsonArray array;
  for (int i = 0; i < 3; ++i) array.addItem(CVxJsonValue(true));
  CVxStringW s;
  CVxJsonArray a;
  CVxJsonObject o;
  // With three items, 3 is the first index past the end. The negative values check that the lower
  // bound is tested too.
  for (const int index : {3, -1, INT_MAX, INT_MIN}) {
    SCOPED_TRACE(index);
    // Both the exception type and its exact text are checked. An exception of another type leaves
    // the lambda and fails the test.
    const auto expectThrow = [](auto&& call) {
      try {
        call();
        ADD_FAILURE() << "no exception";
      } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid vector subscript");
      }
    };
    expectThrow([&] { array.isItemAtIndexNull(index); });
    expectThrow([&] { array.isItemAtIndexBool(index, nullptr); });
    expectThrow([&] { array.isItemAtIndexDouble(index, nullptr); });
    expectThrow([&] { array.isItemAtIndexInteger(index, nullptr); });
    expectThrow([&] { array.isItemAtIndexString(index, &s); });
    expectThrow([&] { array.isItemAtIndexArray(index, &a); });
    expectThrow([&] { array.isItemAtIndexObject(index, &o); });
  }
  bool value = false;
  EXPECT_TRUE(array.isItemAtIndexBool(2, &value));
  EXPECT_TRUE(value);
}

TEST(JsonGetters, NestedReadsAppendToTheOutput) {
  CVxJsonObject object;
  ASSERT_TRUE(CVxJson::readObjectFromString(u"{\"e\": [ ], \"a\": [1, [2]], \"o\": {\"k\": \"v\"}, \"bad\": [1,]}",
                                            &object, nullptr));
  // This array is reused by the reads below and is not cleared between them. The empty array adds
  // 0 items and the two reads of a add 2 each, which makes the 4 items expected.
  CVxJsonArray out;
  EXPECT_TRUE(object.isItemWithNameArray(u"e", nullptr));
  EXPECT_TRUE(object.isItemWithNameArray(u"e", &out));  // an empty array reads as no items
  EXPECT_EQ(out.itemCount(), 0);
  EXPECT_TRUE(object.isItemWithNameArray(u"a", &out));
  EXPECT_TRUE(object.isItemWithNameArray(u"a", &out));
  EXPECT_EQ(items(out), (std::vector<std::u16string>{u"1", u"[2]", u"1", u"[2]"}));
  EXPECT_FALSE(object.isItemWithNameObject(u"a", nullptr));
  CVxJsonArray inner;
  // Item 1 is the stored text [2], so reaching the number takes another getter call that parses
  // this text into its own array.
  EXPECT_TRUE(out.isItemAtIndexArray(1, &inner));
  int two = 0;
  EXPECT_TRUE(inner.isItemAtIndexInteger(0, &two));
  EXPECT_EQ(two, 2);

  Object nested;
  EXPECT_TRUE(object.isItemWithNameObject(u"o", &nested));
  EXPECT_TRUE(object.isItemWithNameObject(u"o", &nested));  // the first value stands
  EXPECT_EQ(members(nested), (std::vector<std::pair<std::u16string, std::u16string>>{{u"k", u"\"v\""}}));

  // Nested content is checked when it is read; a failed read adds nothing.
  EXPECT_TRUE(object.isItemWithNameArray(u"bad", nullptr));
  // With an output given, the content is parsed and the trailing comma makes the read fail. The 1
  // in front of it is not kept, so the count stays at 4.
  EXPECT_FALSE(object.isItemWithNameArray(u"bad", &out));
  EXPECT_EQ(out.itemCount(), 4);
}

// A container read into itself: the item being read is one of the target's
// own texts, which the appended items must not move away under the reader.
TEST(JsonGetters, ReadingAnItemIntoItsOwnContainer) {
  Array array;
  ASSERT_TRUE(CVxJson::readArrayFromString(u"[[1,2]]", &array, nullptr));
  // The source item stays at index 0, and its two numbers follow it.
  EXPECT_TRUE(array.isItemAtIndexArray(0, &array));
  EXPECT_EQ(items(array), (std::vector<std::u16string>{u"[1,2]", u"1", u"2"}));
  // A text too long to be held inside the string object, and many items.
  std::u16string longText = u"[\"" + std::u16string(40, u'x') + u"\"";
  for (int i = 0; i < 100; ++i) longText += u", " + std::u16string(1, static_cast<char16_t>(u'0' + i % 10));
  longText += u"]";
  Array big;
  big.addItem(CVxJsonValue(0));
  // The added brackets make the whole long text a single item. Reading appends it after the 0
  // already there, which is why the next line asks for index 1.
  ASSERT_TRUE(CVxJson::readArrayFromString(u"[" + CVxStringW(longText) + u"]", &big, nullptr));
  EXPECT_TRUE(big.isItemAtIndexArray(1, &big));
  // The 103 items are the 0, the long text, the quoted string and the 100 numbers.
  ASSERT_EQ(big.itemCount(), 103);
  EXPECT_EQ(items(big)[1], longText);
  EXPECT_EQ(items(big)[2], u"\"" + std::u16string(40, u'x') + u"\"");
  EXPECT_EQ(items(big)[102], u"9");
  // A failed read into itself leaves it as it was, with the message.
  Array bad;
  ASSERT_TRUE(CVxJson::readArrayFromString(u"[[1, 2 3]]", &bad, nullptr));
  // The 1 and the 2 come before the fault and still must not be added.
  EXPECT_FALSE(bad.isItemAtIndexArray(0, &bad));
  EXPECT_EQ(items(bad), (std::vector<std::u16string>{u"[1, 2 3]"}));
  EXPECT_EQ(bad.errorString(), u"Expected ',' or ']' while parsing Array!");

  // The object forms: the member being read stays where it is.
  Object object;
  ASSERT_TRUE(CVxJson::readObjectFromString(u"{\"m\": {\"a\": 1, \"m\": 2, \"z\": [3]}}", &object, nullptr));
  // The nested m would collide with the member being read. As the first value of a name stands,
  // the 2 is dropped, and only a and z are added.
  EXPECT_TRUE(object.isItemWithNameObject(u"m", &object));
  EXPECT_EQ(members(object), (std::vector<std::pair<std::u16string, std::u16string>>{
                                 {u"a", u"1"}, {u"m", u"{\"a\": 1, \"m\": 2, \"z\": [3]}"}, {u"z", u"[3]"}}));
  Object badObject;
  ASSERT_TRUE(CVxJson::readObjectFromString(u"{\"m\": {\"a\": 1, \"b\" 2}}", &badObject, nullptr));
  EXPECT_FALSE(badObject.isItemWithNameObject(u"m", &badObject));
  EXPECT_EQ(members(badObject).size(), 1u);
  EXPECT_EQ(badObject.errorString(), u"Expected ':' while parsing Object!");
}

// The message tells of the last failed parse, not of the last call, so text found there does not
// mean that the latest getter failed.
TEST(JsonGetters, ErrorTextStaysUntilSetOrAssigned) {
  Array array;
  // The reader checks only the top level; the getters meet the nested faults.
  ASSERT_TRUE(CVxJson::readArrayFromString(u"[[1 2], 1, [1.]]", &array, nullptr));
  EXPECT_TRUE(array.errorString().IsEmpty());
  CVxJsonArray out;
  EXPECT_FALSE(array.isItemAtIndexArray(0, &out));
  EXPECT_EQ(array.errorString(), u"Expected ',' or ']' while parsing Array!");
  EXPECT_TRUE(array.isItemAtIndexInteger(1, nullptr));  // success leaves the message
  EXPECT_FALSE(array.isItemAtIndexString(1, nullptr));  // so does a mere other kind
  EXPECT_EQ(array.errorString(), u"Expected ',' or ']' while parsing Array!");
  // The number with nothing after its point is a second fault, and its message replaces the first.
  EXPECT_FALSE(array.isItemAtIndexArray(2, &out));
  EXPECT_EQ(array.errorString(), u"Number parse erorr: a number must follow decimal point!");

  Array copy(array);
  EXPECT_EQ(copy.errorString(), u"Number parse erorr: a number must follow decimal point!");
  EXPECT_EQ(copy.itemCount(), 3);
  Array other;
  // Assignment takes over the message along with the items, so the empty source clears both.
  copy = other;
  EXPECT_TRUE(copy.errorString().IsEmpty());
  EXPECT_EQ(copy.itemCount(), 0);
  array.setErrorString(nullptr);
  EXPECT_TRUE(array.errorString().IsEmpty());
  array.setErrorString(u"mine");
  EXPECT_EQ(array.errorString(), u"mine");
}

TEST(JsonCopies, MovesLeaveTheSourceEmpty) {
  CVxJsonArray array;
  array.addItem(CVxJsonValue(1));
  CVxJsonArray moved(std::move(array));
  EXPECT_EQ(moved.itemCount(), 1);
  EXPECT_EQ(array.itemCount(), 0);  // NOLINT(bugprone-use-after-move): the state is specified
  CVxJsonArray assigned;
  assigned = std::move(moved);
  EXPECT_EQ(assigned.itemCount(), 1);
  EXPECT_EQ(moved.itemCount(), 0);  // NOLINT(bugprone-use-after-move)

  CVxJsonObject object(u"a", CVxJsonValue(1));
  CVxJsonObject movedObject(std::move(object));
  EXPECT_TRUE(object.isEmpty());  // NOLINT(bugprone-use-after-move)
  CVxJsonObject copied(movedObject);
  copied.addItem(u"b", CVxJsonValue(2));
  EXPECT_EQ(members(movedObject).size(), 1u);  // copies are deep
  movedObject = std::move(copied);
  EXPECT_EQ(members(movedObject).size(), 2u);
  EXPECT_TRUE(copied.isEmpty());  // NOLINT(bugprone-use-after-move)

  CVxJsonValue value(u"text");
  CVxJsonValue movedValue(std::move(value));
  EXPECT_EQ(movedValue.toString(), u"\"text\"");
  // A moved-from value is empty, unlike a null value, which is not. It can be assigned again, as
  // the next lines do.
  EXPECT_TRUE(value.isEmpty());  // NOLINT(bugprone-use-after-move)
  value = movedValue;
  EXPECT_EQ(value.toString(), u"\"text\"");
}
