// JsonOutsideCheckTest.cpp - Python's json module judges the library: the
// texts that toString and reformat write load to the values they were built
// from; a conformance table in JSONTestSuite's naming (y_ read through the
// getters as json.loads reads them, n_ refused with the library's message,
// i_ pinning where the library deliberately differs); and documents that
// json.dumps writes read item by item.
#include "JsonTestSupport.h"
#include "OutsideTool.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>

using namespace json_test;

namespace {

// Turns JSON values and texts into lines of tokens, hands them to a Python script in a temporary
// file and expects the answer "ok" for each line. Built documents start as a Node: build makes the
// library's object, and expected gives the tokens that Python should arrive at. Texts read by the
// library go through readDocument and walk, which form similar tokens from the getters. UTF-16
// text travels as hex, so tabs, line ends and lone surrogates cannot disturb the line format.
// Lines and verdicts are matched by position.
std::string script() { return std::string(QDR_TEST_SOURCE_DIR) + "/tests/json/tools/json_oracle.py"; }

// Standard error is merged into the output, so a traceback shows up in the failure message. A bad
// exit status is only an EXPECT, because ASSERT does not work in a function that returns a value;
// callers check the number of lines before they index them.
std::vector<std::string> runPython(const std::string& arguments) {
  const qdr_test::CommandResult result =
      qdr_test::runCommand(std::string(qdr_test::kPython) + " '" + script() + "' " + arguments + " 2>&1");
  EXPECT_EQ(result.status, 0) << result.output;
  return result.lines();
}

// The lines, each ended by '\n', as the check script reads them.
void writeLines(const std::string& path, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + '\n';
  qdr_test::writeText(path, text);
}

// Writes each unit as four hex digits, low byte first: "a" becomes 6100. Surrogates are not
// paired, so a lone D800 comes through as 00d8.
std::string hex16(std::u16string_view text) {
  std::string out;
  char digits[5];
  for (const char16_t unit : text) {
    std::snprintf(digits, sizeof digits, "%02x%02x", unit & 0xFF, unit >> 8);
    out += digits;
  }
  return out;
}

// Reverses hex16: "6100" gives 0x61 | 0x00 << 8, the letter a. An incomplete group at the end is
// ignored.
std::u16string fromHex16(const std::string& hex) {
  std::u16string out;
  for (std::size_t i = 0; i + 3 < hex.size(); i += 4)
    out.push_back(static_cast<char16_t>(std::stoul(hex.substr(i, 2), nullptr, 16) |
                                        (std::stoul(hex.substr(i + 2, 2), nullptr, 16) << 8)));
  return out;
}

// The bit pattern makes the comparison exact and keeps -0.0 apart from 0.0: d8000000000000000
// against d0000000000000000. Letter, digits and final zero need 18 characters.
std::string doubleToken(double value) {
  char text[24];
  std::snprintf(text, sizeof text, "d%016llx", static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(value)));
  return text;
}

// Runs the check mode over the lines and expects "ok" for each; `labels` name the lines.
void judge(const std::vector<std::string>& lines, const std::vector<std::string>& labels) {
  qdr_test::TempDir dir;
  const std::string file = dir.file("cases.txt");
  writeLines(file, lines);
  const std::vector<std::string> verdicts = runPython("check '" + file + "'");
  // Guards the indexing below and shows the first output line if the script broke down. ASSERT
  // returns from judge only, not from the calling test.
  ASSERT_EQ(verdicts.size(), lines.size()) << (verdicts.empty() ? "" : verdicts.front());
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(verdicts[i], "ok") << labels[i];
}

// --- documents built with the constructors ----------------------------------

struct Member;

// A value to build, and what json.loads must give for it.
struct Node {
  // Null is the default, so Node{} stands for a JSON null. The kind decides which of the other
  // fields build and expected read.
  enum Kind { Null, Bool, Int, Double, Text, Array, Object } kind = Null;
  bool b = false;
  int i = 0;
  double d = 0;
  std::u16string text;
  std::u16string expectedText;  // when the text's loaded form differs (valid escapes in it)
  // A named struct, not a std::pair: a pair of the still incomplete Node
  // does not compile with every standard library.
  std::vector<Member> children;
};

// An array's items have an empty name.
struct Member {
  std::u16string name;
  Node value;
};

