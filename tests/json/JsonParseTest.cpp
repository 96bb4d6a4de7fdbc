// JsonParseTest.cpp - the parse functions, the two readers and reformat.
#include "JsonTestSupport.h"
#include "PeakMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <clocale>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

using namespace json_test;

namespace {

constexpr char16_t kDecimalPoint[] = u"Number parse erorr: a number must follow decimal point!";
constexpr char16_t kExponent[] = u"Number parse error: a number must follow exponent sign!";
constexpr char16_t kQuotes[] = u"Unballanced quotation marks";
constexpr char16_t kEscape[] = u"Unrecognized escape sequence";

using ParseCall = std::function<int(const CVxStringW&, int, CVxStringW*, CVxStringW*)>;

struct ParseRow {
  const char* function;
  std::u16string text;
  int position;
  int result;
  std::u16string raw;  // expected raw output on success
  std::u16string message;
};

ParseCall parseFunction(const std::string& name) {
  if (name == "null") return [](auto& t, int p, auto* r, auto* e) { return Parser::parseFinalNull(t, p, r, e); };
  if (name == "bool")
    return [](auto& t, int p, auto* r, auto* e) { return Parser::parseFinalBool(t, p, r, nullptr, e); };
  if (name == "number")
    return [](auto& t, int p, auto* r, auto* e) { return Parser::parseFinalNumber(t, p, r, nullptr, nullptr, e); };
  if (name == "string")
    return [](auto& t, int p, auto* r, auto* e) { return Parser::parseFinalString(t, p, r, nullptr, e); };
  if (name == "array") return [](auto& t, int p, auto* r, auto* e) { return Parser::parseArray(t, p, r, e); };
  if (name == "object") return [](auto& t, int p, auto* r, auto* e) { return Parser::parseObject(t, p, r, e); };
  return [](auto& t, int p, auto* r, auto* e) { return Parser::parseValue(t, p, r, e); };
}

}  // namespace

TEST(JsonParse, MeasuringValues) {
  const ParseRow rows[] = {
      {"null", u"nULL", 0, 4, u"nULL", u""},
      {"null", u"[ null]", 2, 4, u"null", u""},
      {"null", u"nul", 0, 0, u"", u""},
      {"bool", u"TRUEx", 0, 4, u"TRUE", u""},
      {"bool", u"False", 0, 5, u"False", u""},
      {"bool", u"fals", 0, 0, u"", u""},
      {"number", u"012", 0, 1, u"0", u""},
      {"number", u"-5e+2,", 0, 5, u"-5e+2", u""},
      {"number", u"-01", 0, 2, u"-0", u""},
      {"number", u"1E5", 0, 3, u"1E5", u""},
      {"number", u"0.25e-1]", 0, 7, u"0.25e-1", u""},
      {"number", u"-", 0, 0, u"", u""},
      {"number", u"+1", 0, 0, u"", u""},
      {"number", u".5", 0, 0, u"", u""},
      {"number", u"1.", 0, -1, u"", kDecimalPoint},
      {"number", u"1.e3", 0, -1, u"", kDecimalPoint},
      {"number", u"1e", 0, -1, u"", kExponent},
      {"number", u"1e+", 0, -1, u"", kExponent},
      {"number", u"2E-x", 0, -1, u"", kExponent},
      {"string", u"\"a\\\"b\" x", 0, 6, u"\"a\\\"b\"", u""},
      {"string", u"\"\\/\\b\\f\\n\\r\\t\\\\\\u00Af\"", 0, 22, u"\"\\/\\b\\f\\n\\r\\t\\\\\\u00Af\"", u""},
      {"string", u"\"a\\x\"", 0, -1, u"", kEscape},
      {"string", u"\"a", 0, -1, u"", kQuotes},
      {"string", u"\"a\\\"", 0, -1, u"", kQuotes},
      {"string", u"a\"", 0, 0, u"", u""},
      {"array", u"[1, [2, 3]] x", 0, 11, u"[1, [2, 3]]", u""},
      {"array", u"[\"]\", \"[\"]", 0, 10, u"[\"]\", \"[\"]", u""},
      {"array", u"[{]}", 0, 3, u"[{]", u""},  // braces are content here
      {"array", u"[[1]", 0, -1, u"", u"Unballanced brackets while parsing Array"},
      {"array", u"[\"a", 0, -1, u"", kQuotes},
      {"array", u"[\"\\q\"]", 0, -1, u"", kEscape},
      {"array", u"{}", 0, 0, u"", u""},
      {"object", u"{\"}\": {}}", 0, 9, u"{\"}\": {}}", u""},
      {"object", u"{[}]", 0, 3, u"{[}", u""},
      {"object", u"{{}", 0, -1, u"", u"Unballanced braces while parsing Object"},
      {"value", u"nULL", 0, 4, u"nULL", u""},
      {"value", u"tRue", 0, 4, u"tRue", u""},
      {"value", u"-12.5e3x", 0, 7, u"-12.5e3", u""},
      {"value", u"\"s\"", 0, 3, u"\"s\"", u""},
      {"value", u"{\"a\":[]}", 0, 8, u"{\"a\":[]}", u""},
      {"value", u"[{}]", 0, 4, u"[{}]", u""},
      {"value", u"+1", 0, 0, u"", u""},
      {"value", u"1.", 0, 0, u"", kDecimalPoint},  // 0, the message stays
      {"value", u"\"ab", 0, 0, u"", kQuotes},
      // Positions at or after the end, or before the start, read as NUL.
      {"value", u"1", 1, 0, u"", u""},
      {"value", u"1", 5, 0, u"", u""},
      {"value", u"1", -1, 0, u"", u""},
      {"value", u"1", INT_MIN, 0, u"", u""},
      {"string", u"\"", 0, -1, u"", kQuotes},
      {"value", u"", 0, 0, u"", u""},
  };
  for (const ParseRow& row : rows) {
    SCOPED_TRACE(std::string(row.function) + " " + utf8(CVxStringW(row.text)));
    const ParseCall parse = parseFunction(row.function);
    const CVxStringW text(row.text);
    CVxStringW raw(u"untouched"), error;
    EXPECT_EQ(parse(text, row.position, &raw, &error), row.result);
    EXPECT_EQ(raw.GetStdString(), row.result > 0 ? row.raw : u"untouched");
    EXPECT_EQ(error.GetStdString(), row.message);
    EXPECT_EQ(parse(text, row.position, nullptr, nullptr), row.result);  // null outputs
  }
}

