// VariantXmlTest.cpp - the variant XML text: exact texts of both forms, the
// escaping, the reader's rules and its failures.
#include "XmlTestSupport.h"

#include "qdr_system/variantxml/CVxXMLAPI.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

using namespace xml_test;

namespace {

// The members stand in the same order as the elements of kMixed16, and the unnamed empty variant
// must stay at index 9, where the round trip looks it up. 4000000000 does not fit a signed 32-bit
// integer and 18000000000000000000 does not fit a signed 64-bit one, so handling them as signed
// would show in the text.
CVxVariant mixedTree() {
  const unsigned char bytes[] = {1, 2, 3};
  return list(u"cfg", {CVxVariant(5, u"n"), CVxVariant(CVxStringW(u"a<b \"c\" & d"), u"s"), CVxVariant(true, u"b"),
                       CVxVariant(4000000000u, u"u"), CVxVariant(std::int64_t{-9000000000}, u"i64"),
                       CVxVariant(std::uint64_t{18000000000000000000u}, u"u64"), CVxVariant(0.5, u"d"),
                       CVxVariant(reinterpret_cast<void*>(std::uintptr_t{0x1234}), u"p"),
                       CVxVariant(CVxByteArray(bytes, 3), u"bytes"), CVxVariant(), CVxVariant(CVxListVariant(), u"e")});
}

// The exact UTF-16 form of mixedTree. Scalars close themselves while even an empty list gets an
// end tag, the unnamed member is written as no_name, the pointer is padded to 16 hex digits, and
// the bytes 1, 2, 3 become AQID in Base64.
const char16_t* const kMixed16 =
    u"<cfg runtype=\"CVxListVariant\"><n runtype=\"vx_int32\" value=\"5\"/>"
    u"<s runtype=\"CVxStringW\" value=\"a&#x003C;b &#x0022;c&#x0022; &#x0026; d\"/>"
    u"<b runtype=\"bool\" value=\"true\"/><u runtype=\"vx_uint32\" value=\"4000000000\"/>"
    u"<i64 runtype=\"vx_int64\" value=\"-9000000000\"/><u64 runtype=\"vx_uint64\" value=\"18000000000000000000\"/>"
    u"<d runtype=\"double\" value=\"0.500000000000000\"/><p runtype=\"voidPtr\" value=\"0000000000001234\"/>"
    u"<bytes runtype=\"CVxByteArray\" value=\"AQID\"/><no_name runtype=\"unknown\" value=\"\"/>"
    u"<e runtype=\"CVxListVariant\"></e></cfg>";

}  // namespace

TEST(VariantXmlText, MixedTreeExactTextAndRoundTripInBothForms) {
  const CVxVariant tree = mixedTree();
  const std::u16string text16 = toXml16(tree);
  EXPECT_EQ(utf8(kMixed16), utf8(text16));

  std::string expected8 = utf8(kMixed16);
  // 17 is the length of the replaced number, "0." plus 15 decimals. The double is the one place
  // where the two forms differ, so the rest of the expected text is shared.
  expected8.replace(expected8.find("0.500000000000000"), 17, "0.5");  // "%.15g" in the UTF-8 form
  EXPECT_EQ(expected8, toXml8(tree));

  int result = -1;
  const CVxVariant back16 = fromXml16(text16, &result);
  EXPECT_EQ(VX_OK, result);
  EXPECT_TRUE(back16 == tree);
  EXPECT_EQ("cfg", utf8(back16.GetName()));
  const CVxVariant back8 = fromXml8(toXml8(tree), &result);
  EXPECT_EQ(VX_OK, result);
  EXPECT_TRUE(back8 == tree);
  // Writing the node that was read must give the same text again, names included.
  EXPECT_EQ(toXml16(back16), text16);
  EXPECT_EQ("unknown", runType(back16[9]));
  EXPECT_TRUE(back16[9].IsNull());
}

// Both writers add to the text they are given instead of replacing it, so a caller that reuses a
// string has to empty it first.
TEST(VariantXmlText, VariantToXmlAppends) {
  CVxSerializerXMLString serializer;
  CVxStringW text(u"prefix");
  ASSERT_EQ(VX_OK, serializer.VariantToXML(text, CVxVariant(1, u"a")));
  EXPECT_EQ("prefix<a runtype=\"vx_int32\" value=\"1\"/>", utf8(text));
  CVxStringA text8("p");
  ASSERT_EQ(VX_OK, serializer.VariantToXML_UTF8(text8, CVxVariant(1, u"a")));
  EXPECT_EQ("p<a runtype=\"vx_int32\" value=\"1\"/>", text8.GetStdString());
}

