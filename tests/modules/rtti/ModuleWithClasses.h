// ModuleWithClasses.h - a copy of a test module whose class section declares
// the given classes instead of its own, for the registry's tests and
// benchmarks of large catalogs.
//
// The copy gets a new "kes9IDX" section (through binutils' objcopy) with one
// declaration document per name, each ended by a NUL unit as the compiler lays
// them out; the class records are left out, so the copy is for catalog
// updates only and must not be loaded. The version section stays.
#pragma once

// Relative paths: the registry benchmark includes this header too, without
// the tests' include folders.
#include "../../support/OutsideTool.h"
#include "../../support/TempDir.h"

#include <cstdio>
#include <string>
#include <vector>

namespace qdr_test {

inline const char* objcopyPath() {
  for (const char* path : {"/usr/bin/objcopy", "/bin/objcopy"}) {
    if (haveTool(path)) return path;
  }
  return nullptr;
}

// The declaration document of class `name` with one parent interface.
inline std::u16string classDeclaration(const std::string& name) {
  std::u16string doc = u"<variant version=\"1.0\"><";
  doc.append(name.begin(), name.end());
  doc += u" runtype=\"RVxRttiClass\"><m_parent1 runtype=\"CVxStringW\" value=\"IVxRttiProbe\"/>";
  for (int i = 2; i <= 9; ++i) {
    doc += u"<m_parent";
    doc += char16_t(u'0' + i);
    doc += u" runtype=\"CVxStringW\" value=\"\"/>";
  }
  doc += u"</";
  doc.append(name.begin(), name.end());
  doc += u"></variant>";
  doc += u'\0';
  return doc;
}

// Writes `target`: `source` with a class section declaring `names` in order.
// False when objcopy is missing or fails.
inline bool writeModuleWithClasses(const std::string& source, const std::string& target,
                                   const std::vector<std::string>& names) {
  const char* objcopy = objcopyPath();
  if (!objcopy) return false;
  std::u16string section;
  for (const std::string& name : names) section += classDeclaration(name);
  const std::string sectionFile = target + ".kes9IDX";
  writeBytes(sectionFile, section.data(), section.size() * sizeof(char16_t));
  const bool ok = runCommand(std::string(objcopy) + " --remove-section kes9IDX --add-section kes9IDX='" + sectionFile +
                             "' '" + source + "' '" + target + "'")
                      .ok();
  std::remove(sectionFile.c_str());
  return ok;
}

}  // namespace qdr_test
