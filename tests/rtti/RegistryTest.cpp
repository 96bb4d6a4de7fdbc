// RegistryTest.cpp - the class registry over folders of test modules: the
// request road, lookups with filters, creation and its failures, module
// selection, duplicates, priorities, the lock, and the catalog cache.
#include "RttiTestInterfaces.h"
#include "ModuleWithClasses.h"
#include "OutsideTool.h"
#include "RttiTestSupport.h"
#include "SpecialFiles.h"

#include "qdr_system/rtti/CVxRTTI_testing.h"
#include "qdr_system/rtti/IVxSerializer.h"
#include "qdr_system/variantinfo/CVxLiteVariantR.h"
#include "qdr_system/variantinfo/CVxLiteVariantW.h"
#include "w32_system/VxLocaleTime.h"
#include "w32_system/VxMessageBox.h"
#include "w32_system/VxModule.h"

#include <gtest/gtest.h>

#include <chrono>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <cstring>
#include <vector>

using qdr_test::DiagCapture;
using qdr_test::RegistryScenario;

namespace {

// Message-box notifications received while a test runs.
struct NoticeLog {
  // Both vectors grow together, one element a notice, so the same index in texts and captions
  // belongs to one message box.
  std::vector<std::u16string> texts;
  std::vector<std::u16string> captions;
  // Answers VX_IDOK in place of a user. A null text or caption is kept as an empty string so that
  // the two vectors stay the same length.
  static int hook(void* context, void*, const vxwchar* text, const vxwchar* caption, unsigned) {
    auto* log = static_cast<NoticeLog*>(context);
    log->texts.emplace_back(text ? text : u"");
    log->captions.emplace_back(caption ? caption : u"");
    // The registry notifies outside its lock: a lookup from the hook works.
    CVxVariant found;
    CVxRTTI::FindClassImpl(found, "CRttiAlpha", "", "");
    return VX_IDOK;
  }
};

// Puts the recording hook in place for one block and gives back the earlier hook and context at
// its end. The hook holds the address of log, so the object must stay where it was built and
// outlive each notice it is to record.
class NoticeScope {
 public:
  NoticeScope() { VX_SetMessageBoxHook(&NoticeLog::hook, &log, &previous_, &previousContext_); }
  ~NoticeScope() { VX_SetMessageBoxHook(previous_, previousContext_); }
  NoticeLog log;

 private:
  PFN_VxMessageBoxHook previous_ = nullptr;
  void* previousContext_ = nullptr;
};

// An empty catalog can report a count of -1, as the damaged-cache test shows; the loop then does
// not run and the result is an empty list.
std::vector<std::u16string> entryNames(const CVxVariant& entries) {
  std::vector<std::u16string> names;
  for (int i = 0; i < entries.GetCount(); ++i) names.push_back(entries[i].GetName().GetStdString());
  return names;
}

// Takes its argument by value, so the caller's order is untouched and a braced list or a temporary
// can be passed.
std::vector<std::u16string> sorted(std::vector<std::u16string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// Gives -1 for an absent name. A caller that uses the result as an index must know that the name
// is there.
int indexOf(const std::vector<std::u16string>& names, const std::u16string& name) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<int>(i);
  return -1;
}

// Asks the module itself through its exported counter. If the export cannot be found the result is
// -1, which matches neither 0 nor 1, so a test cannot pass by accident.
int liveObjects(const std::u16string& modulePath) {
  VX_HMODULE module = VX_LoadLibrary(modulePath.c_str());
  auto live = reinterpret_cast<PFN_RttiLiveObjects>(VX_GetSymbol(module, "rtti_live_objects"));
  return live ? live() : -1;
}

}  // namespace

// --- the request road --------------------------------------------------------------------

TEST_F(RegistryScenario, RequestRoadGivesOneReferenceAndSavesXml) {
  link("K9_qdr_system.dll", "K9_qdr_system.dll");
  ASSERT_EQ(reset(), VX_E_NOTFOUND);  // no cache yet
  IVxInterface* view = CVxRTTI::CreateAndQuery("CVxSerializerXMLString", "IVxSerializer");
  auto* serializer = dynamic_cast<IVxSerializer*>(view);
  ASSERT_NE(serializer, nullptr);

  CVxVariant tree;
  tree.Append(CVxVariant(7, u"seven"));
  CVxStringW text;
  // Save gets its target as a variant that holds the address of text under the name "string". The
  // serializer writes through that pointer, so text has to stay alive during the call.
  void* output = &text;
  ASSERT_EQ(serializer->Save(CVxVariant(output, u"string"), tree), VX_OK);
  // The text begins with a byte order mark, so the checks that follow search inside it instead of
  // comparing from its start.
  EXPECT_EQ(text.GetStdString().substr(0, 1), u"\uFEFF");
  EXPECT_NE(text.Find(u"<variant version=\"1.0\">"), -1);
  EXPECT_NE(text.Find(u"<seven runtype=\"vx_int32\" value=\"7\"/>"), -1);

  // The count goes 1, 2, 1, 0. A result of 3 here would mean that CreateAndQuery had kept the
  // reference from creation beside the one from the query.
  EXPECT_EQ(CVxRTTI::AddRef(view), 2);  // exactly the view's reference before
  EXPECT_EQ(CVxRTTI::Release(view), 1);
  EXPECT_EQ(CVxRTTI::Release(view), 0);

  // The entry names the library's own file and version.
  const CVxVariant entries = catalog();
  ASSERT_EQ(entries.GetCount(), 1);
  EXPECT_EQ(entries[0][u"m_library"].GetCVxStringW().GetStdString(),
            std::u16string(u"") + canonical("K9_qdr_system.dll"));
  EXPECT_EQ(entries[0][u"m_version"].GetCVxStringW(), u"1, 0, 0, 0");
}

// --- lookups and creation ------------------------------------------------------------------

class MultiModule : public RegistryScenario {
 protected:
  // The status of reset is not checked, since without a cache file it is VX_E_NOTFOUND. The
  // catalog is still unfilled here; the first lookup or an explicit UpdateCatalog in a test reads
  // the module.
  void SetUp() override {
    RegistryScenario::SetUp();
    add("rttimod_multi.dll", "qdr_multi.dll");
    reset();
  }
  std::u16string path() const { return canonical("qdr_multi.dll"); }
};

