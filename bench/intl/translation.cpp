// Benchmark: a hit and a miss of VX_GetTranslation against glibc's own
// dcgettext on the same catalog made by msgfmt, in one run, with a catalog of
// 4 messages and one of 5,000. The set-up writes the .po files, makes the
// catalogs with msgfmt, a de_DE.UTF-8 locale with localedef into a temporary
// folder (LOCPATH) and binds the two domains there. The library holds one
// German catalog at a time: each benchmark installs the one it reads before
// it is timed. Every text looked up is checked to be the same on both sides.
#include "qdr_system/intl/CVxLocale.h"
#include "w32_system/VxTimeCounter.h"

#include "BenchCheck.h"

#include <benchmark/benchmark.h>

#include <libintl.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr const char* kDomain = "qdrbench";
constexpr const char* kLargeDomain = "qdrbench5000";
constexpr int kLargeCount = 5000;
constexpr int kLargeHits = 256;  // looked up in turn, spread over the catalog

// The header names the library's project id, or the catalog is refused.
const char kPoHeader[] =
    "msgid \"\"\n"
    "msgstr \"\"\n"
    "\"Project-Id-Version: %s\\n\"\n";
const char kPo[] =
    "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
    "\"Plural-Forms: nplurals=2; plural=(n != 1);\\n\"\n\n"
    "msgid \"Open\"\nmsgstr \"Öffnen\"\n\n"
    "msgid \"Save the document\"\nmsgstr \"Das Dokument speichern\"\n\n"
    "msgid \"Close\"\nmsgstr \"Schließen\"\n\n"
    "msgid \"Image properties of the current frame\"\nmsgstr \"Bildeigenschaften des aktuellen Bildes\"\n";

std::filesystem::path gDir;
bool gGlibcReady = false;
std::vector<char> gSmallCatalog, gLargeCatalog;
std::vector<std::string> gLargeIds;  // the kLargeHits ids looked up, in turn

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::string largeId(int i) { return "Message number " + std::to_string(i) + " of the large catalog"; }
std::string largeText(int i) { return "Meldung Nummer " + std::to_string(i) + " des großen Katalogs"; }