Node scalar(Node::Kind kind) {
  Node n;
  n.kind = kind;
  return n;
}
Node boolean(bool b) {
  Node n = scalar(Node::Bool);
  n.b = b;
  return n;
}
Node integer(int i) {
  Node n = scalar(Node::Int);
  n.i = i;
  return n;
}
Node real(double d) {
  Node n = scalar(Node::Double);
  n.d = d;
  return n;
}
// Leaving loaded empty means that json.loads gives back s itself, so a text that loads as empty
// cannot be described with a different s.
Node text(std::u16string s, std::u16string loaded = {}) {
  Node n = scalar(Node::Text);
  n.text = std::move(s);
  n.expectedText = std::move(loaded);
  return n;
}
Node array(std::vector<Node> items) {
  Node n = scalar(Node::Array);
  for (Node& item : items) n.children.push_back({u"", std::move(item)});
  return n;
}
Node object(std::vector<Member> members) {
  Node n = scalar(Node::Object);
  n.children = std::move(members);
  return n;
}

// Builds the document from the inside out. A child's unique_ptr is a temporary that lasts until
// the end of its addItem statement, and the child is destroyed right after it.
std::unique_ptr<CVxJson> build(const Node& node) {
  switch (node.kind) {
    case Node::Null: return std::make_unique<CVxJsonValue>();
    case Node::Bool: return std::make_unique<CVxJsonValue>(node.b);
    case Node::Int: return std::make_unique<CVxJsonValue>(node.i);
    case Node::Double: return std::make_unique<CVxJsonValue>(node.d);
    // No length is passed, so a zero unit would end the text; the control units in hardTexts start
    // at 1.
    case Node::Text: return std::make_unique<CVxJsonValue>(node.text.c_str());
    case Node::Array: {
      auto built = std::make_unique<CVxJsonArray>();
      for (const auto& child : node.children) built->addItem(*build(child.value));
      return built;
    }
    case Node::Object: {
      auto built = std::make_unique<CVxJsonObject>();
      for (const auto& child : node.children) built->addItem(CVxStringW(child.name), *build(child.value));
      return built;
    }
  }
  return nullptr;
}

// Gives the tokens of the loaded value: {"a": 1} becomes "{ K6100 i1 }". The capitals S and K mark
// decoded text, apart from the s and k of walk, which hold text as the getters return it, with
// escapes undecoded.
std::string expected(const Node& node) {
  switch (node.kind) {
    case Node::Null: return "n";
    case Node::Bool: return node.b ? "t" : "f";
    case Node::Int: return "i" + std::to_string(node.i);
    // JSON has no number for NaN and the infinities, so null is expected for them.
    case Node::Double: return std::isfinite(node.d) ? doubleToken(node.d) : "n";
    case Node::Text: return "S" + hex16(node.expectedText.empty() ? node.text : node.expectedText);
    case Node::Array: {
      std::string out = "[";
      for (const auto& child : node.children) out += " " + expected(child.value);
      return out + " ]";
    }
    case Node::Object: {
      std::string out = "{";
      for (const auto& child : node.children) out += " K" + hex16(child.name) + " " + expected(child.value);
      return out + " }";
    }
  }
  return "?";
}

// These are values whose decimal form is easily one bit off, such as 0.1 and 1e23, both ends of
// the range, and subnormals down to 5e-324, the smallest positive double.
std::vector<double> hardDoubles() {
  std::vector<double> values = {0.0,
                                -0.0,
                                1.5,
                                -3.25,
                                0.1,
                                1e-7,
                                1e300,
                                -1e300,
                                1e-300,
                                123456789.123456789,
                                DBL_MAX,
                                -DBL_MAX,
                                DBL_MIN,
                                DBL_MIN / 3,
                                5e-324,
                                -5e-324,
                                2.0 / 3,
                                1e22,
                                1e23,
                                std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity()};
  // The fixed start gives the same 200 patterns in each run. It must not be zero, since shifts and
  // exclusive-ors of zero stay zero.
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  for (int i = 0; i < 200; ++i) {
    // This is one xorshift step. Its 64 bits are taken directly as a double, which spreads the
    // values over the whole range of exponents.
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    values.push_back(std::bit_cast<double>(state));  // NaNs among them render null
  }
  return values;
}

