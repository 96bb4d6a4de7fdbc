// VxModuleDeclare.h - how a module of the family declares its classes, its
// version record and its creators to the class registry.
//
// The registry learns a module's classes without loading it: it reads two
// named data sections of the module file (CVxRTTI.h). A module declares
//
//   // in the class (the class derives from its interfaces and virtually
//   // from CVxClass, and has a default constructor):
//   class CMyViewer : public IVxViewer, public virtual CVxClass {
//     VX_DECLARE_CLASS(CMyViewer)
//     ...
//   };
//
//   // in one source file of the module:
//   VX_IMPLEMENT_CLASS(CMyViewer, IVxViewer, IVxPrintable)   // up to 9 interfaces
//   VX_CLASS_PRIORITY(CMyViewer, "5")                        // optional
//   VX_CLASS_DESCRIPTION(CMyViewer, 2, "Viewer", "My image viewer")  // optional
//   VX_MODULE_VERSION_RECORD("2, 1, 0, 7", "0, 0, 0, 0", "Maker", "(c) Maker", "Viewer plug-in",
//                            "myviewer", "qdr_myviewer.dll", "My product")
//
// VX_IMPLEMENT_CLASS puts the class's declaration document (the statics
// sm_classWcs<Class>) and its class record (sm_class<Class>) into section
// "kes9IDX", implements GetCVxClassInfo and QueryInterface (exact,
// case-sensitive interface names; one reference added) and exports the
// creator "VX_ConstructorFor<Class>" with C linkage. The version record puts
// the 13 documents of section "kes9ID" into the module; its build marker is
// "NDEBUG" when the module is compiled with NDEBUG, else "DEBUG" (or the
// marker VX_MODULE_BUILD_MARKER the build defines).
//
// What a module must know:
// - Texts given to these macros are narrow string literals placed inside XML
//   attribute values: they must not hold '"', '<' or '&'. A version slot holds
//   at most 255 units of text (a longer one does not compile).
// - The module file's name must match one of the registry's patterns
//   ("qdr*.dll", "k9*.dll", "h7*.dll", "kvg*.dll", "CorvusCg*.exe") and the
//   file must lie in the library's folder.
// - A module has one version record; use each class macro once per class.
#pragma once

#include "qdr_system/rtti/CVxClass.h"
#include "qdr_system/rtti/CVxClassInfo.h"
#include "qdr_system/rtti/IVxInterface.h"

#include <cstring>

// Section attributes of the declarations. Both sections hold writable data
// (class records carry relocated pointers), so every piece placed there is
// non-const.
#define VX_SECTION_CLASSES __attribute__((section("kes9IDX"), used))
#define VX_SECTION_VERSION __attribute__((section("kes9ID"), used))

// The build marker of the compiling module. The build may give it (the CMake
// function qdr_add_module gives the library's own, whatever the module's
// flags); otherwise it follows NDEBUG.
#ifndef VX_MODULE_BUILD_MARKER
#ifdef NDEBUG
#define VX_MODULE_BUILD_MARKER "NDEBUG"
#else
#define VX_MODULE_BUILD_MARKER "DEBUG"
#endif
#endif

namespace qdr_internal {

// A record's parent name, or null for an interface slot the class leaves free.
constexpr const char* parentOrNull(const char* name) { return name && name[0] ? name : nullptr; }

// QueryInterface by the names of the class record: one reference added for a
// name the class offers.
template <class Class>
IVxInterface* queryByRecord(Class* self, const CVxClassInfo& record, const char* interfaceName) {
  if (!interfaceName) return nullptr;
  for (const char* parent : record.m_pszParent) {
    if (parent && std::strcmp(parent, interfaceName) == 0) {
      self->AddRef();
      return static_cast<IVxInterface*>(self);
    }
  }
  return nullptr;
}

}  // namespace qdr_internal

// --- class declarations ---------------------------------------------------------

// Inside the class body: the statics and the object-model members.
#define VX_DECLARE_CLASS(Class)                                     \
 public:                                                            \
  CVxClass* GetClass() override { return this; }                    \
  CVxClassInfo* GetCVxClassInfo() const override;                   \
  IVxInterface* QueryInterface(const char* interfaceName) override; \
  static CVxClassInfo sm_class##Class;                              \
  static char16_t sm_classWcs##Class[];

// The parents, the declaration text and the class record keep their rows.
// clang-format off
// The text of one "m_parentN" element.
#define VX_DECL_PARENT_(n, name) u"<m_parent" #n " runtype=\"CVxStringW\" value=\"" #name "\"/>"
#define VX_DECL_PARENTS_(p1, p2, p3, p4, p5, p6, p7, p8, p9, ...)                                           \
  VX_DECL_PARENT_(1, p1) VX_DECL_PARENT_(2, p2) VX_DECL_PARENT_(3, p3) VX_DECL_PARENT_(4, p4)               \
  VX_DECL_PARENT_(5, p5) VX_DECL_PARENT_(6, p6) VX_DECL_PARENT_(7, p7) VX_DECL_PARENT_(8, p8)               \
  VX_DECL_PARENT_(9, p9)