// Writes the .po text, runs msgfmt into the domain's .mo and returns its bytes.
std::vector<char> makeCatalog(const char* domain, const std::string& po) {
  const std::filesystem::path source = gDir / (std::string(domain) + ".po");
  std::ofstream(source) << po;
  const std::filesystem::path mo = gDir / "de_DE.UTF-8" / "LC_MESSAGES" / (std::string(domain) + ".mo");
  if (!run("msgfmt -o '" + mo.string() + "' '" + source.string() + "'")) return {};
  std::ifstream in(mo, std::ios::binary);
  return std::vector<char>{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The library's German catalog becomes `bytes` (the other one removed).
void useCatalog(const std::vector<char>& bytes) {
  static const std::vector<char>* current = nullptr;
  if (current == &bytes) return;
  CVxLocale::RemoveCatalog(CVxLocale::ProjectId());
  qdr_bench::check(CVxLocale::AddCatalog(bytes.data(), static_cast<unsigned>(bytes.size()), nullptr, 1031),
                   "AddCatalog");
  current = &bytes;
}

const char* const kHits[] = {"Open", "Save the document", "Close", "Image properties of the current frame"};
const char* const kMisses[] = {"Not translated", "Another text without a translation", "Cancel", "Help"};

// Library and glibc give the same text for every id looked up.
bool sameTexts(const char* domain, const std::vector<char>& catalog, const char* const* ids, std::size_t count) {
  useCatalog(catalog);
  for (std::size_t i = 0; i < count; ++i)
    if (std::strcmp(dcgettext(domain, ids[i], LC_MESSAGES), VX_GetTranslation(ids[i], __FILE__)) != 0) return false;
  return true;
}

bool setUp() {
  char pattern[] = "/tmp/qdr_bench_intl_XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return false;
  gDir = pattern;
  std::filesystem::create_directories(gDir / "de_DE.UTF-8" / "LC_MESSAGES");
  char header[8192];
  std::snprintf(header, sizeof header, kPoHeader, CVxLocale::ProjectId());
  gSmallCatalog = makeCatalog(kDomain, std::string(header) + kPo);
  std::string large = std::string(header) + kPo;
  for (int i = 0; i < kLargeCount - 4; ++i)
    large += "\nmsgid \"" + largeId(i) + "\"\nmsgstr \"" + largeText(i) + "\"\n";
  gLargeCatalog = makeCatalog(kLargeDomain, large);
  if (gSmallCatalog.empty() || gLargeCatalog.empty()) return false;
  for (int i = 0; i < kLargeHits; ++i) gLargeIds.push_back(largeId(i * 4993 % (kLargeCount - 4)));
  CVxLocale::SetLangID(1031);

  // glibc's side: a real locale, made here, and the domains bound to the folder.
  const std::filesystem::path locales = gDir / "locales";
  std::filesystem::create_directories(locales);
  if (run("localedef -i de_DE -f UTF-8 '" + (locales / "de_DE.UTF-8").string() + "'")) {
    ::setenv("LOCPATH", locales.c_str(), 1);
    ::unsetenv("LANGUAGE");
    gGlibcReady = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    std::setlocale(LC_NUMERIC, "C");  // the benchmark's own flags and figures
  }
  for (const char* domain : {kDomain, kLargeDomain}) {
    bindtextdomain(domain, gDir.c_str());
    bind_textdomain_codeset(domain, "UTF-8");
  }
  if (!gGlibcReady || std::string(dcgettext(kDomain, "Open", LC_MESSAGES)) != "Öffnen") return false;
  std::vector<const char*> largeIds;
  for (const std::string& id : gLargeIds) largeIds.push_back(id.c_str());
  qdr_bench::check(sameTexts(kDomain, gSmallCatalog, kHits, 4) && sameTexts(kDomain, gSmallCatalog, kMisses, 4) &&
                       std::string(VX_GetTranslation("Open", __FILE__)) == "Öffnen",
                   "translations of the small catalog");
  qdr_bench::check(sameTexts(kLargeDomain, gLargeCatalog, largeIds.data(), largeIds.size()) &&
                       sameTexts(kLargeDomain, gLargeCatalog, kMisses, 4) &&
                       std::string(VX_GetTranslation(largeIds[1], nullptr)) == largeText(4993),
                   "translations of the large catalog");
  return true;
}

void BM_GlibcHit(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(dcgettext(kDomain, kHits[i++ & 3], LC_MESSAGES));
}
void BM_VxHit(benchmark::State& state) {
  useCatalog(gSmallCatalog);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(VX_GetTranslation(kHits[i++ & 3], __FILE__));
}
void BM_VxHitNoSourceFile(benchmark::State& state) {
  useCatalog(gSmallCatalog);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(VX_GetTranslation(kHits[i++ & 3], nullptr));
}
void BM_GlibcMiss(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(dcgettext(kDomain, kMisses[i++ & 3], LC_MESSAGES));
}
void BM_VxMiss(benchmark::State& state) {
  useCatalog(gSmallCatalog);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(VX_GetTranslation(kMisses[i++ & 3], __FILE__));
}

// The same with the catalog of 5,000 messages: hits cycle over 256 of them.
void BM_GlibcHit5000(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(dcgettext(kLargeDomain, gLargeIds[i++ % kLargeHits].c_str(), LC_MESSAGES));
}
void BM_VxHit5000(benchmark::State& state) {
  useCatalog(gLargeCatalog);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(VX_GetTranslation(gLargeIds[i++ % kLargeHits].c_str(), __FILE__));
}
void BM_GlibcMiss5000(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(dcgettext(kLargeDomain, kMisses[i++ & 3], LC_MESSAGES));
}
void BM_VxMiss5000(benchmark::State& state) {
  useCatalog(gLargeCatalog);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(VX_GetTranslation(kMisses[i++ & 3], __FILE__));
}

// The two readings of the platform time counter that every lookup makes for
// the statistics: the part of a hit that dcgettext has no counterpart for.
void BM_TimeCounterPair(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(VX_GetTimeCounter());
    benchmark::DoNotOptimize(VX_GetTimeCounter());
  }
}

BENCHMARK(BM_GlibcHit);
BENCHMARK(BM_VxHit);
BENCHMARK(BM_VxHitNoSourceFile);
BENCHMARK(BM_GlibcMiss);
BENCHMARK(BM_VxMiss);
BENCHMARK(BM_GlibcHit5000);
BENCHMARK(BM_VxHit5000);
BENCHMARK(BM_GlibcMiss5000);
BENCHMARK(BM_VxMiss5000);
BENCHMARK(BM_TimeCounterPair);

}  // namespace

int main(int argc, char** argv) {
  const bool ready = setUp();
  if (!ready) std::fprintf(stderr, "set-up failed (msgfmt, localedef or the catalog): no figures\n");
  int status = 1;
  if (ready) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    status = 0;
  }
  std::error_code ignored;
  if (!gDir.empty()) std::filesystem::remove_all(gDir, ignored);
  return status;
}
