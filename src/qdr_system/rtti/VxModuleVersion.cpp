// VxModuleVersion.cpp - the library's own version record (section "kes9ID"),
// read by the class registry like every module's: the file version comes from
// the project version, the build marker from NDEBUG.
#include "qdr_system/rtti/VxModuleDeclare.h"

#define QDR_VERSION_TEXT_(x) #x
#define QDR_VERSION_TEXT(x) QDR_VERSION_TEXT_(x)

VX_MODULE_VERSION_RECORD(QDR_VERSION_TEXT(QDR_VERSION_MAJOR) ", " QDR_VERSION_TEXT(
                             QDR_VERSION_MINOR) ", " QDR_VERSION_TEXT(QDR_VERSION_PATCH) ", 0",
                         "0, 0, 0, 0", "Quillon Works", "Copyright (C) Quillon Works", "qdr_system system library",
                         "K9_qdr_system", "K9_qdr_system.dll", "qdr_system")
