// MetadataInternals_testing.h - the internal helpers of the metadata layer
// that its tests call directly: the readers of JSON values (numbers with
// their clamping, the depth check), the mapping helpers with their predicates
// and converters, the spectra and the channel optics (modality flags,
// wavelengths). All are header-only; the tests reach them through this header
// alone.
#pragma once

#include "jsonmetadata/ChannelOptics.h"
#include "jsonmetadata/JsonReading.h"
#include "jsonmetadata/MappingHelpers.h"
#include "jsonmetadata/Spectra.h"