// --- escaping ----------------------------------------------------------------------------------

struct EscapeCase {
  // The raw text, used both as input of the escaping call and as the value of a node that is
  // written and read back.
  std::u16string value;
  std::u16string escaped;   // ValidateXML_AttValue
  std::u16string readBack;  // what a document holding it reads back as
};

TEST(VariantXmlText, EscapingTableAndReadBack) {
  // XML turns raw TAB, CR and LF inside an attribute into blanks, so they are written as
  // references. Other control characters cannot appear in XML 1.0 at all and move to U+F0000 plus
  // their value: 0x01 becomes U+F0001, the pair DB80 DC01. The apostrophe stays, because values
  // are enclosed in double quotes. 1114112 is 0x110000, one above the highest code point, so that
  // reference counts as plain text and its ampersand is escaped.
  const EscapeCase cases[] = {
      {u"<>'\"", u"&#x003C;>'&#x0022;", u"<>'\""},
      {u"a\r\nb", u"a&#x000d;&#x000a;b", u"a\r\nb"},
      {u"a\tb", u"a&#x0009;b", u"a\tb"},  // a raw TAB would read back as a blank
      {u"end&", u"end&#x0026;", u"end&"},
      {u"&#x41;", u"&#x41;", u"A"},  // a character reference is kept and resolved
      {u"&#65;&#x1F600;", u"&#65;&#x1F600;", u"A\U0001F600"},
      // "&#" without a well-formed reference of an allowed character is escaped
      {u"&#", u"&#x0026;#", u"&#"},
      {u"&#x;", u"&#x0026;#x;", u"&#x;"},
      {u"&#xD800;", u"&#x0026;#xD800;", u"&#xD800;"},
      {u"&#0;", u"&#x0026;#0;", u"&#0;"},
      {u"&#1114112;", u"&#x0026;#1114112;", u"&#1114112;"},
      {u"&#99999999999999999999;", u"&#x0026;#99999999999999999999;", u"&#99999999999999999999;"},
      {u"&#X41;", u"&#x0026;#X41;", u"&#X41;"},
      {u"&amp;", u"&#x0026;amp;", u"&amp;"},
      {std::u16string(1, u'\x01'), u"\xDB80\xDC01", std::u16string(1, u'\x01')},
      {std::u16string(1, u'\x1F'), u"\xDB80\xDC1F", std::u16string(1, u'\x1F')},
      {u"\U0001F600x", u"\U0001F600x", u"\U0001F600x"},
  };
  for (const EscapeCase& c : cases) {
    SCOPED_TRACE(utf8(c.value));
    CVxStringW value(c.value);
    // The call changes its argument in place, so it works on a copy and c.value stays raw for the
    // nodes below.
    CVxXMLAPI::ValidateXML_AttValue(value);
    EXPECT_EQ(utf8(c.escaped), utf8(value));
    for (bool useUtf8 : {false, true}) {
      // The node gets the raw text, not the escaped copy: the writer escapes by itself, and text
      // escaped beforehand would not test that.
      const CVxVariant node(CVxStringW(c.value), u"s");
      int result = -1;
      const CVxVariant back = useUtf8 ? fromXml8(toXml8(node), &result) : fromXml16(toXml16(node), &result);
      EXPECT_EQ(VX_OK, result);
      EXPECT_EQ(utf8(c.readBack), utf8(back.GetCVxStringW()));
    }
  }
}

TEST(VariantXmlText, ControlUnitIsFourBytesInUtf8) {
  const std::string text = toXml8(CVxVariant(CVxStringW(std::u16string(1, u'\x01')), u"s"));
  // U+F0001 is one code point and takes the four bytes F3 B0 80 81. Converting the two surrogates
  // one by one would give six bytes that are not valid UTF-8.
  EXPECT_NE(std::string::npos, text.find("value=\"\xF3\xB0\x80\x81\""));
}

