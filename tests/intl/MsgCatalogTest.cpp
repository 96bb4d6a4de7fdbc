// Tests of CVxMsgCatalog over images built in the test: both byte orders,
// hash and binary search, plain and dual-text, the header fields, the
// normaliser and damaged images.
#include "CatalogImage.h"

#include "DiagCapture.h"
#include "qdr_system/intl/CVxMsgCatalog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <functional>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

using qdr_test::buildCatalog;
using qdr_test::CatalogEntry;
using qdr_test::catalogHeader;
using qdr_test::CatalogOptions;

namespace {

// Builds small catalog images in memory, loads each with a language number and compares what the
// lookups hand out with the texts that went in. The same catalog object is often loaded again with
// another image before the next lookups. The later tests overwrite single words of a good image
// through putWord and expect Load to refuse it with a diagnostic. Refused catalogs are still
// queried through lookUpEverything, because a lookup must cope with a catalog whose Load has
// failed.
const std::u16string kEmpty;

// Null becomes the visible text "<null>", so a failed lookup can be compared and printed; building
// a string from a null pointer would be undefined behaviour.
std::u16string text(const char16_t* p) { return p ? std::u16string(p) : u"<null>"; }
std::string text(const char* p) { return p ? std::string(p) : "<null>"; }

CatalogEntry entry(std::string id, std::vector<std::string> forms, std::vector<std::u16string> wide,
                   std::string pluralId = "", std::string context = "") {
  CatalogEntry e;
  e.id = std::move(id);
  e.forms = std::move(forms);
  e.wideForms = std::move(wide);
  e.pluralId = std::move(pluralId);
  e.context = std::move(context);
  return e;
}

// A small Russian catalog: three plural forms.
std::vector<CatalogEntry> sampleEntries() {
  // The header entry comes first and supplies the project id and the plural count. "File" and
  // "file" differ in case and context, so a lookup that ignored either could return the wrong
  // text.
  return {
      catalogHeader("qdr_system/src", "nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : 1);"),
      entry("Open", {"Otkryt"}, {u"Открыть"}),
      entry("File", {"Fajl"}, {u"Файл"}, "", "menu"),
      entry("file", {"fajl", "fajla", "fajlov"}, {u"файл", u"файла", u"файлов"}, "files"),
      entry("Close", {"Zakryt"}, {u"Закрыть"}),
  };
}

struct LayoutCase {
  const char* name;
  bool bigEndian;
  bool dualText;
  std::uint32_t hashSize;
  bool oddRecords;
};
// Names the case in test listings instead of a byte dump.
void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

class CatalogLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(CatalogLayouts, FindsEveryTextOfTheLayout) {
  const LayoutCase& c = GetParam();
  CatalogOptions options;
  options.bigEndian = c.bigEndian;
  options.dualText = c.dualText;
  options.hashSize = c.hashSize;
  options.oddRecords = c.oddRecords;
  const auto image = buildCatalog(sampleEntries(), options);

  CVxMsgCatalog catalog;
  ASSERT_TRUE(catalog.Load(nullptr, 1049, image.data(), static_cast<unsigned>(image.size())));
  EXPECT_EQ(catalog.IsByteSwapped(), c.bigEndian);
  EXPECT_EQ(catalog.IsDualText(), c.dualText);
  EXPECT_STREQ(catalog.GetProjectId(), "qdr_system/src");
  EXPECT_STREQ(catalog.GetProjectPath(), "qdr_system/src");
  // The depth counts the separators of the path: "qdr_system/src" has one slash.
  EXPECT_EQ(catalog.GetDepth(), 1u);
  // Only the count comes from the header field. Its expression would give form 1 for 11, while the
  // lookup for 11 below expects form 2, which is the rule of language 1049.
  EXPECT_EQ(catalog.GetPluralCount(), 3);

  // 8-bit lookups.
  EXPECT_EQ(text(catalog.GetStrA("Open")), "Otkryt");
  // Context and id are joined by the byte 4 into one key. The literal is split because a
  // hexadecimal escape takes in every hex digit that follows, and the F of "File" is one.
  EXPECT_EQ(text(catalog.GetStrA("menu\x04"
                                 "File")),
            "Fajl");
  EXPECT_EQ(text(catalog.GetStrA("file")), "fajl");  // a plural entry: its first form
  EXPECT_EQ(catalog.GetStrA("File"), nullptr);       // only under its context
  EXPECT_EQ(catalog.GetStrA("Missing"), nullptr);
  EXPECT_EQ(catalog.GetStrA(nullptr), nullptr);

