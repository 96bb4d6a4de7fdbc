// The ELF section reader: the test module's sections against objcopy and the
// loaded image, and a table of truncated, garbage and hostile images.
#include "w32_system/VxModule.h"
#include "w32_system/VxModuleSections.h"

#include "OutsideTool.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <elf.h>
#include <functional>
#include <string>
#include <vector>

namespace {

const std::string kModulePath = std::string(QDR_TEST_BINARY_DIR) + "/bin/w32mod_sections.dll";
// Widens char by char, which is right for ASCII paths only.
std::u16string widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The buffer from VX_GetDataSeg has to be given back with VX_FreeDataSeg, which also clears the
// pointer, so the bytes are copied out first. An empty result may mean an empty section or a
// failure; only the status tells them apart.
std::vector<unsigned char> readSection(const std::string& path, const char* name, int* status) {
  void* data = nullptr;
  unsigned size = 0;
  *status = VX_GetDataSeg(widen(path).c_str(), name, &data, &size);
  if (*status != VX_OK) return {};
  std::vector<unsigned char> bytes(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
  VX_FreeDataSeg(&data);
  EXPECT_EQ(data, nullptr);
  return bytes;
}

TEST(ElfSections, TestModuleSectionEqualsObjcopyDump) {
  int status = 0;
  std::vector<unsigned char> section = readSection(kModulePath, "kes9IDX", &status);
  ASSERT_EQ(status, VX_OK);
  ASSERT_FALSE(section.empty());

  const std::string objcopy = QDR_OBJCOPY;
  // The tool is asked for only now, so the reader's own checks above run even where objcopy is
  // absent.
  QDR_REQUIRE_TOOL(objcopy);
  qdr_test::TempDir dir;
  std::string dumped = dir.file("kes9IDX.bin");
  std::string copy = dir.file("copy.dll");
  // objcopy rewrites its input when no output file is named, so it is given a copy to write and
  // the module stays as built.
  ASSERT_TRUE(qdr_test::runCommand("'" + objcopy + "' --dump-section 'kes9IDX=" + dumped + "' '" + kModulePath + "' '" +
                                   copy + "'")
                  .ok());
  EXPECT_EQ(section, qdr_test::readBytes(dumped));
}

TEST(ElfSections, TestModuleSectionsEqualTheLoadedData) {
  VX_HMODULE module = VX_LoadLibrary(widen(kModulePath).c_str());
  ASSERT_NE(module, nullptr);
  // The exported symbols are expected to point at the start of the data placed in the two
  // sections, so the bytes read from the file can be held against the mapped image.
  const auto* idx = static_cast<const unsigned char*>(VX_GetSymbol(module, "qdr_test_sections_idx"));
  const auto* id = static_cast<const unsigned char*>(VX_GetSymbol(module, "qdr_test_sections_id"));
  ASSERT_NE(idx, nullptr);
  ASSERT_NE(id, nullptr);

  int status = 0;
  std::vector<unsigned char> idxSection = readSection(kModulePath, "kes9IDX", &status);
  ASSERT_EQ(status, VX_OK);
  ASSERT_GE(idxSection.size(), 2u);
  EXPECT_EQ(0, std::memcmp(idxSection.data(), idx, idxSection.size()));
  EXPECT_EQ(idxSection[0], '<');

  std::vector<unsigned char> idSection = readSection(kModulePath, "kes9ID", &status);
  ASSERT_EQ(status, VX_OK);
  EXPECT_EQ(idSection, std::vector<unsigned char>(id, id + 8));
}

TEST(ElfSections, MissingFilesSectionsAndNonFiles) {
  qdr_test::TempDir dir;
  int status = 0;
  readSection(dir.file("missing.dll"), "kes9IDX", &status);
  EXPECT_EQ(status, VX_E_NOTFOUND);
  readSection(kModulePath, "kes9NOPE", &status);
  EXPECT_EQ(status, VX_E_NOTFOUND);
  // An empty section name is the caller's error and gives VX_E_BADARG, unlike a name that simply
  // does not occur.
  readSection(kModulePath, "", &status);
  EXPECT_EQ(status, VX_E_BADARG);
  readSection(dir.path(), "kes9IDX", &status);  // a folder
  EXPECT_EQ(status, VX_E_NOTFOUND);
  // A FIFO must not block the reader (nobody ever writes to it).
  std::string fifo = dir.file("fifo.dll");
  // Opening a FIFO for reading normally waits for a writer, so a reader that did not guard against
  // this would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  readSection(fifo, "kes9IDX", &status);
  EXPECT_EQ(status, VX_E_NOTFOUND);

  // Backslashes in the path mean "/".
  std::string backslashed = kModulePath;
  for (char& c : backslashed) {
    if (c == '/') c = '\\';
  }
  readSection(backslashed, "kes9IDX", &status);
  EXPECT_EQ(status, VX_OK);
}

// A minimal ELF64 image: null section, names, "kes9IDX" with 8 bytes, an
// empty "kes9E" and a NOBITS "kes9B".
struct Image {
  // The whole file as plain bytes, so that a case can cut, overwrite or empty it.
  std::vector<unsigned char> bytes;
  static constexpr std::size_t kNamesOffset = sizeof(Elf64_Ehdr);
  static constexpr char kNames[] = "\0.shstrtab\0kes9IDX\0kes9E\0kes9B";  // offsets 0, 1, 11, 19, 25
  static constexpr std::size_t kNamesSize = sizeof kNames;                // with the final NUL
  // The names need 31 of these 40 bytes. Longer names would run into the data, so this distance
  // must grow with them.
  static constexpr std::size_t kDataOffset = kNamesOffset + 40;
  // With 64-byte headers the data starts at 104 and the table at 112, a multiple of 8. Five
  // entries of 64 bytes bring the image to 432 bytes.
  static constexpr std::size_t kTableOffset = kDataOffset + 8;
  static constexpr int kCount = 5;

  Image() {
    // The zero fill also supplies section 0, the null section, which is never set below.
    bytes.assign(kTableOffset + kCount * sizeof(Elf64_Shdr), 0);
    Elf64_Ehdr h{};
    std::memcpy(h.e_ident, ELFMAG, SELFMAG);
    h.e_ident[EI_CLASS] = ELFCLASS64;
    h.e_ident[EI_DATA] = ELFDATA2LSB;
    h.e_ident[EI_VERSION] = EV_CURRENT;
    h.e_type = ET_DYN;
    h.e_machine = EM_X86_64;
    h.e_version = EV_CURRENT;
    h.e_ehsize = sizeof(Elf64_Ehdr);
    h.e_shoff = kTableOffset;
    h.e_shentsize = sizeof(Elf64_Shdr);
    h.e_shnum = kCount;
    // Section 1 holds the names; the section entries refer to them by their offset in kNames.
    h.e_shstrndx = 1;
    setHeader(h);
    std::memcpy(&bytes[kNamesOffset], kNames, kNamesSize);
    const unsigned char data[8] = {'d', 'a', 't', 'a', 0, 1, 2, 3};
    std::memcpy(&bytes[kDataOffset], data, sizeof data);
    // The values follow the order of Elf64_Shdr: name offset, type, flags, address, file offset,
    // size, link, info, alignment, entry size.
    setSection(1, {1, SHT_STRTAB, 0, 0, kNamesOffset, kNamesSize, 0, 0, 1, 0});
    setSection(2, {11, SHT_PROGBITS, SHF_ALLOC, 0, kDataOffset, 8, 0, 0, 8, 0});
    setSection(3, {19, SHT_PROGBITS, SHF_ALLOC, 0, kDataOffset, 0, 0, 0, 1, 0});
    // A NOBITS section states a size, here 64, but has no bytes in the file, so its offset and
    // size must not be used to read any.
    setSection(4, {25, SHT_NOBITS, SHF_ALLOC, 0, kDataOffset, 64, 0, 0, 8, 0});
  }
  // Headers are copied out and back with memcpy, because the byte vector holds no real Elf64
  // objects to point at.
  Elf64_Ehdr header() const {
    Elf64_Ehdr h;
    std::memcpy(&h, bytes.data(), sizeof h);
    return h;
  }
  void setHeader(const Elf64_Ehdr& h) { std::memcpy(bytes.data(), &h, sizeof h); }
  Elf64_Shdr section(int i) const {
    Elf64_Shdr s;
    std::memcpy(&s, &bytes[kTableOffset + i * sizeof(Elf64_Shdr)], sizeof s);
    return s;
  }
  void setSection(int i, const Elf64_Shdr& s) {
    std::memcpy(&bytes[kTableOffset + i * sizeof(Elf64_Shdr)], &s, sizeof s);
  }
  // Reads the header, lets the caller change it and writes it back, so a case names only the field
  // it damages. The image must still be long enough to hold a header.
  void editHeader(const std::function<void(Elf64_Ehdr&)>& edit) {
    Elf64_Ehdr h = header();
    edit(h);
    setHeader(h);
  }
  void editSection(int i, const std::function<void(Elf64_Shdr&)>& edit) {
    Elf64_Shdr s = section(i);
    edit(s);
    setSection(i, s);
  }
};

struct ImageCase {
  const char* what;
  // Applied to a fresh valid image, so the cases do not affect each other.
  std::function<void(Image&)> damage;
  const char* name;
  int status;
  std::size_t size;  // on VX_OK
};

TEST(ElfSections, TableOfImages) {
  // All bits set, so that sums wrap to small numbers: a data offset of kHuge plus the size 8 gives
  // 7, which a plain comparison with the file size would accept.
  constexpr std::uint64_t kHuge = ~std::uint64_t{0};
  // Damage to the structure gives VX_E_BADARG, a readable but unsupported format
  // VX_E_NOTSUPPORTED, and a name that cannot be matched VX_E_NOTFOUND. In "name without its NUL"
  // the names are cut to 18 bytes: "kes9IDX" fills offsets 11 to 17 and its NUL at 18 falls
  // outside, so it does not count as a match.
  const std::vector<ImageCase> cases = {
      {"valid", [](Image&) {}, "kes9IDX", VX_OK, 8},
      {"empty section", [](Image&) {}, "kes9E", VX_OK, 0},
      {"NOBITS section", [](Image&) {}, "kes9B", VX_E_NOTSUPPORTED, 0},
      {"no such name", [](Image&) {}, "kes9ID", VX_E_NOTFOUND, 0},
      {"prefix of a name is no match", [](Image&) {}, "kes9", VX_E_NOTFOUND, 0},
      {"empty file", [](Image& i) { i.bytes.clear(); }, "kes9IDX", VX_E_BADARG, 0},
      {"3 bytes", [](Image& i) { i.bytes.resize(3); }, "kes9IDX", VX_E_BADARG, 0},
      {"ident only", [](Image& i) { i.bytes.resize(EI_NIDENT); }, "kes9IDX", VX_E_BADARG, 0},
      {"header cut", [](Image& i) { i.bytes.resize(sizeof(Elf64_Ehdr) - 1); }, "kes9IDX", VX_E_BADARG, 0},
      {"table cut", [](Image& i) { i.bytes.resize(i.bytes.size() - 1); }, "kes9IDX", VX_E_BADARG, 0},
      {"garbage", [](Image& i) { std::fill(i.bytes.begin(), i.bytes.end(), 0xA5); }, "kes9IDX", VX_E_BADARG, 0},
      {"bad magic", [](Image& i) { i.bytes[1] = 'X'; }, "kes9IDX", VX_E_BADARG, 0},
      {"ELF32", [](Image& i) { i.bytes[EI_CLASS] = ELFCLASS32; }, "kes9IDX", VX_E_NOTSUPPORTED, 0},
      {"big-endian", [](Image& i) { i.bytes[EI_DATA] = ELFDATA2MSB; }, "kes9IDX", VX_E_NOTSUPPORTED, 0},
      {"unknown class", [](Image& i) { i.bytes[EI_CLASS] = 7; }, "kes9IDX", VX_E_BADARG, 0},
      {"no section table", [](Image& i) { i.editHeader([](Elf64_Ehdr& h) { h.e_shoff = 0; }); }, "kes9IDX",
       VX_E_NOTFOUND, 0},
      {"table beyond the end", [](Image& i) { i.editHeader([](Elf64_Ehdr& h) { h.e_shoff = 1u << 30; }); }, "kes9IDX",
       VX_E_BADARG, 0},
      {"table offset wraps", [&](Image& i) { i.editHeader([&](Elf64_Ehdr& h) { h.e_shoff = kHuge - 100; }); },
       "kes9IDX", VX_E_BADARG, 0},
      {"wrong entry size", [](Image& i) { i.editHeader([](Elf64_Ehdr& h) { h.e_shentsize = 40; }); }, "kes9IDX",
       VX_E_BADARG, 0},
      {"count beyond the file", [](Image& i) { i.editHeader([](Elf64_Ehdr& h) { h.e_shnum = 0xFF00; }); }, "kes9IDX",
       VX_E_BADARG, 0},
      {"names index out of range", [](Image& i) { i.editHeader([](Elf64_Ehdr& h) { h.e_shstrndx = 9; }); }, "kes9IDX",
       VX_E_BADARG, 0},
      {"names beyond the end", [](Image& i) { i.editSection(1, [](Elf64_Shdr& s) { s.sh_offset = 1u << 30; }); },
       "kes9IDX", VX_E_BADARG, 0},
      {"names size wraps", [&](Image& i) { i.editSection(1, [&](Elf64_Shdr& s) { s.sh_size = kHuge; }); }, "kes9IDX",
       VX_E_BADARG, 0},
      {"names are NOBITS", [](Image& i) { i.editSection(1, [](Elf64_Shdr& s) { s.sh_type = SHT_NOBITS; }); }, "kes9IDX",
       VX_E_BADARG, 0},
      {"name offset beyond the names", [](Image& i) { i.editSection(2, [](Elf64_Shdr& s) { s.sh_name = 5000; }); },
       "kes9IDX", VX_E_NOTFOUND, 0},
      {"name without its NUL", [](Image& i) { i.editSection(1, [](Elf64_Shdr& s) { s.sh_size = 18; }); }, "kes9IDX",
       VX_E_NOTFOUND, 0},
      {"data beyond the end", [](Image& i) { i.editSection(2, [](Elf64_Shdr& s) { s.sh_offset = 1u << 30; }); },
       "kes9IDX", VX_E_BADARG, 0},
      {"data size wraps", [&](Image& i) { i.editSection(2, [&](Elf64_Shdr& s) { s.sh_size = kHuge - 10; }); },
       "kes9IDX", VX_E_BADARG, 0},
      {"data offset wraps", [&](Image& i) { i.editSection(2, [&](Elf64_Shdr& s) { s.sh_offset = kHuge; }); }, "kes9IDX",
       VX_E_BADARG, 0},
      {"extended count",
       [](Image& i) {
         // ELF keeps a section count too large for e_shnum in sh_size of section 0 and sets
         // e_shnum to 0. The reader has to follow that even for a small count such as 5.
         i.editHeader([](Elf64_Ehdr& h) { h.e_shnum = 0; });
         i.editSection(0, [](Elf64_Shdr& s) { s.sh_size = Image::kCount; });
       },
       "kes9IDX", VX_OK, 8},
      {"extended count beyond the file",
       [&](Image& i) {
         i.editHeader([](Elf64_Ehdr& h) { h.e_shnum = 0; });
         // Multiplied by the 64-byte entry size this wraps, and adding the table offset 112 wraps
         // again to 48, which would seem to fit in the 432 bytes.
         i.editSection(0, [&](Elf64_Shdr& s) { s.sh_size = kHuge / 2; });
       },
       "kes9IDX", VX_E_BADARG, 0},
      {"extended names index",
       [](Image& i) {
         // SHN_XINDEX says that the index of the names section is in sh_link of section 0.
         i.editHeader([](Elf64_Ehdr& h) { h.e_shstrndx = SHN_XINDEX; });
         i.editSection(0, [](Elf64_Shdr& s) { s.sh_link = 1; });
       },
       "kes9IDX", VX_OK, 8},
      {"extended names index out of range",
       [](Image& i) {
         i.editHeader([](Elf64_Ehdr& h) { h.e_shstrndx = SHN_XINDEX; });
         i.editSection(0, [](Elf64_Shdr& s) { s.sh_link = 0x7FFFFFFF; });
       },
       "kes9IDX", VX_E_BADARG, 0},
  };
  qdr_test::TempDir dir;
  for (const ImageCase& c : cases) {
    SCOPED_TRACE(c.what);
    Image image;
    c.damage(image);

    // Recognisable values that a failed search must leave unchanged.
    std::size_t offset = 12345, size = 6789;
    int status = VX_FindElfSection(image.bytes.data(), image.bytes.size(), c.name, &offset, &size);
    EXPECT_EQ(status, c.status);
    if (status == VX_OK) {
      EXPECT_EQ(size, c.size);
      EXPECT_LE(offset + size, image.bytes.size());
    } else {
      EXPECT_EQ(offset, 12345u);
      EXPECT_EQ(size, 6789u);
    }

    // The file reader gives the same answer and leaves its outputs alone on failure.
    std::string path = dir.file("image.dll");
    qdr_test::writeBytes(path, image.bytes);
    // Any known non-null address will do as a marker: a failed call must leave it in place, and it
    // must never be passed to VX_FreeDataSeg.
    void* data = &offset;
    unsigned fileSize = 77;
    status = VX_GetDataSeg(widen(path).c_str(), c.name, &data, &fileSize);
    EXPECT_EQ(status, c.status);
    if (status == VX_OK) {
      // Holds for the empty section too: success gives a non-null pointer even when the size is 0.
      ASSERT_NE(data, nullptr);
      EXPECT_EQ(fileSize, c.size);
      if (c.size > 0) {
        EXPECT_EQ(0, std::memcmp(data, "data", 4));
      }
      VX_FreeDataSeg(&data);
    } else {
      EXPECT_EQ(data, &offset);
      EXPECT_EQ(fileSize, 77u);
    }
  }
}

}  // namespace