TEST(JsonParse, NumberAndStringOutputs) {
  double value = 0;
  bool integer = true;
  EXPECT_EQ(Parser::parseFinalNumber(u"-5e+2", 0, nullptr, &value, &integer, nullptr), 5);
  EXPECT_EQ(value, -500);
  EXPECT_FALSE(integer);
  EXPECT_EQ(Parser::parseFinalNumber(u"[42]", 1, nullptr, &value, &integer, nullptr), 2);
  EXPECT_EQ(value, 42);
  EXPECT_TRUE(integer);
  bool b = false;
  EXPECT_EQ(Parser::parseFinalBool(u"TrUe", 0, nullptr, &b, nullptr), 4);
  EXPECT_TRUE(b);
  CVxStringW raw, inner;
  EXPECT_EQ(Parser::parseFinalString(u"x\"a\\\"b\"", 1, &raw, &inner, nullptr), 6);
  EXPECT_EQ(raw, u"\"a\\\"b\"");
  EXPECT_EQ(inner, u"a\\\"b");
}

TEST(JsonParse, WhiteSpaceIsTheCLocalesSet) {
  EXPECT_EQ(Parser::parseWhitespaces(u" \t\n\v\f\r x", 0), 7);
  EXPECT_EQ(Parser::parseWhitespaces(u"x  ", 1), 2);
  EXPECT_EQ(Parser::parseWhitespaces(u"  ", 2), 0);
  EXPECT_EQ(Parser::parseWhitespaces(u"  ", -1), 0);
  // glibc's iswspace takes these in UTF-8 locales; JSON text does not.
  const std::string previous = std::setlocale(LC_CTYPE, nullptr);
  std::setlocale(LC_CTYPE, "C.UTF-8");
  for (const char16_t* text : {u"\u3000", u"\u2028", u"\u00a0", u"\u0085", u"\u1680"})
    EXPECT_EQ(Parser::parseWhitespaces(text, 0), 0);
  EXPECT_FALSE(CVxJson::readArrayFromString(u"\u3000[1]", nullptr, nullptr));
  std::setlocale(LC_CTYPE, previous.c_str());
}

