// ChannelOptics.h - the modality flags and the excitation and emission
// wavelengths of a channel, from the raw metadata of its picture plane.
// Internal to the metadata layer.
#pragma once

#include "jsonmetadata/JsonReading.h"
#include "jsonmetadata/Spectra.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace JsonMetadata {}

namespace qdr_internal::metadata {
using namespace JsonMetadata;  // the layer's own names, as from inside it

// --- modality flags --------------------------------------------------------------

// The named bits of a modality mask, in the order their names are appended.
inline constexpr std::array<std::pair<unsigned, const char*>, 29> kModalityNames{{
    {0, "fluorescence"},
    {1, "brightfield"},
    {4, "phaseContrast"},
    {5, "diContrast"},
    {8, "camera"},
    {9, "laserScanConfocal"},
    {10, "spinningDiskConfocal"},
    {11, "sweptFieldConfocalSlit"},
    {12, "sweptFieldConfocalPinhole"},
    {16, "multiphoton"},
    {21, "spectral"},
    {22, "tulmIF"},
    {23, "tulmNF"},
    {13, "dsdConfocal"},
    {6, "RCM"},
    {7, "VCS"},
    {30, "sora"},
    {18, "liveSR"},
    {14, "SIM"},
    {29, "aux"},
    {17, "TIRF"},
    {20, "pmt"},
    {15, "iSIM"},
    {24, "transmitDetector"},
    {25, "nonDescannedDetector"},
    {26, "virtualFilter"},
    {27, "gaasp"},
    {28, "remainder"},
    {38, "KELDORDetector"},
}};

// Translates an enumerated modality to the bit mask that appendModalityFlags reads. Code 5 gives
// 0x10201, bits 0, 9 and 16: fluorescence, laserScanConfocal and multiphoton. Code 0 and codes
// without a case give 0x101, fluorescence and camera.
inline std::uint64_t modalityMaskFromCode(std::uint32_t code) {
  switch (code) {
    case 1: return 0x102;
    case 2: return 0x201;
    case 3: return 0x401;
    case 4: return 0x801;
    case 5: return 0x10201;
    case 6: return 0x11;
    case 7: return 0x21;
    case 8: return 0x200201;
    case 9: return 0x800201;
    case 10: return 0x400201;
    case 11: return 0x800201;
    case 12: return 0x2000;
    default: return 0x101;
  }
}

// Appends the names of the mask's bits; a mask without either base modality
// (bits 0 and 1) gives one name by the component count.
inline void appendModalityFlags(nlohmann::json& flags, std::uint64_t mask, std::int32_t componentCount) {
  // The early return leaves out the mask's other bits: 0x2000 with three components gives just
  // "brightfield".
  if ((mask & 3u) == 0) {
    flags.push_back(componentCount == 3 ? "brightfield" : "fluorescence");
    return;
  }
  // Names come out in table order, not bit order, and bits without a row (2, 3 and 19, for
  // example) are skipped. The mask has to stay 64 bits wide because the table reaches bit 38.
  for (const auto& [bit, name] : kModalityNames) {
    if ((mask >> bit) & 1u) flags.push_back(name);
  }
}

// --- wavelengths -----------------------------------------------------------------

inline bool hasMember(const nlohmann::json& value, const char* key) { return value.is_object() && value.contains(key); }

inline Spectrum spectrumOf(const nlohmann::json& raw) {
  Spectrum spectrum;
  readSpectrum(spectrum, raw);
  return spectrum;
}

// The fallback 0 matches none of the placements tested below (1, 2, 3, 4 and 6).
inline std::uint32_t placementOf(const nlohmann::json& filter) {
  return readEnumerationMember(filter, "m_ePlacement_u32", 0);
}

// The excitation wavelength of the filter path nearest at or below `emission`.
inline double excitationWavelengthFromFilterPath(double emission, const nlohmann::json& path) {
  // 0.0 stands for "nothing found" in this and the following wavelength functions;
  // setChannelWavelengths tests for it before trying the next source.
  if (!hasMember(path, "m_pFilter_dic")) return 0.0;
  const nlohmann::json& filters = path["m_pFilter_dic"];
  static const nlohmann::json::json_pointer kFirstPoint("/pPoint_dic/Point0_dic/dWavelength_dbl");
  // First pass: a placement 6 filter whose spectrum counts exactly one point decides at once,
  // whatever the emission is. If that point has no stored wavelength the default 0.0 is returned,
  // and the second pass does not run.
  for (const nlohmann::json& filter : filters) {
    if (placementOf(filter) == 6 && hasMember(filter, "m_ExcitationSpectrum_dic")) {
      const nlohmann::json& spectrum = filter["m_ExcitationSpectrum_dic"];
      if (readMember<std::uint32_t>(spectrum, "uiCount_u32", 0) == 1) {
        // nlohmann's own lookup: a "pPoint_dic" array raises its parse error 109.
        const nlohmann::json found = spectrum.value(kFirstPoint, nlohmann::json(0.0));
        return readNumber<double>(found);
      }
    }
  }
  double best = 1e300;
  double result = 0.0;
  const auto consider = [&](double candidate) {
    // The penalty of 10000 ranks candidates above the emission behind those at or below it,
    // without excluding them. For emission 520, 488 scores 32 and 525 scores 10005, so 488 wins;
    // 525 alone would still be taken. With an unknown emission of 0, positive candidates are all
    // penalised and the shortest wins.
    const double distance = std::fabs(candidate - emission) + (candidate > emission ? 10000.0 : 0.0);
    // The strict comparison keeps the earlier filter's candidate on a tie.
    if (distance < best) {
      best = distance;
      result = candidate;
    }
  };
  for (const nlohmann::json& filter : filters) {
    const std::uint32_t placement = placementOf(filter);
    if (!(placement == 1 || placement == 3 || placement == 4) || !hasMember(filter, "m_ExcitationSpectrum_dic"))
      continue;
    const Spectrum spectrum = spectrumOf(filter["m_ExcitationSpectrum_dic"]);
    const std::vector<SpectrumPoint>& p = spectrum.points;
    if (p.empty()) continue;
    // Two points starting with type 2 offer their centre, 470 and 490 giving 480; the type of the
    // second point is not tested here. A spectrum starting with type 4 offers each of its points,
    // and other shapes offer nothing.
    if (p[0].type == 2 && p.size() == 2) {
      consider((p[1].wavelength + p[0].wavelength) * 0.5);
    } else if (p[0].type == 4) {
      for (const SpectrumPoint& point : p) consider(point.wavelength);
    }
  }
  return result;
}

// A two-point band (types 2, 3) or a line with its follower (4, 5).
inline bool isTwoPointBandOrLine(const Spectrum& spectrum) {
  const std::vector<SpectrumPoint>& p = spectrum.points;
  return p.size() == 2 && ((p[0].type == 2 && p[1].type == 3) || (p[0].type == 4 && p[1].type == 5));
}

// The band's centre or the line of such a spectrum.
inline double twoPointWavelength(const Spectrum& spectrum) {
  // Requires a spectrum that isTwoPointBandOrLine accepted, since p[0] and p[1] are read without a
  // size check. A band from 500 to 550 gives 525.
  const std::vector<SpectrumPoint>& p = spectrum.points;
  return p[0].type == 2 ? (p[1].wavelength + p[0].wavelength) * 0.5 : p[0].wavelength;
}

// Returns 0.0 when spectrumRange reports no range, which lets callers use "> 0.0" as the test for
// a usable spectrum.
inline double rangeCentre(const Spectrum& spectrum) {
  double low = 0.0, high = 0.0;
  return spectrumRange(spectrum, low, high) ? (low + high) * 0.5 : 0.0;
}

// The emission wavelength that passes the filter path.
inline double emissionWavelengthThroughFilterPath(const nlohmann::json& path) {
  if (!hasMember(path, "m_pFilter_dic")) return 0.0;
  const nlohmann::json& filters = path["m_pFilter_dic"];
  // Parallel vectors: emission[k] belongs to placements[k]. Filters without an emission spectrum
  // are left out of both, so k is not the filter's index in the path.
  std::vector<Spectrum> emission;
  std::vector<std::uint32_t> placements;
  for (const nlohmann::json& filter : filters) {
    const std::uint32_t placement = placementOf(filter);
    if (hasMember(filter, "m_EmissionSpectrum_dic")) {
      emission.push_back(spectrumOf(filter["m_EmissionSpectrum_dic"]));
      placements.push_back(placement);
    }
  }
  const std::size_t n = emission.size();
  const auto onePoint = [&](std::size_t k) { return emission[k].points.size() == 1; };
  // From here the rules run from strongest to weakest, each with its own pass over the filters, so
  // a later filter that meets a stronger rule beats an earlier one that meets a weaker rule.
  // Merging the loops would change the result.
  for (std::size_t k = 0; k < n; ++k)
    if (placements[k] == 6 && onePoint(k)) return emission[k].points[0].wavelength;
  for (std::size_t k = 0; k < n; ++k)
    if (placements[k] == 2 && onePoint(k)) return emission[k].points[0].wavelength;
  // Takes the first filter of the given placement with a two-point band or line. On false,
  // wavelength is untouched.
  const auto twoPoints = [&](std::uint32_t placement, double& wavelength) {
    for (std::size_t k = 0; k < n; ++k) {
      if (placements[k] == placement && isTwoPointBandOrLine(emission[k])) {
        wavelength = twoPointWavelength(emission[k]);
        return true;
      }
    }
    return false;
  };
  double found = 0.0;
  if (twoPoints(2, found)) return found;
  // A single point at placement 3 counts only with a range centre above 0, a condition the single
  // points at placements 6 and 2 do not have.
  for (std::size_t k = 0; k < n; ++k)
    if (placements[k] == 3 && onePoint(k) && rangeCentre(emission[k]) > 0.0) return emission[k].points[0].wavelength;
  if (twoPoints(3, found)) return found;
  std::vector<Spectrum> excitation;
  for (const nlohmann::json& filter : filters) {
    if (hasMember(filter, "m_ExcitationSpectrum_dic"))
      excitation.push_back(spectrumOf(filter["m_ExcitationSpectrum_dic"]));
  }
  // No single filter decided, so the spectra are combined: x gathers the excitation side and y the
  // emission side.
  Spectrum x;
  Spectrum y;
  for (std::size_t k = 0; k < n; ++k) {
    if (k < excitation.size() && !excitation[k].points.empty()) combineSpectraWithGap(x, excitation[k]);
    if (!emission[k].points.empty() && rangeCentre(emission[k]) > 0.0) combineSpectraWithGap(y, emission[k]);
  }
  const std::vector<SpectrumPoint>& xp = x.points;
  const std::vector<SpectrumPoint>& yp = y.points;
  // Finds the first band end (type 3) or line (type 4) on the excitation side; the emission is
  // then sought strictly above that wavelength.
  std::size_t i = 0;
  while (i < xp.size() && !(xp[i].type == 3 || xp[i].type == 4)) ++i;
  if (i < xp.size() && !yp.empty()) {
    for (std::size_t j = 0; j < yp.size(); ++j) {
      // With an excitation band ending at 490 and an emission band from 500 to 550, the point at
      // 500 is the first start above 490, and the result is 525. A line is returned as it is, and
      // so is a band start with no point after it.
      if ((yp[j].type == 2 || yp[j].type == 4) && yp[j].wavelength > xp[i].wavelength) {
        if (yp[j].type == 4) return yp[j].wavelength;
        return j + 1 < yp.size() ? (yp[j + 1].wavelength + yp[j].wavelength) * 0.5 : yp[j].wavelength;
      }
    }
  }
  if (yp.empty()) return 0.0;
  // Reached when no emission band or line begins above the excitation, or when x has no band end
  // or line. The start of y then decides alone: its first point for type 1 or 4, else the mean of
  // the first two points.
  if (yp[0].type == 1 || yp[0].type == 4) return yp[0].wavelength;
  if (yp.size() >= 2) return (yp[0].wavelength + yp[1].wavelength) * 0.5;
  return 0.0;
}

// Sets "excitationLambdaNm" and "emissionLambdaNm" (when above 0) of the
// channel object from the plane's probe spectra, its filter path, or for an
// RGB plane the fixed emission of the channel index.
inline void setChannelWavelengths(nlohmann::json& channel, const nlohmann::json& plane, std::int32_t index) {
  static const nlohmann::json::json_pointer kCount("/uiCompCount_u32");
  const auto components = readPointer<std::int32_t>(plane, kCount, 1);
  double emission = 0.0;
  double excitation = 0.0;
  const bool hasProbe = hasMember(plane, "pFluorescentProbe_dic");
  // Without a probe the reference is bound to the plane merely to have an object to refer to; each
  // use of probe is guarded by hasProbe.
  const nlohmann::json& probe = hasProbe ? plane["pFluorescentProbe_dic"] : plane;
  const bool hasPath = hasMember(plane, "pFilterPath_dic");
  if (components == 3) {
    static const std::array<double, 3> kRgbEmission{420.0, 515.0, 590.0};
    // Index 1 gives 515. An index outside 0 to 2 gives 0.0, which leaves the emission member out.
    emission = index >= 0 && index < 3 ? kRgbEmission[static_cast<std::size_t>(index)] : 0.0;
    if (hasProbe && hasMember(probe, "m_ExcitationSpectrum_dic"))
      excitation = spectrumWavelength(spectrumOf(probe["m_ExcitationSpectrum_dic"]));
    // The sources are tried in order: probe, filter path, then the emission itself. Channel 1
    // without probe and path therefore gets 515 for both wavelengths.
    if (excitation == 0.0) {
      if (hasPath) excitation = excitationWavelengthFromFilterPath(emission, plane["pFilterPath_dic"]);
      if (excitation == 0.0) excitation = emission;
    }
  } else {
    if (hasProbe) {
      if (hasMember(probe, "m_ExcitationSpectrum_dic"))
        excitation = spectrumWavelength(spectrumOf(probe["m_ExcitationSpectrum_dic"]));
      if (hasMember(probe, "m_EmissionSpectrum_dic"))
        emission = spectrumWavelength(spectrumOf(probe["m_EmissionSpectrum_dic"]));
    }
    // The emission has to be settled before the excitation, because the filter path search
    // measures its candidates against it.
    if (emission == 0.0 && hasPath) emission = emissionWavelengthThroughFilterPath(plane["pFilterPath_dic"]);
    if (excitation == 0.0 && hasPath)
      excitation = excitationWavelengthFromFilterPath(emission, plane["pFilterPath_dic"]);
  }
  if (emission > 0.0) channel["emissionLambdaNm"] = emission;
  if (excitation > 0.0) channel["excitationLambdaNm"] = excitation;
}

}  // namespace qdr_internal::metadata