#define VX_DECL_PARENT_NAMES_(p1, p2, p3, p4, p5, p6, p7, p8, p9, ...)                                      \
  qdr_internal::parentOrNull(#p1), qdr_internal::parentOrNull(#p2), qdr_internal::parentOrNull(#p3),        \
  qdr_internal::parentOrNull(#p4), qdr_internal::parentOrNull(#p5), qdr_internal::parentOrNull(#p6),        \
  qdr_internal::parentOrNull(#p7), qdr_internal::parentOrNull(#p8), qdr_internal::parentOrNull(#p9)

// The declaration document of a class with the given interfaces (identifiers,
// at most nine), followed by NUL units.
#define VX_CLASS_DECLARATION_TEXT(Class, ...)                                                               \
  u"<variant version=\"1.0\"><" #Class " runtype=\"RVxRttiClass\">"                                         \
  VX_DECL_PARENTS_(__VA_ARGS__, , , , , , , , , ) u"</" #Class "></variant>\0\0\0\0\0\0\0"

// In one source file of the module: the statics in section "kes9IDX", the
// object-model members and the exported creator.
#define VX_IMPLEMENT_CLASS(Class, ...)                                                                      \
  extern "C" __attribute__((visibility("default"))) IVxInterface* VX_ConstructorFor##Class(const char*,     \
                                                                                           unsigned);       \
  VX_SECTION_CLASSES char16_t Class::sm_classWcs##Class[] = VX_CLASS_DECLARATION_TEXT(Class, __VA_ARGS__);  \
  VX_SECTION_CLASSES CVxClassInfo Class::sm_class##Class(#Class, VX_DECL_PARENT_NAMES_(__VA_ARGS__, , , , , \
                                                                                         , , , , ),         \
                                                         static_cast<int>(sizeof(Class)),                   \
                                                         &VX_ConstructorFor##Class);                        \
  CVxClassInfo* Class::GetCVxClassInfo() const { return &sm_class##Class; }                                 \
  IVxInterface* Class::QueryInterface(const char* interfaceName) {                                          \
    return qdr_internal::queryByRecord(this, sm_class##Class, interfaceName);                               \
  }                                                                                                         \
  extern "C" __attribute__((visibility("default"))) IVxInterface* VX_ConstructorFor##Class(                 \
      const char* sourceFile, unsigned line) {                                                              \
    Class* object = new (sourceFile, line) Class();                                                         \
    return object ? static_cast<IVxInterface*>(object) : nullptr;                                           \
  }
// clang-format on

// --- further records of a class ---------------------------------------------------

// Any further document about a class: `elementText` is the element of the
// record (named after the class), without the <variant> framing.
#define VX_CLASS_DOCUMENT(Id, elementText) \
  VX_SECTION_CLASSES char16_t Id[] = u"<variant version=\"1.0\">" elementText u"</variant>\0\0\0\0";

// The priority that orders the catalog (a text; entries without one come
// first, then descending text order: "9" before "10", "b" before "a").
#define VX_CLASS_PRIORITY(Class, priorityText)                                                                      \
  VX_CLASS_DOCUMENT(vx_classPriority_##Class, u"<" #Class                                                           \
                                              " runtype=\"CVxListVariant\"><m_RTTIpriority runtype=\"CVxStringW\" " \
                                              u"value=\"" priorityText "\"/></" #Class ">")

// A descriptive "RVxRttiClassDesc" record (version number, short and full name).
#define VX_CLASS_DESCRIPTION(Class, version, shortName, fullName)                                                 \
  VX_CLASS_DOCUMENT(vx_classDescription_##Class,                                                                  \
                    u"<" #Class " runtype=\"RVxRttiClassDesc\"><m_version runtype=\"vx_int32\" value=\"" #version \
                    "\"/><m_shortName runtype=\"CVxStringW\" value=\"" shortName                                  \
                    "\"/><m_fullName runtype=\"CVxStringW\" value=\"" fullName "\"/></" #Class ">")

// --- the version record -------------------------------------------------------------

#define VX_VERSION_SLOT_(key, value) u"<variant version=\"1.0\"><" #key " value=\"" value "\"/></variant>"

// The 13 slots of 256 units of section "kes9ID", with an explicit build
// marker ("NDEBUG" or "DEBUG").
#define VX_MODULE_VERSION_RECORD_EX(buildMarker, fileVersion, productVersion, company, copyright, description, \
                                    internalName, originalFileName, productName)                               \
  extern "C" {                                                                                                 \
  __attribute__((visibility("hidden"))) VX_SECTION_VERSION char16_t vx_moduleVersionRecord[13][256] = {        \
      VX_VERSION_SLOT_(VX_GLOB_FILEVERSION_WCS, fileVersion),                                                  \
      VX_VERSION_SLOT_(VX_GLOB_PRODUCTVERSION_WCS, productVersion),                                            \
      VX_VERSION_SLOT_(VX_GLOB_COMPANYNAME, company),                                                          \
      VX_VERSION_SLOT_(VX_GLOB_COPYRIGHT, copyright),                                                          \
      VX_VERSION_SLOT_(VX_GLOB_TRADEMARKS, ""),                                                                \
      VX_VERSION_SLOT_(VX_LOCAL_COMMENTS, "comments..."),                                                      \
      VX_VERSION_SLOT_(VX_LOCAL_FILEDESCRIPTION, description),                                                 \
      VX_VERSION_SLOT_(VX_LOCAL_INTERNALNAME, internalName),                                                   \
      VX_VERSION_SLOT_(VX_LOCAL_ORIGINALFILENAME, originalFileName),                                           \
      VX_VERSION_SLOT_(VX_LOCAL_PRODUCTNAME, productName),                                                     \
      VX_VERSION_SLOT_(VX_LOCAL_PRIVATEBUILD, "1"),                                                            \
      VX_VERSION_SLOT_(VX_LOCAL_SPECIALBUILD, "1"),                                                            \
      u"<variant version=\"1.0\"><" buildMarker "/></variant>"};                                               \
  }

// The version record with the compiling module's build marker.
#define VX_MODULE_VERSION_RECORD(fileVersion, productVersion, company, copyright, description, internalName,        \
                                 originalFileName, productName)                                                     \
  VX_MODULE_VERSION_RECORD_EX(VX_MODULE_BUILD_MARKER, fileVersion, productVersion, company, copyright, description, \
                              internalName, originalFileName, productName)