TEST(VariantXmlText, RevalidateMapsPrivateUseAndEscapes) {
  // The low byte of the private code point is what comes back: U+F0041 gives A and U+F013C gives
  // 0x3C, the less-than sign. The codes for TAB and LF stay as they are. The last part shows that
  // there is a single pass: &#x0026; becomes an ampersand, and the &#x0022; formed by it is not
  // resolved again.
  CVxStringW value(std::u16string(u"\xDB80\xDC41\xDB80\xDC09\xDB80\xDC0A\xDB80\xDD3C&#x003C;&#x0026;#x0022;"));
  CVxXMLAPI::RevalidateXML_AttValue(value);
  EXPECT_EQ(utf8(std::u16string(u"A\xDB80\xDC09\xDB80\xDC0A<<&#x0022;")), utf8(value));
  CVxStringW plain(u"&#x003C; stays without an ampersand pass? no: it has one");
  CVxXMLAPI::RevalidateXML_AttValue(plain);
  EXPECT_EQ("< stays without an ampersand pass? no: it has one", utf8(plain));
}

TEST(VariantXmlText, UnitsXmlCannotCarryFailTheWrite) {
  // A high surrogate with nothing after it, a low one with nothing before it, and the two
  // noncharacters U+FFFE and U+FFFF, which XML 1.0 excludes.
  const std::u16string bad[] = {u"a\xD800", u"\xDC00z", u"\xFFFE", u"x\xFFFF"};
  for (const std::u16string& value : bad) {
    // The bad text comes after a valid member, so the failure arises when part of the tree can
    // already have been written. The target strings must still hold just "kept".
    const CVxVariant tree = list(u"l", {CVxVariant(1, u"ok"), CVxVariant(CVxStringW(value), u"s")});
    CVxSerializerXMLString serializer;
    qdr_test::DiagCapture capture;
    CVxStringW text(u"kept");
    EXPECT_EQ(VX_E_NOTFOUND, serializer.VariantToXML(text, tree));
    EXPECT_EQ("kept", utf8(text));
    CVxStringA text8("kept");
    EXPECT_EQ(VX_E_NOTFOUND, serializer.VariantToXML_UTF8(text8, tree));
    EXPECT_EQ("kept", text8.GetStdString());
    // One assertion for each of the two failed writes.
    EXPECT_EQ(2u, capture.assertionCount());
  }
}

// --- doubles ---------------------------------------------------------------------------------------

TEST(VariantXmlText, DoublesUseThePartFormatOnlyWhenExact) {
  // 0.1 printed with 15 decimals parses back to the same double, so the UTF-16 form may keep the
  // fixed format. The UTF-8 form reaches the same value with the shorter "0.1".
  EXPECT_EQ(u"<d runtype=\"double\" value=\"0.100000000000000\"/>", toXml16(CVxVariant(0.1, u"d")));
  EXPECT_EQ("<d runtype=\"double\" value=\"0.1\"/>", toXml8(CVxVariant(0.1, u"d")));
  EXPECT_EQ("<d runtype=\"double\" value=\"1e-20\"/>", toXml8(CVxVariant(1e-20, u"d")));
  // "%.15f" would give 0.000000000000000: the exact form is used instead.
  EXPECT_EQ(u"<d runtype=\"double\" value=\"9.9999999999999995e-21\"/>", toXml16(CVxVariant(1e-20, u"d")));
  // The double right after 0.1 would print as 0.1 with 15 significant digits and read back as its
  // neighbour, so 17 digits are needed here.
  EXPECT_EQ("<d runtype=\"double\" value=\"0.10000000000000002\"/>",
            toXml8(CVxVariant(std::nextafter(0.1, 1.0), u"d")));
}

TEST(VariantXmlText, DoublesRoundTripBitForBit) {
  // Edge values: both zeros, the smallest and the largest subnormal, the largest finite double and
  // the infinities, next to ordinary numbers that need few or many digits.
  std::vector<double> values = {0.0,
                                -0.0,
                                0.1,
                                1e-20,
                                5e-324,
                                2.2250738585072009e-308,
                                1e300,
                                -1.5e-7,
                                std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(),
                                123456789.123456789};
  // The fixed seed gives the same patterns in each run, so a failure can be repeated. It must not
  // be zero, because xorshift never leaves zero.
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  for (int i = 0; i < 200; ++i) {  // random bit patterns (xorshift)
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    values.push_back(std::bit_cast<double>(state));
  }
  for (double value : values) {
    const CVxVariant node(value, u"d");
    const CVxVariant back16 = fromXml16(toXml16(node));
    const CVxVariant back8 = fromXml8(toXml8(node));
    // A NaN differs from itself and its payload bits are not compared, so the check is only that a
    // NaN comes back.
    if (std::isnan(value)) {
      EXPECT_TRUE(std::isnan(back16.GetDouble()));
      EXPECT_TRUE(std::isnan(back8.GetDouble()));
    } else {
      // Comparing the bits tells -0.0 from 0.0, which == treats as equal.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(back16.GetDouble())) << value;
      EXPECT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(back8.GetDouble())) << value;
    }
  }
}

