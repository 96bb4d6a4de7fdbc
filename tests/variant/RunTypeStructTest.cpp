// Run types, the run-type registry and struct run types.
#include "VariantTestSupport.h"

#include <string>

using namespace variant_test;
using qdr_test::DiagCapture;

namespace {

// A run type object holds just a name, and the registry turns that name into a sample from which
// instances are built. So these constants can exist before anything is registered, but a test that
// makes instances of them has to call registerTestTypes first. The registry is shared by the whole
// process and keeps its entries between tests, which is why registration happens once and why
// indexes are compared with each other instead of with fixed numbers above the built-in ones. The
// later tests use these types to check creation, comparison and conversion of struct nodes.
const CVxVariantRunType kPoint("TestPointXY");   // {x: int, y: double}
const CVxVariantRunType kSingle("TestSingleX");  // {x: int}

void registerTestTypes() {
  // The lambda initializes a function static, so repeated calls don't register again.
  static const bool done = [] {
    CVxVariant::RegisterRunType(CVxVariant::CreateStruct(u"TestPointXY", {CVxVariant(0, u"x"), CVxVariant(0.0, u"y")}));
    // The default 3 differs from zero, so the tests can tell a member taken from the sample from
    // one that was merely zeroed.
    CVxVariant::RegisterRunType(CVxVariant::CreateStruct(u"TestSingleX", {CVxVariant(3, u"x")}));
    // TestPointXY must already be registered, because this builds an instance of it as a member.
    CVxVariant nested = CVxVariant::CreateStruct(u"TestNested", {CVxVariant(kPoint, u"p"), CVxVariant(u"label", u"s")});
    CVxVariant::RegisterRunType(nested);
    return true;
  }();
  (void)done;
}

}  // namespace

TEST(RunType, ComparesByNameBytes) {
  EXPECT_EQ(CVxVariantRunType().GetName(), "unknown");
  EXPECT_TRUE(CVxVariantRunType("a") < CVxVariantRunType("b"));
  EXPECT_FALSE(CVxVariantRunType("b") < CVxVariantRunType("a"));
  // The names differ only behind the zero byte and count as equal: the comparison stops there. The
  // explicit length 4 is needed to get that byte into the string at all.
  EXPECT_TRUE(CVxVariantRunType(CVxStringA(std::string("ab\0x", 4))) ==
              CVxVariantRunType(CVxStringA(std::string("ab\0y", 4))));
  EXPECT_TRUE(CVxVariantRunType("vx_int32") == CVxVariantRunType::GetVx_int32());
  EXPECT_TRUE(CVxVariantRunType("a") != CVxVariantRunType("b"));
}

TEST(RunTypeRegistry, BuiltInsTakeIndexesZeroToTen) {
  CVxVariant::GetRunTypeSample(CVxVariantRunType::GetVx_int32());
  // The order is the test: the position in this array is the expected index.
  const CVxVariantRunType* builtIns[] = {&CVxVariantRunType::GetUnknown(),       &CVxVariantRunType::GetVx_int32(),
                                         &CVxVariantRunType::GetVx_uint32(),     &CVxVariantRunType::GetVx_int64(),
                                         &CVxVariantRunType::GetVx_uint64(),     &CVxVariantRunType::GetDouble(),
                                         &CVxVariantRunType::GetBool(),          &CVxVariantRunType::GetVoidPtr(),
                                         &CVxVariantRunType::GetCVxStringW(),    &CVxVariantRunType::GetCVxByteArray(),
                                         &CVxVariantRunType::GetCVxListVariant()};
  for (unsigned i = 0; i < 11; ++i) {
    EXPECT_EQ(CVxVariant::GetRunTypeIndex(*builtIns[i]), i) << builtIns[i]->GetName().GetString();
    const CVxVariant& sample = CVxVariant::GetRunTypeSample(*builtIns[i]);
    EXPECT_EQ(sample.GetName(), CVxStringW(builtIns[i]->GetName().GetString()));
    EXPECT_TRUE(sample.GetRunType() == *builtIns[i]);
  }
  EXPECT_TRUE(CVxVariant::GetRunTypeSample(CVxVariantRunType::GetUnknown()).IsNull());
  EXPECT_EQ(CVxVariant::RegisterKnownTypes(), 0);
  EXPECT_EQ(CVxVariant::GetRunTypeIndex(CVxVariantRunType::GetCVxListVariant()), 10u);
}