// The filters go by position: the first is compared with an entry's first interface and the second
// with its second, and an empty filter accepts everything. CRttiSecond declares IVxRttiOther and
// then IVxRttiProbe, so filter1 "IVxRttiProbe" misses it although it has that interface, while the
// same name as filter2 finds it alone.
TEST_F(MultiModule, FiltersSelectByFirstAndSecondInterface) {
  struct Case {
    const char* filter1;
    const char* filter2;
    std::vector<std::u16string> expected;
  };
  const std::vector<Case> cases = {
      {"IVxRttiProbe",
       "",
       {u"CRttiFirst", u"CRttiDesc", u"CRttiNoCreator", u"CRttiNullCreator", u"CRttiPrio2", u"CRttiPrio10"}},
      {"IVxRttiOther", "IVxRttiProbe", {u"CRttiSecond"}},
      {"", "IVxRttiProbe", {u"CRttiSecond"}},
      {"ivxrttiprobe", "", {}},  // interface names keep their case
  };
  for (const Case& c : cases) {
    CVxVariant found;
    // The status must agree with the list: VX_E_NOTFOUND when nothing matches, as for the
    // lower-case name, and VX_OK otherwise.
    const int status = CVxRTTI::FindClassImpl(found, "", c.filter1, c.filter2);
    EXPECT_EQ(status, c.expected.empty() ? VX_E_NOTFOUND : VX_OK) << c.filter1 << "/" << c.filter2;
    // The compiler chooses the order of a module's declarations in its section.
    EXPECT_EQ(sorted(entryNames(found)), sorted(c.expected)) << c.filter1 << "/" << c.filter2;
  }
  CVxVariant all;
  EXPECT_EQ(CVxRTTI::FindClassImpl(all, "", "", ""), VX_OK);
  // Six classes with IVxRttiProbe in first place and CRttiSecond make seven. The classes whose
  // creator is missing or gives null count too, because a lookup without a name does not need
  // creators.
  EXPECT_EQ(all.GetCount(), 7);
}

// Priorities compare as numbers: as text, "10" would come before "2" and the last two entries
// would change places.
TEST_F(MultiModule, PrioritiesOrderTheCatalogAndRecordsGoToAddInfo) {
  CVxVariant all;
  ASSERT_EQ(CVxRTTI::FindClassImpl(all, "", "", ""), VX_OK);
  const auto names = entryNames(all);
  // Without priority first (in section order), then "2" before "10".
  ASSERT_EQ(names.size(), 7u);
  // Only membership is checked for the first five, because their order comes from the module's
  // section. The two entries with a priority have fixed places, 5 and 6.
  EXPECT_EQ(sorted({names.begin(), names.begin() + 5}),
            sorted({u"CRttiFirst", u"CRttiSecond", u"CRttiDesc", u"CRttiNoCreator", u"CRttiNullCreator"}));
  EXPECT_EQ(names[5], u"CRttiPrio2");
  EXPECT_EQ(names[6], u"CRttiPrio10");
  const CVxVariant& desc = all[indexOf(names, u"CRttiDesc")];
  const CVxVariant& addInfo = desc[u"m_addInfo"];
  ASSERT_EQ(addInfo.GetCount(), 1);
  EXPECT_EQ(addInfo[0].GetRunType().GetName(), CVxStringA("RVxRttiClassDesc"));
  // Two different versions are checked: the description record carries the integer 4 of its own,
  // while the entry has the four-part text "1, 2, 3, 4".
  EXPECT_EQ(addInfo[0][u"m_version"].GetVx_int32(), 4);
  EXPECT_EQ(addInfo[0][u"m_fullName"].GetCVxStringW(), u"A described class");
  EXPECT_EQ(desc[u"m_version"].GetCVxStringW(), u"1, 2, 3, 4");
}

// The list form gives records as plain pointers, and the caller owns them, hence the delete at the
// end. A lookup by name also loads the module and stores the address of its export, whose name is
// "VX_ConstructorFor" followed by the class name.
TEST_F(MultiModule, LookupByNameResolvesTheCreatorAndListFormConverts) {
  CVxList_specI<SVxRTTICacheEntry> records;
  ASSERT_EQ(CVxRTTI::FindClassImpl(records, "CRttiSecond", "", ""), VX_OK);
  ASSERT_EQ(records.GetCount(), 1u);
  SVxRTTICacheEntry* record = records[0];
  EXPECT_TRUE(record->m_wsName.IsEmpty());
  EXPECT_EQ(record->m_class.m_wsClassName, u"CRttiSecond");
  EXPECT_EQ(record->m_class.m_wsParent[0], u"IVxRttiOther");
  EXPECT_EQ(record->m_class.m_wsParent[1], u"IVxRttiProbe");
  EXPECT_TRUE(record->m_class.m_wsParent[2].IsEmpty());
  EXPECT_EQ(record->m_wsLibrary.GetStdString(), path());
  VX_HMODULE module = VX_LoadLibrary(path().c_str());
  EXPECT_EQ(record->m_uiCreator,
            reinterpret_cast<std::uintptr_t>(VX_GetSymbol(module, "VX_ConstructorForCRttiSecond")));
  // The copy is compared while the source is still alive; deleting the record afterwards must
  // leave the copy's strings usable.
  const SVxRTTICacheEntry copy = *record;  // copies every field
  EXPECT_EQ(copy.m_uiCreator, record->m_uiCreator);
  EXPECT_EQ(copy.m_class.m_wsParent[1], u"IVxRttiProbe");
  delete record;
}

