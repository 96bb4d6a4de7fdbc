// Spectra, modality flags and channel wavelengths.
#include "MetadataTestSupport.h"
#include "jsonmetadata/MetadataInternals_testing.h"

#include <cmath>

using namespace metadata_test;
using namespace qdr_internal::metadata;

namespace {

// Edges and lines: (type, wavelength) pairs.
Spectrum edges(std::initializer_list<std::pair<std::uint32_t, double>> points) {
  Spectrum s;
  for (const auto& [type, wavelength] : points) s.points.push_back({0.0, wavelength, type});
  return s;
}

// Builds a sampled curve: bPoints is set, and the points get type 1 at start, start + step and so
// on. curve({1, 3}, 400, 10) holds 1 at 400 and 3 at 410.
Spectrum curve(std::initializer_list<double> values, double start, double step) {
  Spectrum s;
  s.bPoints = true;
  double w = start;
  for (double v : values) {
    s.points.push_back({v, w, 1});
    w += step;
  }
  return s;
}

std::vector<std::pair<std::uint32_t, double>> pointsOf(const Spectrum& s) {
  std::vector<std::pair<std::uint32_t, double>> out;
  for (const SpectrumPoint& p : s.points) out.emplace_back(p.type, p.wavelength);
  return out;
}

// The raw spectrum object of edges.
json rawEdges(std::initializer_list<std::pair<std::uint32_t, double>> points) {
  json raw = {{"bPoints_bol", false}, {"uiCount_u32", points.size()}};
  int i = 0;
  // nlohmann's default object sorts its keys as text, so Point10_dic would come before Point2_dic;
  // the lists in this test have at most two points and keep their order.
  for (const auto& [type, wavelength] : points)
    raw["pPoint_dic"]["Point" + std::to_string(i++) + "_dic"] = {{"eType_u32", type}, {"dWavelength_dbl", wavelength}};
  return raw;
}

TEST(MetadataSpectra, ReadPeaksWavelengthsAndRanges) {
  Spectrum s;
  readSpectrum(s, {{"bPoints_bol", true}});
  EXPECT_TRUE(s.bPoints);
  EXPECT_TRUE(s.points.empty());
  EXPECT_EQ(spectrumWavelength(s), 0.0);
  double low = -1, high = -1, centre = -1;
  EXPECT_FALSE(spectrumRange(s, low, high));

  readSpectrum(s, rawEdges({{2, 500}, {3, 520}}));
  EXPECT_TRUE(findSpectrumPeak(s, centre, low, high));
  EXPECT_EQ(centre, 510);
  EXPECT_EQ(low, 500);
  EXPECT_EQ(high, 520);
  // The range reaches 1 nm further on both sides than the peak's edges: 500 - 1 = 499 and 520 + 1
  // = 521.
  EXPECT_TRUE(spectrumRange(s, low, high));
  EXPECT_EQ(low, 499);
  EXPECT_EQ(high, 521);

  struct Row {
    const char* what;
    Spectrum spectrum;
    double wavelength;
  };
  // Type 2 starts a band, type 3 ends it and type 4 is a line. The falling curve has no left edge,
  // so its mean counts: (3 * 400 + 2 * 410 + 1 * 420) / 6 = 406.67, rounded to 407. In the last
  // row the values are 0.0, which leaves no weight to divide by.
  const Row rows[] = {
      {"line after an unmatched start is skipped", edges({{2, 480}, {4, 490}, {2, 500}, {3, 520}}), 510},
      {"single start", edges({{2, 600}}), 600},
      {"plateau peak", curve({0, 1, 3, 3, 1, 0}, 400, 10), 425},
      {"no left edge: weighted mean", curve({3, 2, 1}, 400, 10), 407},
      {"the first of equal maxima", curve({1, 3, 0, 3, 1}, 400, 10), 410},
      {"a line before a band", edges({{4, 450}, {2, 500}, {3, 520}}), 450},
      {"edges without weight", edges({{1, 500}, {1, 510}}), 0.0},
  };
  for (const Row& row : rows) EXPECT_EQ(spectrumWavelength(row.spectrum), row.wavelength) << row.what;
  const Spectrum plateau = curve({0, 1, 3, 3, 1, 0}, 400, 10);
  EXPECT_TRUE(findSpectrumPeak(plateau, centre, low, high));
  EXPECT_EQ(low, 410);
  EXPECT_EQ(high, 440);
  // A weighted mean outside [0, 2^32): no wavelength rather than a wrapped one.
  Spectrum negative = curve({1, 1}, -500, -10);
  negative.bPoints = false;
  EXPECT_EQ(spectrumWavelength(negative), 0.0);

  EXPECT_THAT(
      [] {
        Spectrum t;
        readSpectrum(t, json(5));
      },
      ThrowsJsonError(306));
  EXPECT_THAT(
      [] {
        Spectrum t;
        readSpectrum(t, {{"pPoint_dic", 5}});
      },
      ThrowsJsonError(306));
  // 302 is nlohmann's error for a value of the wrong type: true is not taken as a number here, nor
  // 1 as a flag below. The point is read although it is named "a".
  EXPECT_THAT(
      [] {
        Spectrum t;
        readSpectrum(t, {{"pPoint_dic", {{"a", {{"eType_u32", true}}}}}});
      },
      ThrowsJsonError(302));
  EXPECT_THAT(
      [] {
        Spectrum t;
        readSpectrum(t, {{"bPoints_bol", 1}});
      },
      ThrowsJsonError(302));
}

TEST(MetadataSpectra, CombineWithGap) {
  using Points = std::vector<std::pair<std::uint32_t, double>>;
  struct Row {
    Spectrum a;
    Spectrum b;
    Points expected;
  };
  // Two bands give their common part: 480 to 520 and 510 to 550 leave 510 to 520. A gap of 10 nm
  // is bridged, by a band from 509 to 510 or a line moved from 520 to 519, but one of 100 nm
  // leaves nothing. Touching bands keep a band of no width, and an empty spectrum gives way to the
  // other one.
  const Row rows[] = {
      {edges({{2, 480}, {3, 520}}), edges({{2, 510}, {3, 550}}), {{2, 510}, {3, 520}}},
      {edges({{2, 480}, {3, 500}}), edges({{2, 510}, {3, 550}}), {{2, 509}, {3, 510}}},
      {edges({{2, 500}, {3, 510}}), edges({{4, 520}}), {{4, 519}}},
      {edges({{2, 500}, {3, 520}}), edges({{2, 520}, {3, 540}}), {{2, 520}, {3, 520}}},
      // Equal wavelengths: the second spectrum's point first, unless it ends a band.
      {edges({{2, 520}, {3, 540}}), edges({{2, 500}, {3, 520}}), {{2, 520}, {3, 520}}},
      {edges({{4, 500}}), edges({{2, 490}, {3, 500}}), {{4, 500}}},
      {edges({{2, 500}, {3, 520}}), edges({{2, 500}, {3, 520}}), {{2, 500}, {3, 520}}},
      {edges({{4, 500}}), edges({{4, 600}}), {}},
      {Spectrum(), edges({{4, 600}}), {{4, 600}}},
      {edges({{4, 600}}), Spectrum(), {{4, 600}}},
  };
  for (const Row& row : rows) {
    Spectrum a = row.a;
    EXPECT_EQ(pointsOf(combineSpectraWithGap(a, row.b)), row.expected);
  }
  Spectrum empty;
  EXPECT_TRUE(combineSpectraWithGap(empty, curve({1}, 500, 1)).bPoints);

  // combineSpectra leaves its result in the first argument and the distance between the spectra in
  // measured. The preset -1.0 is no possible distance, so it shows that the call wrote one. Bands
  // that do not meet, 510 - 500 = 10 apart, leave the first spectrum as it was.
  double measured = -1.0;
  Spectrum overlap = edges({{2, 480}, {3, 520}});
  combineSpectra(overlap, edges({{2, 510}, {3, 550}}), 0.0, &measured);
  EXPECT_EQ(measured, 0.0);
  EXPECT_EQ(pointsOf(overlap), Points({{2, 510}, {3, 520}}));
  measured = -1.0;
  Spectrum apart = edges({{2, 480}, {3, 500}});
  combineSpectra(apart, edges({{2, 510}, {3, 550}}), 0.0, &measured);
  EXPECT_EQ(measured, 10.0);
  EXPECT_EQ(pointsOf(apart), Points({{2, 480}, {3, 500}}));
  measured = -1.0;
  Spectrum line = edges({{4, 500}});
  combineSpectra(line, edges({{4, 600}}), 0.0, &measured);
  EXPECT_EQ(measured, 100.0);
}

TEST(MetadataModality, MasksAndCodes) {
  struct Row {
    std::uint64_t mask;
    std::int32_t components;
    std::vector<std::string> expected;
  };
  // Bit 0 gives fluorescence and bit 1 brightfield. With neither set the component count decides:
  // 3 means brightfield, 1 or 4 fluorescence. So 0x4 with 3 components is brightfield, but 0x5 is
  // fluorescence because bit 0 comes before the count. Bit 38 needs a 64-bit one, since shifting
  // an int that far is undefined.
  const Row rows[] = {
      {0, 3, {"brightfield"}},
      {0, 1, {"fluorescence"}},
      {0, 4, {"fluorescence"}},
      {0x3, 1, {"fluorescence", "brightfield"}},
      {0x4, 3, {"brightfield"}},
      {0x5, 3, {"fluorescence"}},
      {0x1 | (1u << 13) | (1u << 6), 1, {"fluorescence", "dsdConfocal", "RCM"}},
      {0x2 | (std::uint64_t{1} << 38), 1, {"brightfield", "KELDORDetector"}},
      {modalityMaskFromCode(12), 3, {"brightfield"}},
      {modalityMaskFromCode(12), 1, {"fluorescence"}},
      {modalityMaskFromCode(9), 1, {"fluorescence", "laserScanConfocal", "tulmNF"}},
      {modalityMaskFromCode(11), 1, {"fluorescence", "laserScanConfocal", "tulmNF"}},
      {modalityMaskFromCode(0), 1, {"fluorescence", "camera"}},
      {modalityMaskFromCode(13), 1, {"fluorescence", "camera"}},
      {modalityMaskFromCode(1), 1, {"brightfield", "camera"}},
  };
  for (const Row& row : rows) {
    json flags = json::array();
    appendModalityFlags(flags, row.mask, row.components);
    EXPECT_EQ(flags, json(row.expected)) << row.mask;
  }
  json text = "x";
  EXPECT_THAT([&] { appendModalityFlags(text, 1, 1); }, ThrowsJsonError(308));
}

json filterPath(const std::vector<json>& filters) {
  json path;
  // Nine zeros and one digit make a ten-digit name, which holds for up to ten filters and sorts
  // them in index order.
  for (std::size_t i = 0; i < filters.size(); ++i)
    path["m_pFilter_dic"]["i000000000" + std::to_string(i) + "_dic"] = filters[i];
  return path;
}

json wavelengths(const json& plane, std::int32_t index) {
  json channel = json::object();
  setChannelWavelengths(channel, plane, index);
  return channel;
}

TEST(MetadataWavelengths, ProbesFiltersAndRgbPlanes) {
  // Without a probe, a plane of three components gets a fixed value per index, used for emission
  // and excitation alike. Index 3 is past the last component and adds nothing.
  EXPECT_EQ(wavelengths({{"uiCompCount_u32", 3}}, 1),
            json({{"emissionLambdaNm", 515.0}, {"excitationLambdaNm", 515.0}}));
  EXPECT_EQ(wavelengths({{"uiCompCount_u32", 3}}, 3), json::object());
  const json probe = {{"m_ExcitationSpectrum_dic", rawEdges({{2, 480}, {3, 500}})},
                      {"m_EmissionSpectrum_dic", rawEdges({{2, 600}, {3, 650}})}};
  // The component's fixed value wins over the probe's emission: 420, not (600 + 650) / 2 = 625.
  // The excitation still comes from the probe, (480 + 500) / 2 = 490.
  EXPECT_EQ(wavelengths({{"uiCompCount_u32", 3}, {"pFluorescentProbe_dic", probe}}, 0),
            json({{"emissionLambdaNm", 420.0}, {"excitationLambdaNm", 490.0}}));
  const json probe2 = {{"m_ExcitationSpectrum_dic", rawEdges({{2, 480}, {3, 500}})},
                       {"m_EmissionSpectrum_dic", rawEdges({{2, 500}, {3, 540}})}};
  EXPECT_EQ(wavelengths({{"pFluorescentProbe_dic", probe2}, {"pFilterPath_dic", 5}}, 0),
            json({{"emissionLambdaNm", 520.0}, {"excitationLambdaNm", 490.0}}));
  EXPECT_EQ(wavelengths(json::object(), 0), json::object());
  const json whole = wavelengths({{"uiCompCount_u32", 3}}, 1);
  // nlohmann compares 515 and 515.0 as equal, so the type has to be checked separately.
  EXPECT_TRUE(whole["emissionLambdaNm"].is_number_float());

  // Excitation candidates of lines at 405 and 488 nm.
  const json lines =
      filterPath({{{"m_ePlacement_u32", 1}, {"m_ExcitationSpectrum_dic", rawEdges({{4, 405}, {4, 488}})}}});
  // The distance to the emission decides, with 10000 nm added for a line above it. For 487 nm, 405
  // costs 82 and 488 costs 1 + 10000, so 405 wins; for 488 nm the line at 488 costs 0. For 400 nm
  // both lie above and 405 is nearer.
  for (const auto& [emission, expected] :
       std::vector<std::pair<double, double>>{{520, 488}, {450, 405}, {400, 405}, {0, 405}, {488, 488}, {487, 405}})
    EXPECT_EQ(excitationWavelengthFromFilterPath(emission, lines), expected) << emission;
  // Equally near candidates (one 10000 nm further below, one above): the first found wins.
  for (const auto& [first, second] : std::vector<std::pair<double, double>>{{10600, 400}, {400, 10600}}) {
    // At 10500 nm, 10600 costs 100 + 10000 = 10100 and 400 costs 10500 - 400 = 10100. Trying both
    // orders shows that position settles the tie, not wavelength.
    const json two = filterPath({{{"m_ePlacement_u32", 3}, {"m_ExcitationSpectrum_dic", rawEdges({{4, first}})}},
                                 {{"m_ePlacement_u32", 4}, {"m_ExcitationSpectrum_dic", rawEdges({{4, second}})}}});
    EXPECT_EQ(excitationWavelengthFromFilterPath(10500, two), first) << first;
  }
  json declared = rawEdges({{4, 561}});
  const json six = filterPath({{{"m_ePlacement_u32", 1}, {"m_ExcitationSpectrum_dic", rawEdges({{4, 488}})}},
                               {{"m_ePlacement_u32", 6}, {"m_ExcitationSpectrum_dic", declared}}});
  // Placement 6 comes before the nearest-line rule: 488 would cost 12 here and 561 would cost
  // 10061, yet 561 is returned.
  EXPECT_EQ(excitationWavelengthFromFilterPath(500, six), 561);
  declared["uiCount_u32"] = 2;
  EXPECT_EQ(excitationWavelengthFromFilterPath(
                500, filterPath({{{"m_ePlacement_u32", 6}, {"m_ExcitationSpectrum_dic", declared}}})),
            0.0);
  EXPECT_EQ(
      excitationWavelengthFromFilterPath(
          500, filterPath({{{"m_ePlacement_u32", 1}, {"m_ExcitationSpectrum_dic", rawEdges({{2, 470}, {2, 490}})}}})),
      480);
  // An array "pPoint_dic" in the declared lookup keeps nlohmann's parse error.
  json arrayPoints = {{"uiCount_u32", 1}, {"pPoint_dic", json::array({{{"dWavelength_dbl", 1.0}}})}};
  EXPECT_THAT(
      [&] {
        excitationWavelengthFromFilterPath(
            0, filterPath({{{"m_ePlacement_u32", 6}, {"m_ExcitationSpectrum_dic", arrayPoints}}}));
      },
      ThrowsJsonError(109));

  // Emission through the filter path.
  const auto emissionOf = [](const json& emission, std::uint32_t placement, const json& excitation) {
    json filter = {{"m_ePlacement_u32", placement}, {"m_EmissionSpectrum_dic", emission}};
    if (!excitation.is_null()) filter["m_ExcitationSpectrum_dic"] = excitation;
    return emissionWavelengthThroughFilterPath(filterPath({filter}));
  };
  const json band = rawEdges({{2, 470}, {3, 490}});
  EXPECT_EQ(emissionOf(rawEdges({{2, 500}, {3, 550}}), 0, band), 525);
  // The excitation band from 470 to 490 rules out the line at 450, so 520 is taken. With no other
  // line to choose, 450 is returned all the same.
  EXPECT_EQ(emissionOf(rawEdges({{4, 450}, {4, 520}}), 0, band), 520);
  EXPECT_EQ(emissionOf(rawEdges({{4, 450}}), 0, band), 450);
  EXPECT_EQ(emissionOf(rawEdges({{2, 500}, {3, 550}}), 2, nullptr), 525);
  EXPECT_EQ(emissionOf(rawEdges({{4, 532}, {5, 540}}), 2, nullptr), 532);
  // The excitation spectrum of another filter pairs with the first emission.
  const json split =
      filterPath({{{"m_EmissionSpectrum_dic", rawEdges({{2, 500}, {3, 550}})}}, {{"m_ExcitationSpectrum_dic", band}}});
  EXPECT_EQ(emissionWavelengthThroughFilterPath(split), 525);
  // A null filter list counts as no filters: both functions return 0.0 without an exception.
  EXPECT_EQ(emissionWavelengthThroughFilterPath({{"m_pFilter_dic", nullptr}}), 0.0);
  EXPECT_EQ(excitationWavelengthFromFilterPath(500, {{"m_pFilter_dic", nullptr}}), 0.0);
}

}  // namespace
