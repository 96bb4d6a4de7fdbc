// Benchmark: a hit and a miss of VX_GetTranslation against glibc's own
// dcgettext on the same catalog made by msgfmt, in one run. The set-up writes
// a .po file, makes the catalog with msgfmt, a de_DE.UTF-8 locale with
// localedef into a temporary folder (LOCPATH) and binds the domain there.
#include "qdr_system/intl/CVxLocale.h"
#include "w32_system/VxTimeCounter.h"

#include <benchmark/benchmark.h>

#include <libintl.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr const char* kDomain = "qdrbench";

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

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

bool setUp() {
  char pattern[] = "/tmp/qdr_bench_intl_XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return false;
  gDir = pattern;
  std::filesystem::create_directories(gDir / "de_DE.UTF-8" / "LC_MESSAGES");
  char header[8192];
  std::snprintf(header, sizeof header, kPoHeader, CVxLocale::ProjectId());
  std::ofstream(gDir / "bench.po") << header << kPo;
  const std::filesystem::path mo = gDir / "de_DE.UTF-8" / "LC_MESSAGES" / "qdrbench.mo";
  if (!run("msgfmt -o '" + mo.string() + "' '" + (gDir / "bench.po").string() + "'")) return false;

  // Our side: the same file as the German catalog.
  std::ifstream in(mo, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (!CVxLocale::AddCatalog(bytes.data(), static_cast<unsigned>(bytes.size()), nullptr, 1031)) return false;
  CVxLocale::SetLangID(1031);

  // glibc's side: a real locale, made here, and the domain bound to the folder.
  const std::filesystem::path locales = gDir / "locales";
  std::filesystem::create_directories(locales);
  if (run("localedef -i de_DE -f UTF-8 '" + (locales / "de_DE.UTF-8").string() + "'")) {
    ::setenv("LOCPATH", locales.c_str(), 1);
    ::unsetenv("LANGUAGE");
    gGlibcReady = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  }
  bindtextdomain(kDomain, gDir.c_str());
  bind_textdomain_codeset(kDomain, "UTF-8");
  return gGlibcReady && std::string(dcgettext(kDomain, "Open", LC_MESSAGES)) == "Öffnen" &&
         std::string(VX_GetTranslation("Open", __FILE__)) == "Öffnen";
}

const char* const kHits[] = {"Open", "Save the document", "Close", "Image properties of the current frame"};
const char* const kMisses[] = {"Not translated", "Another text without a translation", "Cancel", "Help"};

void BM_GlibcHit(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(dcgettext(kDomain, kHits[i++ & 3], LC_MESSAGES));
}
void BM_VxHit(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(VX_GetTranslation(kHits[i++ & 3], __FILE__));
}
void BM_VxHitNoSourceFile(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(VX_GetTranslation(kHits[i++ & 3], nullptr));
}
void BM_GlibcMiss(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(dcgettext(kDomain, kMisses[i++ & 3], LC_MESSAGES));
}
void BM_VxMiss(benchmark::State& state) {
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
