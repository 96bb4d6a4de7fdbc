// SectionsTest.cpp - module sections to variants, the registry's run types
// registered at load, the library's own declaration sections and what the
// declaration macros put into a module.
#include "OutsideTool.h"
#include "RttiTestSupport.h"

#include "qdr_system/VxLoadSequence_testing.h"
#include "qdr_system/core/VxModule.h"
#include "qdr_system/rtti/VxSectionToVariant.h"
#include "qdr_system/variant/CVxVariant.h"
#include "w32_system/VxModuleSections.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// Checks how section bytes become variant trees, from the inside out. Buffers built in a test go
// through VX_StringToVariant first; then sections of the library and of a built module go through
// VX_SectionToVariant, and the raw bytes behind them are compared with an outside tool's dump. The
// last test reads the process-wide run type table, which is filled at load, so it needs no setup.
// The tests share no fixture: each has its own output variant, and the two helpers for paths and
// the one for member names keep no state.
std::u16string libraryPath() { return VX_GetQdrModuleFileName(); }

// The path has to be ASCII, because each byte becomes one UTF-16 unit without any decoding.
std::u16string binaryFile(const std::string& name) {
  const std::string path = qdr_test::binaryDir() + "/" + name;
  return std::u16string(path.begin(), path.end());
}

// A node without a value reports a count of -1, so the loop does not run and the result is empty,
// as it is for an empty list. A caller that must tell the two apart has to check GetCount() too.
std::vector<std::u16string> memberNames(const CVxVariant& node) {
  std::vector<std::u16string> names;
  for (int i = 0; i < node.GetCount(); ++i) names.push_back(node[i].GetName().GetStdString());
  return names;
}

}  // namespace

TEST(StringToVariant, CutsTheBufferIntoDocuments) {
  using namespace std::string_literals;
  struct Case {
    const char* title;
    std::u16string buffer;
    int count;  // -1: a node without a value
    std::vector<std::u16string> names;
  };
  const std::u16string a = u"<variant version=\"1.0\"><a runtype=\"vx_int32\" value=\"1\"/></variant>";
  const std::u16string b = u"<variant version=\"1.0\"><b runtype=\"CVxStringW\" value=\"x\"/></variant>";
  // The s suffix matters: it makes a string that keeps its NUL units, while a plain literal would
  // end at the first one and add nothing to the buffer. Text such as "zz" or " junk " yields no
  // member, but "<x/>" and the broken document each yield one named USER.
  const std::vector<Case> cases = {
      {"two documents", a + u"\0\0"s + b + u"\0"s, 2, {u"a", u"b"}},
      {"the last one needs no NUL", a + u"\0"s + b, 2, {u"a", u"b"}},
      {"units between documents are skipped", u"zz\0"s + a + u"\0 junk \0"s, 1, {u"a"}},
      {"NUL units only", u"\0\0\0\0"s, -1, {}},
      {"nothing", u""s, -1, {}},
      {"no variant root", u"<x/>\0"s, 1, {u"USER"}},
      {"broken XML", u"<variant version=\"1.0\"><a runtype=\"vx_int32\" value=\"1\"\0"s, 1, {u"USER"}},
  };
  for (const Case& c : cases) {
    qdr_test::DiagCapture quiet;
    // The variant starts with a value and a name of its own; the call has to replace the value and
    // keep the name.
    CVxVariant out(5, u"out");
    // The status is VX_OK for the broken documents as well, so a caller learns of a failed
    // document from its USER member and not from the return value.
    EXPECT_EQ(VX_StringToVariant(out, c.buffer.data(), static_cast<unsigned>(c.buffer.size())), VX_OK) << c.title;
    EXPECT_EQ(out.GetCount(), c.count) << c.title;
    EXPECT_EQ(memberNames(out), c.names) << c.title;
    EXPECT_EQ(out.GetName(), u"out") << c.title;
    EXPECT_FALSE(out.IsEnabledTypeChange()) << c.title;
  }
  CVxVariant out;
  const std::u16string two = a + u"\0\0"s + b;
  ASSERT_EQ(VX_StringToVariant(out, two.data(), static_cast<unsigned>(two.size())), VX_OK);
  EXPECT_EQ(out.GetRunType(), CVxVariantRunType::GetCVxListVariant());
  EXPECT_EQ(out[0].GetVx_int32(), 1);
  EXPECT_EQ(out[1].GetCVxStringW(), u"x");
  // A failed document keeps its text; a count that cuts a document short
  // ends it there.
  const std::u16string bad = u"<x/>";
  qdr_test::DiagCapture quiet;
  // The variant still holds the two documents from above, so finding this text at index 0 also
  // shows that a new result replaces the old members instead of following them. The count of 4
  // covers the text without its NUL.
  VX_StringToVariant(out, bad.data(), 4);
  EXPECT_EQ(out[0].GetCVxStringW(), u"<x/>");
  // Ten units cut the document down to "<variant v", which cannot be parsed and so comes back as
  // text.
  ASSERT_EQ(VX_StringToVariant(out, a.data(), 10), VX_OK);
  EXPECT_EQ(out[0].GetName(), u"USER");
  EXPECT_EQ(out[0].GetCVxStringW(), a.substr(0, 10));
}

