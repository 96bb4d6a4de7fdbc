// The vector paths of the UTF-8 codecs and of the UTF-16 length scan must
// not load past the caller's text: a load that crosses the end faults when
// the text ends at a page the process may not read, even if its result is
// masked. Each text here ends exactly at such a page.
#include "qdr_system/strings/CVxStringA.h"
#include "qdr_system/strings/CVxStringUtils.h"
#include "qdr_system/strings/CVxStringUtils_testing.h"
#include "qdr_system/strings/CVxStringW.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

// A readable page followed by one that is not; `end()` is the first byte of
// the second.
class GuardedPage {
 public:
  GuardedPage() : m_size(static_cast<std::size_t>(::sysconf(_SC_PAGESIZE))) {
    void* p = ::mmap(nullptr, 2 * m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return;
    m_base = static_cast<char*>(p);
    if (::mprotect(m_base + m_size, m_size, PROT_NONE) != 0) {
      ::munmap(m_base, 2 * m_size);
      m_base = nullptr;
    }
  }
  ~GuardedPage() {
    if (m_base) ::munmap(m_base, 2 * m_size);
  }
  GuardedPage(const GuardedPage&) = delete;
  GuardedPage& operator=(const GuardedPage&) = delete;

  bool ok() const { return m_base != nullptr; }
  char* end() const { return m_base + m_size; }
  // `bytes` copied so that its last byte is the last readable one.
  const char* placeAtEnd(const std::string& bytes) const {
    char* at = end() - bytes.size();
    std::memcpy(at, bytes.data(), bytes.size());
    return at;
  }

 private:
  std::size_t m_size;
  char* m_base = nullptr;
};

// UTF-16 units as the bytes of a host-order array.
std::string unitBytes(const std::u16string& units) {
  return std::string(reinterpret_cast<const char*>(units.data()), units.size() * sizeof(char16_t));
}

}  // namespace

TEST(VectorBounds, CodecsStopAtTheEndOfATextBeforeAGuardPage) {
  const GuardedPage page;
  ASSERT_TRUE(page.ok());
  // Filler kinds that keep each vector path going to the end of the text.
  const std::string narrowFillers[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "a\xC3\xA9"};
  const std::u16string wideFillers[] = {u"a", u"\u00e9", u"\u20ac", u"\xD83D\xDE00", u"a\u00e9"};
  for (const bool baseline : {false, true}) {
    qdr_internal::StringsBaselineVectorsForTest(baseline);
    for (std::size_t length = 0; length <= 100; ++length) {
      for (const std::string& filler : narrowFillers) {
        std::string text;
        while (text.size() < length) text += filler;
        text.resize(length);  // may cut the last sequence
        // Counted: the decoder gets exactly the bytes up to the guard page.
        CVxStringW decoded;
        CVxStringUtils::UTF8toWn(page.placeAtEnd(text), decoded, static_cast<unsigned int>(length));
        CVxStringW expected;
        CVxStringUtils::UTF8toW(text.c_str(), expected);
        EXPECT_EQ(decoded.GetStdString(), expected.GetStdString()) << "baseline " << baseline << " length " << length;
      }
      for (const std::u16string& filler : wideFillers) {
        std::u16string units;
        while (units.size() < length) units += filler;
        units.resize(length);
        // NUL-terminated, the terminator as the last unit before the guard page.
        const auto* text = reinterpret_cast<const char16_t*>(page.placeAtEnd(unitBytes(units + u'\0')));
        CVxStringA utf8, expected;
        CVxStringUtils::WtoUTF8(text, utf8);
        CVxStringUtils::WtoUTF8(units.c_str(), expected);
        EXPECT_EQ(utf8.GetStdString(), expected.GetStdString()) << "baseline " << baseline << " length " << length;
        EXPECT_EQ(CVxStringA::Utf8FromUtf16(text).GetStdString(),
                  CVxStringA::Utf8FromUtf16(units.c_str()).GetStdString());
        EXPECT_EQ(CVxStringA(text).GetStdString(), CVxStringA(units.c_str()).GetStdString());
      }
    }
  }
  qdr_internal::StringsBaselineVectorsForTest(false);
}
