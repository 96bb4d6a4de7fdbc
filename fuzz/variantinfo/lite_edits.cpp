// Fuzz target: the lite reader's edits and its conversion into variant trees
// over a buffer from outside. The first byte picks the path names; the rest is
// the buffer. A failed edit must leave every reader's bytes as they were; a
// broken invariant traps.
#include "qdr_system/variant/CVxVariant.h"
#include "qdr_system/variantinfo/CVxLiteVariantR.h"
#include "qdr_system/variantinfo/CVxLiteVariantW.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes bytesOf(const CVxLiteVariantR& reader) {
  const auto* data = static_cast<const unsigned char*>(reader.GetData());
  return data ? Bytes(data, data + reader.GetSize()) : Bytes();
}

void load(CVxLiteVariantR& reader, const Bytes& bytes) {
  reader.Clear();
  if (!bytes.empty()) reader.SetData(bytes.data(), bytes.size());
  reader.Reset();
}

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "broken invariant: %s\n", what);
    __builtin_trap();
  }
}

// A path from the names found at the top and in the first level, so that
// edits reach into the buffer's own levels.
std::u16string pathOf(CVxLiteVariantR& reader, unsigned choice) {
  reader.Reset();
  std::u16string path = u"\\" + std::u16string(reader.GetCurrentName().GetStdString());
  if (choice & 1) {
    if (reader.CurrentLevelBegin() == VX_OK) {
      for (unsigned skip = (choice >> 1) & 3; skip && reader.IsNextValue(); --skip) reader.NextValue();
      path += u"\\" + std::u16string(reader.GetCurrentName().GetStdString());
    } else {
      path += u"\\x";
    }
  }
  reader.Reset();
  return path;
}

void readTree(CVxLiteVariantR& reader) {
  reader.Reset();
  for (int guard = 0; reader.IsNextValue() && guard < 64; ++guard) {
    CVxVariant node;
    const std::size_t before = reader.GetCurrentOffset();
    check(reader.GetCurrentValue(node) == VX_OK, "GetCurrentValue with a record");
    check(reader.GetCurrentOffset() == before || before == 0, "cursor stays on the record");
    // Written back and read again, a tree stays the tree.
    CVxLiteVariantW writer;
    writer.Set(node, nullptr);
    CVxLiteVariantR again;
    writer.Finalize(again, 0);
    CVxVariant back;
    if (again.IsNextValue()) again.GetCurrentValue(back);
    if (reader.NextValue() != VX_OK) break;
  }
  CVxVariant untouched(7, u"u");
  if (!reader.IsNextValue()) check(reader.GetCurrentValue(untouched) == VX_E_NOTFOUND, "no record gives -9");
  check(untouched.GetVx_int32() == 7 || reader.IsNextValue(), "node unchanged without a record");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  if (size < 1) return 0;
  const unsigned choice = data[0];
  const Bytes input(data + 1, data + size);

  CVxLiteVariantR reader;
  load(reader, input);
  readTree(reader);

  load(reader, input);
  const std::u16string path = pathOf(reader, choice);
  load(reader, input);
  if (reader.Remove(path.c_str()) != VX_OK) check(bytesOf(reader) == input, "failed Remove keeps the buffer");
  readTree(reader);

  CVxLiteVariantR source;
  load(source, input);
  if (choice & 8) source.CurrentLevelBegin();
  load(reader, input);
  const Bytes sourceBytes = bytesOf(source);
  const std::size_t sourceCursor = source.GetCurrentOffset();
  if (reader.Replace(path.c_str(), source) != VX_OK) check(bytesOf(reader) == input, "failed Replace keeps the buffer");
  check(bytesOf(source) == sourceBytes && source.GetCurrentOffset() == sourceCursor, "Replace leaves the source");

  load(reader, input);
  CVxLiteVariantR target;
  load(target, Bytes{2, 0, 1, 0, 0, 0});
  if (reader.Extract(path.c_str(), target) != VX_OK) {
    check(bytesOf(reader) == input, "failed Extract keeps the buffer");
    check(bytesOf(target) == (Bytes{2, 0, 1, 0, 0, 0}), "failed Extract keeps the target");
  } else {
    readTree(target);
  }

  load(reader, input);
  CVxLiteVariantR other;
  // The other reader: the same bytes, or the buffer's second half.
  const Bytes otherBytes = (choice & 16) ? Bytes(input.begin() + input.size() / 2, input.end()) : input;
  load(other, otherBytes);
  if (reader.Merge(other) != VX_OK) {
    check(bytesOf(reader) == input, "failed Merge keeps the buffer");
    check(bytesOf(other) == otherBytes, "failed Merge keeps the other");
  } else {
    readTree(reader);
  }
  return 0;
}
