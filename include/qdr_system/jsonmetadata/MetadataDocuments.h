// MetadataDocuments.h - the normalized metadata documents that a viewer
// reads, derived from a composed raw metadata document (RawMetadata.h):
// image attributes, text info, the experiment loops with the frame table, the
// global metadata, the channels and the metadata of each frame.
//
// Documents use camelCase keys without type suffixes, units as the last word
// of a key ("widthPx", "stepUm"); a member whose source is absent or refused
// is left out.
//
// What a caller must know:
// - The builders catch nothing. They raise std::runtime_error("Cannot parse
//   image attributes") when the raw document has no attributes section, and
//   let nlohmann's exceptions pass for raw members of the wrong kind: 302
//   (a number or text of another kind), 306 (a member read from a value that
//   is not an object), 403, 207 and the parse errors of JSON pointers.
// - Raw documents nesting deeper than kMaxTreeDepth are refused with
//   std::runtime_error before they are walked; so are frame tables and
//   documents beyond the cost limits below, before their memory is taken.
// - Stateless: calls on different documents may run on different threads.
#pragma once

#include "qdr_system/core/VxDefs.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace JsonMetadata {

// Cost limits. A record of a few hundred bytes can claim millions of frames
// or make every channel copy a large shared group; these bound what such a
// record costs. The defaults suit a desktop host; a host that needs more
// passes a larger limit to the builder.
//
// The frame table's memory: a row costs its vector (sizeof(std::vector), 24
// bytes) and its heap block (4 bytes a loop plus 8, rounded up to 16, at
// least 32), so 56 bytes a row for up to 6 loops: 256 MiB are some 4.8
// million frames, far more than an acquisition records.
inline constexpr std::uint64_t kMaxFrameTableBytes = std::uint64_t{256} << 20;
// The channels document and a frame's document copy global groups into
// every channel entry: the memory these copies would take (an estimate from
// the sizes of the copied groups and the number of entries), measured before
// anything is copied. Real documents take kilobytes a channel.
inline constexpr std::uint64_t kMaxDocumentBytes = std::uint64_t{256} << 20;
// NE time loops inside NE time loops: each hands out copies of its
// sub-experiments, so memory grows with nesting depth times record size.
// Acquisitions nest them once or twice.
inline constexpr int kMaxTimeLoopNesting = 8;

// One row per frame: the index of each loop of the loops array at which the
// frame was taken.
using FrameTable = std::vector<std::vector<std::uint32_t>>;

// The attributes document: "widthPx", "widthBytes", "heightPx", "componentCount",
// "bitsPerComponentInMemory", "bitsPerComponentSignificant", "sequenceCount",
// "pixelDataType" (always), the tile size when it differs from the image's,
// "compressionType" and "compressionLevel". An attributes section that yields
// none of the sizes raises type error 306.
QDR_API nlohmann::json attributes(const nlohmann::json& rawMetadata);
// Whether an attributes document says "compressionType" "lossless"; false
// when it has no such member or is not an object.
QDR_API bool isCompressionLossLess(const nlohmann::json& attributesDocument);

// The fifteen free texts under plain names ("imageId", "author", "optics",
// ...), empty ones left out; null when none is present.
QDR_API nlohmann::json textInfo(const nlohmann::json& rawMetadata);

// The loops array of the experiment, outermost loop first (each {"type",
// "count", "nestingLevel", "parameters"}), or null; `frameTable` is replaced
// by every combination of the loops' indexes (the first loop varying
// slowest), or by one empty row when there is no loop. The table's storage
// holds its rows exactly; the attributes document's "sequenceCount" neither
// sizes nor caps it. A table that would take more than `maxFrameTableBytes`
// (see kMaxFrameTableBytes), counts that overflow and NE time loops nested
// deeper than kMaxTimeLoopNesting raise std::runtime_error before the table
// is allocated; the table is then left as it was. A Base64 validity list too long to decode (2^32 characters or
// more) raises std::runtime_error too.
QDR_API nlohmann::json experiment(const nlohmann::json& rawMetadata, const nlohmann::json& attributesDocument,
                                  FrameTable& frameTable, std::uint64_t maxFrameTableBytes = kMaxFrameTableBytes);

// The global metadata document: {"contents", "loops", "microscope",
// "position", "time", "volume"}, a group that received nothing null. `loops`
// is experiment's loops array (or null), `textInfoDocument` textInfo's
// document (its "optics" gives the objective's magnification when the raw
// metadata has none); `julianDayNumber` stands in when the metadata states no
// acquisition date. A NaN stored in the raw metadata stays NaN, which
// nlohmann's dump() writes as null.
QDR_API nlohmann::json globalMetadata(const nlohmann::json& rawMetadata, const nlohmann::json& loops,
                                      const nlohmann::json& textInfoDocument, double julianDayNumber);

// The channels document: {"contents" (with "channelCount"), "channels"}, one
// entry per picture plane ("channel" with its index, name, colour and
// wavelengths; "loops"; "volume" with component count, measured ranges and
// matrices; "microscope" with objective values and "modalityFlags"), built on
// copies of the global document's groups. `componentMinima` and
// `componentMaxima` hold the measured range of every component, channel after
// channel. Without picture metadata the image is one channel made from its
// attributes (std::runtime_error "Wrong component count" without components).
// A document that would take more than `maxDocumentBytes` (see
// kMaxDocumentBytes) raises std::runtime_error before it is built; so does a
// camera matrix whose Base64 text is too long to decode.
QDR_API nlohmann::json metadata(const nlohmann::json& rawMetadata, const nlohmann::json& globalDocument,
                                const std::vector<float>& componentMinima, const std::vector<float>& componentMaxima,
                                std::uint64_t maxDocumentBytes = kMaxDocumentBytes);

// The metadata of one frame: the channel entries of `channelsDocument` (its
// "channels" and "contents") with each entry's "time" (the frame time `timeMs`
// and the day number it gives; the global "time" when the frame time is NaN
// or infinite) and "position" (the global position moved along the XY and Z
// loops by the frame's row of the frame table). A non-empty `pointer` (RFC
// 6901) selects part of the result: null when it names nothing; a text that
// is no JSON pointer raises nlohmann's parse error. When the copies that the
// entries receive (the global time and position, the XY point) would take
// more than `maxDocumentBytes`, std::runtime_error is raised before anything
// is copied.
QDR_API nlohmann::json frameMetadata(const nlohmann::json& globalDocument, const nlohmann::json& channelsDocument,
                                     const nlohmann::json& loops, double timeMs,
                                     const std::vector<std::uint32_t>& loopIndexes, const std::string& pointer,
                                     std::uint64_t maxDocumentBytes = kMaxDocumentBytes);

}  // namespace JsonMetadata