// The module's own count of live objects shows what the returned pointer cannot: after a refused
// interface it must be 0, so no object is left behind without an owner. The refusal is an ordinary
// result and raises no assertion.
TEST_F(MultiModule, CreateAndQueryDropsObjectsWithoutTheInterface) {
  IVxInterface* view = CVxRTTI::CreateAndQuery("CRttiFirst", "IVxRttiProbe");
  auto* probe = dynamic_cast<IVxRttiProbe*>(view);
  ASSERT_NE(probe, nullptr);
  EXPECT_STREQ(probe->Who(), "CRttiFirst");
  EXPECT_EQ(liveObjects(path()), 1);
  EXPECT_EQ(CVxRTTI::Release(view), 0);
  EXPECT_EQ(liveObjects(path()), 0);

  DiagCapture capture;
  EXPECT_EQ(CVxRTTI::CreateAndQuery("CRttiFirst", "IVxRttiOther"), nullptr);  // not in its record
  EXPECT_EQ(liveObjects(path()), 0);
  EXPECT_EQ(capture.assertionCount(), 0u);
}

// The cases fail one stage after another: no entry for the name, an entry whose export is missing,
// and an export that is called but returns null. Each stage has its own message, so the text tells
// how far the creation got.
TEST_F(MultiModule, CreationFailuresAreReported) {
  struct Case {
    const char* className;
    std::u16string message;
  };
  // The messages name the folder with a closing slash, which pathW does not supply.
  const std::u16string folder = folder_.pathW() + u"/";
  const std::vector<Case> cases = {
      {"CRttiNope", u"Error: CVxRTTI, can't find class 'CRttiNope' on directory '" + folder + u"'."},
      {"CRttiNoCreator",
       u"Error: CVxRTTI, can't find function 'VX_ConstructorForCRttiNoCreator' in library '" + path() + u"'."},
      {"CRttiNullCreator", u"Error: CVxRTTI, ObjectConstructorFn returned NULL."},
  };
  for (const Case& c : cases) {
    // A new capture for each case keeps a message from an earlier case from satisfying this one.
    DiagCapture capture;
    EXPECT_EQ(CVxRTTI::Create(c.className), nullptr) << c.className;
    EXPECT_TRUE(capture.containsMessage(c.message)) << c.className;
  }
}

// UpdateCatalog fills in the entries but resolves no creator, so the _Fx forms find nothing to
// call and return null without any diagnostic. The lookup by name then loads the module and stores
// the creator, after which the same call succeeds.
TEST_F(MultiModule, FastFormsUseOnlyCreatorsResolvedInThisProcess) {
  ASSERT_EQ(CVxRTTI::UpdateCatalog(), VX_OK);  // catalog known, no module loaded
  {
    DiagCapture capture;
    EXPECT_EQ(CVxRTTI::Create_Fx("CRttiPrio2"), nullptr);
    EXPECT_EQ(CVxRTTI::CreateAndQuery_Fx("CRttiPrio2", "IVxRttiProbe"), nullptr);
    EXPECT_EQ(capture.size(), 0u);
  }
  CVxVariant found;
  ASSERT_EQ(CVxRTTI::FindClassImpl(found, "CRttiPrio2", "", ""), VX_OK);
  IVxInterface* view = CVxRTTI::CreateAndQuery_Fx("CRttiPrio2", "IVxRttiProbe");
  ASSERT_NE(view, nullptr);
  EXPECT_STREQ(dynamic_cast<IVxRttiProbe*>(view)->Who(), "CRttiPrio2");
  EXPECT_EQ(CVxRTTI::Release(view), 0);
}

// An empty name and a null one both select the first entry, but neither makes the registry resolve
// its creator. Create("") therefore reports a bad function at first, and Create(nullptr) works
// once a lookup by name has stored the address.
TEST_F(RegistryScenario, EmptyNameCreatesTheFirstEntryOnceItsCreatorIsKnown) {
  add("rttimod_alpha.dll", "qdr_a.dll");
  reset();
  {
    DiagCapture capture;
    EXPECT_EQ(CVxRTTI::Create(""), nullptr);
    EXPECT_TRUE(capture.containsMessage(u"Error: CVxRTTI, bad ObjectConstructorFn."));
  }
  CVxVariant found;
  ASSERT_EQ(CVxRTTI::FindClassImpl(found, "CRttiAlpha", "", ""), VX_OK);
  IVxInterface* object = CVxRTTI::Create(nullptr);
  ASSERT_NE(object, nullptr);
  // The std::string on the right makes this a comparison of characters; two plain pointers would
  // compare addresses, which differ between the module and the test.
  EXPECT_EQ(CVxRTTI::GetCVxClassInfo(object)->m_pszClassName, std::string("CRttiAlpha"));
  EXPECT_EQ(CVxRTTI::Release(object), 0);
}

// The threads start on an unfilled catalog, so they race for the first update, the loading of the
// module and the resolving of two creators. Success is 6 * 20 = 120 objects, and one counts only
// if its single release brings it to 0; an extra reference would lower the total and leave live
// objects behind.
TEST_F(MultiModule, ConcurrentFirstLookupsAllSucceed) {
  std::vector<std::thread> threads;
  std::atomic<int> made{0};
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20; ++i) {
        IVxInterface* view = CVxRTTI::CreateAndQuery(i % 2 ? "CRttiFirst" : "CRttiPrio10", "IVxRttiProbe");
        if (view && CVxRTTI::Release(view) == 0) ++made;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(made.load(), 120);
  EXPECT_EQ(liveObjects(path()), 0);
}

// A null callback gives VX_E_BADARG rather than VX_E_NOTSUPPORTED, so the argument is checked
// before the refusal. The counter stays at 0 because the callback is not run in either case.
TEST_F(MultiModule, ForEachObjectIsNotSupported) {
  int calls = 0;
  auto callback = [](IVxInterface*, void* context) { return ++*static_cast<int*>(context); };
  EXPECT_EQ(CVxRTTI::ForEachObject(callback, &calls), VX_E_NOTSUPPORTED);
  EXPECT_EQ(CVxRTTI::ForEachObject(nullptr, &calls), VX_E_BADARG);
  EXPECT_EQ(calls, 0);
}