std::vector<std::u16string> hardTexts() {
  std::u16string controls;
  for (char16_t unit = 1; unit < 0x20; ++unit) controls.push_back(unit);
  std::vector<std::u16string> texts = {u"",
                                       u"plain",
                                       u"\"",
                                       u"a\"b\"",
                                       u"\\",
                                       u"C:\\dir\\data",
                                       u"end\\",
                                       u"x\",\"admin\":true",
                                       controls,
                                       u"\x7f",
                                       u"\U0001F600",
                                       u"\U00010000\U0010FFFF",
                                       u"\xD800",
                                       u"\xDFFF",
                                       u"\xDC00\xD800",
                                       u"a\xDBFFz",
                                       u"\u2028\u2029",
                                       u"\uFEFF",
                                       u"/<>&'{}[],:",
                                       u"\\u12 \\uZZZZ"};
  for (char16_t unit = 1; unit < 0x20; ++unit) texts.push_back(std::u16string(1, unit));
  return texts;
}

}  // namespace

TEST(JsonOutsideCheck, BuiltDocumentsLoadInPython) {
  QDR_REQUIRE_TOOL(qdr_test::kPython);
  // The small documents come first, under short labels. In the row with escapes, \f is valid and
  // loads as a form feed, while \d is not and keeps its backslash.
  std::vector<Node> documents = {
      array({}),
      object({}),
      array({array({}), object({}), array({array({})})}),
      object({{u"a", object({})}, {u"b", array({})}}),
      array({Node{}, boolean(true), boolean(false), integer(0), integer(-1), integer(INT_MIN), integer(INT_MAX)}),
      // Valid escapes in a text stay: json.loads decodes them.
      array({text(u"a\\nb", u"a\nb"), text(u"C:\\dir\\file", u"C:\\dir\file"), text(u"\\u00e9\\\"", u"\u00e9\""),
             text(u"\\uD83D\\uDE00", u"\U0001F600")}),
      object({{u"one", integer(1)}}),
      object({{u"nested", object({{u"list", array({integer(1), array({real(0.5)}), object({{u"k", Node{}}})})}})}}),
  };
  // Each hard text is used as an array item, as a member's value and as part of a member's name,
  // since all three have to survive the round trip.
  Node texts = array({});
  Node names = object({});
  int n = 0;
  for (const std::u16string& s : hardTexts()) {
    texts.children.push_back({u"", text(s)});
    // The suffix gives even the empty text a visible name. The letters start over after 26, but
    // the text before the # still keeps the names apart; equal names would clash as duplicate
    // members.
    names.children.push_back({s + u"#" + std::u16string(1, static_cast<char16_t>(u'A' + n++ % 26)), text(s)});
  }
  documents.push_back(texts);
  documents.push_back(names);
  Node doubles = array({});
  for (const double d : hardDoubles()) doubles.children.push_back({u"", real(d)});
  documents.push_back(doubles);
  documents.push_back(object({{u"d", real(0.25)}}));
  for (const double d : {1e-7, std::numeric_limits<double>::quiet_NaN(), DBL_MIN / 3})
    documents.push_back(array({real(d)}));

  std::vector<std::string> lines, labels;
  for (std::size_t index = 0; index < documents.size(); ++index) {
    // One expected value serves all four layouts, since reformat may change the blanks but not the
    // meaning.
    const std::string value = expected(documents[index]);
    const CVxStringW rendered = build(documents[index])->toString();
    const struct {
      const char* layout;
      CVxStringW text;
    } layouts[] = {{"toString", rendered},
                   {"reformat 3", CVxJson::reformat(rendered, nullptr, 3)},
                   {"reformat 0", CVxJson::reformat(rendered, nullptr, 0)},
                   {"reformat -1", CVxJson::reformat(rendered, nullptr, -1)}};
    for (const auto& layout : layouts) {
      ASSERT_FALSE(layout.text.IsEmpty());
      // A line has three fields split by tabs: the command, the text in hex and the expected
      // tokens. The label is added in step, as judge pairs both by index.
      lines.push_back("load\t" + hex16(layout.text.GetView()) + "\t" + value);
      labels.push_back("document " + std::to_string(index) + ", " + layout.layout + ": " + utf8(layout.text));
    }
  }
  judge(lines, labels);
}

// --- the conformance table ---------------------------------------------------