TEST(RunTypeRegistry, RegistrationRules) {
  registerTestTypes();
  DiagCapture capture;
  const unsigned index = CVxVariant::GetRunTypeIndex(kPoint);
  EXPECT_GT(index, 10u);
  // The not-found answer is also greater than 10, so the check above alone would let it pass.
  EXPECT_NE(index, 0xFFFFFFFFu);
  // Member names and default values don't matter for a repeated registration, only the kinds in
  // their order: int, double fits the existing entry, which keeps its index.
  EXPECT_EQ(CVxVariant::RegisterRunType(
                CVxVariant::CreateStruct(u"TestPointXY", {CVxVariant(5, u"a"), CVxVariant(1.0, u"b")})),
            0);
  EXPECT_EQ(CVxVariant::GetRunTypeIndex(kPoint), index);
  EXPECT_EQ(capture.assertionCount(), 0u);
  // A third member changes the structure, so the call is refused and the first definition stays.
  EXPECT_EQ(CVxVariant::RegisterRunType(CVxVariant::CreateStruct(
                u"TestPointXY", {CVxVariant(0, u"x"), CVxVariant(0.0, u"y"), CVxVariant(0, u"z")})),
            VX_E_NOTFOUND);
  EXPECT_TRUE(capture.containsMessage(u"Error: same Runtype already registered with different definition!"));
  EXPECT_EQ(CVxVariant::GetRunTypeSample(kPoint).GetCount(), 2);

  capture.clear();
  // The lookup is silent unless the second argument asks for a report.
  EXPECT_EQ(CVxVariant::GetRunTypeIndex(CVxVariantRunType("NoSuchType")), 0xFFFFFFFFu);
  EXPECT_EQ(capture.assertionCount(), 0u);
  CVxVariant::GetRunTypeIndex(CVxVariantRunType("NoSuchType"), true);
  EXPECT_TRUE(capture.containsMessage(u"Error: CVxVariant::GetRunTypeIndex(), can't find: 'NoSuchType' runtype!"));
  const CVxVariant& missing = CVxVariant::GetRunTypeSample(CVxVariantRunType("NoSuchType"));
  EXPECT_TRUE(missing.IsNull());
  EXPECT_EQ(text(missing.GetName()), "no_name");
  EXPECT_TRUE(capture.containsMessage(u"Error: CVxVariant::GetRunTypeSample(), can't find: 'NoSuchType' runtype!"));

  capture.clear();
  // The unknown type is a legal way to make a null node, while an unregistered name also gives
  // null but raises an assertion.
  CVxVariant unknown(CVxVariantRunType::GetUnknown(), u"u");
  EXPECT_TRUE(unknown.IsNull());
  EXPECT_EQ(capture.assertionCount(), 0u);
  CVxVariant fromMissing(CVxVariantRunType("NoSuchType"), u"m");
  EXPECT_TRUE(fromMissing.IsNull());
  EXPECT_EQ(capture.assertionCount(), 1u);

  // A scalar registered under another name keeps its kind's run type.
  capture.clear();
  // The call returns 0 in spite of the assertion, and the new name does lead to the int sample.
  EXPECT_EQ(CVxVariant::RegisterRunType(CVxVariant(5, u"TestScalarAlias")), 0);
  EXPECT_TRUE(capture.containsMessage(u"Error: CVxVariantData::SetRunType(), can't set runtype!"));
  EXPECT_EQ(runType(CVxVariant::GetRunTypeSample(CVxVariantRunType("TestScalarAlias"))), "vx_int32");
}

TEST(StructRunType, SamplesAndInstances) {
  registerTestTypes();
  CVxVariant sample = CVxVariant::CreateStruct(u"TestPointXY", {CVxVariant(0, u"x"), CVxVariant(0.0, u"y")});
  // CreateStruct alone makes a plain list; instances carry the struct's run type once it is
  // registered.
  EXPECT_EQ(runType(sample), "CVxListVariant");
  CVxVariant instance(kPoint, u"pt");
  EXPECT_EQ(runType(instance), "TestPointXY");
  EXPECT_EQ(instance.GetCount(), 2);
  EXPECT_EQ(runType(instance[u"y"]), "double");

  CVxVariant a(1, u"a"), b(2, u"b"), end;
  // The pointer form reads members until it meets a null variant, so "b" behind the first end
  // marker is ignored. The closing marker is required, as nothing else gives the number of
  // members.
  CVxVariant partial = CVxVariant::CreateStruct(u"partial", &a, &end, &b, &end);
  EXPECT_EQ(partial.GetCount(), 1);
  CVxVariant both = CVxVariant::CreateStruct(u"both", &a, &b, &end);
  EXPECT_EQ(both.GetCount(), 2);
  EXPECT_EQ(CVxVariant::CreateStruct(u"9none", &end).GetCount(), 0);
  EXPECT_EQ(text(CVxVariant::CreateStruct(u"9none", &end).GetName()), "_none");

  // The clone of a struct is the registered default, not the cloned members.
  CVxVariant single(kSingle, u"s");
  EXPECT_EQ(single[u"x"].GetVx_int32(), 3);
  single[u"x"] = 8;
  // Copying the node keeps the changed value 8, but building from its run type goes back to the
  // sample's 3.
  CVxVariant copy(single);
  EXPECT_EQ(copy[u"x"].GetVx_int32(), 8);
  CVxVariant fresh(single.GetRunType(), u"f");
  EXPECT_EQ(fresh[u"x"].GetVx_int32(), 3);

  CVxVariant nested(CVxVariantRunType("TestNested"), u"n");
  EXPECT_EQ(runType(nested[u"p"]), "TestPointXY");
}