namespace {
// A diagnostics sink that looks a class up while the registry holds its lock
// (the missing-creator report is made under it).
struct RelockProbe {
  // The value 1 means that no nested lookup has been made yet. The sink tests it so that it looks
  // up only once, and the test would see it unchanged if the sink had not been reached.
  int result = 1;
  static void sink(void* context, const SVxDiagRecord& record) {
    auto* probe = static_cast<RelockProbe*>(context);
    const std::u16string message = record.message ? record.message : u"";
    if (message.find(u"can't find function") != std::u16string::npos && probe->result == 1) {
      CVxVariant found;
      probe->result = CVxRTTI::FindClassImpl(found, "CRttiFirst", "", "");
    }
  }
};
}  // namespace

// The lookup of CRttiNoCreator reports its missing export under the lock, the sink receives that
// report, and its own lookup then asks for the lock on the same thread. That lookup must come back
// with VX_E_NOTFOUND; waiting would block the thread on itself for ever.
TEST_F(MultiModule, ARelockByTheHolderIsRefusedNotDeadlocked) {
  CVxVariant warm;
  CVxRTTI::FindClassImpl(warm, "", "", "");  // the first update is done
  RelockProbe probe;
  PFN_VxDiagSink previous = nullptr;
  void* previousContext = nullptr;
  VX_SetDiagSink(&RelockProbe::sink, &probe, &previous, &previousContext);
  CVxVariant found;
  ::testing::internal::CaptureStderr();
  // Standard error is captured around this call alone, so the recursion text found in it must come
  // from the nested lookup.
  const int status = CVxRTTI::FindClassImpl(found, "CRttiNoCreator", "", "");
  const std::string written = ::testing::internal::GetCapturedStderr();
  // Restored before the checks, because the sink holds the address of the local probe and must not
  // outlive it.
  VX_SetDiagSink(previous, previousContext);
  EXPECT_EQ(status, VX_E_NOTFOUND);
  // The nested lookup failed at once (the recursion report itself goes to
  // standard error, as the diagnostics do not re-enter a sink).
  EXPECT_EQ(probe.result, VX_E_NOTFOUND);
  EXPECT_NE(written.find("recursion on catalog cache not allowed"), std::string::npos) << written;
}

TEST_F(MultiModule, AppendCatalogInRuntimeAddsAnEntryUntilTheNextUpdate) {
  CVxVariant found;
  ASSERT_EQ(CVxRTTI::FindClassImpl(found, "CRttiFirst", "", ""), VX_OK);
  // Copied after the lookup by name, so the copy already carries the resolved creator of
  // CRttiFirst. That is why Create_Fx can make an object under the new name without any module
  // exporting a function for it.
  CVxVariant extra(found[0]);
  extra.SetName(u"CRttiExtra");  // another name for the same creator
  EXPECT_EQ(CVxRTTI::AppendCatalogInRuntime(&extra), VX_OK);
  EXPECT_EQ(CVxRTTI::AppendCatalogInRuntime(nullptr), VX_E_BADARG);
  IVxInterface* object = CVxRTTI::Create_Fx("CRttiExtra");
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(CVxRTTI::Release(object), 0);
  // The update rebuilds from the files: the appended name has no declaration
  // in the module, yet its library is listed and unchanged, so it stays.
  ASSERT_EQ(CVxRTTI::UpdateCatalog(), VX_OK);
  EXPECT_NE(indexOf(entryNames(catalog()), u"CRttiExtra"), -1);
}

// --- module selection and duplicates ---------------------------------------------------------

struct FolderCase {
  const char* title;
  std::vector<std::pair<std::string, std::string>> files;  // build name, name in the folder
  std::vector<std::u16string> classes;                     // catalog entries
  std::string winner;                                      // folder file of the first entry ("" none)
  int notices;                                             // duplicate notifications
};
// Names the case in test listings instead of a byte dump.
void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.title; }

class FolderRules : public RegistryScenario, public ::testing::WithParamInterface<FolderCase> {};

// Fills the folder, starts a new registry, and lets the first lookup select modules and settle
// duplicates. The recorders have to be in place before that lookup, since the notices are sent
// during the update. Its status is ignored because some cases rightly end with no class at all.
TEST_P(FolderRules, CatalogFollowsSelectionAndDuplicateRules) {
  const FolderCase& c = GetParam();
  for (const auto& [build, name] : c.files) add(build, name);
  reset();
  NoticeScope notices;
  DiagCapture capture;
  CVxVariant all;
  CVxRTTI::FindClassImpl(all, "", "", "");  // the first update
  const CVxVariant entries = catalog();
  EXPECT_EQ(entryNames(entries), c.classes);
  // A case without a winner expects no entries, which the comparison of the names has already
  // checked; reading entry 0 would then be wrong.
  if (!c.winner.empty()) {
    ASSERT_GE(entries.GetCount(), 1);
    EXPECT_EQ(entries[0][u"m_library"].GetCVxStringW().GetStdString(), canonical(c.winner));
  }
  EXPECT_EQ(static_cast<int>(notices.log.texts.size()), c.notices);
  if (c.notices > 0) {
    const std::u16string winner(c.winner.begin(), c.winner.end());
    EXPECT_NE(notices.log.texts[0].find(u"Found duplicit implementation of CRttiAlpha.\nPlease remove"),
              std::u16string::npos);
    EXPECT_NE(notices.log.texts[0].find(u"\n\nUsing: " + canonical(c.winner) + u" ("), std::u16string::npos);
    EXPECT_EQ(notices.log.captions[0], u"Duplicate DLL Library!");
    EXPECT_TRUE(capture.containsMessage(u"RTTI:ERROR duplicit library item: CRttiAlpha, using: " + canonical(c.winner) +
                                        u" ("));
  }
}

#ifdef NDEBUG
// The expectation assumes that the tests and the library are built with the same NDEBUG setting; a
// mixed build would turn the debug-module cases round.
constexpr bool kDebugLibrary = false;
#else
constexpr bool kDebugLibrary = true;
#endif
// These two lists have names because the conditional operator cannot choose between braced lists;
// both of its sides need to be real vectors.
const std::vector<std::u16string> kDebugClass = {u"CRttiDebug"};
const std::vector<std::u16string> kNone = {};