namespace {

// Declared ahead because walk and readItem call each other, one level deeper each time.
std::string readItem(const CVxJson& container, int index, const CVxStringW* name);

// The token form of a container read completely through the getters; "?"
// marks an item that no getter accepts.
std::string walk(const CVxJson& container) {
  int count = 0;
  std::vector<CVxStringW> names;
  // The call also reports the item count. Whatever is not an array is taken for an object, and
  // isObject then fills in the names.
  if (container.isArray(&count)) {
    std::string out = "[";
    for (int i = 0; i < count; ++i) out += " " + readItem(container, i, nullptr);
    return out + " ]";
  }
  container.isObject(&names);
  std::string out = "{";
  for (const CVxStringW& name : names) out += " k" + hex16(name.GetView()) + " " + readItem(container, 0, &name);
  return out + " }";
}

// Asks the typed getters in turn and takes the first that accepts; a null name means access by
// index. Integer comes before double, so a number that both accept gets the i token.
std::string readItem(const CVxJson& c, int index, const CVxStringW* name) {
  bool b = false;
  int i = 0;
  double d = 0;
  CVxStringW s;
  CVxJsonArray a;
  CVxJsonObject o;
  if (name ? c.isItemWithNameNull(*name) : c.isItemAtIndexNull(index)) return "n";
  if (name ? c.isItemWithNameBool(*name, &b) : c.isItemAtIndexBool(index, &b)) return b ? "t" : "f";
  if (name ? c.isItemWithNameInteger(*name, &i) : c.isItemAtIndexInteger(index, &i)) return "i" + std::to_string(i);
  if (name ? c.isItemWithNameDouble(*name, &d) : c.isItemAtIndexDouble(index, &d)) return doubleToken(d);
  if (name ? c.isItemWithNameString(*name, &s) : c.isItemAtIndexString(index, &s)) return "s" + hex16(s.GetView());
  if (name ? c.isItemWithNameArray(*name, &a) : c.isItemAtIndexArray(index, &a)) return walk(a);
  if (name ? c.isItemWithNameObject(*name, &o) : c.isItemAtIndexObject(index, &o)) return walk(o);
  // An inner [1,] ends up here: the outer array is read without complaint, but no getter accepts
  // the item.
  return "?";
}

// The whole text read as the library reads it: the token form, or "refused: <message>".
std::string readDocument(const std::u16string& text) {
  // Both readers share this text. Broken arrays are expected to show the array reader's message
  // although the object reader runs after it, so that one must leave the text alone when it finds
  // no opening brace. A text such as 1 leaves it empty.
  CVxStringW error;
  CVxJsonArray array;
  CVxJsonObject object;
  if (CVxJson::readArrayFromString(CVxStringW(text), &array, &error)) return walk(array);
  if (CVxJson::readObjectFromString(CVxStringW(text), &object, &error)) return walk(object);
  return "refused: " + utf8(error);
}

// The prefix of the name decides how ConformanceTable treats a row: y_ and n_ are recognised, and
// any other name is handled like i_.
struct Case {
  const char* name;
  std::u16string text;
  std::string result;  // n_: the message after "refused: "; i_: the library's token form
};

// The y_ rows leave the result empty because Python judges them. In the i_ rows, s61005c006e006200
// reads as a, backslash, n, b, so the escape was not decoded. In [012] the number ends after 0,
// and the reader misses a comma or bracket at 1. Messages are compared letter by letter, so their
// spelling must stay the library's.
const Case kConformance[] = {
    {"y_array_empty", u"[]", ""},
    {"y_array_empty_with_space", u"[ \n\t\r ]", ""},
    {"y_array_arraysWithSpaces", u"[[]   ]", ""},
    {"y_array_heterogeneous", u"[null, 1, \"1\", {}]", ""},
    {"y_array_nested", u"[[[[[1]]]], [[2, [3]]]]", ""},
    {"y_array_with_several_null", u"[1,null,null,null,2]", ""},
    {"y_array_false", u"[false]", ""},
    {"y_object_empty", u"{}", ""},
    {"y_object_basic", u"{\"asd\":\"sdf\"}", ""},
    {"y_object_simple", u"{\"a\":[]}", ""},
    {"y_object_empty_key", u"{\"\":0}", ""},
    {"y_object_escaped_null_in_key", u"{\"foo\\u0000bar\": 42}", ""},
    {"y_object_long_strings", u"{\"x\":[{\"id\": \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\"}], \"id\": \"x\"}", ""},
    {"y_object_with_newlines", u"{\n\"a\": \"b\"\n}", ""},
    {"y_object_nested", u"{\"a\": {\"b\": {\"c\": [true, {\"d\": false}]}}}", ""},
    {"y_number", u"[123e65]", ""},
    {"y_number_0e+1", u"[0e+1]", ""},
    {"y_number_minus_zero", u"[-0]", ""},
    {"y_number_negative_zero_real", u"[-0.0]", ""},
    {"y_number_real_capital_e_neg_exp", u"[1E-2]", ""},
    {"y_number_real_fraction_exponent", u"[123.456e78]", ""},
    {"y_number_simple_real", u"[123.456789]", ""},
    {"y_number_very_big_integer", u"[12345678901234567890123]", ""},
    {"y_number_int_limits", u"[2147483647, -2147483648, 2147483648]", ""},
    {"y_number_real_underflow", u"[123e-10000000]", ""},
    {"y_number_subnormal", u"[4.9406564584124654e-324, 2.2250738585072011e-308]", ""},
    {"y_number_double_close_to_zero",
     u"[-0.000000000000000000000000000000000000000000000000000000000000000000000000000001]", ""},
    {"y_string_allowed_escapes", u"[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"]", ""},
    {"y_string_backslash_doublequotes", u"[\"\\\"\"]", ""},
    {"y_string_unicode_escapes", u"[\"\\u0061\\u30af\\u30EA\\u30b9\", \"\\uD834\\uDd1e\"]", ""},
    {"y_string_escaped_noncharacter", u"[\"\\uFFFF\"]", ""},
    {"y_string_utf16_literal", u"[\"\u00e9\u4e2d\U0001D11E\"]", ""},
    {"y_string_u+2028_line_sep", u"[\"\u2028\"]", ""},
    {"y_string_in_array_with_leading_space", u"[ \"asd\"]", ""},
    {"y_string_space", u"[\" \"]", ""},
    {"y_structure_true_in_array", u"[true]", ""},
    {"y_structure_whitespace_array", u" [] ", ""},

    {"n_array_extra_comma", u"[\"\",]", "Expected value while parsing Array!"},
    {"n_array_double_comma", u"[1,,2]", "Expected value while parsing Array!"},
    {"n_array_comma_only", u"[,]", "Expected value while parsing Array!"},
    {"n_array_1_true_without_comma", u"[1 true]", "Expected ',' or ']' while parsing Array!"},
    {"n_array_colon_instead_of_comma", u"[\"\": 1]", "Expected ',' or ']' while parsing Array!"},
    {"n_array_unclosed", u"[\"\"", "Expected ',' or ']' while parsing Array!"},
    {"n_array_unclosed_trailing_comma", u"[1,", "Expected value while parsing Array!"},
    {"n_array_unclosed_nested", u"[[1", "Unballanced brackets while parsing Array"},
    {"n_array_incomplete_invalid_value", u"[x", "Expected value while parsing Array!"},
    {"n_incomplete_true", u"[tru]", "Expected value while parsing Array!"},
    {"n_number_real_without_fractional_part", u"[1.]", "Number parse erorr: a number must follow decimal point!"},
    {"n_number_0.e1", u"[0.e1]", "Number parse erorr: a number must follow decimal point!"},
    {"n_number_real_garbage_after_e", u"[1ea]", "Number parse error: a number must follow exponent sign!"},
    {"n_number_0_capital_E+", u"[0E+]", "Number parse error: a number must follow exponent sign!"},
    {"n_number_plus_1", u"[+1]", "Expected value while parsing Array!"},
    {"n_number_starting_with_dot", u"[.123]", "Expected value while parsing Array!"},
    {"n_number_minus_sign_with_trailing_garbage", u"[-foo]", "Expected value while parsing Array!"},
    {"n_number_with_leading_zero", u"[012]", "Expected ',' or ']' while parsing Array!"},
    {"n_number_hex_1_digit", u"[0x1]", "Expected ',' or ']' while parsing Array!"},
    {"n_number_infinity", u"[Infinity]", "Expected value while parsing Array!"},
    {"n_number_NaN", u"[NaN]", "Expected value while parsing Array!"},
    {"n_string_single_quote", u"['single quote']", "Expected value while parsing Array!"},
    {"n_string_escape_x", u"[\"\\x00\"]", "Unrecognized escape sequence"},
    {"n_string_incomplete_escaped_character", u"[\"\\u00A\"]", "Unrecognized escape sequence"},
    {"n_string_backslash_00", u"[\"\\\x01\"]", "Unrecognized escape sequence"},
    {"n_string_no_quotes_with_bad_escape", u"[\\n]", "Expected value while parsing Array!"},
    {"n_string_single_doublequote", u"[\"]", "Unballanced quotation marks"},
    {"n_string_unterminated_after_escape", u"[\"\\\"]", "Unballanced quotation marks"},
    {"n_object_trailing_comma", u"{\"id\":0,}", "Expected '\"' while parsing Object!"},
    {"n_object_comma_instead_of_colon", u"{\"x\", null}", "Expected ':' while parsing Object!"},
    {"n_object_missing_colon", u"{\"a\" b}", "Expected ':' while parsing Object!"},
    {"n_object_missing_value", u"{\"a\":", "Expected value while parsing Object!"},
    {"n_object_unquoted_key", u"{a: \"b\"}", "Expected '\"' while parsing Object!"},
    {"n_object_single_quote", u"{'a':0}", "Expected '\"' while parsing Object!"},
    {"n_object_non_string_key", u"{1:1}", "Expected '\"' while parsing Object!"},
    {"n_object_two_commas_in_a_row", u"{\"a\":\"b\",,\"c\":\"d\"}", "Expected '\"' while parsing Object!"},
    {"n_object_missing_semicolon_between", u"{\"a\":1 \"b\":2}", "Expected ',' or '}' while parsing Object!"},
    {"n_object_unclosed", u"{\"a\":true", "Expected ',' or '}' while parsing Object!"},
    {"n_object_unclosed_nested", u"{\"a\":{\"b\":1}", "Expected ',' or '}' while parsing Object!"},
    {"n_object_bad_value_brace", u"{\"a\":{", "Unballanced braces while parsing Object"},
    {"n_structure_no_data", u"", ""},
    {"n_structure_open_close_mismatch", u"]", ""},
    {"n_structure_whitespace_U+2060", u"[\u2060]", "Expected value while parsing Array!"},
    {"n_structure_ideographic_space_before", u"\u3000[]", ""},

    {"i_structure_lonely_int", u"1", "refused: "},  // only arrays and objects are documents here
    {"i_literals_any_case", u"[NULL, True, FALSE]", "[ n t f ]"},
    {"i_structure_trailing_garbage", u"[1]x", "[ i1 ]"},
    {"i_structure_second_document", u"{\"a\":1}{\"b\":2}", "{ k6100 i1 }"},
    {"i_nested_content_unchecked", u"[[1,], {\"a\" 1}]", "[ ? ? ]"},
    {"i_object_duplicated_key_first_stands", u"{\"a\":\"b\",\"a\":\"c\"}", "{ k6100 s6200 }"},
    {"i_string_escapes_undecoded", u"[\"a\\nb\"]", "[ s61005c006e006200 ]"},
    {"i_object_escaped_and_plain_names_differ", u"{\"a\\u0062\":1, \"ab\":2}",
     "{ k61005c0075003000300036003200 i1 k61006200 i2 }"},
    {"i_string_raw_control_units", u"[\"\x01\t\"]", "[ s01000900 ]"},
    {"i_string_lone_surrogate", u"[\"\xD800\"]", "[ s00d8 ]"},
    {"i_number_huge_exponent", u"[1e400, -1e400]", "[ d7ff0000000000000 dfff0000000000000 ]"},
};

}  // namespace

