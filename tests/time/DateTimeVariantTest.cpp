// DateTimeVariantTest.cpp - the date-time in variant trees: the run type
// "RVxDateTime" registered at load, SaveToVariant and LoadFromVariant, and
// the variant XML text of a stored date-time.
#include "TimeTestSupport.h"

#include "DiagCapture.h"
#include "qdr_system/serializerxml/CVxSerializerXMLString.h"
#include "qdr_system/variant/CVxVariant.h"

#include <gtest/gtest.h>

#include <climits>

using qdr_test::DiagCapture;
using qdr_test::fromMs;
using DT = CVxDateTime;

namespace {

// The type is looked up by its name alone; the tests compare nodes with it to see that a save set
// the run type.
const CVxVariantRunType kDateTimeType("RVxDateTime");

TEST(DateTimeVariant, RunTypeIsRegisteredAtLoadAfterTheRegistrysOwn) {
  const unsigned index = CVxVariant::GetRunTypeIndex(kDateTimeType);
  ASSERT_NE(index, 0xFFFFFFFFu);
  // A higher index means a later registration, so the registry's own types must already have been
  // there when this one was added at load.
  EXPECT_GT(index, CVxVariant::GetRunTypeIndex(CVxVariantRunType("RVxRTTICacheEntry")));
  // The sample fixes the shape of a stored date-time: one 64-bit member called time, with the
  // count 0.
  const CVxVariant& sample = CVxVariant::GetRunTypeSample(kDateTimeType);
  ASSERT_EQ(sample.GetCount(), 1);
  EXPECT_EQ(sample[0].GetName(), u"time");
  EXPECT_EQ(sample[0].GetRunType(), CVxVariantRunType::GetVx_int64());
  EXPECT_EQ(sample[0].GetVx_int64(), 0);
}

TEST(DateTimeVariant, SaveAndLoadKeepEveryCount) {
  DiagCapture capture;  // GetValue reports the invalid count it returns
  // INT64_MAX is the invalid value, and it is stored and loaded like any other count.
  for (__int64 count : {__int64{0}, __int64{-1}, __int64{1'711'846'800'123}, INT64_MIN, INT64_MAX}) {
    CVxVariant node;
    ASSERT_EQ(fromMs(count).SaveToVariant(node), VX_OK);
    EXPECT_EQ(node.GetRunType(), kDateTimeType);
    ASSERT_EQ(node.GetCount(), 1);
    EXPECT_EQ(node[u"time"].GetRunType(), CVxVariantRunType::GetVx_int64());
    EXPECT_EQ(node[u"time"].GetVx_int64(), count);
    // Starting from 5, which is not in the list, reveals a load that reports success without
    // changing anything.
    DT loaded = fromMs(5);
    EXPECT_EQ(loaded.LoadFromVariant(node), VX_OK);
    EXPECT_EQ(loaded.GetValue(), count);
  }
}

TEST(DateTimeVariant, SaveReplacesAnotherKindAndKeepsTheNodesSetting) {
  CVxVariant node(42, u"when");
  // The node starts as an integer that forbids a change of type. Saving has to turn it into a
  // struct all the same and leave both that setting and the name as they were.
  ASSERT_FALSE(node.IsEnabledTypeChange());
  ASSERT_EQ(fromMs(1234).SaveToVariant(node), VX_OK);
  EXPECT_FALSE(node.IsEnabledTypeChange());
  EXPECT_EQ(node.GetName(), u"when");
  EXPECT_EQ(node[u"time"].GetVx_int64(), 1234);
  // Saving again into the struct keeps it and replaces the count.
  ASSERT_EQ(fromMs(-99).SaveToVariant(node), VX_OK);
  EXPECT_EQ(node.GetCount(), 1);
  EXPECT_EQ(node[u"time"].GetVx_int64(), -99);
}

TEST(DateTimeVariant, LoadRefusesOtherNodesAndKeepsTheValue) {
  DiagCapture capture;
  DT value = fromMs(777);
  // The run type of the node is checked before its members. A plain integer named time is refused,
  // and so is a struct of another type that does hold a fitting member.
  EXPECT_EQ(value.LoadFromVariant(CVxVariant(int64_t{5}, u"time")), VX_E_BADARG);
  EXPECT_EQ(value.LoadFromVariant(CVxVariant()), VX_E_BADARG);
  const CVxVariant list = CVxVariant::CreateStruct(u"other", {CVxVariant(int64_t{5}, u"time")});
  EXPECT_EQ(value.LoadFromVariant(list), VX_E_BADARG);

  // A date-time node whose member is gone or of another kind is no count.
  CVxVariant renamed;
  ASSERT_EQ(fromMs(1).SaveToVariant(renamed), VX_OK);
  // The run type is still right here, so the failure is a different one: no member is found under
  // the expected name.
  renamed[0].SetName(u"stamp");
  EXPECT_EQ(value.LoadFromVariant(renamed), VX_E_NOTFOUND);
  CVxVariant retyped;
  ASSERT_EQ(fromMs(1).SaveToVariant(retyped), VX_OK);
  // The member holds a 64-bit integer, so changing its type is allowed before a string is
  // assigned.
  retyped[0].EnableTypeChange(true);
  retyped[0] = CVxStringW(u"12");
  // If the change had altered the type of the outer node, the load would fail for the wrong
  // reason.
  ASSERT_EQ(retyped.GetRunType(), kDateTimeType);
  EXPECT_EQ(value.LoadFromVariant(retyped), VX_E_NOTFOUND);
  EXPECT_EQ(value.GetValue(), 777);
  // Refusing a node is an ordinary result told by the return code, without any assertion.
  EXPECT_EQ(capture.assertionCount(), 0u);
}

TEST(DateTimeVariant, XmlTextHoldsTheStructAndReadsBack) {
  CVxVariant node;
  ASSERT_EQ(fromMs(1'711'846'800'000).SaveToVariant(node), VX_OK);
  node.SetName(u"begin");
  CVxSerializerXMLString serializer;
  CVxStringW text;
  ASSERT_EQ(serializer.VariantToXML(text, node), VX_OK);
  // The search looks for fragments of the text, so indentation and further attributes do not
  // matter.
  EXPECT_NE(text.GetStdString().find(u"runtype=\"RVxDateTime\""), std::u16string::npos)
      << qdr_test::toUtf8(text.GetStdString());
  EXPECT_NE(text.GetStdString().find(u"<time runtype=\"vx_int64\" value=\"1711846800000\""), std::u16string::npos)
      << qdr_test::toUtf8(text.GetStdString());
  CVxVariant read;
  // The text written for a node is only an element. The reader gets it inside a root element with
  // a version, and the name and count must survive the trip.
  const CVxStringW document = CVxStringW(u"<variant version=\"1.0\">") + text + CVxStringW(u"</variant>");
  ASSERT_EQ(serializer.VariantFromXML(read, document), VX_OK);
  DT loaded;
  EXPECT_EQ(read.GetName(), u"begin");
  EXPECT_EQ(loaded.LoadFromVariant(read), VX_OK);
  EXPECT_EQ(loaded.GetValue(), 1'711'846'800'000);
}

}  // namespace
