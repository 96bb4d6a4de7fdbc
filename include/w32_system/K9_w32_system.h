// K9_w32_system.h - every header of the platform layer K9_w32_system.
#pragma once

#include "w32_system/VxPlatformDefs.h"
#include "w32_system/VxDiag.h"
#include "w32_system/VxFormat.h"
#include "w32_system/VxFile.h"
#include "w32_system/VxStorage.h"
#include "w32_system/VxModule.h"
#include "w32_system/VxModuleSections.h"
#include "w32_system/VxResources.h"
#include "w32_system/VxRegistry.h"
#include "w32_system/VxMessageBox.h"
#include "w32_system/VxLocaleTime.h"
#include "w32_system/VxStrings.h"
#include "w32_system/VxTimeCounter.h"