TEST(JsonOutsideCheck, ConformanceTable) {
  std::vector<std::string> lines, labels;
  for (const Case& row : kConformance) {
    SCOPED_TRACE(row.name);
    const std::string name = row.name;
    const std::string result = readDocument(row.text);
    if (name.starts_with("y_")) {
      // No other token contains a question mark, so one anywhere means that some item was not
      // read.
      EXPECT_EQ(result.find('?'), std::string::npos) << result;
      EXPECT_FALSE(result.starts_with("refused")) << result;
      // Python receives the library's own reading and compares it with what json.loads makes of
      // the same text.
      lines.push_back("load\t" + hex16(row.text) + "\t" + result);
    } else if (name.starts_with("n_")) {
      // The message has to match exactly. Python must refuse the text too, which keeps a row from
      // calling valid JSON broken.
      EXPECT_EQ(result, "refused: " + row.result);
      lines.push_back("reject\t" + hex16(row.text));
    } else {
      // These rows pin the library alone. The continue also skips the label, so lines and labels
      // stay equally long.
      EXPECT_EQ(result, row.result);
      continue;
    }
    labels.push_back(name + " " + result);
  }
  // The tool is asked for after the loop, so the library's own results are checked first even
  // where Python is absent.
  QDR_REQUIRE_TOOL(qdr_test::kPython);
  judge(lines, labels);
}