// --- reader rules ----------------------------------------------------------------------------------

namespace {
// Registers a struct whose sample values serve as its defaults, x = 7 and y = 2.5; the reader test
// relies on both. 0xFFFFFFFF is the index of an unknown run type, so a second call returns early.
// A failed ASSERT leaves only this helper, and the calling test goes on.
void ensurePointRunType() {
  if (CVxVariant::GetRunTypeIndex(CVxVariantRunType("RVxXmlTestPoint")) != 0xFFFFFFFFu) return;
  ASSERT_EQ(VX_OK, CVxVariant::RegisterRunType(
                       CVxVariant::CreateStruct(u"RVxXmlTestPoint", {CVxVariant(7, u"x"), CVxVariant(2.5, u"y")})));
}
}  // namespace

TEST(VariantXmlReader, ListAndStructRules) {
  ensurePointRunType();
  int result = -1;
  // An unregistered run type reads as a plain list; same-named members stay two.
  CVxVariant node = fromXml16(
      u"<top runtype=\"NoSuchType\"><a runtype=\"vx_int32\" value=\"1\"/>"
      u"<a runtype=\"vx_int32\" value=\"2\"/><c value=\"text\"/></top>",
      &result);
  ASSERT_EQ(VX_OK, result);
  EXPECT_EQ("CVxListVariant", runType(node));
  ASSERT_EQ(3, node.GetCount());
  EXPECT_EQ(1, node[0].GetVx_int32());
  EXPECT_EQ(2, node[1].GetVx_int32());
  EXPECT_EQ("CVxStringW", runType(node[2]));  // no run type: a text
  EXPECT_EQ("text", utf8(node[2].GetCVxStringW()));

  // A struct: a missing member keeps its default, a member it lacks is dropped,
  // a member keeps its own kind whatever the text says.
  const CVxVariant point = fromXml8(
      "<pt runtype=\"RVxXmlTestPoint\"><y runtype=\"CVxStringW\" value=\"4.25\"/>"
      "<z runtype=\"vx_int32\" value=\"9\"><deep runtype=\"vx_int32\" value=\"1\"/></z></pt>",
      &result);
  ASSERT_EQ(VX_OK, result);
  EXPECT_EQ("RVxXmlTestPoint", runType(point));
  ASSERT_EQ(2, point.GetCount());
  // The document has no x, so the 7 comes from the registered sample.
  EXPECT_EQ(7, point[u"x"].GetVx_int32());
  // The element calls itself a CVxStringW, yet the member stays a double and its text is converted
  // to 4.25. The unknown z is dropped together with the element nested in it, which leaves the
  // count at 2.
  EXPECT_EQ("double", runType(point[u"y"]));
  EXPECT_EQ(4.25, point[u"y"].GetDouble());

  // Elements inside a scalar and after the top element are not read; the
  // root's name is compared without regard to case.
  CVxSerializerXMLString serializer;
  CVxVariant target;
  // Calls the serializer directly, since document8 would add a root and an XML declaration of its
  // own.
  EXPECT_EQ(VX_OK, serializer.VariantFromXML_UTF8(
                       target, CVxStringA("<Variant version=\"1.0\"><n runtype=\"vx_int32\" value=\"3\">"
                                          "<inner runtype=\"vx_int32\" value=\"4\"/></n><m value=\"x\"/></Variant>")));
  EXPECT_EQ("vx_int32", runType(target));
  EXPECT_EQ(3, target.GetVx_int32());
  EXPECT_EQ("n", utf8(target.GetName()));
}

