// Tests of the translation manager: catalog admission and order, the two
// lookup passes, the per-module languages, interned misses with their plural
// rule, removal, statistics, threads and the list separator.
#include "CatalogImage.h"

#include "DiagCapture.h"
#include "SpecialFiles.h"
#include "TempDir.h"
#include "qdr_system/VxLoadSequence_testing.h"
#include "qdr_system/core/VxModule.h"
#include "qdr_system/intl/CVxLocale.h"
#include "w32_system/VxTimeCounter.h"

#include <gtest/gtest.h>
#include <muParserDef.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

using qdr_test::buildCatalog;
using qdr_test::CatalogEntry;
using qdr_test::catalogHeader;
using qdr_test::CatalogOptions;

namespace {

// A null pointer becomes the readable "<null>", so a comparison fails with a message instead of
// building a string from null. The text is copied, so the result stays usable after the catalog it
// came from is removed.
std::u16string text(const char16_t* p) { return p ? std::u16string(p) : u"<null>"; }

// A dual-text catalog with the library's project id (or another one).
std::vector<unsigned char> catalogImage(std::vector<std::pair<std::string, std::u16string>> texts,
                                        const std::string& projectId = CVxLocale::ProjectId(), bool dual = true) {
  // The header has the empty id, so buildCatalog's sort by key puts it at index 0 whatever ids
  // follow.
  std::vector<CatalogEntry> entries = {catalogHeader(projectId, "nplurals=2;")};
  for (auto& [id, translation] : texts) {
    CatalogEntry e;
    e.id = id;
    e.forms = {std::string(translation.begin(), translation.end())};  // ASCII in these tests
    e.wideForms = {translation};
    entries.push_back(e);
  }
  CatalogOptions options;
  options.dualText = dual;
  // Seven slots hold the header and at most six texts: with an eighth entry, buildCatalog's probe
  // loop would find no empty slot and never end. Seven is prime, so each probe step (1 + h % 5,
  // thus 1 to 5) can reach every slot.
  options.hashSize = 7;
  return buildCatalog(entries, options);
}

// Callers often pass a temporary image that is gone before the first lookup, so these tests also
// rely on the manager not needing the caller's bytes after the call.
bool add(const std::vector<unsigned char>& image, VX_HMODULE module, int language) {
  return CVxLocale::AddCatalog(image.data(), static_cast<unsigned>(image.size()), module, language);
}

// Fake module handles, fresh for each test: a module's language entry can
// be replaced but never removed.
VX_HMODULE freshModule() {
  // Only the addresses matter; the bytes are never read. Handles repeat after 256 calls, which is
  // 128 tests at two handles each. The counter has no lock, so call this from the main thread, as
  // the fixture's initialisers do.
  static char tags[256];
  static int next = 0;
  return &tags[next++ % 256];
}

// Each test starts and ends with no catalogs of its modules and unset languages.
class Locale : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  // Language -1 removes a module's catalogs in every language, while -1 as global or secondary
  // language means unset. The null module is cleared too, because its handle is shared by all
  // tests, unlike the two fresh ones.
  void reset() {
    CVxLocale::RemoveCatalog(kModuleA, -1);
    CVxLocale::RemoveCatalog(kModuleB, -1);
    CVxLocale::RemoveCatalog(nullptr, -1);
    CVxLocale::SetLangID(-1);
    CVxLocale::SetSecondaryLangID(-1);
  }
  // GoogleTest builds a new fixture object for each test, so a language that one test sets for its
  // modules can't reach the next one through these handles.
  VX_HMODULE const kModuleA = freshModule();
  VX_HMODULE const kModuleB = freshModule();
};