// Where two files compete, the loser is often put first: "k9_long.dll" (11 characters) is copied
// before "k9_b.dll" (8), so the shorter path has to win on its length. Two release confocal files
// declare the same class, so taking both would send a notice; the expected 0 shows that the second
// is left out before duplicates are compared. The tests are named by index because the titles hold
// spaces and commas, which GoogleTest does not allow in parameter names.
INSTANTIATE_TEST_SUITE_P(
    Rules, FolderRules,
    ::testing::Values(
        FolderCase{"simulator pair, silently the plain one",
                   {{"rttimod_alpha.dll", "qdr_a_sim.dll"}, {"rttimod_alpha.dll", "qdr_a.dll"}},
                   {u"CRttiAlpha"},
                   "qdr_a.dll",
                   0},
        FolderCase{"duplicate, the shorter path wins",
                   {{"rttimod_alpha.dll", "k9_long.dll"}, {"rttimod_alpha.dll", "k9_b.dll"}},
                   {u"CRttiAlpha"},
                   "k9_b.dll",
                   1},
        FolderCase{"duplicate of equal length, the first listed stays",
                   {{"rttimod_alpha.dll", "k9_x.dll"}, {"rttimod_alpha.dll", "k9_y.dll"}},
                   {u"CRttiAlpha"},
                   "k9_x.dll",
                   1},
        FolderCase{"a release module is taken beside either build",
                   {{"rttimod_release.dll", "qdr_rel.dll"}},
                   {u"CRttiRelease"},
                   "qdr_rel.dll",
                   0},
        FolderCase{"a debug module is taken only beside a debug library",
                   {{"rttimod_debug.dll", "qdr_dbg.dll"}},
                   kDebugLibrary ? kDebugClass : kNone,
                   kDebugLibrary ? "qdr_dbg.dll" : "",
                   0},
        FolderCase{"a debug module as the first confocal plug-in is taken",
                   {{"rttimod_debug.dll", "h7x_plugin_confocal_new.dll"}},
                   {u"CRttiDebug"},
                   "h7x_plugin_confocal_new.dll",
                   0},
        FolderCase{"only the first confocal plug-in counts",
                   {{"rttimod_confocal.dll", "h7_plugin_confocal_new.dll"},
                    {"rttimod_debug.dll", "h7x_plugin_confocal_new.dll"}},
                   {u"CRttiConfocal"},
                   "h7_plugin_confocal_new.dll",
                   0},
        FolderCase{"a second release confocal plug-in is not taken",
                   {{"rttimod_confocal.dll", "h7_plugin_confocal_new.dll"},
                    {"rttimod_confocal.dll", "h7x_plugin_confocal_new.dll"}},
                   {u"CRttiConfocal"},
                   "h7_plugin_confocal_new.dll",
                   0},
        FolderCase{"names outside the patterns are not scanned",
                   {{"rttimod_alpha.dll", "alpha.dll"}, {"rttimod_alpha.dll", "qdr_alpha.so"}},
                   {},
                   "",
                   0},
        FolderCase{
            "patterns ignore case", {{"rttimod_alpha.dll", "QDR_Upper.DLL"}}, {u"CRttiAlpha"}, "QDR_Upper.DLL", 0}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(RegistryScenario, DuplicateMessageShowsEachModulesOwnFileDate) {
  add("rttimod_alpha.dll", "k9_long.dll");
  add("rttimod_alpha.dll", "k9_b.dll");
  // Noon UTC: the same date in every zone a test machine uses.
  using namespace std::chrono;
  // Builds noon UTC of the given day on the system clock and converts it to the clock that
  // last_write_time expects, whose epoch may differ.
  const auto at = [](int y, unsigned m, unsigned d) {
    return file_clock::from_sys(time_point_cast<seconds>(sys_days(year(y) / month(m) / day(d)) + hours(12)));
  };
  // The winning file gets the older date, so the test also shows that the shorter path decides and
  // not the newer file. Different dates reveal a message that prints one file's date for both.
  std::filesystem::last_write_time(folder_.file("k9_long.dll"), at(2021, 3, 4));
  std::filesystem::last_write_time(folder_.file("k9_b.dll"), at(2019, 7, 8));
  // Fixes the form of the date: under de_DE, 8 July 2019 is written "08.07.19", day first and with
  // a two-digit year.
  VX_SetLocaleName(u"de_DE");
  reset();
  NoticeScope notices;
  DiagCapture capture;
  ASSERT_EQ(CVxRTTI::UpdateCatalog(), VX_OK);
  // Put back before the next ASSERT, which would leave the function on failure and let the German
  // locale reach later tests.
  VX_SetLocaleName(nullptr);
  ASSERT_EQ(notices.log.texts.size(), 1u);
  const std::u16string shorter = canonical("k9_b.dll"), longer = canonical("k9_long.dll");
  EXPECT_NE(notices.log.texts[0].find(u"\n\nUsing: " + shorter + u" (08.07.19)\nIgnoring: " + longer + u" (04.03.21)"),
            std::u16string::npos)
      << qdr_test::toUtf8(notices.log.texts[0]);
  EXPECT_TRUE(capture.containsMessage(u"RTTI:ERROR duplicit library item: CRttiAlpha, using: " + shorter +
                                      u" (08.07.19), ignoring: " + longer + u" (04.03.21)"));
}

TEST_F(RegistryScenario, DamagedModuleFilesGiveNoEntries) {
  const std::vector<unsigned char> module = qdr_test::readBytes(qdr_test::binaryDir() + "/rttimod_alpha.dll");
  // Makes sure that the module was really read and that a third of it is still a sizeable file, so
  // the truncated case differs from the empty one.
  ASSERT_GT(module.size(), 4096u);
  qdr_test::writeBytes(folder_.file("qdr_truncated.dll"), module.data(), module.size() / 3);
  std::vector<unsigned char> garbage(5000);
  // A fixed formula instead of random bytes, so a failure can be repeated: the sequence starts 7,
  // 138, 13, as 2 * 131 + 7 = 269 wraps to 13.
  for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<unsigned char>(i * 131 + 7);
  qdr_test::writeBytes(folder_.file("qdr_garbage.dll"), garbage.data(), garbage.size());
  qdr_test::writeBytes(folder_.file("qdr_empty.dll"), "", 0);
  add("rttimod_alpha.dll", "qdr_good.dll");
  reset();
  // Starts after reset and before the update, because the reports on damaged files are made while
  // the update reads them.
  DiagCapture capture;
  ASSERT_EQ(CVxRTTI::UpdateCatalog(), VX_OK);
  EXPECT_EQ(entryNames(catalog()), std::vector<std::u16string>{u"CRttiAlpha"});
  // Files that declared nothing are dropped from the file times.
  EXPECT_EQ(qdr_internal::RttiFileTimesForTest().size(), 1u);
  for (const char* name : {"qdr_truncated.dll", "qdr_garbage.dll", "qdr_empty.dll"})
    EXPECT_TRUE(capture.containsMessage(u"RTTI: module " + canonical(name) +
                                        u" passed over: its section \"kes9IDX\" is damaged or unreadable"))
        << name;
}

// A file passed over is read again at each update; why it was is told once a
// process, as a trace line, beside the lookup's own error.
TEST_F(RegistryScenario, AModulePassedOverSaysWhyOnce) {
  const std::string bin = qdr_test::binaryDir();
  const char* objcopy = qdr_test::objcopyPath();
  if (!objcopy) QDR_SKIP_UNLESS_CI("binutils' objcopy is missing (scripts/setup.sh installs it)");
  const std::string noVersion = folder_.file("qdr_noversion.dll");
  const qdr_test::CommandResult copied = qdr_test::runCommand(std::string(objcopy) + " --remove-section kes9ID '" +
                                                              bin + "/rttimod_alpha.dll' '" + noVersion + "' 2>&1");
  ASSERT_TRUE(copied.ok()) << copied.output;
  // The middle name makes one damaged document between two good ones. The good classes still enter
  // the catalog, so a "passed over" line can also concern a file of which only a part was dropped.
  ASSERT_TRUE(qdr_test::writeModuleWithClasses(bin + "/rttimod_alpha.dll", folder_.file("qdr_partly.dll"),
                                               {"CRttiPartly", "1 not a name", "CRttiPartlyToo"}));
  add("rttimod_debug.dll", "qdr_dbg.dll");
  struct Expected {
    const char* file;
    std::u16string reason;  // empty: the file is taken
  };
  // Only the debug module depends on the build: beside a debug library it is taken and must cause
  // no line, beside a release library its marker is the reason.
  const std::vector<Expected> expected = {
      {"qdr_noversion.dll", u"it declares classes but has no version record (section \"kes9ID\")"},
      {"qdr_partly.dll", u"1 of its documents in section \"kes9IDX\" are damaged"},
      {"qdr_dbg.dll", kDebugLibrary ? u"" : u"its build marker \"DEBUG\" differs from the library's \"NDEBUG\""},
  };
  reset();
  DiagCapture capture;
  CVxVariant found;
  // The file without a version record declares CRttiAlpha, so this lookup fails although the class
  // is in the folder. It also makes the first update and the call below makes the second; a reason
  // told at each update would then appear twice.
  EXPECT_NE(CVxRTTI::FindClassImpl(found, "CRttiAlpha", "", ""), VX_OK);
  ASSERT_EQ(CVxRTTI::UpdateCatalog(), VX_OK);
  std::vector<std::u16string> taken = {u"CRttiPartly", u"CRttiPartlyToo"};
  // The debug module's class is expected ahead of the two from "qdr_partly.dll", hence the
  // insertion at the front.
  if (kDebugLibrary) taken.insert(taken.begin(), u"CRttiDebug");
  EXPECT_EQ(entryNames(catalog()), taken);
  for (const Expected& e : expected) {
    const std::u16string prefix = u"RTTI: module " + canonical(e.file) + u" passed over: ";
    int lines = 0;
    for (const qdr_test::DiagEntry& trace : capture.traces()) {
      // The prefix must stand at the very start of the trace. The rest of the line is compared
      // whole, so added or missing words in the reason fail the test.
      if (trace.message.find(prefix) != 0) continue;
      ++lines;
      EXPECT_EQ(trace.message.substr(prefix.size()), e.reason) << e.file;
    }
    EXPECT_EQ(lines, e.reason.empty() ? 0 : 1) << e.file;
  }
}

// --- the cache -----------------------------------------------------------------------------

// The platform layer lies beside the library and matches "k9*.dll" without
// declaring anything: it is read at each start, but the stored catalog stays
// as it was, so no start after the first rewrites the cache.
TEST_F(RegistryScenario, AModuleThatDeclaresNothingDoesNotRewriteTheCache) {
  add("rttimod_alpha.dll", "qdr_a.dll");
  add("K9_w32_system.dll", "K9_w32_system.dll");
  // The first start finds no cache; the lookup after it reads both files and writes one. The later
  // reset stands for the next process and must load that file.
  EXPECT_EQ(reset(), VX_E_NOTFOUND);
  CVxVariant found;
  ASSERT_EQ(CVxRTTI::FindClassImpl(found, "CRttiAlpha", "", ""), VX_OK);
  ASSERT_TRUE(std::filesystem::exists(cacheFile()));
  // Time and content are both kept, because a rewrite with equal bytes would show only in the time
  // and a quick rewrite within the clock's resolution only in the content.
  const auto savedAt = std::filesystem::last_write_time(cacheFile());
  const std::vector<unsigned char> saved = qdr_test::readBytes(cacheFile());

  EXPECT_EQ(reset(), VX_OK);
  DiagCapture capture;
  qdr_test::DetailScope detail;
  ASSERT_EQ(CVxRTTI::FindClassImpl(found, "CRttiAlpha", "", ""), VX_OK);
  EXPECT_GT(found.GetCount(), 0);
  EXPECT_FALSE(capture.containsMessage(u"ENTERING 'CVxRTTI::saveCatalog'"));
  EXPECT_EQ(std::filesystem::last_write_time(cacheFile()), savedAt);
  EXPECT_EQ(qdr_test::readBytes(cacheFile()), saved);
}

TEST_F(RegistryScenario, CacheCarriesCatalogAndFileTimesToTheNextProcess) {
  add("rttimod_alpha.dll", "qdr_a.dll");
  add("rttimod_multi.dll", "qdr_m.dll");
  EXPECT_EQ(reset(), VX_E_NOTFOUND);  // no cache file yet
  // The counter runs on through the whole process, so only differences mean anything: here 2, one
  // read for each module.
  const unsigned readsBefore = qdr_internal::RttiSectionReadsForTest();
  CVxVariant found;
  ASSERT_EQ(CVxRTTI::FindClassImpl(found, "CRttiAlpha", "", ""), VX_OK);  // resolves a creator
  EXPECT_EQ(qdr_internal::RttiSectionReadsForTest() - readsBefore, 2u);
  const CVxVariant first = catalog();

  // The file: "LV0Z", the 64-bit size, a zlib stream of exactly that size.
  const std::vector<unsigned char> file = qdr_test::readBytes(cacheFile());
  ASSERT_GT(file.size(), 12u);
  EXPECT_EQ(std::memcmp(file.data(), "LV0Z", 4), 0);
  std::uint64_t size = 0;
  // Copied out because offset 4 is not aligned for a 64-bit value. The stream follows at 4 + 8 =
  // 12.
  std::memcpy(&size, file.data() + 4, 8);
  // One byte more than the header claims: a stream that is one byte too long then unpacks
  // completely and shows up as rawSize != size.
  std::vector<unsigned char> raw(size + 1);
  uLongf rawSize = static_cast<uLongf>(raw.size());
  ASSERT_EQ(uncompress(raw.data(), &rawSize, file.data() + 12, static_cast<uLong>(file.size() - 12)), Z_OK);
  EXPECT_EQ(rawSize, size);

  // A new registry reads it: the same entries, no creator, the same times.
  const auto times = qdr_internal::RttiFileTimesForTest();
  EXPECT_EQ(reset(), VX_OK);
  const CVxVariant second = catalog();
  EXPECT_EQ(entryNames(second), entryNames(first));
  for (int i = 0; i < second.GetCount(); ++i) {
    // A creator is an address that holds only in the process that resolved it. The lookup above
    // had resolved the one of CRttiAlpha, so an address carried through the cache would be seen
    // here.
    EXPECT_EQ(second[i][u"m_creator"].GetVoidPtr(), nullptr);
    EXPECT_EQ(second[i][u"m_library"].GetCVxStringW(), first[i][u"m_library"].GetCVxStringW());
  }
  EXPECT_EQ(qdr_internal::RttiFileTimesForTest(), times);

  // Nothing changed: the first update reads no section and saves nothing.
  DiagCapture capture;
  qdr_test::DetailScope detail;
  // Taken after the cache was loaded, so equality afterwards means that the stored file times
  // alone were enough to accept both modules.
  const unsigned readsWarm = qdr_internal::RttiSectionReadsForTest();
  ASSERT_EQ(CVxRTTI::FindClassImpl(found, "CRttiAlpha", "", ""), VX_OK);
  EXPECT_EQ(qdr_internal::RttiSectionReadsForTest(), readsWarm);
  EXPECT_FALSE(capture.containsMessage(u"ENTERING 'CVxRTTI::saveCatalog'"));
  EXPECT_EQ(entryNames(catalog()), entryNames(first));
}

TEST_F(RegistryScenario, DamagedCacheFilesLoadNothing) {
  add("rttimod_alpha.dll", "qdr_a.dll");
  std::filesystem::create_directories(storage_.path() + "/cache");
  // The first sample is a tag, a claimed size of 16 and seven bytes that are no zlib stream: 4 + 8
  // + 7 = 19. Its length is given explicitly because the text would otherwise end at the first
  // zero byte. The others are a tag without content, a file shorter than a tag, and 300 bytes with
  // an unknown tag.
  const std::vector<std::string> damaged = {std::string("LV0Z\x10\0\0\0\0\0\0\0garbage", 19), "LV00", "LV0",
                                            std::string(300, '\xff')};
  for (const std::string& bytes : damaged) {
    qdr_test::writeBytes(cacheFile(), bytes.data(), bytes.size());
    // A damaged file gives the same status as a missing one. Nothing of it may be kept: the count
    // of -1 and the empty file times show that neither half was loaded.
    EXPECT_EQ(reset(), VX_E_NOTFOUND);
    EXPECT_EQ(catalog().GetCount(), -1);
    EXPECT_TRUE(qdr_internal::RttiFileTimesForTest().empty());
  }
  // The last damaged file is still in place here. The update does not depend on it and reads the
  // one module afresh.
  const unsigned before = qdr_internal::RttiSectionReadsForTest();
  ASSERT_EQ(CVxRTTI::UpdateCatalog(), VX_OK);
  EXPECT_EQ(qdr_internal::RttiSectionReadsForTest() - before, 1u);
}

// A module that declares one class thousands of times and thousands of
// classes once: one entry a class, every duplicate reported in declaration
// order, and an update that stays near-linear (it was quadratic: minutes).
TEST_F(RegistryScenario, LargeModulesGiveOneEntryAClassQuickly) {
  if (!qdr_test::objcopyPath()) QDR_SKIP_UNLESS_CI("binutils' objcopy is missing (scripts/setup.sh installs it)");
  // 3000 equal names are followed by CBig10000 to CBig12999, which makes 6000 declarations but
  // only 3001 classes.
  std::vector<std::string> names(3000, "CBigSame");
  for (int i = 0; i < 3000; ++i) names.push_back("CBig" + std::to_string(10000 + i));
  ASSERT_TRUE(qdr_test::writeModuleWithClasses(qdr_test::binaryDir() + "/rttimod_alpha.dll",
                                               folder_.file("qdr_big.dll"), names));
  NoticeScope notices;
  qdr_test::DiagCapture capture;
  const auto start = std::chrono::steady_clock::now();
  reset();
  ASSERT_EQ(CVxRTTI::UpdateCatalog(), VX_OK);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));

  const CVxVariant entries = catalog();
  ASSERT_EQ(entries.GetCount(), 3001);
  EXPECT_EQ(entries[0].GetName(), u"CBigSame");
  // The first CBigSame becomes the entry and the 2999 that follow are added to its m_addInfo, so
  // duplicates within one module extend an entry instead of making new ones.
  EXPECT_EQ(entries[0][u"m_addInfo"].GetCount(), 2999);
  // Entry 0 is CBigSame, so the class made with i stands at i + 1: the last one, i = 2999, is at
  // 3000 and its name ends in 10000 + 2999 = 12999.
  EXPECT_EQ(entries[3000].GetName(), u"CBig12999");
  std::size_t duplicates = 0;
  for (const auto& trace : capture.traces())
    duplicates += trace.message.find(u"duplicit library item: CBigSame") != std::u16string::npos;
  EXPECT_EQ(duplicates, 2999u);
}