TEST(VariantXmlReader, NamesAreMadeXmlSafe) {
  int result = -1;
  // The accented letter is allowed in XML names, so the parser accepts the element; the
  // replacement by an underscore is a rule of the node names.
  const CVxVariant node = fromXml16(u"<caf\u00E9 runtype=\"vx_int32\" value=\"1\"/>", &result);
  ASSERT_EQ(VX_OK, result);
  EXPECT_EQ("caf_", utf8(node.GetName()));
}

TEST(VariantXmlReader, FailuresLeaveTheTargetAndItsPermissionAsTheyWere) {
  // In the third document the top node is complete before the missing end of the root shows up, so
  // even a node that was read to its end must not reach the target.
  const std::string documents[] = {
      "",                                                                             // empty text
      "<variant version=\"1.0\"><a runtype=\"vx_int32\" value=\"1\"",                 // cut
      "<variant version=\"1.0\"><a runtype=\"CVxListVariant\"><b value=\"x\"/></a>",  // top element never ends
      "<variant version=\"1.0\"><a value=\"&#\"/></variant>",  // "&#" without reference: malformed
  };
  CVxSerializerXMLString serializer;
  for (bool permission : {false, true}) {
    for (const std::string& document : documents) {
      SCOPED_TRACE(document);
      CVxVariant target = list(u"old", {CVxVariant(1, u"one")});
      // With the permission off, the test also shows that a failed read does not leave it switched
      // on.
      target.EnableTypeChange(permission);
      const CVxVariant before(target);
      qdr_test::DiagCapture capture;
      EXPECT_EQ(VX_E_NOTFOUND, serializer.VariantFromXML_UTF8(target, CVxStringA(document)));
      EXPECT_TRUE(target == before);
      EXPECT_EQ("old", utf8(target.GetName()));
      EXPECT_EQ(permission, target.IsEnabledTypeChange());
      // Malformed XML fails without the structure message. That message belongs to well-formed
      // text with the wrong root or version, which the next test covers.
      EXPECT_FALSE(capture.containsMessage(u"Error: structure of the data inside XML not valid"));
    }
  }
}

// A text that is no variant document is refused at its first element: the
// target loses its value there (and keeps its name and permission), even when
// the text turns out malformed later, which is not reported.
TEST(VariantXmlReader, WrongRootOrVersionLeavesANodeWithoutAValue) {
  struct Case {
    const char* document;
    // Whether the structure message is expected. The result code is the same in both cases, so the
    // message is the only difference a caller can observe.
    bool reported;
  };
  const Case cases[] = {
      {"<variant version=\"1.1\"><a value=\"x\"/></variant>", true},
      {"<Variant><a value=\"x\"/></Variant>", true},                   // no version
      {"<variant Version=\"1.0 \"><a value=\"x\"/></variant>", true},  // not exactly "1.0"
      {"<other version=\"1.0\"><a value=\"x\"/></other>", true},
      {"<?xml version=\"1.0\"?><other version=\"1.0\"/>", true},
      {"<other version=\"1.0\"><a value=\"x\"/>", false},  // and cut
  };
  CVxSerializerXMLString serializer;
  for (bool utf16 : {false, true}) {
    for (bool permission : {false, true}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.document) + (utf16 ? " (UTF-16)" : " (UTF-8)"));
        // The target is a child in a larger tree, so that the checks below can see whether
        // refusing the document disturbs its parent or its sibling.
        CVxVariant tree = list(u"tree", {list(u"old", {CVxVariant(1, u"one")}), CVxVariant(2, u"two")});
        CVxVariant& target = tree[0];
        target.EnableTypeChange(permission);
        qdr_test::DiagCapture capture;
        const std::string document(c.document);
        const int result =
            utf16 ? serializer.VariantFromXML(target, CVxStringW(std::u16string(document.begin(), document.end())))
                  : serializer.VariantFromXML_UTF8(target, CVxStringA(document));
        EXPECT_EQ(VX_E_NOTFOUND, result);
        EXPECT_TRUE(target.IsNull());
        EXPECT_EQ("unknown", runType(target));
        EXPECT_EQ("old", utf8(target.GetName()));
        EXPECT_EQ(permission, target.IsEnabledTypeChange());
        EXPECT_EQ(c.reported, capture.containsMessage(u"Error: structure of the data inside XML not valid"));
        // The rest of the tree is untouched and still finds the node by its name.
        ASSERT_EQ(2, tree.GetCount());
        // Compares addresses: the lookup must return the very node that was passed to the reader.
        EXPECT_EQ(&target, tree.SearchFixedOneLevel(u"old"));
        EXPECT_EQ(2, tree[1].GetVx_int32());
      }
    }
  }
}