TEST_F(Locale, TheLoadStepMadeTheManagerWithMuparsersTexts) {
  ASSERT_NE(CVxLocale::getInstance(), nullptr);
  EXPECT_EQ(CVxLocale::ps_instance, CVxLocale::getInstance());
  // Starts below zero so that a time left unwritten fails the check at the end.
  double time = -1;
  unsigned int count = 0;
  CVxLocale::GetStatistics(time, count);
  // A lower bound, since other lookups may have run before this test; muParser's texts alone
  // account for at least one per error code.
  EXPECT_GE(count, static_cast<unsigned>(mu::ecCOUNT));
  EXPECT_GE(time, 0.0);
}

TEST_F(Locale, AMissGivesTheInternedId) {
  const char16_t* first = VX_GetTranslation(u"Nobody translates this", nullptr);
  EXPECT_EQ(text(first), u"Nobody translates this");
  const std::u16string copy = u"Nobody translates this";
  // Compares pointers, not texts: the id comes from another buffer, so the intern table must match
  // by content. The source file plays no part in it.
  EXPECT_EQ(VX_GetTranslation(copy.c_str(), nullptr), first);
  EXPECT_EQ(VX_GetTranslation(copy.c_str(), __FILE__), first);

  const char* narrow = VX_GetTranslation("Nobody translates this either", __FILE__);
  EXPECT_STREQ(narrow, "Nobody translates this either");
  // The second argument only selects the character type of the answer through its own type: 'a'
  // gives char, u'a' gives char16_t. Its value is ignored, which is why another test can pass
  // u'x'.
  EXPECT_EQ(VX_GetTranslationEX(std::string("Nobody translates this either").c_str(), 'a', nullptr), narrow);
  EXPECT_EQ(text(VX_GetTranslationEX("Narrow id, wide answer", u'a', nullptr)), u"Narrow id, wide answer");
  EXPECT_EQ(VX_GetTranslationEX(copy.c_str(), u'a', nullptr), first);
}

TEST_F(Locale, AnEmptyIdGivesTheEmptyTextWithoutALookup) {
  double time;
  unsigned int before, after;
  // The two readings must enclose nothing but empty ids, since any other lookup, even a miss,
  // raises the count.
  CVxLocale::GetStatistics(time, before);
  EXPECT_EQ(text(VX_GetTranslation(u"", nullptr)), u"");
  EXPECT_STREQ(VX_GetTranslation("", nullptr), "");
  EXPECT_EQ(text(VX_GetTranslation(u"", u"ctx", __FILE__)), u"");
  EXPECT_EQ(text(VX_GetTranslation(u"", u"plural", 2, __FILE__)), u"");
  CVxLocale::GetStatistics(time, after);
  EXPECT_EQ(after, before);

  // Opened after the empty ids, so the single assertion counted below belongs to the null id.
  qdr_test::DiagCapture capture;
  EXPECT_STREQ(VX_GetTranslation(static_cast<const char*>(nullptr), nullptr), "");
  EXPECT_EQ(capture.assertionCount(), 1u);
}

TEST_F(Locale, AMissedPluralFollowsTheGlobalLanguage) {
  // With 1033 all but n = 1 take the plural id. With 1049 the singular id serves numbers ending in
  // 1 but not in 11: 21 gives the singular, while 11 and 22 give the plural. With 1041 the plural
  // id is never used.
  const struct {
    int language;
    std::vector<std::pair<int, bool>> counts;  // n, plural id expected
  } cases[] = {
      {1033, {{0, true}, {1, false}, {2, true}}},
      {1049, {{21, false}, {22, true}, {11, true}, {1, false}}},
      {1041, {{0, false}, {1, false}, {2, false}}},
  };
  for (const auto& c : cases) {
    // The same pair of ids is asked under each language in turn, so the choice has to be made at
    // each lookup and can't be stored with the interned texts.
    CVxLocale::SetLangID(c.language);
    for (const auto& [n, plural] : c.counts) {
      EXPECT_EQ(text(VX_GetTranslation(u"%d stone", u"%d stones", n, __FILE__)), plural ? u"%d stones" : u"%d stone")
          << c.language << " " << n;
      // A context narrows the search but must not show in the answer: a miss gives the bare id.
      EXPECT_EQ(text(VX_GetTranslation(u"%d stone", u"%d stones", n, u"ctx", __FILE__)),
                plural ? u"%d stones" : u"%d stone");
    }
  }
  // An empty plural id is none.
  EXPECT_EQ(text(VX_GetTranslation(u"%d stone", u"", 5, __FILE__)), u"%d stone");
}