TEST(StructRunType, CreateStructNamedAssignsByName) {
  registerTestTypes();
  DiagCapture capture;
  CVxVariant y(2.5, u"y"), x(7, u"x"), end;
  // The values come as y, x while the struct holds x, y; they are matched by name, not by
  // position.
  CVxVariant point = CVxVariant::CreateStructNamed(kPoint, u"p", &y, &x, &end);
  EXPECT_EQ(runType(point), "TestPointXY");
  EXPECT_EQ(point[u"x"].GetVx_int32(), 7);
  EXPECT_EQ(point[u"y"].GetDouble(), 2.5);
  EXPECT_EQ(capture.assertionCount(), 0u);

  // The text can't go into the int member, so x keeps its default. No member is called "q", and
  // the assignment ends at a target of type unknown, as the second message shows.
  CVxVariant wrong = CVxVariant::CreateStructNamed(kPoint, u"p", {CVxVariant(u"s", u"x"), CVxVariant(1, u"q")});
  EXPECT_EQ(wrong[u"x"].GetVx_int32(), 0);
  EXPECT_TRUE(capture.containsMessage(
      u"Error: can't do assignment from type: CVxStringW to: vx_int32, type change not enabled!"));
  EXPECT_TRUE(
      capture.containsMessage(u"Error: can't do assignment from type: vx_int32 to: unknown, type change not enabled!"));
  // The failed assignment to "q" must not leave a value in the null variant that other callers
  // share.
  EXPECT_TRUE(CVxVariant::GetNullVariant().IsNull());

  capture.clear();
  CVxVariant none =
      CVxVariant::CreateStructNamed(CVxVariantRunType("NoSuchStruct"), u"z", std::initializer_list<CVxVariant>{});
  EXPECT_TRUE(none.IsNull());
  // The failed creation still carries the requested name, unlike the missing sample, which is
  // called "no_name".
  EXPECT_EQ(text(none.GetName()), "z");
  EXPECT_TRUE(capture.containsMessage(u"can't find: 'NoSuchStruct' runtype!"));
}

TEST(StructRunType, CompareStructure) {
  registerTestTypes();
  CVxVariant plain = list(u"p", {CVxVariant(1, u"a"), CVxVariant(1.0, u"b")});
  CVxVariant point(kPoint, u"q");
  // With true, a plain list may match a struct if the kinds agree in order, whatever the names: a,
  // b against x, y. With false, the differing run types already make the result -1.
  EXPECT_EQ(CVxVariant::CompareStructure(plain, point, true), 0);
  EXPECT_EQ(CVxVariant::CompareStructure(plain, point, false), -1);
  EXPECT_EQ(CVxVariant::CompareStructure(CVxVariant(1, u"a"), CVxVariant(2, u"b"), false), 0);
  EXPECT_EQ(CVxVariant::CompareStructure(CVxVariant(1, u"a"), CVxVariant(2u, u"b"), true), -1);
  EXPECT_EQ(CVxVariant::CompareStructure(CVxVariant(), CVxVariant(), true), 0);
  EXPECT_EQ(CVxVariant::CompareStructure(plain, list(u"p", {CVxVariant(1, u"a")}), true), -1);
  // The count agrees, but the second member is an int where the struct has a double.
  EXPECT_EQ(CVxVariant::CompareStructure(list(u"p", {CVxVariant(1, u"a"), CVxVariant(1, u"b")}), point, true), -1);
}