  // Wide lookups: UTF-16 texts in a dual-text catalog, the empty text in a plain one.
  const auto wide = [&](const char16_t* expected) { return c.dualText ? std::u16string(expected) : kEmpty; };
  // A known id in a plain catalog gives an empty text, while an unknown id gives null in both
  // kinds, so the two can be told apart.
  EXPECT_EQ(text(catalog.GetStrW("Close")), wide(u"Закрыть"));
  EXPECT_EQ(text(catalog.GetStrW(u"Close", nullptr, 0, nullptr)), wide(u"Закрыть"));
  EXPECT_EQ(text(catalog.GetStrW(u"File", nullptr, 0, u"menu")), wide(u"Файл"));
  // An empty context counts as no context.
  EXPECT_EQ(text(catalog.GetStrW(u"Open", nullptr, 0, u"")), wide(u"Открыть"));
  // The count picks the form: 1 and 21 give form 0, 3 gives form 1 and 11 gives form 2.
  EXPECT_EQ(text(catalog.GetStrW(u"file", u"files", 1, nullptr)), wide(u"файл"));
  EXPECT_EQ(text(catalog.GetStrW(u"file", u"files", 3, nullptr)), wide(u"файла"));
  EXPECT_EQ(text(catalog.GetStrW(u"file", u"files", 11, nullptr)), wide(u"файлов"));
  EXPECT_EQ(text(catalog.GetStrW(u"file", u"files", 21, nullptr)), wide(u"файл"));
  // Another plural id is not this entry's plural: the first form.
  EXPECT_EQ(text(catalog.GetStrW(u"file", u"filez", 5, nullptr)), wide(u"файл"));
  EXPECT_EQ(catalog.GetStrW(u"Missing", nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(catalog.GetStrW(u"File", nullptr, 0, u"other"), nullptr);
  EXPECT_EQ(catalog.GetStrW(static_cast<const char16_t*>(nullptr), nullptr, 0, nullptr), nullptr);

  // Texts handed out are aligned for their unit type.
  const char16_t* p = catalog.GetStrW("Open");
  // The address must divide evenly by the alignment of char16_t, since reading units through a
  // misaligned pointer is undefined behaviour.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(char16_t), 0u);
}

// Eleven slots hold the five sample entries with empty slots to spare. Two slots could not hold
// them, so that row carries "Search" in its name like the rows without a table.
INSTANTIATE_TEST_SUITE_P(MsgCatalog, CatalogLayouts,
                         ::testing::Values(LayoutCase{"LittlePlainHash", false, false, 11, false},
                                           LayoutCase{"BigPlainHash", true, false, 11, false},
                                           LayoutCase{"LittlePlainSearch", false, false, 0, false},
                                           LayoutCase{"BigPlainSearch", true, false, 0, false},
                                           LayoutCase{"LittleDualHash", false, true, 11, false},
                                           LayoutCase{"BigDualHash", true, true, 11, false},
                                           LayoutCase{"LittleDualSearch", false, true, 0, false},
                                           LayoutCase{"BigDualSearchHashOfTwo", true, true, 2, false},
                                           LayoutCase{"LittleDualOddRecords", false, true, 11, true},
                                           LayoutCase{"BigDualOddSearch", true, true, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The id is copied into the same array on each pass, so its address stays while its content
// changes. A result remembered by address alone would answer "Close" with the text of "Open".
TEST(MsgCatalog, ABufferReusedForAnotherIdFindsTheOtherEntry) {
  CatalogOptions options;
  options.hashSize = 11;
  const auto image = buildCatalog(sampleEntries(), options);
  CVxMsgCatalog catalog;
  ASSERT_TRUE(catalog.Load(nullptr, 1049, image.data(), static_cast<unsigned>(image.size())));
  char id[16];
  // "Open" comes again after a miss, and "Ope" right after it catches a comparison that accepts a
  // mere prefix.
  for (const auto& [key, expected] : {std::pair<const char*, const char*>{"Open", "Otkryt"},
                                      {"Close", "Zakryt"},
                                      {"Nope", nullptr},
                                      {"Open", "Otkryt"},
                                      {"Ope", nullptr}}) {
    std::strcpy(id, key);
    const char* found = catalog.GetStrA(id);
    EXPECT_EQ(text(found), text(expected)) << key;
  }
}

// Four threads do 2000 rounds of two lookups each, 16000 in all, without a lock. Load has finished
// before the first thread starts.
TEST(MsgCatalog, ThreadsLookUpTheSameCatalogAtOnce) {
  CatalogOptions options;
  options.dualText = true;
  options.hashSize = 11;
  const auto image = buildCatalog(sampleEntries(), options);
  CVxMsgCatalog catalog;
  ASSERT_TRUE(catalog.Load(nullptr, 1049, image.data(), static_cast<unsigned>(image.size())));
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        // Adding t gives neighbouring threads opposite ids in the same round, so state shared
        // between calls could show up as a wrong text.
        const bool open = ((i + t) & 1) != 0;
        const char* found = catalog.GetStrA(open ? "Open" : "Close");
        if (found == nullptr || std::strcmp(found, open ? "Otkryt" : "Zakryt") != 0) ++wrong;
        if (text(catalog.GetStrW(open ? "Close" : "Open")) != (open ? u"Закрыть" : u"Открыть")) ++wrong;
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(MsgCatalog, RefusesImagesOf28BytesOrABadMagicWithTheMessage) {
  // Twenty-eight bytes are the seven 32-bit header words, and one more byte makes the smallest
  // image that loads. All words but the magic number are zero, so the catalog has no entries.
  std::vector<unsigned char> image(29, 0);
  const std::uint32_t magic = 0x950412de;
  std::memcpy(image.data(), &magic, 4);
  CVxMsgCatalog catalog;
  {
    qdr_test::DiagCapture capture;
    EXPECT_FALSE(catalog.Load(nullptr, 1031, image.data(), 28));
    EXPECT_FALSE(catalog.HasImage());
    EXPECT_TRUE(capture.containsMessage(
        u"Message catalog with handle:'0000000000000000:1031' is not valid (too short or bad magic number)."));
  }
  EXPECT_TRUE(catalog.Load(nullptr, 1031, image.data(), 29));
  EXPECT_TRUE(catalog.HasImage());
  EXPECT_EQ(catalog.GetStrA("x"), nullptr);
  EXPECT_STREQ(catalog.GetProjectId(), "");

  // Flipping one bit breaks the magic number while the length stays good. This refusal and that of
  // the null image leave one trace each.
  image[0] ^= 1;
  qdr_test::DiagCapture capture;
  EXPECT_FALSE(catalog.Load(nullptr, 1031, image.data(), 29));
  EXPECT_FALSE(catalog.Load(nullptr, 1031, nullptr, 100));
  EXPECT_EQ(capture.traceCount(), 2u);
}

// The hash takes each byte as a signed number, so 0xC3 counts as -61. If builder and reader
// disagree on this, they look for the same id in different slots.
TEST(MsgCatalog, HashesBytesFromHex80AsNegativeNumbers) {
  const std::string id =
      "Gr\xc3\xb6\xc3\x9f"
      "e";
  // With equal hashes the miss expected below would prove nothing.
  ASSERT_NE(qdr_test::catalogHash(id, true), qdr_test::catalogHash(id, false));
  std::vector<CatalogEntry> entries = {catalogHeader("qdr_system/src"), entry(id, {"Size"}, {u"Size"}),
                                       entry("a", {"b"}, {u"b"})};
  CatalogOptions options;
  options.hashSize = 7;
  const auto signedImage = buildCatalog(entries, options);
  options.signedHash = false;
  const auto unsignedImage = buildCatalog(entries, options);
  options.hashSize = 0;
  const auto searchImage = buildCatalog(entries, options);

  CVxMsgCatalog catalog;
  ASSERT_TRUE(catalog.Load(nullptr, -1, signedImage.data(), static_cast<unsigned>(signedImage.size())));
  EXPECT_EQ(text(catalog.GetStrA(id.c_str())), "Size");
  // A table hashed with unsigned bytes puts the id elsewhere.
  ASSERT_TRUE(catalog.Load(nullptr, -1, unsignedImage.data(), static_cast<unsigned>(unsignedImage.size())));
  EXPECT_EQ(catalog.GetStrA(id.c_str()), nullptr);
  EXPECT_EQ(text(catalog.GetStrA("a")), "b");
  // The binary search compares unsigned bytes, the order the ids are sorted in.
  ASSERT_TRUE(catalog.Load(nullptr, -1, searchImage.data(), static_cast<unsigned>(searchImage.size())));
  EXPECT_EQ(text(catalog.GetStrA(id.c_str())), "Size");
}

// A wide key is converted to 8 bits with the current LC_CTYPE, then hashed and compared. The
// stored id is UTF-8, so the same key is found or missed depending on the locale.
TEST(MsgCatalog, WideKeysFollowTheHostCharacterSet) {
  const std::string id =
      "Gr\xc3\xb6\xc3\x9f"
      "e";
  CatalogOptions options;
  options.dualText = true;
  options.hashSize = 7;
  const auto image =
      buildCatalog({catalogHeader("qdr_system/src"), entry(id, {"Size"}, {u"Gr\u00f6\u00dfe!"})}, options);
  CVxMsgCatalog catalog;
  ASSERT_TRUE(catalog.Load(nullptr, -1, image.data(), static_cast<unsigned>(image.size())));

  // The name is copied because a later setlocale call may overwrite the returned text. The locale
  // belongs to the whole process and is put back at the end; only EXPECT is used in between, so no
  // failure returns early.
  const std::string saved = std::setlocale(LC_CTYPE, nullptr);
  // In "C" each unit is the byte of the same value: no UTF-8 key.
  std::setlocale(LC_CTYPE, "C");
  // U+00F6 becomes the single byte F6 here, while the stored id has the two bytes C3 B6.
  EXPECT_EQ(catalog.GetStrW(u"Gr\u00f6\u00dfe", nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(catalog.GetStrW(u"\u4e2d", nullptr, 0, nullptr), nullptr);  // not convertible
  if (std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr) {
    // The hash is taken over the same 8-bit key that is compared.
    EXPECT_EQ(text(catalog.GetStrW(u"Gr\u00f6\u00dfe", nullptr, 0, nullptr)), u"Gr\u00f6\u00dfe!");
  }
  std::setlocale(LC_CTYPE, saved.c_str());
}

// In the rows that do not match the format the count is 1. What follows the first ";" plays no
// part, as the first row shows.
TEST(MsgCatalog, ReadsThePluralCountLikeTheFormatNpluralsD) {
  const struct {
    const char* field;  // empty: no field at all
    int count;
  } cases[] = {
      {"nplurals=3; plural=n%10==1 ? 0 : 1;", 3},
      {" nplurals=3; plural=0;", 1},  // the literal must come first
      {"nplurals= 4;", 4},            // %d skips blanks
      {"nplurals=+2;", 2},
      {"nplurals=x;", 1},
      {"nplurals=3", 1},  // no ";": not read
      {"", 1},
  };
  for (const auto& c : cases) {
    const auto image = buildCatalog({catalogHeader("p", c.field)}, {});
    CVxMsgCatalog catalog;
    ASSERT_TRUE(catalog.Load(nullptr, 1, image.data(), static_cast<unsigned>(image.size())));
    EXPECT_EQ(catalog.GetPluralCount(), c.count) << c.field;
  }
}

TEST(MsgCatalog, ProjectIdNeedsItsLineEnd) {
  CatalogEntry header;
  header.forms = {"Project-Id-Version: qdr_system/src"};  // no "\n"
  const auto image = buildCatalog({header}, {});
  CVxMsgCatalog catalog;
  ASSERT_TRUE(catalog.Load(nullptr, 1, image.data(), static_cast<unsigned>(image.size())));
  EXPECT_STREQ(catalog.GetProjectId(), "");

  // An id of 4096 characters is dropped as a whole, not cut to fit.
  const auto longImage = buildCatalog({catalogHeader(std::string(4096, 'x'))}, {});
  ASSERT_TRUE(catalog.Load(nullptr, 1, longImage.data(), static_cast<unsigned>(longImage.size())));
  EXPECT_STREQ(catalog.GetProjectId(), "");  // too long for the field: left out
}

// The index from the language rule is limited twice. Index 2 comes down to 1 first because the
// header declares two forms, then because the record holds only two although three are declared.
TEST(MsgCatalog, PluralIndexPastTheCountGivesTheLastForm) {
  CatalogOptions options;
  options.dualText = true;
  options.hashSize = 5;
  // Two plural forms declared, Russian rules give index 2 for 5.
  auto image =
      buildCatalog({catalogHeader("p", "nplurals=2;"), entry("day", {"d0", "d1"}, {u"d0", u"d1"}, "days")}, options);
  CVxMsgCatalog catalog;
  ASSERT_TRUE(catalog.Load(nullptr, 1049, image.data(), static_cast<unsigned>(image.size())));
  EXPECT_EQ(text(catalog.GetStrW(u"day", u"days", 5, nullptr)), u"d1");
  // A record with fewer forms than its catalog declares gives its last one.
  image =
      buildCatalog({catalogHeader("p", "nplurals=3;"), entry("day", {"d0", "d1"}, {u"d0", u"d1"}, "days")}, options);
  ASSERT_TRUE(catalog.Load(nullptr, 1049, image.data(), static_cast<unsigned>(image.size())));
  EXPECT_EQ(text(catalog.GetStrW(u"day", u"days", 5, nullptr)), u"d1");
  // A language without plural rules always takes the first form.
  ASSERT_TRUE(catalog.Load(nullptr, 1041, image.data(), static_cast<unsigned>(image.size())));
  EXPECT_EQ(text(catalog.GetStrW(u"day", u"days", 5, nullptr)), u"d0");
}

TEST(MsgCatalog, RefusesKeysTooLongForItsBuffers) {
  CatalogOptions options;
  options.dualText = true;
  options.hashSize = 5;
  const std::string longId(4094, 'a');
  const auto image = buildCatalog({catalogHeader("p"), entry(longId, {"x"}, {u"x"})}, options);
  CVxMsgCatalog catalog;
  ASSERT_TRUE(catalog.Load(nullptr, 1, image.data(), static_cast<unsigned>(image.size())));
  const std::u16string wideId(longId.begin(), longId.end());
  EXPECT_EQ(text(catalog.GetStrW(wideId.c_str(), nullptr, 0, nullptr)), u"x");
  EXPECT_EQ(catalog.GetStrW((wideId + u"a").c_str(), nullptr, 0, nullptr), nullptr);  // 4095 units
  // The context, its separator and the 4094 letters make 4096 characters, which leaves no room for
  // a final zero.
  EXPECT_EQ(catalog.GetStrW(wideId.c_str(), nullptr, 0, u"c"), nullptr);              // with context past 4096
  // An overlong plural id fails the whole lookup, although the id alone would be found.
  EXPECT_EQ(catalog.GetStrW(wideId.c_str(), std::u16string(5000, u'b').c_str(), 2, nullptr), nullptr);
}

// The path is put in lower case and cut to start at a known prefix; without one it is kept whole,
// first slash included. The result counts the separators left, so "/work/main/a.cpp" gives 3.
TEST(MsgCatalog, NormalisesSourcePathsFromTheFirstTreePrefix) {
  const struct {
    const char* path;
    const char* expected;
    int depth;
  } cases[] = {
      {"C:\\Src\\CorvusH7\\Lib\\File.cpp", "corvush7\\lib\\file.cpp", 2},
      {"/home/x/Kestrel9/src/a.cpp", "kestrel9/src/a.cpp", 2},
      {"d:\\velmora\\corvush7\\a.cpp", "corvush7\\a.cpp", 1},  // the first prefix of the list wins
      {"/src/velmora/x/corvush7", "velmora/x/corvush7", 2},    // "corvush7" needs its separator
      {"/Work/Main/A.cpp", "/work/main/a.cpp", 3},
      {"", "", 0},
  };
  for (const auto& c : cases) {
    char target[CVxMsgCatalog::kSourcePathSize];
    EXPECT_EQ(CVxMsgCatalog::NormalizeSourcePath(c.path, target), c.depth) << c.path;
    EXPECT_STREQ(target, c.expected);
  }
  char target[CVxMsgCatalog::kSourcePathSize] = "unchanged";
  // Null gives -1, a value that a count of separators cannot take, and leaves the target as it
  // was.
  EXPECT_EQ(CVxMsgCatalog::NormalizeSourcePath(nullptr, target), -1);
  EXPECT_STREQ(target, "unchanged");
  // A long path is cut to 511 characters and a final zero; without a separator its depth is 0.
  const std::string longPath(600, 'A');
  EXPECT_EQ(CVxMsgCatalog::NormalizeSourcePath(longPath.c_str(), target), 0);
  EXPECT_EQ(std::string(target), std::string(511, 'a'));
}

// Negative counts matter because a remainder keeps its sign in C++: -21 % 10 is -1, not 1, so 1049
// gives form 2. For 1025 the last two digits decide above 2: 110 leaves 10 and gives 3, 100 leaves
// 0 and gives 5.
TEST(MsgCatalog, PluralRulesOfTheLanguages) {
  const struct {
    int language;
    std::vector<std::pair<int, int>> counts;  // n, index
  } cases[] = {
      {1025, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {110, 3}, {11, 4}, {99, 4}, {100, 5}, {-3, 5}}},
      {1029, {{1, 0}, {2, 1}, {4, 1}, {5, 2}, {0, 2}}},
      {1051, {{1, 0}, {3, 1}, {22, 2}}},
      {1033, {{1, 0}, {0, 1}, {2, 1}, {-1, 1}}},
      {3082, {{1, 0}, {2, 1}}},
      {1036, {{0, 0}, {1, 0}, {-5, 0}, {2, 1}}},
      {1045, {{1, 0}, {2, 1}, {22, 1}, {12, 2}, {5, 2}, {21, 2}}},
      {1049, {{1, 0}, {21, 0}, {11, 2}, {22, 1}, {12, 2}, {5, 2}, {-21, 2}}},
      {1041, {{1, 0}, {2, 0}}},
      {-1, {{2, 0}}},
  };
  for (const auto& c : cases)
    for (const auto& [n, index] : c.counts) EXPECT_EQ(VX_PluralIndex(c.language, n), index) << c.language << " " << n;
}

// ------------------------------------------------------- damaged images

std::vector<unsigned char> goodImage(std::uint32_t hashSize = 11) {
  CatalogOptions options;
  options.dualText = true;
  options.hashSize = hashSize;
  return buildCatalog(sampleEntries(), options);
}

// Overwrites four bytes in the host's byte order. memcpy works at any alignment; the caller has to
// keep at + 4 within the vector, as nothing is checked here.
void putWord(std::vector<unsigned char>& image, std::size_t at, std::uint32_t value) {
  std::memcpy(image.data() + at, &value, 4);
}
std::uint32_t getWord(const std::vector<unsigned char>& image, std::size_t at) {
  std::uint32_t value;
  std::memcpy(&value, image.data() + at, 4);
  return value;
}

// Every lookup form over a loaded (possibly hostile) catalog.
void lookUpEverything(const CVxMsgCatalog& catalog) {
  // The results are dropped, as the lookups only have to return without reading outside the image.
  // The empty string asks for the header entry.
  for (const char* id : {"Open",
                         "menu\x04"
                         "File",
                         "file", "Close", "Missing", ""}) {
    catalog.GetStrA(id);
    catalog.GetStrW(id);
  }
  catalog.GetStrW(u"file", u"files", 5, nullptr);
  catalog.GetStrW(u"File", nullptr, 0, u"menu");
  catalog.GetStrW(u"Nothing", u"Nothings", 2, nullptr);
}

TEST(MsgCatalog, RefusesImagesWhoseTablesOrTextsLeaveTheImage) {
  const auto good = goodImage();
  // The header holds the entry count at byte 8, the id table at 12, the translation table at 16,
  // the hash size at 20 and the hash table at 24. Table entries take eight bytes, length then
  // offset, so 8 * (n - 1) + 4 reaches the last entry's offset.
  const std::uint32_t n = getWord(good, 8), idTable = getWord(good, 12), translations = getWord(good, 16);
  // Some values wrap in 32 bits: 0x40000000 slots of four bytes come to 0, and 0xFFFFFFF0 plus
  // five entries of eight bytes comes to 0x18. Bounds computed in 32 bits would let both pass.
  // Slots number the entries from 1, so n + 1 is the first bad one.
  const struct {
    const char* name;
    std::function<void(std::vector<unsigned char>&)> damage;
  } cases[] = {
      {"huge count", [](auto& im) { putWord(im, 8, 0xFFFFFFFFu); }},
      {"count past the tables", [&](auto& im) { putWord(im, 8, n + 1000); }},
      {"id table past the end", [](auto& im) { putWord(im, 12, static_cast<std::uint32_t>(im.size()) - 4); }},
      {"translation table past the end", [](auto& im) { putWord(im, 16, 0xFFFFFFF0u); }},
      {"hash table past the end", [](auto& im) { putWord(im, 24, static_cast<std::uint32_t>(im.size())); }},
      {"huge hash size", [](auto& im) { putWord(im, 20, 0x40000000u); }},
      {"hash slot past the entries", [&](auto& im) { putWord(im, getWord(im, 24), n + 1); }},
      {"id offset past the end", [&](auto& im) { putWord(im, idTable + 4, 0xFFFFFFFFu); }},
      {"translation offset past the end",
       [&](auto& im) { putWord(im, translations + 8 * (n - 1) + 4, static_cast<std::uint32_t>(im.size()) + 1); }},
      {"distance past the end",
       [&](auto& im) { putWord(im, getWord(im, translations + 8 * (n - 1) + 4), 0xFFFFFFF0u); }},
      {"last text without its NUL", [](auto& im) { im.pop_back(); }},
      {"UTF-16 form without its zero",
       [&](auto& im) {
         // A dual-text translation starts with a 32-bit distance, counted from the start of the
         // record. Setting it to 4 puts the UTF-16 form right behind it, where the shortened image
         // ends after three units.
         const std::uint32_t record = getWord(im, translations + 8 * (n - 1) + 4);
         im.resize(record + 4 + 6);  // the distance and three units, no zero
         putWord(im, record, 4);
       }},
  };
  for (const auto& c : cases) {
    auto image = good;
    c.damage(image);
    CVxMsgCatalog catalog;
    qdr_test::DiagCapture capture;
    EXPECT_FALSE(catalog.Load(nullptr, 5, image.data(), static_cast<unsigned>(image.size()))) << c.name;
    EXPECT_FALSE(catalog.HasImage()) << c.name;
    EXPECT_TRUE(capture.containsMessage(u"is not valid (tables or texts outside the image)")) << c.name;
    lookUpEverything(catalog);
  }
}

TEST(MsgCatalog, EveryTruncationIsRefusedOrSafe) {
  const auto good = goodImage();
  qdr_test::DiagCapture capture;  // keeps the refusals out of the log
  // The loop includes the full size, the only one that may load. Even one byte less cuts off the
  // zero of the last text.
  for (std::size_t size = 0; size <= good.size(); ++size) {
    CVxMsgCatalog catalog;
    const bool loaded = catalog.Load(nullptr, 1, good.data(), static_cast<unsigned>(size));
    EXPECT_EQ(loaded, size == good.size()) << size;
    lookUpEverything(catalog);
  }
}

TEST(MsgCatalog, AFullHashTableEndsTheProbe) {
  // Three entries in three slots: no empty slot to stop at.
  auto image = buildCatalog({catalogHeader("p"), entry("a", {"1"}, {}), entry("b", {"2"}, {})}, {});
  // The table is appended to the image, so its offset is the size before the first insert. The
  // header words at 20 and 24 then declare it.
  const std::uint32_t h = static_cast<std::uint32_t>(image.size());
  for (std::uint32_t slot = 1; slot <= 3; ++slot) {
    const std::uint32_t value = slot;
    image.insert(image.end(), reinterpret_cast<const unsigned char*>(&value),
                 reinterpret_cast<const unsigned char*>(&value) + 4);
  }
  putWord(image, 20, 3);
  putWord(image, 24, h);
  CVxMsgCatalog catalog;
  ASSERT_TRUE(catalog.Load(nullptr, 1, image.data(), static_cast<unsigned>(image.size())));
  EXPECT_EQ(text(catalog.GetStrA("a")), "1");
  // A search that stopped only at an empty slot would run for ever here.
  EXPECT_EQ(catalog.GetStrA("not there"), nullptr);
  EXPECT_EQ(catalog.GetStrA("zzz"), nullptr);
}

}  // namespace
