// bench_registry - the class registry: the catalog update over a folder of 200
// module files with a valid cache (warm start) against the same update that
// reads every module's sections (cold start), and creation by name
// (CreateAndQuery, CreateAndQuery_Fx) against a direct call of the creator.
// The figures to compare are the ratios within one run.
//
// Needs the test modules beside the program (a build with the tests on): the
// folder's modules are copies of rttimod_alpha.dll whose declared class name
// is patched in the copy's section text, so that each file declares a class
// of its own.
#include "qdr_system/rtti/CVxRTTI.h"
#include "qdr_system/rtti/CVxRTTI_testing.h"
#include "qdr_system/rtti/IVxSerializer.h"
#include "qdr_system/serializerxml/CVxSerializerXMLString.h"
#include "w32_system/VxDiag.h"
#include "w32_system/VxStorage.h"

#include "../../tests/modules/rtti/ModuleWithClasses.h"
#include "BenchCheck.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

void quiet(void*, const SVxDiagRecord&) {}

std::string binFolder() { return std::filesystem::canonical("/proc/self/exe").parent_path().string(); }

std::u16string wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Every temporary folder of the run, removed when the program ends.
struct TempFolders {
  std::vector<std::string> paths;
  ~TempFolders() {
    std::error_code ignored;
    for (const std::string& path : paths) std::filesystem::remove_all(path, ignored);
  }
};
TempFolders& tempFolders() {
  static TempFolders folders;
  return folders;
}

std::string makeTemp(const char* prefix) {
  std::string templ = std::string("/tmp/") + prefix + "XXXXXX";
  if (!::mkdtemp(templ.data())) std::abort();
  tempFolders().paths.push_back(templ);
  return templ;
}

