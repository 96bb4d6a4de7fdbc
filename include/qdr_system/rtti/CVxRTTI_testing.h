// CVxRTTI_testing.h - what the tests, benchmarks and fuzz targets of the
// class registry use to reset and inspect it. Not installed; hosts have no
// use for it.
#pragma once

#include "qdr_system/rtti/CVxRTTI.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace qdr_internal {

// Points the registry at `folder` (a path ending with "/" is not needed) and
// forgets its state: catalog, file times and the first-lookup flag; then
// reads the cache again, as a newly made registry does. Loaded modules stay.
// Returns the cache load's result.
QDR_API int RttiResetForTest(const char16_t* folder);
// The cache loader over the bytes of a cache file: the registry's catalog
// and file times are replaced by what the bytes give. Returns the load's result.
QDR_API int RttiLoadCacheBytesForTest(const void* bytes, std::size_t size);
// The number of module files whose sections an update read so far.
QDR_API unsigned RttiSectionReadsForTest();
// The file-time map's entries (path and time), in map order.
QDR_API std::vector<std::pair<std::u16string, __int64>> RttiFileTimesForTest();
// A copy of the whole catalog.
QDR_API void RttiCatalogForTest(CVxVariant& out);

}  // namespace qdr_internal