namespace {

struct ReadRow {
  std::u16string text;
  bool result;
  std::vector<std::u16string> items;  // arrays: item texts; objects: name, text, name, text ...
  std::u16string message;
};

}  // namespace

TEST(JsonRead, Arrays) {
  const char16_t* expectedValue = u"Expected value while parsing Array!";
  const char16_t* expectedSeparator = u"Expected ',' or ']' while parsing Array!";
  const ReadRow rows[] = {
      {u"[1, \"a\", [2, 3], {\"k\": null}, true]", true, {u"1", u"\"a\"", u"[2, 3]", u"{\"k\": null}", u"true"}, u""},
      {u" \r\n\t[ -0.5e1 ,\"x\\ty\"\n]", true, {u"-0.5e1", u"\"x\\ty\""}, u""},
      {u"[]", true, {}, u""},
      {u"[ \r\n ]", true, {}, u""},
      {u"[1] trailing text", true, {u"1"}, u""},
      {u"[NULL, False, [1,]]", true, {u"NULL", u"False", u"[1,]"}, u""},  // nested content unchecked
      {u"[1 2]", false, {}, expectedSeparator},
      {u"[1,]", false, {}, expectedValue},
      {u"[,1]", false, {}, expectedValue},
      {u"[,]", false, {}, expectedValue},
      {u"[1.]", false, {}, kDecimalPoint},
      {u"[1e]", false, {}, kExponent},
      {u"[\"a]", false, {}, kQuotes},
      {u"[\"\\x\"]", false, {}, kEscape},
      {u"[[1]", false, {}, expectedSeparator},
      {u"[[1", false, {}, u"Unballanced brackets while parsing Array"},
      {u"[1", false, {}, expectedSeparator},
      {u"[", false, {}, expectedValue},
      {u"[+1]", false, {}, expectedValue},
      {u"[012]", false, {}, expectedSeparator},
      {u"[1;2]", false, {}, expectedSeparator},
      {u"['a']", false, {}, expectedValue},
      {u"[nul]", false, {}, expectedValue},
      {u"{}", false, {}, u""},  // not an array: no message
      {u"", false, {}, u""},
      {u"x[1]", false, {}, u""},
  };
  for (const ReadRow& row : rows) {
    SCOPED_TRACE(utf8(CVxStringW(row.text)));
    const CVxStringW text(row.text);
    Array array;
    CVxStringW error;
    EXPECT_EQ(CVxJson::readArrayFromString(text, &array, &error), row.result);
    EXPECT_EQ(items(array), row.items);
    EXPECT_EQ(error.GetStdString(), row.message);
    EXPECT_TRUE(array.errorString().IsEmpty());  // the caller's error output, not the target's
    EXPECT_EQ(CVxJson::readArrayFromString(text, &array, nullptr), row.result);
    // A null target only looks at the first unit that is not white space.
    const std::size_t first = row.text.find_first_not_of(u" \t\r\n");
    EXPECT_EQ(CVxJson::readArrayFromString(text, nullptr, &error),
              first != std::u16string::npos && row.text[first] == u'[');
  }
}

TEST(JsonRead, Objects) {
  const char16_t* expectedName = u"Expected '\"' while parsing Object!";
  const char16_t* expectedColon = u"Expected ':' while parsing Object!";
  const char16_t* expectedValue = u"Expected value while parsing Object!";
  const char16_t* expectedSeparator = u"Expected ',' or '}' while parsing Object!";
  const ReadRow rows[] = {
      {u"{\"b\": [1, {}], \"a\" :\"x\"}", true, {u"a", u"\"x\"", u"b", u"[1, {}]"}, u""},
      {u"{\"a\":1,\"a\":2}", true, {u"a", u"1"}, u""},
      {u"{\"a\\u0062\":1, \"ab\":2}", true, {u"a\\u0062", u"1", u"ab", u"2"}, u""},  // names stay undecoded
      {u"{\"\":null}", true, {u"", u"null"}, u""},
      {u"{}", true, {}, u""},
      {u"{ \n }", true, {}, u""},
      {u"{\"a\" 1}", false, {}, expectedColon},
      {u"{\"a\":}", false, {}, expectedValue},
      {u"{\"a\":1,}", false, {}, expectedName},
      {u"{,}", false, {}, expectedName},
      {u"{a:1}", false, {}, expectedName},
      {u"{'a':1}", false, {}, expectedName},
      {u"{\"a\":1 \"b\":2}", false, {}, expectedSeparator},
      {u"{\"a\":1", false, {}, expectedSeparator},
      {u"{\"a", false, {}, kQuotes},
      {u"{\"a\\x\":1}", false, {}, kEscape},
      {u"{\"a\":1.e}", false, {}, kDecimalPoint},
      {u"{\"a\":[}", false, {}, u"Unballanced brackets while parsing Array"},
      {u"{\"a\":{]}", false, {}, expectedSeparator},  // "{]}" is measured as a value
      {u"{\"a\":{", false, {}, u"Unballanced braces while parsing Object"},
      {u"[]", false, {}, u""},
  };
  for (const ReadRow& row : rows) {
    SCOPED_TRACE(utf8(CVxStringW(row.text)));
    Object object;
    CVxStringW error;
    EXPECT_EQ(CVxJson::readObjectFromString(CVxStringW(row.text), &object, &error), row.result);
    std::vector<std::u16string> flat;
    for (const auto& [name, text] : members(object)) flat.insert(flat.end(), {name, text});
    EXPECT_EQ(flat, row.items);
    EXPECT_EQ(error.GetStdString(), row.message);
  }
}