void removeTemp(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

// 200 modules, each declaring the class CRttiA<nnnn> (same length as CRttiAlpha).
const std::string& moduleFolder() {
  static const std::string folder = [] {
    const std::string dir = makeTemp("qdr_bench_rtti_");
    std::ifstream in(binFolder() + "/rttimod_alpha.dll", std::ios::binary);
    const std::vector<char> image((std::istreambuf_iterator<char>(in)), {});
    if (image.empty()) {
      std::fprintf(stderr, "bench_registry: rttimod_alpha.dll not found beside the program\n");
      std::abort();
    }
    const std::u16string from = u"CRttiAlpha";
    const std::string fromBytes(reinterpret_cast<const char*>(from.data()), from.size() * 2);
    for (int i = 0; i < 200; ++i) {
      std::vector<char> copy = image;
      char name[16];
      std::snprintf(name, sizeof(name), "CRttiA%04d", i);
      const std::u16string to = wide(name);
      std::string text(copy.begin(), copy.end());
      for (std::size_t at = text.find(fromBytes); at != std::string::npos; at = text.find(fromBytes, at + 1))
        std::copy(reinterpret_cast<const char*>(to.data()), reinterpret_cast<const char*>(to.data()) + to.size() * 2,
                  copy.begin() + static_cast<std::ptrdiff_t>(at));
      char file[32];
      std::snprintf(file, sizeof(file), "/qdr_m%04d.dll", i);
      std::ofstream(dir + file, std::ios::binary).write(copy.data(), static_cast<std::streamsize>(copy.size()));
    }
    return dir;
  }();
  return folder;
}

void setUp() {
  static const bool done = [] {
    VX_SetDiagSink(&quiet, nullptr);
    VX_SetStorageRoot(wide(makeTemp("qdr_bench_storage_")).c_str());
    return true;
  }();
  (void)done;
}

// A new process with a valid cache: the cache is read, the update lists the
// folder, finds every file unchanged and reads no section.
void BM_WarmStart(benchmark::State& state) {
  setUp();
  qdr_internal::RttiResetForTest(wide(moduleFolder()).c_str());
  CVxRTTI::UpdateCatalog();  // writes the cache
  const unsigned readsBefore = qdr_internal::RttiSectionReadsForTest();
  for (auto _ : state) {
    qdr_internal::RttiResetForTest(wide(moduleFolder()).c_str());
    CVxRTTI::UpdateCatalog();
  }
  state.counters["section_reads"] = qdr_internal::RttiSectionReadsForTest() - readsBefore;
}
BENCHMARK(BM_WarmStart)->Unit(benchmark::kMillisecond);

// The update alone in a process that already holds the catalog.
void BM_WarmUpdate(benchmark::State& state) {
  setUp();
  qdr_internal::RttiResetForTest(wide(moduleFolder()).c_str());
  CVxRTTI::UpdateCatalog();
  for (auto _ : state) CVxRTTI::UpdateCatalog();
}
BENCHMARK(BM_WarmUpdate)->Unit(benchmark::kMillisecond);

// The reference: the same start without a cache reads all 200 modules.
// A cold start over `folder`: no cache, every module's sections read.
void coldStarts(benchmark::State& state, const std::string& folder) {
  setUp();
  for (auto _ : state) {
    state.PauseTiming();
    const std::string storage = makeTemp("qdr_bench_nocache_");
    VX_SetStorageRoot(wide(storage).c_str());
    state.ResumeTiming();
    qdr_internal::RttiResetForTest(wide(folder).c_str());
    CVxRTTI::UpdateCatalog();
    state.PauseTiming();
    removeTemp(storage);
    state.ResumeTiming();
  }
  VX_SetStorageRoot(wide(makeTemp("qdr_bench_storage_")).c_str());
}

void BM_ColdStart(benchmark::State& state) { coldStarts(state, moduleFolder()); }
BENCHMARK(BM_ColdStart)->Unit(benchmark::kMillisecond);

// 20,000 declared classes in state.range(0) module files (copies of the test
// module with a generated class section), each class declared once.
const std::string& largeCatalogFolder(int modules) {
  static std::map<int, std::string> folders;
  auto& folder = folders[modules];
  if (folder.empty()) {
    folder = makeTemp("qdr_bench_large_");
    const int perModule = 20000 / modules;
    for (int m = 0; m < modules; ++m) {
      std::vector<std::string> names;
      for (int c = 0; c < perModule; ++c) names.push_back("CBig" + std::to_string(100000 + m * perModule + c));
      char file[32];
      std::snprintf(file, sizeof(file), "/qdr_large%04d.dll", m);
      if (!qdr_test::writeModuleWithClasses(binFolder() + "/rttimod_alpha.dll", folder + file, names)) {
        std::fprintf(stderr, "bench_registry: objcopy (binutils) is needed for the large catalogs\n");
        std::abort();
      }
    }
  }
  return folder;
}

void BM_ColdStartLargeCatalog(benchmark::State& state) {
  const std::string& folder = largeCatalogFolder(static_cast<int>(state.range(0)));
  coldStarts(state, folder);
  CVxVariant entries;
  qdr_internal::RttiCatalogForTest(entries);
  if (entries.GetCount() != 20000) {
    std::fprintf(stderr, "bench_registry: %d entries instead of 20000\n", entries.GetCount());
    std::abort();
  }
}
BENCHMARK(BM_ColdStartLargeCatalog)->Arg(1)->Arg(200)->Unit(benchmark::kMillisecond);

// Creation by name from a folder holding the library.
const std::string& libraryFolder() {
  static const std::string folder = [] {
    const std::string dir = makeTemp("qdr_bench_lib_");
    std::filesystem::create_symlink(binFolder() + "/K9_qdr_system.dll", dir + "/K9_qdr_system.dll");
    return dir;
  }();
  return folder;
}

// CreateAndQuery and the direct creator both give a serializer view that
// works (it writes the same text for the same tree).
void checkCreation() {
  static const bool done = [] {
    qdr_internal::RttiResetForTest(wide(libraryFolder()).c_str());
    IVxInterface* object = VX_ConstructorForCVxSerializerXMLString("bench", 1);
    auto* direct = dynamic_cast<IVxSerializer*>(CVxRTTI::QueryInterface(object, "IVxSerializer"));
    CVxRTTI::Release(object);
    auto* created = dynamic_cast<IVxSerializer*>(CVxRTTI::CreateAndQuery("CVxSerializerXMLString", "IVxSerializer"));
    qdr_bench::check(direct != nullptr && created != nullptr, "CreateAndQuery and the direct creator give a view");
    const CVxVariant tree(42, u"answer");
    CVxStringW a, b;
    direct->Save(CVxVariant(&a, u"string"), tree);
    created->Save(CVxVariant(&b, u"string"), tree);
    qdr_bench::check(a.GetLength() > 0 && a == b, "the two serializers write the same text");
    CVxRTTI::Release(direct);
    CVxRTTI::Release(created);
    return true;
  }();
  (void)done;
}

void BM_DirectCreator(benchmark::State& state) {
  setUp();
  checkCreation();
  for (auto _ : state) {
    IVxInterface* object = VX_ConstructorForCVxSerializerXMLString("bench", 1);
    IVxInterface* view = CVxRTTI::QueryInterface(object, "IVxSerializer");
    CVxRTTI::Release(object);
    benchmark::DoNotOptimize(view);
    CVxRTTI::Release(view);
  }
}
BENCHMARK(BM_DirectCreator);

void BM_CreateAndQuery(benchmark::State& state) {
  setUp();
  checkCreation();
  qdr_internal::RttiResetForTest(wide(libraryFolder()).c_str());
  for (auto _ : state) {
    IVxInterface* view = CVxRTTI::CreateAndQuery("CVxSerializerXMLString", "IVxSerializer");
    benchmark::DoNotOptimize(view);
    CVxRTTI::Release(view);
  }
}
BENCHMARK(BM_CreateAndQuery);

void BM_CreateAndQuery_Fx(benchmark::State& state) {
  setUp();
  checkCreation();
  qdr_internal::RttiResetForTest(wide(libraryFolder()).c_str());
  CVxRTTI::Release(CVxRTTI::CreateAndQuery("CVxSerializerXMLString", "IVxSerializer"));  // resolves the creator
  for (auto _ : state) {
    IVxInterface* view = CVxRTTI::CreateAndQuery_Fx("CVxSerializerXMLString", "IVxSerializer");
    benchmark::DoNotOptimize(view);
    CVxRTTI::Release(view);
  }
}
BENCHMARK(BM_CreateAndQuery_Fx);

}  // namespace

BENCHMARK_MAIN();