// The cache is found in the user's folder: a FIFO or a huge claim there must
// neither hang nor cost the first lookup; the catalog is rebuilt from the modules.
TEST_F(RegistryScenario, SpecialOrHugeCacheFilesAreRebuilt) {
  add("rttimod_alpha.dll", "qdr_a.dll");
  std::filesystem::create_directories(storage_.path() + "/cache");
  {
    qdr_test::Fifo fifo(cacheFile());
    ASSERT_TRUE(fifo.made());
    // Starts as VX_OK so that a reset which did not return in time cannot look like the expected
    // VX_E_NOTFOUND.
    int status = VX_OK;
    EXPECT_TRUE(qdr_test::returnsWithin(
        fifo, [&] { return reset(); }, status));
    EXPECT_EQ(status, VX_E_NOTFOUND);
  }
  // "LV0Z" claiming 512 MiB: refused from its header, whatever the stream.
  std::string claim("LV0Z\0\0\0\x20\0\0\0\0", 12);
  // 512 MiB out of 600 KiB is a ratio of about 874 to 1. Deflate can reach roughly 1032 to 1, so
  // the claim is not impossible by its ratio; a limit on the size itself has to refuse it.
  claim += std::string(600 * 1024, 'x');
  qdr_test::writeBytes(cacheFile(), claim.data(), claim.size());
  EXPECT_EQ(reset(), VX_E_NOTFOUND);
  ASSERT_EQ(CVxRTTI::UpdateCatalog(), VX_OK);
  EXPECT_GT(catalog().GetCount(), 0);
}