TEST(JsonRead, AFailedReadLeavesTheTargetAsItWas) {
  Array array(CVxJsonValue(7));
  EXPECT_FALSE(CVxJson::readArrayFromString(u"[1, 2, 3 4]", &array, nullptr));
  EXPECT_EQ(items(array), (std::vector<std::u16string>{u"7"}));
  EXPECT_TRUE(CVxJson::readArrayFromString(u"[1]", &array, nullptr));
  EXPECT_EQ(items(array), (std::vector<std::u16string>{u"7", u"1"}));  // appended, not replaced

  Object object(u"a", CVxJsonValue(1), u"m", CVxJsonValue(2));
  EXPECT_FALSE(CVxJson::readObjectFromString(u"{\"m\": 0, \"b\": 3, \"z\": 4, \"q\" 5}", &object, nullptr));
  EXPECT_EQ(members(object), (std::vector<std::pair<std::u16string, std::u16string>>{{u"a", u"1"}, {u"m", u"2"}}));
  EXPECT_TRUE(CVxJson::readObjectFromString(u"{\"m\": 0, \"b\": 3}", &object, nullptr));
  EXPECT_EQ(members(object),
            (std::vector<std::pair<std::u16string, std::u16string>>{{u"a", u"1"}, {u"b", u"3"}, {u"m", u"2"}}));
  Object empty;
  EXPECT_FALSE(CVxJson::readObjectFromString(u"{\"a\": 1, \"b\"}", &empty, nullptr));
  EXPECT_TRUE(empty.isEmpty());
}

namespace {

constexpr char16_t kTooDeep[] = u"Nesting too deep";

// `levels` arrays, objects or both by turns around the leaf 1; `stray` puts
// the item [}] into every array, a closer of the other kind.
std::u16string nested(int levels, bool arrays, bool objects, bool stray = false) {
  std::u16string open, close;
  for (int level = 0; level < levels; ++level) {
    const bool array = arrays && (!objects || level % 2 == 0);
    open += array ? (stray ? u"[[}], " : u"[") : u"{\"a\": ";
    close += array ? u"]" : u"}";
  }
  std::reverse(close.begin(), close.end());
  return open + u"1" + close;
}

}  // namespace