TEST(StringToVariant, ConcurrentCallsShareOneSerializer) {
  const std::u16string doc = u"<variant version=\"1.0\"><n runtype=\"vx_int32\" value=\"3\"/></variant>";
  std::vector<std::thread> threads;
  // Each thread adds only to its own element and the vector never grows, so no lock is needed. The
  // threads make no assertions themselves: a failed call shows up as a sum that is too small.
  std::vector<int> sums(6, 0);
  for (int t = 0; t < 6; ++t) {
    // The index is captured by value because the loop changes it while threads run. The references
    // stay valid because all threads are joined before the test ends.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        CVxVariant out;
        if (VX_StringToVariant(out, doc.data(), static_cast<unsigned>(doc.size())) == VX_OK)
          sums[t] += out[0].GetVx_int32();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Fifty calls that each read the value 3 give 150.
  for (int sum : sums) EXPECT_EQ(sum, 150);
}

TEST(SectionToVariant, LibraryDeclaresTheSerializerAndItsVersion) {
  CVxVariant classes;
  ASSERT_EQ(VX_SectionToVariant(classes, libraryPath(), "kes9IDX"), VX_OK);
  ASSERT_GE(classes.GetCount(), 1);
  const CVxVariant& declaration = classes[0];
  EXPECT_EQ(declaration.GetName(), u"CVxSerializerXMLString");
  EXPECT_EQ(declaration.GetRunType().GetName(), CVxStringA("RVxRttiClass"));
  EXPECT_EQ(declaration[u"m_parent1"].GetCVxStringW(), u"IVxSerializer");
  for (const char16_t* name : {u"m_parent2", u"m_parent5", u"m_parent9"})
    EXPECT_EQ(declaration[name].GetCVxStringW(), u"");
  EXPECT_EQ(declaration[u"m_additional"].GetCount(), 0);
  // Starts at 1 because index 0 was checked above; together they show that the class is declared
  // exactly once.
  for (int i = 1; i < classes.GetCount(); ++i) EXPECT_NE(classes[i].GetName(), u"CVxSerializerXMLString");

  CVxVariant version;
  ASSERT_EQ(VX_SectionToVariant(version, libraryPath(), "kes9ID"), VX_OK);
  EXPECT_EQ(version.GetCount(), 13);
  EXPECT_EQ(version[u"VX_GLOB_FILEVERSION_WCS"].GetCVxStringW(), u"1, 0, 0, 0");
  EXPECT_EQ(version[u"VX_GLOB_PRODUCTVERSION_WCS"].GetCVxStringW(), u"0, 0, 0, 0");
  EXPECT_EQ(version[u"VX_LOCAL_COMMENTS"].GetCVxStringW(), u"comments...");
#ifdef NDEBUG
  // The marker follows this test's own NDEBUG setting, so the library and the test have to be
  // built in the same configuration.
  const char16_t* own = u"NDEBUG";
  const char16_t* other = u"DEBUG";
#else
  const char16_t* own = u"DEBUG";
  const char16_t* other = u"NDEBUG";
#endif
  // The marker is the last of the 13 members, hence index 12.
  EXPECT_EQ(version.IndexOf(own), 12);
  EXPECT_EQ(version[own].GetRunType(), CVxVariantRunType::GetCVxStringW());
  EXPECT_EQ(version.IndexOf(other), VX_E_NOTFOUND);
}

TEST(SectionToVariant, MissingSectionsAndFilesGiveThePlatformStatus) {
  // A failed call must leave the output alone, so the value 1 set here is read again at the end.
  CVxVariant out(1, u"kept");
  EXPECT_NE(VX_SectionToVariant(out, libraryPath(), "kes9NOPE"), VX_OK);
  EXPECT_NE(VX_SectionToVariant(out, u"/nonexistent/qdr_x.dll", "kes9IDX"), VX_OK);
  EXPECT_EQ(out.GetVx_int32(), 1);
}

TEST(SectionToVariant, DeclarationMacrosWriteWhatTheRegistryReads) {
  CVxVariant classes;
  ASSERT_EQ(VX_SectionToVariant(classes, binaryFile("rttimod_multi.dll"), "kes9IDX"), VX_OK);
  std::vector<std::u16string> declared;
  for (int i = 0; i < classes.GetCount(); ++i)
    if (classes[i].GetRunType().GetName().Equals("RVxRttiClass"))
      declared.push_back(classes[i].GetName().GetStdString());
  // Sorting makes the comparison independent of the order in which the declarations lie in the
  // section.
  std::sort(declared.begin(), declared.end());
  EXPECT_EQ(declared, (std::vector<std::u16string>{u"CRttiDesc", u"CRttiFirst", u"CRttiNoCreator", u"CRttiNullCreator",
                                                   u"CRttiPrio10", u"CRttiPrio2", u"CRttiSecond"}));
  // Looked up by name for the same reason; the assertion keeps a negative result from being used
  // as an index.
  const int desc = classes.IndexOf(u"CRttiSecond");
  ASSERT_GE(desc, 0);
  EXPECT_EQ(classes[desc][u"m_parent1"].GetCVxStringW(), u"IVxRttiOther");
  EXPECT_EQ(classes[desc][u"m_parent2"].GetCVxStringW(), u"IVxRttiProbe");

  CVxVariant version;
  ASSERT_EQ(VX_SectionToVariant(version, binaryFile("rttimod_multi.dll"), "kes9ID"), VX_OK);
  EXPECT_EQ(version.GetCount(), 13);
  EXPECT_EQ(version[u"VX_LOCAL_ORIGINALFILENAME"].GetCVxStringW(), u"rttimod_multi.dll");
}

TEST(SectionToVariant, SectionBytesMatchObjcopy) {
  QDR_REQUIRE_TOOL("objcopy");
  QDR_REQUIRE_TOOL("nm");
  qdr_test::TempDir dir;
  const std::u16string lib = libraryPath();
  const std::string libNarrow(lib.begin(), lib.end());
  for (const char* section : {"kes9IDX", "kes9ID"}) {
    const std::string dumped = dir.file(section);
    // The separate output file is needed because objcopy without one rewrites its input, which
    // here is the library under test.
    const std::string command = std::string("objcopy --dump-section ") + section + "=" + dumped + " '" + libNarrow +
                                "' " + dir.file("out.o") + " >/dev/null 2>&1";
    const qdr_test::CommandResult dump = qdr_test::runCommand(command);
    ASSERT_TRUE(dump.ok()) << command;
    const std::string expected = qdr_test::readText(dumped);
    void* data = nullptr;
    unsigned size = 0;
    ASSERT_EQ(VX_GetDataSeg(lib.c_str(), section, &data, &size), VX_OK);
    // The explicit size keeps the NUL bytes in the comparison. A mismatch does not end the test
    // here, so the buffer is still freed.
    EXPECT_EQ(std::string(static_cast<char*>(data), size), expected) << section;
    VX_FreeDataSeg(&data);
  }
  // The creator has to be an exported code symbol with an unmangled name: nm -D lists the dynamic
  // symbols, T marks global code, and the $ rejects longer names.
  EXPECT_TRUE(
      qdr_test::runCommand("nm -D '" + libNarrow + "' | grep -q ' T VX_ConstructorForCVxSerializerXMLString$'").ok());
}

TEST(RegistryRunTypes, AreRegisteredAtLoadWithTheirDefaults) {
  EXPECT_EQ(qdr_internal::LoadStepsFailed(), 0);
  // Built-in kinds are indexed before the registry's own run types.
  EXPECT_LT(CVxVariant::GetRunTypeIndex(CVxVariantRunType::GetVx_int32()), 11u);
  // The three indexes follow the order of registration directly after the 11 built-in kinds, so a
  // new kind or a changed order moves them.
  EXPECT_EQ(CVxVariant::GetRunTypeIndex(CVxVariantRunType("RVxRttiClass")), 11u);
  EXPECT_EQ(CVxVariant::GetRunTypeIndex(CVxVariantRunType("RVxRttiClassDesc")), 12u);
  EXPECT_EQ(CVxVariant::GetRunTypeIndex(CVxVariantRunType("RVxRTTICacheEntry")), 13u);

  // Building a variant from a run type alone creates its default members, which is how the
  // registered defaults become visible here.
  const CVxVariant entry(CVxVariantRunType("RVxRTTICacheEntry"), u"entry");
  EXPECT_EQ(memberNames(entry),
            (std::vector<std::u16string>{u"m_class", u"m_creator", u"m_library", u"m_version", u"m_addInfo"}));
  EXPECT_EQ(entry[u"m_class"].GetCount(), 10);
  EXPECT_EQ(entry[u"m_class"].GetRunType().GetName(), CVxStringA("RVxRttiClass"));
  EXPECT_EQ(entry[u"m_creator"].GetRunType(), CVxVariantRunType::GetVoidPtr());
  EXPECT_EQ(entry[u"m_addInfo"].GetRunType(), CVxVariantRunType::GetCVxListVariant());

  const CVxVariant desc(CVxVariantRunType("RVxRttiClassDesc"), u"desc");
  EXPECT_EQ(desc[u"m_version"].GetRunType(), CVxVariantRunType::GetVx_int32());
  EXPECT_EQ(desc[u"m_version"].GetVx_int32(), 1);
}