TEST_F(Locale, AdmitsOneCatalogPerLanguageWithTheProjectId) {
  EXPECT_TRUE(add(catalogImage({{"Yes", u"Ja"}}), kModuleA, 1031));
  // The limit is per language across all modules, so another module is refused as well. The next
  // two use the free language 1036, which leaves the project id as the only reason to refuse them;
  // the last one shows that a matching prefix is not enough.
  EXPECT_FALSE(add(catalogImage({{"Yes", u"Jawohl"}}), kModuleB, 1031));  // same language
  EXPECT_FALSE(add(catalogImage({{"Yes", u"Oui"}}, "other/project"), kModuleB, 1036));
  EXPECT_FALSE(add(catalogImage({{"Yes", u"Oui"}}, std::string(CVxLocale::ProjectId()) + "x"), kModuleB, 1036));
  {
    qdr_test::DiagCapture capture;
    // 64 bytes are more than the 28-byte header, so it is the magic number that fails here, not
    // the length.
    const std::vector<unsigned char> junk(64, 0xAB);
    EXPECT_FALSE(add(junk, kModuleB, 1036));
    EXPECT_TRUE(capture.containsMessage(u"is not valid (too short or bad magic number)"));
  }
  CVxLocale::SetLangID(1031);
  // "Ja" and not "Jawohl" shows that the refused catalog did not replace the first one.
  EXPECT_EQ(text(VX_GetTranslation(u"Yes", __FILE__)), u"Ja");
  EXPECT_STREQ(VX_GetTranslation("Yes", __FILE__), "Ja");
  EXPECT_EQ(text(VX_GetTranslationEX("Yes", u'x', nullptr)), u"Ja");
}

TEST_F(Locale, PassOneTakesEachModulesLanguagePassTwoTheSecondary) {
  ASSERT_TRUE(add(catalogImage({{"Yes", u"Ja"}, {"Only German", u"Nur Deutsch"}}), kModuleA, 1031));
  ASSERT_TRUE(add(catalogImage({{"Yes", u"Oui"}, {"Only French", u"Seulement"}}), kModuleB, 1036));
  CVxLocale::SetLangID(1031);
  EXPECT_EQ(text(VX_GetTranslation(u"Yes", nullptr)), u"Ja");
  // With no secondary language set, the French catalog belongs to neither pass, so the id comes
  // back.
  EXPECT_EQ(text(VX_GetTranslation(u"Only French", nullptr)), u"Only French");
  CVxLocale::SetSecondaryLangID(1036);
  EXPECT_EQ(text(VX_GetTranslation(u"Only French", nullptr)), u"Seulement");
  // Both catalogs have this id; pass 1 wins, so the secondary language only fills gaps.
  EXPECT_EQ(text(VX_GetTranslation(u"Yes", nullptr)), u"Ja");

  // Module B speaks French itself: its catalog takes part in pass 1.
  EXPECT_EQ(CVxLocale::SetModuleLangId(kModuleB, 1036), -1);
  EXPECT_EQ(CVxLocale::GetModuleLangId(kModuleB), 1036);
  EXPECT_EQ(CVxLocale::SetModuleLangId(kModuleB, 1036), 1036);
  // Without this, the French text could still come from pass 2 and the next check would prove
  // nothing about pass 1.
  CVxLocale::SetSecondaryLangID(-1);
  EXPECT_EQ(text(VX_GetTranslation(u"Only French", nullptr)), u"Seulement");
  EXPECT_EQ(CVxLocale::GetModuleLangId(kModuleA), 1031);  // no entry: the global language
}