// The readers and parse functions refuse texts nesting deeper than the
// library's tree depth, arrays and objects counted together.
TEST(JsonRead, NestingPastTheTreeDepthIsRefused) {
  const int limit = kMaxTreeDepth;
  const struct {
    std::u16string text;
    bool result;
  } rows[] = {
      {nested(limit, true, false), true},
      {nested(limit + 1, true, false), false},
      {nested(limit, false, true), true},
      {nested(limit + 1, false, true), false},
      {nested(limit, true, true), true},
      {nested(limit + 1, true, true), false},
      {nested(limit - 1, true, false, true), true},               // [}] reaches one level deeper
      {nested(limit, true, false, true), false},                  // its "}" closes nothing
      {u"[\"" + std::u16string(5 * limit, u'[') + u"\"]", true},  // strings are skipped
      {u"[1, [" + nested(limit - 1, false, true) + u"]]", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(utf8(CVxStringW(row.text.substr(0, 12))) + "... " + std::to_string(row.text.size()));
    const CVxStringW text(row.text);
    CVxStringW error;
    // The outer level is read by the reader; its items are measured.
    Array array(CVxJsonValue(7));
    Object object(u"k", CVxJsonValue(7));
    const bool isArray = row.text[0] == u'[';
    const bool read = isArray ? CVxJson::readArrayFromString(text, &array, &error)
                              : CVxJson::readObjectFromString(text, &object, &error);
    EXPECT_EQ(read, row.result);
    EXPECT_EQ(error.GetStdString(), row.result ? u"" : kTooDeep);
    if (!row.result) {
      EXPECT_EQ(items(array), (std::vector<std::u16string>{u"7"}));
      EXPECT_EQ(members(object).size(), 1u);
    }
    CVxStringW measuredError;
    const int length = isArray ? Parser::parseArray(text, 0, nullptr, &measuredError)
                               : Parser::parseObject(text, 0, nullptr, &measuredError);
    EXPECT_EQ(length, row.result ? static_cast<int>(row.text.size()) : -1);
    EXPECT_EQ(measuredError.GetStdString(), row.result ? u"" : kTooDeep);
    EXPECT_EQ(Parser::parseValue(text, 0, nullptr, nullptr), row.result ? static_cast<int>(row.text.size()) : 0);
  }
}

// Each level of a walk through the getters copies the rest of the text, so
// the walk costs depth x size: a text nested far deeper than the limit is
// refused at its first read instead of costing depth^2. Timed against one
// copy of the same text.
TEST(JsonRead, WalkingADeepTextStaysLinear) {
  const CVxStringW text(nested(20 * kMaxTreeDepth, false, true));
  using Clock = std::chrono::steady_clock;
  // The least of a few tries on both sides, so that a busy machine's pauses do not count.
  const std::chrono::duration<double> copy(qdr_test::bestSeconds(
      [&] {
        const CVxStringW copied(text.GetStdString());
        ASSERT_EQ(copied.GetLength(), text.GetLength());
      },
      5));
  Clock::duration walk = Clock::duration::max();
  CVxJsonObject level;
  int steps = 0;
  for (int i = 0; i < 5; ++i) {
    const Clock::time_point start = Clock::now();
    level = CVxJsonObject();
    steps = 0;
    if (CVxJson::readObjectFromString(text, &level, nullptr)) {
      for (CVxJsonObject inner; level.isItemWithNameObject(u"a", &inner); inner = CVxJsonObject()) {
        level = std::move(inner);
        if (++steps % 100 == 0 && Clock::now() - start > std::chrono::seconds(2)) break;
      }
    }
    walk = std::min(walk, Clock::now() - start);
    if (steps) break;  // the old cost: one try says enough
  }
  EXPECT_EQ(steps, 0);
  EXPECT_LT(walk, 20 * copy + std::chrono::milliseconds(1))
      << steps << " levels walked in " << std::chrono::duration<double, std::milli>(walk).count() << " ms, one copy "
      << std::chrono::duration<double, std::milli>(copy).count() << " ms";

  // At the limit the walk goes down to the leaf.
  level = CVxJsonObject();
  ASSERT_TRUE(CVxJson::readObjectFromString(CVxStringW(nested(kMaxTreeDepth, false, true)), &level, nullptr));
  for (steps = 1;; ++steps) {
    CVxJsonObject inner;
    if (!level.isItemWithNameObject(u"a", &inner)) break;
    level = std::move(inner);
  }
  int leaf = 0;
  EXPECT_TRUE(level.isItemWithNameInteger(u"a", &leaf));
  EXPECT_EQ(leaf, 1);
  EXPECT_EQ(steps, kMaxTreeDepth);
}

TEST(JsonRead, AnInnerMessageStandsAndAGeneralOneReplacesOldText) {
  CVxStringW error(u"earlier message");
  const auto readArray = [&error](const char16_t* text) {
    CVxJsonArray array;
    return CVxJson::readArrayFromString(text, &array, &error);
  };
  const auto readObject = [&error](const char16_t* text) {
    CVxJsonObject object;
    return CVxJson::readObjectFromString(text, &object, &error);
  };
  EXPECT_TRUE(CVxJson::readArrayFromString(u"[1.]", nullptr, &error));  // null target: only the bracket
  EXPECT_EQ(error, u"earlier message");
  EXPECT_FALSE(readArray(u"[1, +2]"));
  EXPECT_EQ(error, u"Expected value while parsing Array!");
  EXPECT_FALSE(readArray(u"[1, 2.x]"));
  EXPECT_EQ(error, kDecimalPoint);
  EXPECT_FALSE(readObject(u"{\"a\": -}"));
  EXPECT_EQ(error, u"Expected value while parsing Object!");
  EXPECT_FALSE(readObject(u"{1: 2}"));
  EXPECT_EQ(error, u"Expected '\"' while parsing Object!");
  // Not a container at all: the error output is left alone.
  EXPECT_FALSE(readObject(u"null"));
  EXPECT_EQ(error, u"Expected '\"' while parsing Object!");
}

TEST(JsonReformat, Layouts) {
  CVxJsonArray oneTwo;
  oneTwo.addItem(CVxJsonValue(1));
  oneTwo.addItem(CVxJsonValue(2));
  const CVxStringW member = CVxJsonObject(u"a", oneTwo).toString();
  const struct {
    CVxStringW text;
    int width;
    std::u16string result;
    std::u16string message;
  } rows[] = {
      {member, 3, u"{\r\n   \"a\" : [\r\n      1,\r\n      2\r\n   ]\r\n}", u""},
      {member, 0, u"{\r\n\"a\" : [\r\n1,\r\n2\r\n]\r\n}", u""},
      {member, -1, u"{\r\n\"a\" : [\r\n1,\r\n2\r\n]\r\n}", u""},
      {u"[\n\n\n1,\n \t\r\n2\n]", 2, u"[\n  1,\n  2\n]", u""},  // empty lines dropped
      {u"[\"[\n{\",\n1]", 4, u"[\"[\n{\",\n    1]", u""},       // strings copied whole
      {u"[[", 2, u"[[", u""},
      {u"[\n", 2, u"[\n  ", u""},
      {u"}", 2, u"", u"Unballanced braces"},
      {u"[]]", 2, u"", u"Unballanced brackets"},
      {u"[\"a]", 2, u"", kQuotes},
      {u"[\"\\a\"]", 2, u"", kEscape},
      {u"", 2, u"", u""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(utf8(row.text));
    CVxStringW error;
    EXPECT_EQ(CVxJson::reformat(row.text, &error, row.width).GetStdString(), row.result);
    EXPECT_EQ(error.GetStdString(), row.message);
    EXPECT_EQ(CVxJson::reformat(row.text, nullptr, row.width).GetStdString(), row.result);
  }
}

namespace {

// A text of `depth` nested arrays, one bracket per line, around `leaves`
// lines of items, and its indentation with each line's level taken as at most
// `cap`, computed line by line from the layout.
struct Indented {
  std::u16string text;
  std::u16string expected;
};

Indented nestedLines(int depth, int leaves, int width, int cap) {
  Indented out;
  const auto line = [&](const std::u16string& content, int level, bool last) {
    out.text += content + (last ? u"" : u"\r\n");
    out.expected +=
        std::u16string(static_cast<std::size_t>(std::min(level, cap) * width), u' ') + content + (last ? u"" : u"\r\n");
  };
  for (int level = 0; level < depth; ++level) line(u"[", level, false);
  for (int i = 0; i < leaves; ++i) line(i + 1 < leaves ? u"1," : u"1", depth, false);
  for (int level = depth - 1; level >= 0; --level) line(u"]", level, level == 0);
  return out;
}

}  // namespace

TEST(JsonReformat, IndentationStopsAtAFixedLevel) {
  const int cap = CVxJson::kMaxIndentLevel;
  // Up to the level every line is indented in full, byte for byte as the
  // layout says; deeper lines get the indentation of that level.
  for (const int depth : {1, 2, cap - 1, cap, cap + 1, 3 * cap}) {
    SCOPED_TRACE(depth);
    const Indented full = nestedLines(depth, 2, 3, INT_MAX);
    const Indented capped = nestedLines(depth, 2, 3, cap);
    CVxStringW error;
    EXPECT_EQ(CVxJson::reformat(CVxStringW(full.text), &error, 3).GetStdString(), capped.expected);
    EXPECT_TRUE(error.IsEmpty());
    EXPECT_EQ(full.expected == capped.expected, depth <= cap);
  }
  // Deep texts without line breaks pass unchanged: nothing is added to them.
  const std::u16string deep = std::u16string(20 * kMaxTreeDepth, u'[') + std::u16string(20 * kMaxTreeDepth, u']');
  CVxStringW error;
  EXPECT_EQ(CVxJson::reformat(CVxStringW(deep), &error, 3).GetStdString(), deep);
  EXPECT_TRUE(error.IsEmpty());
}

// A small text nested nearly as deep as the readers allow, with many lines
// at the deepest level, made a result of depth x lines blanks.
TEST(JsonReformat, DeepIndentedTextsStaySmall) {
  const int depth = kMaxTreeDepth - 1;
  const int leaves = 20000;
  const Indented text = nestedLines(depth, leaves, 3, CVxJson::kMaxIndentLevel);
  const CVxStringW input(text.text);
  CVxStringW result;
  // The input is 0.1 MB, the result 8 MB; in full it would be 120 MB.
  EXPECT_PEAK_BELOW(32 << 20, result = CVxJson::reformat(input, nullptr, 3));
  EXPECT_EQ(result.GetStdString(), text.expected);
}

TEST(JsonReformat, IndentsAreComputedIn64Bits) {
  EXPECT_EQ(Parser::makeIndentWithSpaces(2, 3).GetStdString(), u"      ");
  EXPECT_TRUE(Parser::makeIndentWithSpaces(0, 3).IsEmpty());
  EXPECT_TRUE(Parser::makeIndentWithSpaces(-2, 3).IsEmpty());
  EXPECT_TRUE(Parser::makeIndentWithSpaces(3, -1).IsEmpty());
  EXPECT_TRUE(Parser::makeIndentWithSpaces(-65536, -65536).IsEmpty());  // 2^32 blanks is no text
  EXPECT_TRUE(Parser::makeIndentWithSpaces(INT_MAX, INT_MAX).IsEmpty());
  // A width that would make a text of 2^31 units or more gives an empty result.
  CVxStringW error;
  EXPECT_TRUE(CVxJson::reformat(u"[\n1]", &error, INT_MAX).IsEmpty());
  EXPECT_EQ(error, u"Result too large");
}

// The scans skip runs of plain units in blocks: every position of a closing
// quote, an escape or a bracket relative to the blocks and the text's end.
TEST(JsonParse, ScansFindEveryUnitAtEveryOffset) {
  for (std::size_t n = 0; n < 40; ++n) {
    SCOPED_TRACE(n);
    const std::u16string run(n, u'a');
    for (const std::u16string& tail : {std::u16string(), std::u16string(u"]"), std::u16string(17, u'z')}) {
      CVxStringW value;
      EXPECT_EQ(Parser::parseFinalString(CVxStringW(u"\"" + run + u"\"" + tail), 0, nullptr, &value, nullptr),
                static_cast<int>(n + 2));
      EXPECT_EQ(value.GetStdString(), run);
      EXPECT_EQ(Parser::parseFinalString(CVxStringW(u"\"" + run + u"\\\"\"" + tail), 0, nullptr, nullptr, nullptr),
                static_cast<int>(n + 4));
      EXPECT_EQ(Parser::parseArray(CVxStringW(u"[" + run + u"[]\"]\"]" + tail), 0, nullptr, nullptr),
                static_cast<int>(n + 7));
    }
    CVxStringW error;
    EXPECT_EQ(Parser::parseFinalString(CVxStringW(u"\"" + run), 0, nullptr, nullptr, &error), -1);
    EXPECT_EQ(error, kQuotes);
    EXPECT_EQ(Parser::parseFinalString(CVxStringW(u"\"" + run + u"\\q\""), 0, nullptr, nullptr, &error), -1);
    EXPECT_EQ(error, kEscape);
    EXPECT_EQ(Parser::parseObject(CVxStringW(u"{" + run + u"{}"), 0, nullptr, &error), -1);
    EXPECT_EQ(error, u"Unballanced braces while parsing Object");
    // A NUL unit inside the text ends it, as its end does.
    const std::u16string withNul = u"[\"" + run + std::u16string(1, u'\0') + u"\"]";
    EXPECT_EQ(Parser::parseFinalString(CVxStringW(withNul), 1, nullptr, nullptr, &error), -1);
    EXPECT_EQ(error, kQuotes);
    EXPECT_EQ(Parser::parseArray(CVxStringW(u"[" + run + std::u16string(1, u'\0') + u"]"), 0, nullptr, &error), -1);
  }
}