TEST(JsonOutsideCheck, PythonDumpsReadItemByItem) {
  QDR_REQUIRE_TOOL(qdr_test::kPython);
  // Both runs of the script get the same seed and count, so the second can work from the same
  // documents whose texts the first one printed. Changing them for one run only would compare
  // unrelated documents.
  constexpr int kSeed = 20261226;
  constexpr int kDocuments = 60;
  const std::vector<std::string> texts = runPython("dumps " + std::to_string(kSeed) + " " + std::to_string(kDocuments));
  ASSERT_EQ(texts.size(), static_cast<std::size_t>(kDocuments));

  // A record holds the document number, the path and the text in hex, split by tabs. The first
  // item of an array named a has the path k6100/#0. Names get records of their own, marked by the
  // word name.
  std::vector<std::string> records;
  // Every item's text (and every member's name) with its path, nested containers opened.
  std::function<void(int, const std::string&, const CVxJson&)> collect = [&](int doc, const std::string& path,
                                                                             const CVxJson& container) {
    const std::string prefix = std::to_string(doc) + "\t" + path;
    int count = 0;
    std::vector<CVxStringW> names;
    // The stored text is recorded before the item is opened, so a container comes before its
    // content. The getters are auto parameters because arrays pass lambdas that go by index and
    // objects pass lambdas that go by name.
    const auto visit = [&](const std::string& step, const CVxStringW& raw, auto isArray, auto isObject) {
      records.push_back(prefix + step + "\t" + hex16(raw.GetView()));
      CVxJsonArray a;
      CVxJsonObject o;
      // Recursion goes through a std::function, since a lambda held in an auto variable cannot
      // name itself.
      if (isArray(&a)) collect(doc, path + step + "/", a);
      if (isObject(&o)) collect(doc, path + step + "/", o);
    };
    if (container.isArray(&count)) {
      // The stored texts are taken from inside the array, because the getters give converted
      // values. The cast relies on isArray having just succeeded.
      const auto& items = qdr_internal::JsonTesting::items(static_cast<const CVxJsonArray&>(container));
      ASSERT_EQ(items.size(), static_cast<std::size_t>(count));
      for (int i = 0; i < count; ++i)
        visit(
            "#" + std::to_string(i), items[i], [&](CVxJsonArray* a) { return container.isItemAtIndexArray(i, a); },
            [&](CVxJsonObject* o) { return container.isItemAtIndexObject(i, o); });
      return;
    }
    ASSERT_TRUE(container.isObject(&names));
    const auto& members = qdr_internal::JsonTesting::members(static_cast<const CVxJsonObject&>(container));
    for (const CVxStringW& name : names) {
      records.push_back(prefix + "\tname\t" + hex16(name.GetView()));
      visit(
          "k" + hex16(name.GetView()), members.at(name),
          [&](CVxJsonArray* a) { return container.isItemWithNameArray(name, a); },
          [&](CVxJsonObject* o) { return container.isItemWithNameObject(name, o); });
    }
  };
  for (int doc = 0; doc < kDocuments; ++doc) {
    const CVxStringW text(fromHex16(texts[static_cast<std::size_t>(doc)]));
    CVxJsonArray array;
    CVxJsonObject object;
    CVxStringW error;
    // The array reader is tried first. If it refuses, the object reader has to accept, or the test
    // stops and shows the message.
    if (CVxJson::readArrayFromString(text, &array, &error)) {
      collect(doc, "", array);
    } else {
      ASSERT_TRUE(CVxJson::readObjectFromString(text, &object, &error)) << doc << ": " << utf8(error);
      collect(doc, "", object);
    }
  }
  qdr_test::TempDir dir;
  const std::string file = dir.file("items.txt");
  writeLines(file, records);
  const std::vector<std::string> verdicts =
      runPython("items " + std::to_string(kSeed) + " " + std::to_string(kDocuments) + " '" + file + "'");
  // A differing count would pair verdicts with the wrong records, so the test stops before
  // comparing them.
  ASSERT_EQ(verdicts.size(), records.size()) << (verdicts.empty() ? "" : verdicts.front());
  for (std::size_t i = 0; i < records.size(); ++i) EXPECT_EQ(verdicts[i], "ok") << records[i];
}