TEST_F(Locale, TheSourceFileChoosesWhichCatalogIsTriedFirst) {
  // Both catalogs take part in pass 1 (each module has its catalog's language).
  CVxLocale::SetModuleLangId(kModuleA, 1031);
  // The two languages must differ, because a second catalog of the same language would be refused.
  CVxLocale::SetModuleLangId(kModuleB, 1033);
  ASSERT_TRUE(add(catalogImage({{"Word", u"A"}}), kModuleA, 1031));
  ASSERT_TRUE(add(catalogImage({{"Word", u"B"}}), kModuleB, 1033));
  // Same project path: the list keeps the order of adding.
  EXPECT_EQ(text(VX_GetTranslation(u"Word", nullptr)), u"A");
  EXPECT_EQ(text(VX_GetTranslation(u"Word", "main.cpp")), u"A");  // nothing sorts before a file at depth 0
  // A file deeper than the catalogs: the last catalog walked is tried first.
  EXPECT_EQ(text(VX_GetTranslation(u"Word", "/src/qdr/main.cpp")), u"B");
  // Backslashes count as separators; otherwise this path would have depth 0 like "main.cpp" and
  // give "A".
  EXPECT_EQ(text(VX_GetTranslation(u"Word", "C:\\src\\qdr\\main.cpp")), u"B");
}

TEST_F(Locale, AWideHitInAPlainCatalogIsTheEmptyTextAndEndsTheSearch) {
  ASSERT_TRUE(add(catalogImage({{"Yes", u"Ja"}}, CVxLocale::ProjectId(), false), kModuleA, 1031));
  ASSERT_TRUE(add(catalogImage({{"Yes", u"Oui"}}), kModuleB, 1036));
  CVxLocale::SetLangID(1031);
  CVxLocale::SetSecondaryLangID(1036);
  EXPECT_STREQ(VX_GetTranslation("Yes", nullptr), "Ja");
  // Three outcomes are told apart: "Yes" would mean a miss, "Oui" that the search went on to pass
  // 2, and the empty text that the plain catalog's hit ended it.
  EXPECT_EQ(text(VX_GetTranslation(u"Yes", nullptr)), u"");
}

TEST_F(Locale, RemovesCatalogsByModuleLanguageAndProjectId) {
  ASSERT_TRUE(add(catalogImage({{"Yes", u"Ja"}}), kModuleA, 1031));
  ASSERT_TRUE(add(catalogImage({{"Yes", u"Oui"}}), kModuleA, 1036));
  ASSERT_TRUE(add(catalogImage({{"Yes", u"Si"}}), kModuleA, 1040));
  ASSERT_TRUE(add(catalogImage({{"Yes", u"Da"}}), kModuleB, 1049));
  // Changes the global language and leaves it changed. The secondary stays unset, so a text can
  // only come from the catalog of the language asked for.
  const auto answer = [](int language) {
    CVxLocale::SetLangID(language);
    return text(VX_GetTranslation(u"Yes", nullptr));
  };
  EXPECT_TRUE(CVxLocale::RemoveCatalog(kModuleA, 1036));
  EXPECT_EQ(answer(1036), u"Yes");
  EXPECT_EQ(answer(1031), u"Ja");
  EXPECT_TRUE(CVxLocale::RemoveCatalog(kModuleB, 1031));  // nothing of B in German: still true
  EXPECT_EQ(answer(1031), u"Ja");
  EXPECT_TRUE(CVxLocale::RemoveCatalog(kModuleA, -1));
  EXPECT_EQ(answer(1031), u"Yes");
  EXPECT_EQ(answer(1040), u"Yes");
  EXPECT_EQ(answer(1049), u"Da");

  // Global language 1049: unused catalogs are those of every other language.
  ASSERT_TRUE(add(catalogImage({{"Yes", u"Ja"}}), kModuleA, 1031));
  CVxLocale::SetLangID(1049);
  EXPECT_TRUE(CVxLocale::RemoveUnusedCatalogs());
  EXPECT_EQ(answer(1031), u"Yes");
  EXPECT_EQ(answer(1049), u"Da");

  std::string upper = CVxLocale::ProjectId();
  // Upper case shows that removal ignores the case of the project id. The cast is needed because
  // toupper is undefined for negative char values.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(CVxLocale::RemoveCatalog(upper.c_str()));
  EXPECT_EQ(answer(1049), u"Yes");
}

