// Outside check: catalogs made by GNU msgfmt (both byte orders, with and
// without the hash table) and their dual-text forms answer every query of
// data/queries.txt as glibc's own dcgettext/dcngettext does on the msgfmt
// catalog (contexts as "context\004id" keys, as GNU gettext's header makes
// them). The one
// deliberate difference: ids with bytes from 0x80 up are hashed with signed
// bytes, so in a table that msgfmt hashed (unsigned) they may not be found;
// with the table hashed the family's way they are.
#include "qdr_system/intl/CVxLocale.h"
#include "qdr_system/intl/CVxMsgCatalog.h"
#include "qdr_system/strings/CVxStringW.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <libintl.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifdef QDR_INTL_CATALOG_DIR

namespace {

struct Query {
  std::string kind, context, id, plural;
  int n = 0;
  std::string expected;  // glibc's answer
  std::string key() const { return context.empty() ? id : context + '\x04' + id; }
  bool nonAscii() const {
    for (unsigned char c : key())
      if (c >= 0x80) return true;
    return false;
  }
  // What a miss gives with the global language 1033 (as gettext's own fallback).
  std::string miss() const { return (kind == "n" || kind == "np") && n != 1 ? plural : id; }
};

// glibc's gettext as the oracle: the plain little-endian msgfmt catalog of a
// language is bound as a text domain of its own in a temporary folder, and
// LANGUAGE names the language (glibc honours it in any locale but "C").
extern "C" int _nl_msg_cat_cntr;

class GlibcOracle {
 public:
  explicit GlibcOracle(const std::string& language) : m_domain("qdr_test_" + language) {
    char pattern[] = "/tmp/qdr_gettext_XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return;
    m_dir = pattern;
    const std::filesystem::path folder = m_dir / language / "LC_MESSAGES";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(std::string(QDR_INTL_CATALOG_DIR) + "/" + language + "_le.mo",
                               folder / (m_domain + ".mo"));
    m_savedMessages = std::setlocale(LC_MESSAGES, nullptr);
    const char* language0 = std::getenv("LANGUAGE");
    if (language0) m_savedLanguage = language0;
    m_hadLanguage = language0 != nullptr;
    ::setenv("LANGUAGE", language.c_str(), 1);
    ++_nl_msg_cat_cntr;  // glibc's cue that the language changed
    m_ready = std::setlocale(LC_MESSAGES, "C.UTF-8") != nullptr && bindtextdomain(m_domain.c_str(), m_dir.c_str()) &&
              bind_textdomain_codeset(m_domain.c_str(), "UTF-8");
  }
  ~GlibcOracle() {
    if (m_hadLanguage)
      ::setenv("LANGUAGE", m_savedLanguage.c_str(), 1);
    else
      ::unsetenv("LANGUAGE");
    ++_nl_msg_cat_cntr;
    if (!m_savedMessages.empty()) std::setlocale(LC_MESSAGES, m_savedMessages.c_str());
    std::error_code ignored;
    if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ignored);
  }
  GlibcOracle(const GlibcOracle&) = delete;
  GlibcOracle& operator=(const GlibcOracle&) = delete;

  bool ready() const { return m_ready; }

  // What gettext, pgettext, ngettext and npgettext of GNU gettext's header answer.
  std::string answer(const Query& q) const {
    const std::string key = q.key();
    if (q.kind == "g" || q.kind == "p") {
      const char* found = dcgettext(m_domain.c_str(), key.c_str(), LC_MESSAGES);
      return found == key || std::string(found) == key ? q.id : std::string(found);
    }
    const char* found =
        dcngettext(m_domain.c_str(), key.c_str(), q.plural.c_str(), static_cast<unsigned long>(q.n), LC_MESSAGES);
    const std::string text(found);
    if (text == key || text == q.plural) return q.n == 1 ? q.id : q.plural;
    return text;
  }

 private:
  std::string m_domain;
  std::filesystem::path m_dir;
  std::string m_savedMessages, m_savedLanguage;
  bool m_hadLanguage = false;
  bool m_ready = false;
};

