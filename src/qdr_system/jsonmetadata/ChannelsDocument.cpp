// ChannelsDocument.cpp - the channels metadata document: one entry per picture
// plane with its wavelengths, component ranges, matrices, objective and
// modality flags.

#include "jsonmetadata/ChannelOptics.h"
#include "jsonmetadata/JsonReading.h"
#include "jsonmetadata/MappingHelpers.h"
#include "qdr_system/jsonmetadata/JsonMetadataCodec.h"
#include "qdr_system/jsonmetadata/MetadataDocuments.h"

#include <bit>
#include <cstring>
#include <stdexcept>

using nlohmann::json;

namespace JsonMetadata {

using namespace qdr_internal::metadata;

namespace {

// cameraMatrix copies the decoded bytes straight into doubles, with no byte swapping, so a
// big-endian build has to be stopped here.
static_assert(std::endian::native == std::endian::little, "the camera matrix is stored as little-endian doubles");

// tableItem returns a reference, so its "missing" answer needs an object that outlives the call.
const json kNull;

// The item of index n of a plane or sample-setting table: the unnamed-item
// name first, then the short one; null when neither is present.
const json& tableItem(const json& table, std::int64_t n) {
  // The result refers into the table or to kNull. The table has to stay alive and unchanged while
  // a caller holds it, so it must not be a temporary.
  if (!table.is_object()) return kNull;
  const auto index = static_cast<std::int32_t>(n);
  for (const std::string& name : {makeJsonArrayNameFromIndex(index), makeShortArrayNameFromIndex(index)}) {
    const auto found = table.find(makeJsonItemName(name, "dic"));
    if (found != table.end()) return *found;
  }
  return kNull;
}

// Element k of the camera matrix, without growing a short array: a missing
// element reads as null (302), a matrix that is neither array nor null 305.
double matrixElement(const json& matrix, std::size_t k) {
  if (matrix.is_array()) return k < matrix.size() ? readNumber<double>(matrix[k]) : readNumber<double>(kNull);
  if (matrix.is_null()) return readNumber<double>(kNull);
  throw json::type_error::create(
      305, std::string("cannot use operator[] with a numeric argument with ") + matrix.type_name(), &matrix);
}

bool readPointerFlag(const json& object, const json::json_pointer& pointer, bool fallback) {
  // The check comes before contains, which would answer false for a null and so quietly turn a
  // wrong type into the fallback.
  if (!object.is_object()) raiseNotAnObject(object);
  return object.contains(pointer) ? object.at(pointer).get<bool>() : fallback;
}

// Stores the sample's camera matrix in the volume. On each early return the volume stays as it
// was, including a matrix that came with the global "volume" group.
void cameraMatrix(json& volume, const json& sample) {
  if (!hasMember(sample, "matCameraToStage_dic")) return;
  const json& matrix = sample["matCameraToStage_dic"];
  const auto columns = readMember<std::int32_t>(matrix, "Columns_u32", 0);
  const auto rows = readMember<std::int32_t>(matrix, "Rows_u32", 0);
  const json* data = findMember(matrix, "Data_bar");
  const ByteVector bytes = decodeBase64Member(data ? *data : kNull);
  // Accepts only a 2 x 2 matrix of exactly 32 bytes, which also guarantees that the copy below
  // stays inside the decoded buffer.
  if (columns != 2 || rows != columns || bytes.size() != 4 * sizeof(double)) return;
  double values[4];
  // Copied instead of cast, since a byte buffer promises no alignment for double.
  std::memcpy(values, bytes.data(), sizeof values);
  volume["cameraTransformationMatrix"] = {values[0], values[1], values[2], values[3]};
}

// Derives the 2 x 3 matrix from pixel to stage offset, stored row by row as {a, b, c, d, e, f}.
// The caller first makes sure that the camera matrix exists; operator[] on this non-const volume
// would otherwise insert a null member.
void pixelToStageMatrix(json& volume, const json& sample) {
  const json& matrix = volume["cameraTransformationMatrix"];
  // The elements are read before the conditions below are tested, so a malformed matrix raises
  // even where no result would be written.
  const double m0 = matrixElement(matrix, 0), m1 = matrixElement(matrix, 1);
  const double m2 = matrixElement(matrix, 2), m3 = matrixElement(matrix, 3);
  static const json::json_pointer kVx("/voxelCount/0"), kVy("/voxelCount/1");
  static const json::json_pointer kCx("/axesCalibration/0"), kCy("/axesCalibration/1");
  static const json::json_pointer kCalX("/axesCalibrated/0"), kCalY("/axesCalibrated/1");
  static const json::json_pointer kUse("/pDeviceSetting_dic/m_iXYUse0_i32");
  static const json::json_pointer kXo("/pDeviceSetting_dic/m_iXOrientation0_i32");
  static const json::json_pointer kYo("/pDeviceSetting_dic/m_iYOrientation0_i32");
  const double vx = readPointer<double>(volume, kVx, 0.0), vy = readPointer<double>(volume, kVy, 0.0);
  const double cx = readPointer<double>(volume, kCx, 0.0), cy = readPointer<double>(volume, kCy, 0.0);
  const bool calX = readPointerFlag(volume, kCalX, false), calY = readPointerFlag(volume, kCalY, false);
  // Nothing is written unless the use setting is nonzero and both axes are calibrated. The object
  // test comes first so that the pointer is not read from a null sample.
  if (!sample.is_object() || readPointer<std::int32_t>(sample, kUse, 0) == 0 || !calX || !calY) return;
  const double xo = readPointer<double>(sample, kXo, 0.0);
  const double yo = readPointer<double>(sample, kYo, 0.0);
  // The last term of each row puts the origin at the image centre. With 1000 x 1000 pixels,
  // calibration 0.5, orientations 1 and an identity camera matrix, a is 0.5, b is 0 and c is -250,
  // so x = 500 maps to 0.5 * 500 - 250 = 0.
  const double a = xo * cx * m0, b = xo * cy * m1, c = (b * vy + a * vx) * (-0.5);
  const double d = yo * cx * m2, e = yo * cy * m3, f = (e * vy + d * vx) * (-0.5);
  volume["pixelToStageTransformationMatrix"] = {a, b, c, d, e, f};
}

// Builds one plane's entry. offset is the position of its first component in minima and maxima and
// is moved on for the next call, so the planes have to be processed in index order.
json channelEntry(std::int64_t index, const json& planes, const json& samples, const json& global,
                  const std::vector<float>& minima, const std::vector<float>& maxima, std::size_t& offset) {
  const json& plane = tableItem(planes, index);
  // A plane that names no sample setting uses index 1.
  const auto sampleIndex = readMember<std::int32_t>(plane, "uiSampleIndex_u32", 1);
  const json& sample = tableItem(samples, sampleIndex);

  json channel = {{"index", index}};
  copyItemIf(channel, "name", plane, "sDescription_str", acceptAlways, copyValue);
  copyItemIf(channel, "colorRGB", plane, "uiColor_u32", acceptAlways, copyValue);
  setChannelWavelengths(channel, plane, static_cast<std::int32_t>(index));

  json entry = {{"channel", std::move(channel)}};
  copyItemIf(entry, "loops", global, "loops", acceptAlways, copyValue);
  copyItemIf(entry, "volume", global, "volume", acceptAlways, copyValue);
  json& volume = entry["volume"];
  // operator[] has inserted a null if the global group was missing. It has to become an object
  // here, because readPointerFlag raises for anything else.
  if (volume.is_null()) volume = json::object();
  const auto components = readMember<std::int32_t>(plane, "uiCompCount_u32", 1);
  volume["componentCount"] = components;
  if (components > 0) {
    const auto count = static_cast<std::size_t>(components);
    // count is compared with the size first, so the unsigned subtraction cannot wrap. With 4
    // values and planes of 3, 1 and 1 components the offsets are 0, 3 and 4; the third plane fails
    // 4 <= 3 and gets no ranges.
    if (minima.size() == maxima.size() && count <= minima.size() && offset <= minima.size() - count) {
      volume["componentMinima"] =
          std::vector<double>(minima.begin() + long(offset), minima.begin() + long(offset + count));
      volume["componentMaxima"] =
          std::vector<double>(maxima.begin() + long(offset), maxima.begin() + long(offset + count));
    }
    // Past this channel's components whether or not they were measured, so
    // that no later channel takes its values.
    offset += count;
  }
  // The order is needed: the stage matrix is computed from the camera matrix that this call may
  // have just written or replaced.
  cameraMatrix(volume, sample);
  if (volume.contains("cameraTransformationMatrix")) pixelToStageMatrix(volume, sample);

  copyItemIf(entry, "microscope", global, "microscope", acceptAlways, copyValue);
  json& microscope = entry["microscope"];
  if (microscope.is_null()) microscope = json::object();
  copyItemIf(microscope, "pinholeDiameterUm", plane, "dPinholeDiameter_dbl", isPositiveDouble, copyValue);
  const json objective = firstPresentItem(sample, {"pObjectiveSetting_dic"});
  if (!objective.is_null()) {
    copyItemIf(microscope, "objectiveMagnification", objective, "dObjectiveMag_dbl", isPositiveDouble, copyValue);
    copyItemIf(microscope, "objectiveNumericalAperture", objective, "dObjectiveNA_dbl", isPositiveDouble, copyValue);
    copyItemIf(microscope, "immersionRefractiveIndex", objective, "dRefractIndex_dbl", isPositiveDouble, copyValue);
  }
  json flags = json::array();
  const json* mask = findMember(plane, "uiModalityMask_u64");
  const json* code = findMember(plane, "eModality_u32");
  // A non-null mask takes precedence over the code. A stored mask of 0 still counts as present and
  // yields one name by the component count.
  if (mask && !mask->is_null()) {
    appendModalityFlags(flags, readNumber<std::uint64_t>(*mask), components);
  } else if (code && code->is_number_unsigned()) {
    appendModalityFlags(flags, modalityMaskFromCode(readNumber<std::uint32_t>(*code)), components);
  }
  // Written even when empty, and it replaces any flags copied with the global microscope group.
  microscope["modalityFlags"] = std::move(flags);
  return entry;
}

}  // namespace

// Builds the channels document in one of two ways: without "Metadata_dic" a single channel is made
// up from the image attributes, otherwise there is one entry per plane. The global groups are
// copied into each entry, so entries can be changed independently of one another.
json metadata(const json& raw, const json& global, const std::vector<float>& minima, const std::vector<float>& maxima,
              std::uint64_t maxDocumentBytes) {
  checkDepth(raw);
  checkDepth(global);
  json result;
  copyItemIf(result, "contents", global, "contents", acceptAlways, copyValue);
  if (!raw.is_object() || !raw.contains("Metadata_dic")) {
    // The attributes are required only on this path, where the component count has no other
    // source.
    if (!raw.is_object() || !raw.contains("Attributes_dic")) throw std::runtime_error("Cannot parse image attributes");
    const auto components = readMember<std::int32_t>(raw["Attributes_dic"], "uiComp_u32", 0);
    if (components < 1) throw std::runtime_error("Wrong component count");
    json entry = {{"channel", {{"index", 0}, {"name", components == 3 ? "RGB" : "Mono"}, {"colorRGB", 16777215}}}};
    copyItemIf(entry, "loops", global, "loops", acceptAlways, copyValue);
    copyItemIf(entry, "volume", global, "volume", acceptAlways, copyValue);
    // operator[] turns a missing volume, and below a missing "contents", from null into an object,
    // so neither needs a check.
    entry["volume"]["componentCount"] = components;
    result["contents"]["channelCount"] = 1;
    result["channels"] = json::array({std::move(entry)});
    return result;
  }
  const json& pictureMetadata = raw["Metadata_dic"];
  // Without a plane section the result holds at most the global "contents".
  if (!pictureMetadata.is_object() || !pictureMetadata.contains("sPicturePlanes_dic")) return result;
  const json& planeSection = pictureMetadata["sPicturePlanes_dic"];
  const auto planeCount = readMember<std::uint32_t>(planeSection, "uiCount_u32", 0);
  // Kept as named locals because channelEntry and tableItem work with references into them
  // throughout the loop.
  const json planes = firstPresentItem(planeSection, {"sPlaneNew_dic", "sPlane_dic"});
  const json samples = firstPresentItem(planeSection, {"sSampleSetting_dic"});
  // Every entry copies the global groups: the copies are measured before any
  // is made. Entries are built for the planes stored from index 0 on.
  std::uint64_t shared = 0;
  // The bytes that each entry will duplicate, summed over the three shared groups.
  for (const char* group : {"loops", "volume", "microscope"}) shared += memberBytes(global, group);
  std::uint64_t entries = 0;
  while (entries < planeCount && !tableItem(planes, static_cast<std::int64_t>(entries)).is_null()) ++entries;
  // Has to stay ahead of the loop that makes the copies. With a declared count of 1000 and three
  // stored planes, entries is 3, so the check is made for three copies.
  checkDocumentBudget(0, entries, shared, maxDocumentBytes);
  std::size_t offset = 0;
  json channels = json::array();
  // A count beyond the stored planes ends at the first missing plane (306).
  for (std::int64_t i = 0; i < std::int64_t{planeCount}; ++i)
    channels.push_back(channelEntry(i, planes, samples, global, minima, maxima, offset));
  // With a plane count of 0 no "channels" member is written, and "contents" stays as copied from
  // global.
  if (!channels.empty()) {
    // The size is taken before the array is moved away on the next line; it replaces any channel
    // count that came with global.
    result["contents"]["channelCount"] = static_cast<std::int64_t>(channels.size());
    result["channels"] = std::move(channels);
  }
  return result;
}

}  // namespace JsonMetadata