TEST_F(Locale, InternedTextsOutliveRemovedCatalogs) {
  const char16_t* interned = VX_GetTranslation(u"Kept after removal", nullptr);
  ASSERT_TRUE(add(catalogImage({{"Yes", u"Ja"}}), kModuleA, 1031));
  EXPECT_TRUE(CVxLocale::RemoveAllCatalogs());
  EXPECT_EQ(text(interned), u"Kept after removal");
  // The same pointer again: removing catalogs neither frees nor rebuilds the interned texts.
  EXPECT_EQ(VX_GetTranslation(u"Kept after removal", nullptr), interned);
}

TEST_F(Locale, ReadsACatalogFileAsLanguageMinusOne) {
  qdr_test::TempDir dir;
  const auto image = catalogImage({{"Yes", u"Jo"}});
  qdr_test::writeBytes(dir.file("file.mo"), image);
  EXPECT_FALSE(CVxLocale::AddCatalog(dir.file("missing.mo").c_str()));
  EXPECT_FALSE(CVxLocale::AddCatalog(static_cast<const char*>(nullptr)));
  // A FIFO in place of the file is refused at once.
  qdr_test::Fifo fifo(dir.file("pipe.mo"));
  ASSERT_TRUE(fifo.made());
  // Starts as true so that the refusal checked below must come from the call itself. Opening a
  // FIFO for reading normally blocks until a writer appears, hence the time limit.
  bool added = true;
  EXPECT_TRUE(qdr_test::returnsWithin(
      fifo, [&] { return CVxLocale::AddCatalog(fifo.path().c_str()); }, added));
  EXPECT_FALSE(added);
  ASSERT_TRUE(CVxLocale::AddCatalog(dir.file("file.mo").c_str()));
  EXPECT_FALSE(CVxLocale::AddCatalog(dir.file("file.mo").c_str()));  // language -1 is there already
  // Tried only in a pass whose language is -1: the global one is unset.
  EXPECT_EQ(text(VX_GetTranslation(u"Yes", nullptr)), u"Jo");
  CVxLocale::SetLangID(1031);
  EXPECT_EQ(text(VX_GetTranslation(u"Yes", nullptr)), u"Jo");  // pass 2: the secondary is -1
  CVxLocale::SetSecondaryLangID(1036);
  // Now neither the global nor the secondary language is -1, so the catalog is still loaded but no
  // pass tries it.
  EXPECT_EQ(text(VX_GetTranslation(u"Yes", nullptr)), u"Yes");
}

double gFakeClock = 0;
// Each reading moves the clock on by 0.25, which binary floating point holds exactly, so the sums
// carry no rounding error. It has no lock and suits one thread only.
double fakeClock() { return gFakeClock += 0.25; }

TEST_F(Locale, CountsEachLookupAndItsTime) {
  const PFN_VxTimeCounter previous = VX_SetTimeCounterSource(&fakeClock);
  double timeBefore, timeAfter;
  unsigned int countBefore, countAfter;
  CVxLocale::GetStatistics(timeBefore, countBefore);
  VX_GetTranslation(u"Counted", nullptr);
  VX_GetTranslation("Counted", __FILE__);
  CVxLocale::GetStatistics(timeAfter, countAfter);
  // Put back before the checks, so that later lookups don't read the fake clock.
  VX_SetTimeCounterSource(previous);
  EXPECT_EQ(countAfter, countBefore + 2);
  EXPECT_DOUBLE_EQ(timeAfter - timeBefore, 0.5);  // two readings a quarter apart, per lookup
}