TEST(StructRunType, SetRunType) {
  registerTestTypes();
  DiagCapture capture;
  CVxVariant node = list(u"mine", {CVxVariant(7, u"a"), CVxVariant(2.5, u"b")});
  EXPECT_EQ(node.SetRunType(kPoint), VX_E_NOTFOUND);  // type change not enabled
  EXPECT_EQ(runType(node), "CVxListVariant");
  node.EnableTypeChange(true);
  // The structure fits, so values move by position: a=7 becomes x and b=2.5 becomes y. The node's
  // own name stays.
  EXPECT_EQ(node.SetRunType(kPoint), 0);
  EXPECT_EQ(runType(node), "TestPointXY");
  EXPECT_EQ(text(node.GetName()), "mine");
  EXPECT_EQ(text(node[0].GetName()), "x");
  EXPECT_EQ(node[u"x"].GetVx_int32(), 7);
  EXPECT_EQ(node[u"y"].GetDouble(), 2.5);
  EXPECT_EQ(node.SetRunType(kPoint), 0);

  CVxVariant other = list(u"o", {CVxVariant(7, u"a"), CVxVariant(2.5, u"b")});
  other.EnableTypeChange(true);
  // Two members don't fit a struct of one, so the old values are dropped and x is the sample's 3,
  // not 7.
  EXPECT_EQ(other.SetRunType(kSingle), 0);
  EXPECT_EQ(other.GetCount(), 1);
  EXPECT_EQ(other[u"x"].GetVx_int32(), 3);

  // Going back to the list type empties the node; the members are not carried over.
  EXPECT_EQ(node.SetRunType(CVxVariantRunType::GetCVxListVariant()), 0);
  EXPECT_EQ(runType(node), "CVxListVariant");
  EXPECT_EQ(node.GetCount(), 0);

  CVxVariant number(5, u"n");
  number.EnableTypeChange(true);
  EXPECT_EQ(number.SetRunType(CVxVariantRunType::GetDouble()), 0);
  EXPECT_EQ(runType(number), "double");
  // The 5 is not converted: the node takes the new type's default.
  EXPECT_EQ(number.GetDouble(), 0.0);
  EXPECT_EQ(capture.assertionCount(), 0u) << assertionTexts(capture);

  // Both refusals return the same code and leave the node a double, but only the unregistered name
  // raises an assertion.
  EXPECT_EQ(number.SetRunType(CVxVariantRunType::GetUnknown()), VX_E_BADARG);
  EXPECT_EQ(capture.assertionCount(), 0u);
  EXPECT_EQ(number.SetRunType(CVxVariantRunType("NoSuchStruct")), VX_E_BADARG);
  EXPECT_EQ(capture.assertionCount(), 1u);
  EXPECT_EQ(runType(number), "double");
}

TEST(StructRunType, SetRunTypeCompatibleKeepsValuesByName) {
  registerTestTypes();
  CVxVariant node = list(u"n", {CVxVariant(2.5, u"y"), CVxVariant(1, u"z")});
  node.EnableTypeChange(true);
  // Here members are matched by name, so the structures needn't fit: y keeps 2.5, the missing x
  // gets its default and z is dropped. SetRunType would have discarded y as well, since it
  // compares by position.
  EXPECT_EQ(node.SetRunTypeCompatible(kPoint), 0);
  EXPECT_EQ(runType(node), "TestPointXY");
  EXPECT_EQ(node.GetCount(), 2);
  EXPECT_EQ(node[u"x"].GetVx_int32(), 0);
  EXPECT_EQ(node[u"y"].GetDouble(), 2.5);
  EXPECT_EQ(node.IndexOf(u"z"), VX_E_NOTFOUND);

  // Nested structs merge member by member.
  CVxVariant inner = list(u"p", {CVxVariant(4, u"x")});
  CVxVariant outer = list(u"o", {inner, CVxVariant(u"kept", u"s"), CVxVariant(9, u"extra")});
  // Type change is enabled on the outer node only, and the nested "p" is still converted.
  outer.EnableTypeChange(true);
  EXPECT_EQ(outer.SetRunTypeCompatible(CVxVariantRunType("TestNested")), 0);
  EXPECT_EQ(outer[u"p"][u"x"].GetVx_int32(), 4);
  // The inner list had no y, so it comes from the sample, while x keeps its 4.
  EXPECT_EQ(outer[u"p"][u"y"].GetDouble(), 0.0);
  EXPECT_EQ(text(outer[u"s"]), "kept");
  EXPECT_EQ(outer.GetCount(), 2);

  // No result is checked; the call only has to return.
  CVxVariant::DebugVisualizersTest();
}