std::vector<Query> readQueries(const std::string& language) {
  std::ifstream queries(QDR_INTL_QUERIES);
  std::vector<Query> out;
  GlibcOracle oracle(language);
  EXPECT_TRUE(oracle.ready()) << "glibc's gettext could not be set up for " << language;
  std::string line;
  while (std::getline(queries, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::stringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    fields.resize(5);
    Query q{fields[0], fields[1], fields[2], fields[3], std::stoi(fields[4]), {}};
    q.expected = oracle.answer(q);
    out.push_back(q);
  }
  return out;
}

struct Language {
  const char* name;
  int id;
};
constexpr Language kLanguages[] = {{"de", 1031}, {"ru", 1049}};

// Keys are UTF-8 in the catalogs: wide ids convert to them in a UTF-8 locale.
class GettextCompare : public ::testing::Test {
 protected:
  void SetUp() override {
    m_savedLocale = std::setlocale(LC_CTYPE, nullptr);
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
    m_savedLanguage = CVxLocale::SetLangID(1033);
  }
  void TearDown() override {
    CVxLocale::RemoveCatalog(module(), -1);
    CVxLocale::SetLangID(m_savedLanguage);
    std::setlocale(LC_CTYPE, m_savedLocale.c_str());
  }
  // A module handle of the test's own: keeps its catalogs apart from others.
  static VX_HMODULE module() {
    static int tag;
    return &tag;
  }

  std::string m_savedLocale;
  int m_savedLanguage = -1;
};

TEST_F(GettextCompare, PlainMsgfmtCatalogsAnswerLikeGettext) {
  for (const Language& language : kLanguages) {
    const auto queries = readQueries(language.name);
    ASSERT_GT(queries.size(), 40u);
    // The oracle really translates: most queries have an answer of the catalog.
    std::size_t translated = 0;
    for (const Query& q : queries) translated += q.expected != q.miss();
    EXPECT_GT(translated, queries.size() / 2) << language.name;
    for (const char* variant : {"le", "be", "le_nohash", "be_nohash"}) {
      const std::string file = std::string(language.name) + "_" + variant + ".mo";
      const auto image = qdr_test::readBytes(std::string(QDR_INTL_CATALOG_DIR) + "/" + file);
      CVxMsgCatalog catalog;
      ASSERT_TRUE(catalog.Load(nullptr, language.id, image.data(), static_cast<unsigned>(image.size()))) << file;
      EXPECT_STREQ(catalog.GetProjectId(), CVxLocale::ProjectId());
      EXPECT_EQ(catalog.GetPluralCount(), language.id == 1049 ? 3 : 2);
      const bool msgfmtHash = std::string(variant).find("nohash") == std::string::npos;
      for (const Query& q : queries) {
        if (q.kind != "g" && q.kind != "p") continue;  // 8-bit lookups give no plural forms
        const char* found = catalog.GetStrA(q.key().c_str());
        const std::string ours = found ? found : q.id;
        if (msgfmtHash && q.nonAscii() && ours == q.miss()) continue;  // the signed hash may miss
        EXPECT_EQ(ours, q.expected) << file << ": " << q.kind << " [" << q.context << "] " << q.id;
        // Only the dual-text revision carries UTF-16 texts.
        if (found) {
          EXPECT_EQ(catalog.GetStrW(q.key().c_str())[0], u'\0');
        }
      }
    }
  }
}

TEST_F(GettextCompare, DualTextCatalogsAnswerLikeGettextThroughTheManager) {
  for (const Language& language : kLanguages) {
    const auto queries = readQueries(language.name);
    for (const char* variant : {"le_dual", "be_dual_signed", "le_nohash_dual_odd", "be_nohash_dual"}) {
      const std::string file = std::string(language.name) + "_" + variant + ".mo";
      const auto image = qdr_test::readBytes(std::string(QDR_INTL_CATALOG_DIR) + "/" + file);
      CVxLocale::RemoveCatalog(module(), -1);
      ASSERT_TRUE(CVxLocale::AddCatalog(image.data(), static_cast<unsigned>(image.size()), module(), language.id))
          << file;
      CVxLocale::SetModuleLangId(module(), language.id);
      const bool msgfmtHash = std::string(variant) == "le_dual";
      for (const Query& q : queries) {
        const CVxStringW id = CVxStringW::FromStdStringUtf8(q.id);
        const CVxStringW context = CVxStringW::FromStdStringUtf8(q.context);
        const CVxStringW plural = CVxStringW::FromStdStringUtf8(q.plural);
        const char16_t* answer = nullptr;
        if (q.kind == "g")
          answer = VX_GetTranslation(id.GetString(), __FILE__);
        else if (q.kind == "p")
          answer = VX_GetTranslation(id.GetString(), context.GetString(), __FILE__);
        else if (q.kind == "n")
          answer = VX_GetTranslation(id.GetString(), plural.GetString(), q.n, __FILE__);
        else
          answer = VX_GetTranslation(id.GetString(), plural.GetString(), q.n, context.GetString(), __FILE__);
        ASSERT_NE(answer, nullptr);
        const std::string ours = CVxStringW(answer).ToStdStringUtf8();
        if (msgfmtHash && q.nonAscii() && ours == q.miss()) continue;  // the signed hash may miss
        EXPECT_EQ(ours, q.expected) << file << ": " << q.kind << " [" << q.context << "] " << q.id << " n=" << q.n;
      }
    }
  }
}

}  // namespace

#else
TEST(GettextCompare, NeedsMsgfmtAndPython) {
  GTEST_SKIP() << "msgfmt or python3 (for the dual-text tool) was not found at configure time";
}
#endif