// A plug-in host unloads modules (their catalogs go) while other threads
// translate: no lookup reads a freed image (the sanitizers watch). A text
// found in a catalog is the caller's only until that catalog goes, so the
// translating threads look at the texts only while no catalog can go.
// Twelve translating threads against four that add and remove.
TEST_F(Locale, CatalogsComeAndGoWhileOtherThreadsTranslate) {
  CVxLocale::SetLangID(1031);
  const auto german = catalogImage({{"Open", u"Offnen"}, {"Close", u"Schliessen"}});
  const auto french = catalogImage({{"Open", u"Ouvrir"}, {"Close", u"Fermer"}});
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      // Threads 0 and 2 work on module B, 1 and 3 on module A, so two threads compete for each
      // module and all four for the one language 1031.
      const VX_HMODULE module = t % 2 ? kModuleA : kModuleB;
      for (int i = 0; i < 300; ++i) {
        // The result is ignored: a refusal is normal whenever another thread's catalog holds 1031
        // at that moment.
        add(i % 2 ? german : french, module, 1031);
        // The global language is 1031, so this call walks the list but keeps these catalogs; the
        // other two branches do remove them.
        if (i % 3 == 0)
          CVxLocale::RemoveUnusedCatalogs();
        else if (i % 3 == 1)
          CVxLocale::RemoveCatalog(module, -1);
        else
          CVxLocale::RemoveCatalog(module, 1031);
      }
    });
  }
  for (int t = 0; t < 12; ++t) {
    threads.emplace_back([&] {
      // Relaxed order is enough, because the flag only ends the loop and hands over no data; the
      // joins do the synchronising.
      for (int i = 0; i < 20000 && !stop.load(std::memory_order_relaxed); ++i) {
        if (!VX_GetTranslation(u"Open", __FILE__)) ++wrong;
        if (!VX_GetTranslation(u"Close", nullptr)) ++wrong;
      }
    });
  }
  // The first four threads are the ones that change catalogs. They are joined before the flag is
  // set, so the translating threads keep running against them until the last change or until their
  // own rounds are used up.
  for (int t = 0; t < 4; ++t) threads[t].join();
  stop = true;
  for (std::size_t t = 4; t < threads.size(); ++t) threads[t].join();
  EXPECT_EQ(wrong.load(), 0);
  // What stays is one consistent list of catalogs.
  const std::u16string last = text(VX_GetTranslation(u"Open", __FILE__));
  // Timing decides which text is left, so either translation or the bare id is accepted.
  EXPECT_TRUE(last == u"Open" || last == u"Offnen" || last == u"Ouvrir") << qdr_test::toUtf8(last);
  CVxLocale::RemoveAllCatalogs();
  EXPECT_EQ(text(VX_GetTranslation(u"Open", __FILE__)), u"Open");
}

TEST_F(Locale, MissesOnManyThreadsInternEachTextOnce) {
  constexpr int kThreads = 8, kTexts = 300;
  // Sized in full beforehand: each thread writes only its own row and nothing is reallocated, so
  // no lock is needed.
  std::vector<std::vector<const char16_t*>> results(kThreads, std::vector<const char16_t*>(kTexts));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &results] {
      for (int i = 0; i < kTexts; ++i) {
        // The two letters make each i a different text: 27 gives 'B' (27 % 26 = 1) and 'b' (27 /
        // 26 = 1). The string dies at the end of each round, so the stored pointer must lead to
        // the interned copy.
        const std::u16string id =
            u"threaded text " + std::u16string(1, char16_t(u'A' + i % 26)) + std::u16string(1, char16_t(u'a' + i / 26));
        results[t][i] = VX_GetTranslation(id.c_str(), __FILE__);
      }
    });
  for (auto& thread : threads) thread.join();
  for (int i = 0; i < kTexts; ++i)
    for (int t = 1; t < kThreads; ++t) ASSERT_EQ(results[t][i], results[0][i]);
  EXPECT_EQ(text(results[3][27]), u"threaded text Bb");
}