TEST(VariantXmlReader, EmptyRootKeepsTargetAndSucceeds) {
  CVxSerializerXMLString serializer;
  CVxVariant target(5, u"five");
  // VX_OK does not prove that a node was read. A root without elements succeeds and leaves value,
  // name and permission alone.
  EXPECT_EQ(VX_OK, serializer.VariantFromXML_UTF8(target, CVxStringA("<variant version=\"1.0\"></variant>")));
  EXPECT_EQ(5, target.GetVx_int32());
  EXPECT_EQ("five", utf8(target.GetName()));
  EXPECT_FALSE(target.IsEnabledTypeChange());
}

TEST(VariantXmlReader, SuccessReplacesKindAndKeepsPermission) {
  CVxSerializerXMLString serializer;
  CVxVariant target(5, u"five");
  // The target holds an integer and does not permit a type change, yet reading turns it into a
  // text. The permission limits other changes, and it is still off afterwards.
  const std::u16string doc = document16(u"<t runtype=\"CVxStringW\" value=\"x\"/>");
  // The length counts 16-bit units, not bytes.
  EXPECT_EQ(VX_OK, serializer.VariantFromXML(target, doc.c_str(), static_cast<unsigned>(doc.size())));
  EXPECT_EQ("CVxStringW", runType(target));
  EXPECT_EQ("t", utf8(target.GetName()));
  EXPECT_FALSE(target.IsEnabledTypeChange());
  // Only the given units are read.
  EXPECT_EQ(VX_E_NOTFOUND, serializer.VariantFromXML(target, doc.c_str(), static_cast<unsigned>(doc.size() - 1)));
  EXPECT_EQ(VX_E_NOTFOUND, serializer.VariantFromXML(target, nullptr, 4));
}

TEST(VariantXmlReader, DepthLimit) {
  // Builds the given number of nested lists. The variant root added by document8 is not one of
  // them.
  auto nested = [](int levels) {
    std::string open, close;
    for (int i = 0; i < levels; ++i) {
      open += "<l runtype=\"CVxListVariant\">";
      close += "</l>";
    }
    return document8(open + close);
  };
  CVxSerializerXMLString serializer;
  CVxVariant target;
  ASSERT_EQ(VX_OK, serializer.VariantFromXML_UTF8(target, CVxStringA(nested(kMaxTreeDepth))));
  target.EnableTypeChange(true);
  // What was read writes back, and the writer refuses one level more.
  CVxStringA text;
  ASSERT_EQ(VX_OK, serializer.VariantToXML_UTF8(text, target));
  // Follows the first child down to the innermost list, which is empty, so the list appended there
  // lies one level below the limit.
  CVxVariant* deepest = &target;
  while (deepest->GetCount() > 0) deepest = &(*deepest)[0];
  deepest->Append(CVxVariant(CVxListVariant(), u"l"));
  qdr_test::DiagCapture capture;
  CVxStringW tooDeep;
  EXPECT_EQ(VX_E_NOTFOUND, serializer.VariantToXML(tooDeep, target));
  EXPECT_TRUE(tooDeep.IsEmpty());

  CVxVariant other(1, u"kept");
  // The reader stops at the same depth as the writer, so a tree that can be written is not too
  // deep to be read. Changing one limit alone would break that.
  EXPECT_EQ(VX_E_NOTFOUND, serializer.VariantFromXML_UTF8(other, CVxStringA(nested(kMaxTreeDepth + 1))));
  EXPECT_EQ(1, other.GetVx_int32());
}

TEST(VariantXmlReader, LoneSurrogateThatExpatPassesIsRefused) {
  CVxSerializerXMLString serializer;
  CVxVariant target(1, u"kept");
  // 0xD800 must be followed by a unit from 0xDC00 to 0xDFFF, and 0x2376 is not one. The read must
  // fail and leave the target as it was.
  const std::u16string doc = document16(std::u16string(u"<s value=\"=\xD800\x2376x\"/>"));
  EXPECT_EQ(VX_E_NOTFOUND, serializer.VariantFromXML(target, CVxStringW(doc)));
  EXPECT_EQ(1, target.GetVx_int32());
}
