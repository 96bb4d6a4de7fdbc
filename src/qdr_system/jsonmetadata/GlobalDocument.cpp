// GlobalDocument.cpp - the global metadata document of an image.

#include "jsonmetadata/JsonReading.h"
#include "jsonmetadata/MappingHelpers.h"
#include "jsonmetadata/OpticsText.h"
#include "qdr_system/jsonmetadata/MetadataDocuments.h"

#include <cmath>
#include <stdexcept>

using nlohmann::json;

namespace JsonMetadata {

using namespace qdr_internal::metadata;

namespace {

// Builds the image-wide metadata document from the raw attributes, the optional raw metadata, the
// loops array and the text info. globalMetadata() first maps loop names to their positions, then
// fills volume, microscope, position and time, either from "Metadata_dic" or with uncalibrated
// defaults when that is absent. The Z stack loop found through the name map supplies the third
// voxel count and calibration. The position map goes out as "loops", and frameMetadata() uses it
// to pick the matching index from a frame table row.
json threeOf(const json& value) { return json::array({value, value, value}); }

// Members whose stored value fails its check are left out, so `microscope` may stay null.
void readMicroscope(json& microscope, const json& metadata, const json& textInfoDocument) {
  copyItemIf(microscope, "objectiveName", metadata, "wsObjectiveName_str", isNonEmptyString, copyValue);
  // The optics text is consulted only when the metadata holds no positive magnification, and only
  // if that text parses.
  if (!copyItemIf(microscope, "objectiveMagnification", metadata, "dObjectiveMag_dbl", isPositiveDouble, copyValue) &&
      textInfoDocument.is_object()) {
    const json* optics = findMember(textInfoDocument, "optics");
    double magnification = 0.0;
    if (optics && magnificationFromOptics(readString(*optics), magnification))
      microscope["objectiveMagnification"] = magnification;
  }
  copyItemIf(microscope, "objectiveNumericalAperture", metadata, "dObjectiveNA_dbl", isPositiveDouble, copyValue);
  copyItemIf(microscope, "projectiveMagnification", metadata, "dProjectiveMag_dbl", isPositiveDouble, copyValue);
  copyItemIf(microscope, "zoomMagnification", metadata, "dZoom_dbl", isPositiveDouble, copyValue);
  // The second index is tried only after the first was accepted, and then replaces it: 1.0 and
  // 1.515 give 1.515.
  if (copyItemIf(microscope, "immersionRefractiveIndex", metadata, "dRefractIndex1_dbl", isPositiveDouble, copyValue))
    copyItemIf(microscope, "immersionRefractiveIndex", metadata, "dRefractIndex2_dbl", isPositiveDouble, copyValue);
  copyItemIf(microscope, "pinholeDiameterUm", metadata, "dPinholeRadius_dbl", isPositiveDouble, radiusToDiameter);
}

}  // namespace

// `julianDayNumber` is the fallback for a missing or non-positive absolute time. Missing
// attributes throw, while missing metadata does not.
json globalMetadata(const json& raw, const json& loops, const json& textInfoDocument, double julianDayNumber) {
  if (!raw.is_object() || !raw.contains("Attributes_dic")) throw std::runtime_error("Cannot parse image attributes");
  checkDepth(raw);
  checkDepth(loops);
  checkDepth(textInfoDocument);
  const json& section = raw["Attributes_dic"];

  json contents;
  copyItemIf(contents, "frameCount", section, "uiSequenceCount_u32", acceptAlways, copyValue);

  json loopIndexes;
  std::int64_t index = 0;
  for (const json& loop : loops) {
    const json* type = findMember(loop, "type");
    const std::string& name = type ? readString(*type) : std::string();
    // Loops XYPosLoop and ZStackLoop give 0 and 1. A repeated name keeps its last position, and
    // unnamed loops still advance the index so that it matches the array. With no named loop the
    // map stays null.
    if (!name.empty()) loopIndexes[name] = index;
    ++index;
  }

  json volume;
  // The third count is overwritten further down when there is a Z stack loop.
  copyItemsToArray(volume, "voxelCount", section, {"uiWidth_u32", "uiHeight_u32", ""}, 1, acceptAlways, copyValue);
  copyItemIf(volume, "bitsPerComponentInMemory", section, "uiBpcInMemory_i32", acceptAlways, copyValue);
  // The unsigned member is copied second, so it wins when both are stored; the same goes for the
  // significant bits.
  copyItemIf(volume, "bitsPerComponentInMemory", section, "uiBpcInMemory_u32", acceptAlways, copyValue);
  copyItemIf(volume, "bitsPerComponentSignificant", section, "uiBpcSignificant_i32", acceptAlways, copyValue);
  copyItemIf(volume, "bitsPerComponentSignificant", section, "uiBpcSignificant_u32", acceptAlways, copyValue);
  // Only 32 significant bits mean float; a missing value reads as 0 and gives "unsigned".
  volume["componentDataType"] =
      readMember<std::int32_t>(volume, "bitsPerComponentSignificant", 0) == 32 ? "float" : "unsigned";

  json microscope;
  json position;
  json time;
  const auto found = raw.find("Metadata_dic");
  if (found == raw.end()) {
    volume["axesInterpretation"] = threeOf("distance");
    volume["axesCalibrated"] = threeOf(false);
    volume["axesCalibration"] = threeOf(1.0);
    position["stagePositionUm"] = threeOf(0.0);
    time["relativeTimeMs"] = 0.0;
    time["absoluteJulianDayNumber"] = julianDayNumber;
  } else {
    const json& metadata = *found;
    copyItemsToArray(volume, "axesInterpretation", metadata, {"ePictureXAxis_i32", "ePictureYAxis_i32", ""}, 0,
                     acceptAlways, axisKindName);
    copyItemsToArray(volume, "axesCalibrated", metadata, {"bCalibrated_bol", "bCalibrated_bol", ""}, false,
                     acceptAlways, copyValue);
    copyItemsToArray(volume, "axesCalibration", metadata, {"dCalibration_dbl", "dCalibration_dbl", ""}, 0.0,
                     acceptAlways, clampNegativeToZero);
    // Stays valid while other members of `volume` are changed, because objects keep their elements
    // in place.
    json& calibration = volume["axesCalibration"];
    if (loopIndexes.is_object()) {
      const auto z = readMember<std::int32_t>(loopIndexes, "ZStackLoop", -1);
      // The index is checked against the array before use. A step of -0.5 with 21 planes gives a
      // calibration of 0.5 and a third voxel count of 21.
      if (z >= 0 && static_cast<std::size_t>(z) < loops.size()) {
        static const json::json_pointer kStep("/parameters/stepUm");
        const json& zLoop = loops[static_cast<std::size_t>(z)];
        calibration[2] = std::fabs(readPointer<double>(zLoop, kStep, 0.0));
        volume["voxelCount"][2] = readMember<std::uint32_t>(zLoop, "count", 1);
      }
      // Must run before the loop below replaces unusable values with 1.0, or Z would always look
      // calibrated.
      volume["axesCalibrated"][2] = readNumber<double>(calibration[2]) > 0.0;
    }
    for (json& entry : calibration) {
      // Written as a negated comparison so that NaN is replaced too, along with zero; each axis
      // ends with a positive scale.
      if (!(readNumber<double>(entry) > 0.0)) entry = 1.0;
    }
    copyItemsToArray(volume, "cameraTransformationMatrix", metadata,
                     {"dStgLgCT11_dbl", "dStgLgCT12_dbl", "dStgLgCT21_dbl", "dStgLgCT22_dbl"}, 0.0, acceptAlways,
                     copyValue);
    readMicroscope(microscope, metadata, textInfoDocument);
    copyItemIf(time, "relativeTimeMs", metadata, "dTimeMSec_dbl", acceptAlways, copyValue);
    copyItemIf(time, "timerSourceHardware", metadata, "eTimeSource_i32", isPositiveInt, timerSourceName);
    copyItemIf(time, "absoluteJulianDayNumber", metadata, "dTimeAbsolute_dbl", acceptAlways, copyValue);
    // Zero and negative days count as not recorded.
    if (!time.contains("absoluteJulianDayNumber") || readMember<double>(time, "absoluteJulianDayNumber", 0.0) <= 0.0)
      time["absoluteJulianDayNumber"] = julianDayNumber;
    copyItemsToArray(position, "stagePositionUm", metadata, {"dXPos_dbl", "dYPos_dbl", "dZPos_dbl"}, 0.0, acceptAlways,
                     copyValue);
  }
  // All six members are set, so a section that found nothing appears as null instead of being
  // absent.
  json document = json::object();
  document["contents"] = std::move(contents);
  document["loops"] = std::move(loopIndexes);
  document["microscope"] = std::move(microscope);
  document["position"] = std::move(position);
  document["time"] = std::move(time);
  document["volume"] = std::move(volume);
  return document;
}

}  // namespace JsonMetadata
