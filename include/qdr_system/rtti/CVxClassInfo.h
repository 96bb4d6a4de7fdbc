// CVxClassInfo.h - the static record of one registry class and the source
// location handed to every creator.
//
// A class record names the class, the size of one object, its creator (the
// exported C function "VX_ConstructorFor" + class name) and up to nine
// interfaces the class offers. Records and the texts they point to are static
// data of the declaring module: nobody frees them, and they live as long as
// that module. Plain data: copies copy the pointers.
#pragma once

#include "qdr_system/core/VxDefs.h"

class IVxInterface;

// A creator: takes the caller's source file and line, returns the new object's
// IVxInterface view holding one reference, or null when allocation fails.
using PFN_VxObjectConstructor = IVxInterface* (*)(const char* sourceFile, unsigned line);

class QDR_API CVxClassInfo {
 public:
  static constexpr int kParentCount = 9;

  // The class name, the nine parent-interface names (null where the class
  // offers fewer), the object size in bytes and the creator.
  constexpr CVxClassInfo(const char* className, const char* parent1, const char* parent2, const char* parent3,
                         const char* parent4, const char* parent5, const char* parent6, const char* parent7,
                         const char* parent8, const char* parent9, int objectSize, PFN_VxObjectConstructor creator)
      : m_pszClassName(className), m_iObjectSize(objectSize), m_pfnCreator(creator), m_pszParent{parent1, parent2,
                                                                                                 parent3, parent4,
                                                                                                 parent5, parent6,
                                                                                                 parent7, parent8,
                                                                                                 parent9} {}
  constexpr CVxClassInfo(const CVxClassInfo&) = default;
  constexpr CVxClassInfo(CVxClassInfo&&) = default;
  // Both assignments copy all twelve fields.
  constexpr CVxClassInfo& operator=(const CVxClassInfo&) = default;
  constexpr CVxClassInfo& operator=(CVxClassInfo&&) = default;

  const char* m_pszClassName;
  int m_iObjectSize;
  PFN_VxObjectConstructor m_pfnCreator;
  const char* m_pszParent[kParentCount];
};

// The record's layout is part of the module section that declares the class:
// name pointer, 32-bit size and padding, creator, nine parent pointers.
static_assert(sizeof(CVxClassInfo) == 96, "CVxClassInfo must keep its 96-byte layout");

// A source location: the file and line that a creator receives.
struct QDR_API SVxFileLine {
  constexpr SVxFileLine(const char* file, unsigned line) : m_pszFile(file), m_uiLine(line) {}

  const char* m_pszFile;
  unsigned m_uiLine;
};
