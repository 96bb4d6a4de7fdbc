// Spectra.h - light spectra of probes and filters, read from raw metadata, and
// the operations with which channel wavelengths are found: peak, wavelength,
// range and the overlap of two spectra. Internal to the metadata layer.
#pragma once

#include "jsonmetadata/JsonReading.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <vector>

namespace JsonMetadata {}

namespace qdr_internal::metadata {
using namespace JsonMetadata;  // the layer's own names, as from inside it

struct SpectrumPoint {
  double tValue = 0.0;      // height of the curve; the point's weight
  double wavelength = 0.0;  // nm
  std::uint32_t type = 0;   // 1 inside a band, 2 band start, 3 band end, 4 line, 5 after a line
};

// Copied and assigned by value.
struct Spectrum {
  bool bPoints = false;  // true: samples of a curve; false: band edges and lines
  std::vector<SpectrumPoint> points;
};

// An enumeration member (a point type, a placement): numbers only, as
// nlohmann reads enumerations; a boolean raises 302.
inline std::uint32_t readEnumeration(const nlohmann::json& value) {
  if (value.is_boolean()) throw nlohmann::json::type_error::create(302, "type must be number, but is boolean", &value);
  return readNumber<std::uint32_t>(value);
}

inline std::uint32_t readEnumerationMember(const nlohmann::json& object, const char* key, std::uint32_t fallback) {
  const nlohmann::json* found = findMember(object, key);
  return found ? readEnumeration(*found) : fallback;
}

inline bool readFlagMember(const nlohmann::json& object, const char* key, bool fallback) {
  const nlohmann::json* found = findMember(object, key);
  return found ? found->get<bool>() : fallback;
}

// Fills the spectrum from a raw spectrum object; 306 for a value or point that
// is not an object, 302 for members of the wrong kind (the points appended
// before stay).
inline void readSpectrum(Spectrum& spectrum, const nlohmann::json& raw) {
  spectrum.bPoints = readFlagMember(raw, "bPoints_bol", false);
  spectrum.points.clear();
  const nlohmann::json* items = findMember(raw, "pPoint_dic");
  if (!items) return;
  for (const nlohmann::json& item : *items) {
    SpectrumPoint point;
    point.tValue = readMember<double>(item, "dTValue_dbl", 0.0);
    point.type = readEnumerationMember(item, "eType_u32", 0);
    point.wavelength = readMember<double>(item, "dWavelength_dbl", 0.0);
    spectrum.points.push_back(point);
  }
}

// The first band or line (edges), or the peak with its half-maximum edges (a
// curve; the centre is written even when the edges are not found).
inline bool findSpectrumPeak(const Spectrum& spectrum, double& centre, double& low, double& high) {
  const std::vector<SpectrumPoint>& p = spectrum.points;
  if (p.empty()) return false;
  if (!spectrum.bPoints) {
    for (std::size_t i = 0; i < p.size();) {
      if (p[i].type == 2) {
        if (i + 1 < p.size() && p[i + 1].type == 3) {
          centre = (p[i + 1].wavelength + p[i].wavelength) * 0.5;
          low = p[i].wavelength;
          high = p[i + 1].wavelength;
          return true;
        }
        i += 2;  // the point after an unmatched start is not examined
      } else if (p[i].type == 4) {
        centre = low = high = p[i].wavelength;
        return true;
      } else {
        ++i;
      }
    }
    return false;
  }
  std::size_t m = 0;
  for (std::size_t i = 1; i < p.size(); ++i) {
    if (p[i].tValue > p[m].tValue) m = i;
  }
  const double maximum = p[m].tValue;
  std::size_t e = m;
  while (e + 1 < p.size() && p[e + 1].tValue == maximum) ++e;
  centre = (p[m].wavelength + p[e].wavelength) * 0.5;
  const double half = maximum * 0.5;
  std::size_t r = e;
  while (r < p.size() && !(p[r].tValue < half)) ++r;
  std::size_t l = m + 1;  // one past the candidate, so that the walk can reach index 0
  while (l > 0 && !(p[l - 1].tValue < half)) --l;
  if (r == p.size() || l == 0) return false;
  low = p[l - 1].wavelength;
  high = p[r].wavelength;
  return true;
}

// The centre of the peak, a single point's wavelength, or the weighted mean
// rounded half up; 0.0 when there is none. A mean outside [0, 2^32) gives 0.0.
inline double spectrumWavelength(const Spectrum& spectrum) {
  double centre = 0.0, low = 0.0, high = 0.0;
  if (findSpectrumPeak(spectrum, centre, low, high)) return centre;
  if (spectrum.points.size() == 1) return spectrum.points[0].wavelength;
  if (spectrum.points.empty()) return 0.0;
  double sum = 0.0, weighted = 0.0;
  for (const SpectrumPoint& point : spectrum.points) {
    sum += point.tValue;
    weighted += point.tValue * point.wavelength;
  }
  if (!(sum > 0.0)) return 0.0;
  const double rounded = weighted / sum + 0.5;
  if (!(rounded >= 0.0 && rounded < 4294967296.0)) return 0.0;
  return std::trunc(rounded);
}

inline bool spectrumRange(const Spectrum& spectrum, double& low, double& high) {
  if (spectrum.points.empty()) return false;
  const SpectrumPoint& first = spectrum.points.front();
  const SpectrumPoint& last = spectrum.points.back();
  low = first.wavelength;
  high = last.wavelength;
  if (!spectrum.bPoints) {
    if (first.type == 2 || first.type == 4) low -= 1.0;
    if (last.type == 3 || last.type == 4) high += 1.0;
  }
  return true;
}

namespace spectrum_detail {
inline bool isEnd(const SpectrumPoint& p) { return p.type == 3 || p.type == 4; }
inline bool isStart(const SpectrumPoint& p) { return p.type == 2 || p.type == 4; }
inline void keepSmallerGap(double* measured, double gap) {
  if (gap < *measured || *measured < 0.0) *measured = gap;
}
}  // namespace spectrum_detail

// `first` becomes the overlap of both spectra (edges and lines), closing a gap
// of up to `gap` nm; with `measured` (negative on entry) the smallest gap seen
// is stored and `first` is replaced only when something overlapped.
inline Spectrum& combineSpectra(Spectrum& first, Spectrum second, double gap, double* measured) {
  using namespace spectrum_detail;
  if (first.points.empty()) {
    first = second;
    if (measured) *measured = 0.0;
    return first;
  }
  if (second.points.empty()) return first;
  Spectrum c = first;
  std::vector<SpectrumPoint>& a = c.points;
  std::vector<SpectrumPoint>& b = second.points;
  Spectrum result;
  std::size_t i = 0, j = 0;
  bool inA = a[0].type == 3;
  bool inB = b[0].type == 3;
  while (j < b.size()) {
    const double wa = a[i].wavelength;
    const double wb = b[j].wavelength;
    if (measured) {
      if (wb > wa && isEnd(a[i]) && isStart(b[j])) keepSmallerGap(measured, wb - wa);
      if (wa > wb && isEnd(b[j]) && isStart(a[i])) keepSmallerGap(measured, wa - wb);
    }
    if (gap > 0.0) {
      if (wb > wa && isEnd(a[i]) && isStart(b[j]) && wb - wa <= gap) b[j].wavelength = wa - 1.0;
      const double moved = b[j].wavelength;
      if (wa > moved && isEnd(b[j]) && isStart(a[i]) && wa - moved <= gap) a[i].wavelength = moved - 1.0;
    }
    const bool fromA = b[j].wavelength > a[i].wavelength || (b[j].wavelength == a[i].wavelength && b[j].type == 3);
    SpectrumPoint chosen = fromA ? a[i] : b[j];
    bool& own = fromA ? inA : inB;
    const bool other = fromA ? inB : inA;
    std::size_t& ownIndex = fromA ? i : j;
    const std::size_t ownCount = fromA ? a.size() : b.size();
    if (other && gap > 0.0) chosen.wavelength += gap;
    if (chosen.type >= 1 && chosen.type <= 4 && other) {
      result.points.push_back(chosen);
      if (measured) *measured = 0.0;
    }
    if (chosen.type == 1) {
      own = ownIndex + 1 < ownCount;
    } else if (chosen.type == 2) {
      own = true;
    } else if (chosen.type == 3) {
      own = false;
    }
    ++ownIndex;
    if (i >= a.size()) break;
  }
  if (!measured || *measured == 0.0) first = std::move(result);
  return first;
}

// The overlap; for spectra that do not overlap, the narrow piece where they
// come closest.
inline Spectrum& combineSpectraWithGap(Spectrum& first, const Spectrum& second) {
  double measured = -1.0;
  Spectrum trial = first;
  combineSpectra(trial, second, 0.0, &measured);
  if (measured > 0.0) return combineSpectra(first, second, measured, nullptr);
  first = std::move(trial);
  return first;
}

}  // namespace qdr_internal::metadata