TEST_F(Locale, ListSeparatorFollowsTheDecimalSeparator) {
  // 0x10000 + 1031 answers like 1031, so only the low 16 bits count; the unknown 9999 falls back
  // to the comma.
  const struct {
    int language;
    const char16_t* separator;
  } cases[] = {{1031, u";"}, {1033, u","},           {1036, u";"}, {1049, u";"},
               {2052, u","}, {0x10000 + 1031, u";"}, {9999, u","}};
  for (const auto& c : cases) {
    // Holds no terminator before the call, so GetListSeparator must write one itself for text to
    // stop at.
    char16_t buffer[5] = {u'?', u'?', u'?', u'?', u'?'};
    CVxLocale::GetListSeparator(c.language, buffer);
    EXPECT_EQ(text(buffer), c.separator) << c.language;
  }
  char16_t buffer[5];
  // Locale names work with a hyphen as well as with an underscore.
  CVxLocale::GetListSeparator(u"de-DE", buffer);
  EXPECT_EQ(text(buffer), u";");
  CVxLocale::GetListSeparator(u"en_US", buffer);
  EXPECT_EQ(text(buffer), u",");
  CVxLocale::GetListSeparator(1031, nullptr);  // no buffer: nothing happens
}

TEST_F(Locale, HandsOverAModulesResources) {
  CVxRscData resources;
  resources.m_hModule = kModuleA;
  const auto german = catalogImage({{"Yes", u"Ja"}});
  const auto french = catalogImage({{"Yes", u"Oui"}});
  resources.Add(1031, german.data(), static_cast<unsigned>(german.size()));
  resources.Add(7, nullptr, 0);  // empty: skipped
  resources.Add(1036, french.data(), static_cast<unsigned>(french.size()));
  // Ten bytes can't hold the 28-byte header. The handover still returns VX_OK, so its result
  // doesn't tell that a catalog was refused.
  resources.Add(1040, german.data(), 10);  // refused: the others still come in
  qdr_test::DiagCapture capture;
  EXPECT_EQ(VX_CVxRscDataToCVxLocale(resources), VX_OK);
  CVxLocale::SetLangID(1036);
  EXPECT_EQ(text(VX_GetTranslation(u"Yes", nullptr)), u"Oui");
  CVxLocale::SetLangID(1031);
  EXPECT_EQ(text(VX_GetTranslation(u"Yes", nullptr)), u"Ja");
  // Works only if the catalogs were filed under m_hModule; under another handle "Ja" would remain.
  CVxLocale::RemoveCatalog(kModuleA, 1031);
  EXPECT_EQ(text(VX_GetTranslation(u"Yes", nullptr)), u"Yes");
}

}  // namespace

namespace {

// Runs in the detach sequence of a child process, after the catalogs were to be freed.
void checkCatalogsFreed() {
  // With the catalogs gone, a working manager returns the id itself, reported as exit code 3; a
  // translation still found gives 4.
  const char* answer = VX_GetTranslation("Freed at detach?", nullptr);
  std::_Exit(std::strcmp(answer, "Freed at detach?") == 0 ? 3 : 4);
}

TEST(LocaleDeathTest, DetachFreesTheCatalogsWhileTheManagerStillWorks) {
  // This style runs the test binary anew for the child, so the child goes through its own load
  // sequence and inherits no threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child must end through std::exit, since _Exit would skip the detach sequence. Codes 5 and
  // 6 mark a failed setup, and a plain 0 would mean that the observer never ran; only its 3
  // passes.
  EXPECT_EXIT(
      {
        CVxLocale::SetLangID(1031);
        const auto image = catalogImage({{"Freed at detach?", u"Ja"}});
        if (!CVxLocale::AddCatalog(image.data(), static_cast<unsigned>(image.size()), nullptr, 1031)) std::_Exit(5);
        if (std::strcmp(VX_GetTranslation("Freed at detach?", nullptr), "Ja") != 0) std::_Exit(6);
        qdr_internal::SetDetachObserver(&checkCatalogsFreed);
        std::exit(0);
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace
