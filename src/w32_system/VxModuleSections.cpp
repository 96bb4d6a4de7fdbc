// VxModuleSections.cpp - the bounds-checked ELF64 section reader.
//
// The reader sees its input only through a byte source (a file read with
// pread, or an image in memory), so both entry points share every check.
#include "w32_system/VxModuleSections.h"

#include "VxInternal.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the ELF reader copies little-endian fields as they are");

namespace {

// Tables larger than this are refused rather than read (no real module comes
// near it; it keeps a hostile header from making the reader allocate gigabytes).
constexpr std::uint64_t kMaxTableBytes = 64u << 20;

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t size() const = 0;
  // Reads bytes [offset, offset + count), which the caller checked to lie in size().
  virtual int read(std::uint64_t offset, void* out, std::size_t count) const = 0;
};

class MemorySource final : public ByteSource {
 public:
  MemorySource(const void* bytes, std::size_t size) : m_bytes(static_cast<const unsigned char*>(bytes)), m_size(size) {}
  std::uint64_t size() const override { return m_size; }
  int read(std::uint64_t offset, void* out, std::size_t count) const override {
    if (count > 0) std::memcpy(out, m_bytes + offset, count);
    return VX_OK;
  }

 private:
  const unsigned char* m_bytes;
  std::size_t m_size;
};

class FileSource final : public ByteSource {
 public:
  FileSource(int fd, std::uint64_t size) : m_fd(fd), m_size(size) {}
  std::uint64_t size() const override { return m_size; }
  int read(std::uint64_t offset, void* out, std::size_t count) const override {
    auto* bytes = static_cast<unsigned char*>(out);
    std::size_t done = 0;
    while (done < count) {
      ssize_t n = ::pread(m_fd, bytes + done, count - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return VX_E_FAIL;
      }
      if (n == 0) return VX_E_BADARG;  // the file shrank while it was read
      done += static_cast<std::size_t>(n);
    }
    return VX_OK;
  }

 private:
  int m_fd;
  std::uint64_t m_size;
};

// True when [offset, offset + count) lies within [0, total).
bool fits(std::uint64_t offset, std::uint64_t count, std::uint64_t total) {
  return count <= total && offset <= total - count;
}

struct SectionPlace {
  std::uint64_t offset;
  std::uint64_t size;
};

int locateSection(const ByteSource& source, const char* name, SectionPlace* place) {
  if (!name || !*name) return VX_E_BADARG;
  const std::uint64_t total = source.size();

  unsigned char ident[EI_NIDENT];
  if (!fits(0, sizeof ident, total)) return VX_E_BADARG;
  if (int status = source.read(0, ident, sizeof ident); status != VX_OK) return status;
  if (std::memcmp(ident, ELFMAG, SELFMAG) != 0) return VX_E_BADARG;
  if (ident[EI_CLASS] != ELFCLASS32 && ident[EI_CLASS] != ELFCLASS64) return VX_E_BADARG;
  if (ident[EI_DATA] != ELFDATA2LSB && ident[EI_DATA] != ELFDATA2MSB) return VX_E_BADARG;
  if (ident[EI_CLASS] != ELFCLASS64 || ident[EI_DATA] != ELFDATA2LSB) return VX_E_NOTSUPPORTED;

  Elf64_Ehdr header;
  if (!fits(0, sizeof header, total)) return VX_E_BADARG;
  if (int status = source.read(0, &header, sizeof header); status != VX_OK) return status;
  if (header.e_shoff == 0) return VX_E_NOTFOUND;  // a file without a section table
  if (header.e_shentsize != sizeof(Elf64_Shdr)) return VX_E_BADARG;

  // Extended numbering: a count or string-table index that does not fit the
  // header's 16 bits lives in the first section header.
  std::uint64_t count = header.e_shnum;
  std::uint64_t namesIndex = header.e_shstrndx;
  if (count == 0 || namesIndex == SHN_XINDEX) {
    Elf64_Shdr first;
    if (!fits(header.e_shoff, sizeof first, total)) return VX_E_BADARG;
    if (int status = source.read(header.e_shoff, &first, sizeof first); status != VX_OK) return status;
    if (count == 0) count = first.sh_size;
    if (namesIndex == SHN_XINDEX) namesIndex = first.sh_link;
  }
  if (count == 0) return VX_E_NOTFOUND;
  if (count > total / sizeof(Elf64_Shdr)) return VX_E_BADARG;
  const std::uint64_t tableBytes = count * sizeof(Elf64_Shdr);
  if (!fits(header.e_shoff, tableBytes, total)) return VX_E_BADARG;
  if (tableBytes > kMaxTableBytes) return VX_E_NOTSUPPORTED;
  std::vector<Elf64_Shdr> sections(static_cast<std::size_t>(count));
  if (int status = source.read(header.e_shoff, sections.data(), static_cast<std::size_t>(tableBytes));
      status != VX_OK) {
    return status;
  }

  if (namesIndex >= count) return VX_E_BADARG;
  const Elf64_Shdr& namesHeader = sections[static_cast<std::size_t>(namesIndex)];
  if (namesHeader.sh_type == SHT_NOBITS || !fits(namesHeader.sh_offset, namesHeader.sh_size, total)) {
    return VX_E_BADARG;
  }
  if (namesHeader.sh_size > kMaxTableBytes) return VX_E_NOTSUPPORTED;
  std::vector<char> names(static_cast<std::size_t>(namesHeader.sh_size));
  if (int status = source.read(namesHeader.sh_offset, names.data(), names.size()); status != VX_OK) return status;

  const std::size_t nameLength = std::strlen(name);
  for (const Elf64_Shdr& section : sections) {
    // The name must lie in the table with its NUL: start + length < table size.
    if (section.sh_name >= names.size() || nameLength >= names.size() - section.sh_name) continue;
    const char* candidate = names.data() + section.sh_name;
    if (std::memcmp(candidate, name, nameLength) != 0 || candidate[nameLength] != 0) continue;
    if (section.sh_type == SHT_NOBITS) return VX_E_NOTSUPPORTED;
    if (!fits(section.sh_offset, section.sh_size, total)) return VX_E_BADARG;
    place->offset = section.sh_offset;
    place->size = section.sh_size;
    return VX_OK;
  }
  return VX_E_NOTFOUND;
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : m_fd(fd) {}
  ~Descriptor() {
    if (m_fd >= 0) ::close(m_fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return m_fd; }

 private:
  int m_fd;
};

}  // namespace

