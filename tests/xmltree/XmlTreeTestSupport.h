// XmlTreeTestSupport.h - small helpers shared by the XML document tests.
#pragma once

#include "DiagCapture.h"
#include "RunCommand.h"
#include "TempDir.h"

#include "qdr_system/xmltree/CVxXMLNode.h"
#include "qdr_system/xmltree/CVxXMLTree.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace xmltree_test {

inline std::u16string u16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

inline std::string utf8(const CVxStringW& text) { return qdr_test::toUtf8(text.GetView()); }

// The document's text form without declaration, in one line or laid out.
inline std::u16string textForm(CVxXMLTree& tree, bool pretty = false, bool indent = false) {
  tree.SetUseXMLHeader(false);
  tree.SetPrettyXML(pretty);
  CVxStringW out;
  tree.GetValue(out, indent, false);
  return std::u16string(out.GetView());
}

// Parses UTF-16 text; the result code of SetValue.
inline int parse(CVxXMLTree& tree, const std::u16string& text, bool trim = true) {
  return tree.SetValue(CVxStringW(text), trim);
}

inline int parseBytes(CVxXMLTree& tree, std::string bytes, bool trim = true) {
  return tree.SetValue(bytes.data(), bytes.size(), trim);
}

using qdr_test::readText;
using qdr_test::writeText;

// The element children's names of a node, for compact checks.
inline std::vector<std::u16string> childNames(const CVxXMLNode& node) {
  std::vector<std::u16string> names;
  for (CVxXMLNode* child = node.FirstChild(); child; child = child->Sibling())
    names.emplace_back(child->NodeType() == CVxXMLNodeElement ? child->TagName().GetView()
                                                              : u"#" + std::u16string(child->Text().GetView()));
  return names;
}

// A line of /proc/self/status in kB; -1 when it cannot be read.
inline std::int64_t statusKb(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, key.size() + 1, key + ":") == 0) return std::stoll(line.substr(key.size() + 1));
  return -1;
}

// How far the resident size peaks above its level before `work` (bytes), the
// peak being reset first through /proc/self/clear_refs; -1 where that is not
// possible.
template <class Work>
std::int64_t peakGrowth(Work&& work) {
  {
    std::ofstream reset("/proc/self/clear_refs");
    if (!reset) return -1;
    reset << "5";
  }
  const std::int64_t before = statusKb("VmRSS");
  if (before < 0 || statusKb("VmHWM") > before + 1024) return -1;  // the reset did not take
  work();
  return (statusKb("VmHWM") - before) * 1024;
}

// The shortest of a few runs of `work`, in seconds: time ratios of two such
// figures from the same run say how a cost grows, whatever the machine's load.
template <class Work>
double bestSeconds(Work&& work, int rounds = 3) {
  double best = 1e30;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace xmltree_test
