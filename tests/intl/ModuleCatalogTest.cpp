// End to end: the test module qdr_test_intl.dll carries a German dual-text
// catalog (resource 1031) and a French plain one (1036) made by msgfmt from
// .po files with the library's project id; loaded and attached, its texts
// are translated for its own source file.
#include "qdr_system/intl/CVxLocale.h"
#include "w32_system/VxModule.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::u16string text(const char16_t* p) { return p ? std::u16string(p) : u"<null>"; }

struct TestModule {
  using Attach = int (*)();
  using Detach = void (*)();
  using Module = VX_HMODULE (*)();
  using Translate = const char16_t* (*)(const char16_t*);
  using TranslatePlural = const char16_t* (*)(const char16_t*, const char16_t*, int);
  using TranslateA = const char* (*)(const char*);

  VX_HMODULE handle = nullptr;
  Attach attach = nullptr;
  Detach detach = nullptr;
  Module module = nullptr;
  Translate translate = nullptr;
  TranslatePlural translatePlural = nullptr;
  TranslateA translateA = nullptr;

  bool load() {
    const std::string path = std::string(QDR_TEST_BINARY_DIR) + "/bin/qdr_test_intl.dll";
    handle = VX_LoadLibrary(std::u16string(path.begin(), path.end()).c_str());
    if (handle == nullptr) return false;
    attach = reinterpret_cast<Attach>(VX_GetSymbol(handle, "qdr_test_intl_attach"));
    detach = reinterpret_cast<Detach>(VX_GetSymbol(handle, "qdr_test_intl_detach"));
    module = reinterpret_cast<Module>(VX_GetSymbol(handle, "qdr_test_intl_module"));
    translate = reinterpret_cast<Translate>(VX_GetSymbol(handle, "qdr_test_intl_translate"));
    translatePlural = reinterpret_cast<TranslatePlural>(VX_GetSymbol(handle, "qdr_test_intl_translate_plural"));
    translateA = reinterpret_cast<TranslateA>(VX_GetSymbol(handle, "qdr_test_intl_translate_a"));
    return attach && detach && module && translate && translatePlural && translateA;
  }
};

TEST(ModuleCatalog, AModulesResourceCatalogsTranslateItsTexts) {
  TestModule m;
  ASSERT_TRUE(m.load()) << "qdr_test_intl.dll was not built (msgfmt or python3 missing?)";
  const int savedLanguage = CVxLocale::SetLangID(1031);
  ASSERT_EQ(m.attach(), VX_OK);

  EXPECT_EQ(text(m.translate(u"Hello from the module")), u"Hallo aus dem Modul");
  EXPECT_EQ(text(m.translatePlural(u"%d item", u"%d items", 1)), u"%d Eintrag");
  EXPECT_EQ(text(m.translatePlural(u"%d item", u"%d items", 3)), u"%d Einträge");
  EXPECT_EQ(text(m.translate(u"Not in the catalog")), u"Not in the catalog");

  // The module may speak French while the process speaks German; the French
  // catalog is plain, so only 8-bit callers get its text.
  EXPECT_EQ(CVxLocale::SetModuleLangId(m.module(), 1036), -1);
  EXPECT_STREQ(m.translateA("Hello from the module"), "Bonjour du module");
  EXPECT_EQ(text(m.translate(u"Hello from the module")), u"");
  CVxLocale::SetModuleLangId(m.module(), 1031);

  // A second attach adds nothing: one catalog per language.
  EXPECT_EQ(m.attach(), VX_OK);
  m.detach();
  EXPECT_EQ(text(m.translate(u"Hello from the module")), u"Hello from the module");
  CVxLocale::SetLangID(savedLanguage);
}

}  // namespace