int qdr_internal::w32::readModuleSection(const std::string& path, const char* name, std::size_t maxSize, void** data,
                                         std::size_t* size, bool* sectionMissing) {
  *sectionMissing = false;
  if (path.empty() || !name || !*name) return VX_E_BADARG;
  // A FIFO in place of a module must not hang the open.
  int fd = -1;
  std::uint64_t fileSize = 0;
  if (openRegularFileForReading(path, &fd, &fileSize) != VX_OK) return VX_E_NOTFOUND;
  Descriptor file(fd);

  FileSource source(file.get(), fileSize);
  SectionPlace place{};
  int status = locateSection(source, name, &place);
  if (status != VX_OK) {
    *sectionMissing = status == VX_E_NOTFOUND;
    return status;
  }
  if (place.size > maxSize) return VX_E_NOTSUPPORTED;
  // One byte at least, so that an empty section still gives a buffer.
  void* buffer = std::malloc(place.size > 0 ? static_cast<std::size_t>(place.size) : 1);
  if (!buffer) return VX_E_OUTOFMEMORY;
  status = source.read(place.offset, buffer, static_cast<std::size_t>(place.size));
  if (status != VX_OK) {
    std::free(buffer);
    return status;
  }
  *data = buffer;
  *size = static_cast<std::size_t>(place.size);
  return VX_OK;
}

int VX_GetDataSeg(const vxwchar* modulePath, const char* sectionName, void** data, unsigned int* size) {
  if (!modulePath || !data || !size) return VX_E_BADARG;
  void* buffer = nullptr;
  std::size_t length = 0;
  bool sectionMissing = false;
  int status = qdr_internal::w32::readModuleSection(qdr_internal::w32::pathToUtf8(modulePath), sectionName, UINT_MAX,
                                                    &buffer, &length, &sectionMissing);
  if (status != VX_OK) return status;
  *data = buffer;
  *size = static_cast<unsigned int>(length);
  return VX_OK;
}

void VX_FreeDataSeg(void** data) {
  if (!data) return;
  std::free(*data);
  *data = nullptr;
}

int VX_FindElfSection(const void* image, std::size_t imageSize, const char* sectionName, std::size_t* offset,
                      std::size_t* size) {
  if ((!image && imageSize > 0) || !offset || !size) return VX_E_BADARG;
  MemorySource source(image, imageSize);
  SectionPlace place{};
  int status = locateSection(source, sectionName, &place);
  if (status != VX_OK) return status;
  *offset = static_cast<std::size_t>(place.offset);
  *size = static_cast<std::size_t>(place.size);
  return VX_OK;
}