namespace {
// Only its address is used, as a non-null creator value that must not survive loading. It is not
// meant to be called.
IVxInterface* notACreator(const char*, unsigned) { return nullptr; }
}  // namespace

TEST_F(RegistryScenario, CacheEntriesAreCheckedAndTheirCreatorsDropped) {
  add("rttimod_alpha.dll", "qdr_a.dll");
  const std::u16string path = canonical("qdr_a.dll");
  // A hostile cache: a well-formed entry with a creator address, a plain list
  // that claims a class, and file times without the level "catalog".
  CVxVariant entry(CVxVariantRunType("RVxRTTICacheEntry"), u"CRttiAlpha");
  // The address is real and non-null, so the null found after loading can only come from the
  // loader dropping it.
  void* creator = reinterpret_cast<void*>(&notACreator);
  entry[u"m_creator"] = creator;
  entry[u"m_library"] = CVxStringW(path);
  // A plain list has no RVxRTTICacheEntry run type. Its name and m_library make it resemble an
  // entry, so the loader must judge by the type.
  CVxVariant bogus(CVxListVariant(), u"CRttiBogus");
  bogus.Append(CVxVariant(u"x", u"m_library"));
  CVxVariant entries;
  entries.Append(entry);
  entries.Append(bogus);
  reset();

  // The first round loads a complete cache. The second has file times only: the status is then
  // VX_E_NOTFOUND, yet the one file time is still taken over.
  for (bool withCatalog : {true, false}) {
    CVxLiteVariantW writer;
    writer.LevelBegin(u"fileCache");
    writer.LevelBegin(u"fileTimes");
    // The time 1 does not match the real file, which makes the module count as changed at the next
    // update.
    writer.Set(static_cast<__int64>(1), path.c_str());
    writer.LevelEnd();
    if (withCatalog) {
      writer.LevelBegin(u"catalog");
      writer.Set(entries, u"catalog");
      writer.LevelEnd();
    }
    writer.LevelEnd();
    CVxLiteVariantR reader;
    writer.Finalize(reader, 0);
    const std::size_t size = reader.GetSize();
    std::vector<unsigned char> file(4 + size);
    // The tag "LV00" is followed directly by the plain bytes, without the size field and the zlib
    // stream that follow "LV0Z".
    std::memcpy(file.data(), "LV00", 4);
    std::memcpy(file.data() + 4, static_cast<const CVxLiteVariantR&>(reader).GetData(), size);
    EXPECT_EQ(qdr_internal::RttiLoadCacheBytesForTest(file.data(), file.size()), withCatalog ? VX_OK : VX_E_NOTFOUND);
    EXPECT_EQ(qdr_internal::RttiFileTimesForTest().size(), 1u);
    const CVxVariant loaded = catalog();
    if (withCatalog) {
      ASSERT_EQ(entryNames(loaded), std::vector<std::u16string>{u"CRttiAlpha"});
      EXPECT_EQ(loaded[0][u"m_creator"].GetVoidPtr(), nullptr);
    } else {
      // The catalog from the first round must be gone: a load without that level leaves no entries
      // instead of keeping the old ones.
      EXPECT_EQ(loaded.GetCount(), -1);
    }
  }
  // The stale time makes the update read the module again.
  const unsigned before = qdr_internal::RttiSectionReadsForTest();
  // The cache has supplied no usable creator, so the fast form returns null instead of calling a
  // stored address.
  EXPECT_EQ(CVxRTTI::Create_Fx("CRttiAlpha"), nullptr);
  ASSERT_EQ(CVxRTTI::UpdateCatalog(), VX_OK);
  EXPECT_EQ(qdr_internal::RttiSectionReadsForTest() - before, 1u);
}
