// Modules (load, symbols, file names, handles) and the numbered resources
// read from module files.
#include "w32_system/VxModule.h"
#include "w32_system/VxResources.h"

#include "DiagCapture.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::string kBinDir = std::string(QDR_TEST_BINARY_DIR) + "/bin";
// Objects at namespace scope in one file are built in the order they are written, so kBinDir has
// to stay above this line.
const std::string kModulePath = kBinDir + "/w32mod_sections.dll";
const std::string kSourceDir = QDR_TEST_SOURCE_DIR;
// Each byte becomes one UTF-16 unit without decoding, which is right for ASCII paths only.
std::u16string widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Each successful call counts as one more load of the same module, to be matched by its own
// VX_FreeLibrary.
VX_HMODULE loadTestModule() { return VX_LoadLibrary(widen(kModulePath).c_str()); }

TEST(Module, LoadSymbolsAndFileName) {
  VX_HMODULE module = loadTestModule();
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(loadTestModule(), module);  // loading again gives the same module

  // The symbol comes back untyped, so the cast must match the signature of the exported function;
  // nothing checks it.
  auto answer = reinterpret_cast<int (*)()>(VX_GetSymbol(module, "qdr_test_sections_answer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(VX_GetSymbol(module, "no_such_symbol"), nullptr);
  EXPECT_EQ(VX_GetSymbol(nullptr, "qdr_test_sections_answer"), nullptr);

  vxwchar buffer[512];
  // The length returned does not count the terminator, which is why it equals the size of the
  // path.
  unsigned length = VX_GetModuleFileName(module, buffer, 512);
  EXPECT_EQ(std::u16string(buffer), widen(kModulePath));
  EXPECT_EQ(length, kModulePath.size());
  // A buffer one unit short gives 0 and an empty text.
  EXPECT_EQ(VX_GetModuleFileName(module, buffer, length), 0u);
  EXPECT_EQ(buffer[0], 0);

  // The module's own code sees the same handle.
  auto ownModule = reinterpret_cast<VX_HMODULE (*)()>(VX_GetSymbol(module, "qdr_test_sections_module"));
  ASSERT_NE(ownModule, nullptr);
  EXPECT_EQ(ownModule(), module);
  // An address inside the module's code is enough to find its handle; here it is that of the
  // function called above.
  EXPECT_EQ(VX_GetModuleHandleFromAddress(reinterpret_cast<const void*>(answer)), module);
  EXPECT_EQ(VX_FreeLibrary(module), VX_OK);  // drops the second load only
}

TEST(Module, MainProgramAndPlatformLayer) {
  char exe[4096];
  // readlink writes no terminator. Reading at most one byte less than the array leaves room for
  // the 0 stored at exe[n].
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  exe[n] = 0;
  vxwchar buffer[4096];
  // A null module stands for the main program.
  ASSERT_GT(VX_GetModuleFileName(nullptr, buffer, 4096), 0u);
  EXPECT_EQ(std::u16string(buffer), widen(exe));

  // This code is linked into the test program, so the current module has the same file name as the
  // executable.
  VX_HMODULE self = VX_GetCurrentModule();
  ASSERT_NE(self, nullptr);
  ASSERT_GT(VX_GetModuleFileName(self, buffer, 4096), 0u);
  EXPECT_EQ(std::u16string(buffer), widen(exe));

  // The address of one of its own functions leads to the platform layer, which is a library file
  // of its own beside the test module and not part of the test program.
  VX_HMODULE layer = VX_GetModuleHandleFromAddress(reinterpret_cast<const void*>(&VX_LoadLibrary));
  ASSERT_NE(layer, nullptr);
  ASSERT_GT(VX_GetModuleFileName(layer, buffer, 4096), 0u);
  EXPECT_EQ(std::u16string(buffer), widen(kBinDir + "/K9_w32_system.dll"));
}

TEST(Module, LoadFailureIsTraced) {
  qdr_test::TempDir dir;
  qdr_test::DiagCapture capture;
  // The directory is new and empty, so the file is sure to be missing. The capture must exist
  // before this call to see its trace.
  EXPECT_EQ(VX_LoadLibrary(dir.fileW(u"missing.dll").c_str()), nullptr);
  EXPECT_EQ(capture.traceCount(), 1u);
  EXPECT_TRUE(capture.containsMessage(u"missing.dll"));
  EXPECT_EQ(VX_LoadLibrary(nullptr), nullptr);
}

TEST(Resources, TestModuleResourcesReadBack) {
  VX_HMODULE module = loadTestModule();
  ASSERT_NE(module, nullptr);
  CVxRscData resources;
  ASSERT_EQ(VX_RCDATAToCVxRscData(resources, module), VX_OK);
  EXPECT_EQ(resources.m_hModule, module);
  ASSERT_EQ(resources.GetCVxByteArrayW32Count(), 3);

  const std::string dir = kSourceDir + "/tests/modules/resources/";
  const struct {
    unsigned id;
    // The order counts as well: the loop compares by index, and the ids 1033, 1031 and 7 are not
    // sorted.
    std::string file;
  } expected[] = {{1033, "rcdata_1033.txt"}, {1031, "rcdata_1031.bin"}, {7, "rcdata_empty.bin"}};
  for (int i = 0; i < 3; ++i) {
    unsigned id = 0;
    const CVxByteArrayW32* bytes = resources.GetCVxByteArrayW32(i, &id);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(id, expected[i].id);
    std::vector<unsigned char> file = qdr_test::readBytes(dir + expected[i].file);
    ASSERT_EQ(bytes->GetSize(), file.size());
    // An empty resource is still an entry with an id, but its data pointer is null. It is tested
    // apart because memcmp must not be given a null pointer, even for 0 bytes.
    if (file.empty()) {
      EXPECT_EQ(bytes->GetData(), nullptr);
    } else {
      EXPECT_EQ(0, std::memcmp(bytes->GetData(), file.data(), file.size()));
    }
  }
  // Indexes 3 and -1 lie just outside the three entries. The 99 shows that a failed lookup leaves
  // the id alone.
  unsigned id = 99;
  EXPECT_EQ(resources.GetCVxByteArrayW32(3, &id), nullptr);
  EXPECT_EQ(resources.GetCVxByteArrayW32(-1, &id), nullptr);
  EXPECT_EQ(id, 99u);

  // A module without resources (the test program) gives none.
  CVxRscData none;
  // The entry added first proves that reading replaces the contents: the count must drop from 1 to
  // 0.
  none.Add(5, "x", 1);
  // This is the form that takes a pointer, so unlike the reference form above it can be handed
  // null, which it refuses.
  EXPECT_EQ(VX_RCDATAToCVxRscData(&none, VX_GetCurrentModule()), VX_OK);
  EXPECT_EQ(none.GetCVxByteArrayW32Count(), 0);
  EXPECT_EQ(VX_RCDATAToCVxRscData(nullptr, module), VX_E_BADARG);
}

// Builds a record with a 16-byte header: tag at offset 0, id at 4, size at 8 and zeros at 12, then
// the data, padded with zeros to a multiple of 8. "abc" takes 16 + 3 = 19 bytes and grows to 24.
// The size is a separate argument so that a test can state one that does not match the data.
std::vector<unsigned char> record(unsigned tag, unsigned id, unsigned size, const std::string& data) {
  std::vector<unsigned char> out(16 + data.size());
  std::memcpy(&out[0], &tag, 4);
  std::memcpy(&out[4], &id, 4);
  std::memcpy(&out[8], &size, 4);
  std::memcpy(out.data() + 16, data.data(), data.size());
  while (out.size() % 8 != 0) out.push_back(0);
  return out;
}

// Joins records in the order they stand in a section. The left side is taken by value, so the
// operands keep their contents.
std::vector<unsigned char> operator+(std::vector<unsigned char> a, const std::vector<unsigned char>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<unsigned char> cut(std::vector<unsigned char> bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

TEST(Resources, TableOfSections) {
  const unsigned tag = kVxRcDataRecordTag;
  const std::vector<unsigned char> zeros4(4, 0);
  // The cut to 19 bytes keeps the 16-byte header and all of "abc", so only padding is lost; the
  // cut to 12 breaks the header. A size of 0xFFFFFFFF plus 16 would wrap to 15 in 32 bits and seem
  // to fit, yet it must be refused. With four zeros between them, the second record starts at
  // offset 28, which is not a multiple of 8.
  const struct {
    const char* what;
    std::vector<unsigned char> bytes;
    int status;
    int count;
  } cases[] = {
      {"empty section", {}, VX_OK, 0},
      {"one record", record(tag, 1033, 5, "hello"), VX_OK, 1},
      {"two records with padding between", record(tag, 1, 3, "abc") + zeros4 + record(tag, 2, 0, ""), VX_OK, 2},
      {"padding cut at the end", cut(record(tag, 1, 3, "abc"), 19), VX_OK, 1},
      {"unknown tag", record(0x12345678, 1, 3, "abc"), VX_E_BADARG, 0},
      {"header cut", cut(record(tag, 1, 0, ""), 12), VX_E_BADARG, 0},
      {"size beyond the section", record(tag, 1, 100, "abc"), VX_E_BADARG, 0},
      {"size wraps", record(tag, 1, 0xFFFFFFFF, "abc"), VX_E_BADARG, 0},
      {"trailing bytes", record(tag, 1, 3, "abc") + std::vector<unsigned char>{1, 2}, VX_E_BADARG, 0},
      {"good record then garbage", record(tag, 1, 3, "abc") + record(7, 2, 0, ""), VX_E_BADARG, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CVxRscData collection;
    // The handle is only a marker to compare afterwards; parsing must leave it alone whether it
    // succeeds or fails.
    collection.m_hModule = reinterpret_cast<VX_HMODULE>(0x1234);
    // This entry tells the outcomes apart: success replaces it, so the count is exactly that of
    // the section, and failure must leave it in place.
    collection.Add(77, "keep", 4);
    int status = VX_ParseRcDataSection(c.bytes.data(), c.bytes.size(), collection);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(collection.m_hModule, reinterpret_cast<VX_HMODULE>(0x1234));
    if (status == VX_OK) {
      EXPECT_EQ(collection.GetCVxByteArrayW32Count(), c.count);
    } else {  // the caller's collection is as it was
      unsigned id = 0;
      // In the row with a good record before the garbage, a count of 1 alone could come from that
      // record, so the id is checked too.
      ASSERT_EQ(collection.GetCVxByteArrayW32Count(), 1);
      ASSERT_NE(collection.GetCVxByteArrayW32(0, &id), nullptr);
      EXPECT_EQ(id, 77u);
    }
  }
}

}  // namespace
