// The text-backed JSON classes against nlohmann-json, rapidjson (its DOM parse
// and its in-situ parse) and simdjson's on-demand API on the same documents:
// reading every member of a 10 MB array of 80 000 objects through the
// getters, building that document and writing it indented, and reading
// through nested objects of depth 2, 5 and 10. Compare each group's times
// within one run; every pair is checked to give the same result first.
#include "qdr_system/json/CVxJson.h"

#include <benchmark/benchmark.h>

#include "BenchCheck.h"
#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#ifdef QDR_HAVE_SIMDJSON
#include <simdjson.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kObjects = 80000;

// What one pass over the records found; equal sums mean equal reads.
struct Sums {
  long long ids = 0;
  double values = 0;
  long long flags = 0;
  long long textUnits = 0;
  bool operator==(const Sums&) const = default;
};

// One object's members, in UTF-8 for the references and UTF-16 for the library,
// made before any timing.
struct Record {
  int id;
  std::string name;
  double value;
  bool flag;
  std::string tags[3];
  std::u16string name16;
  std::u16string tags16[3];
};

const std::vector<Record>& records() {
  static const std::vector<Record> all = [] {
    std::vector<Record> out;
    for (int i = 0; i < kObjects; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "sample %06d, well B%02d", i, i % 96);
      Record r{i * 7 - 1000, name, i * 0.25 + 0.125, i % 3 == 0, {}, {}, {}};
      r.name16 = CVxStringW::FromStdStringUtf8(r.name).GetStdString();
      for (int t = 0; t < 3; ++t) {
        r.tags[t] = "ch-" + std::to_string((i + t) % 1000) + "-tag";
        r.tags16[t] = CVxStringW::FromStdStringUtf8(r.tags[t]).GetStdString();
      }
      out.push_back(std::move(r));
    }
    return out;
  }();
  return all;
}

nlohmann::json buildNlohmann() {
  nlohmann::json array = nlohmann::json::array();
  for (const Record& r : records()) {
    array.push_back({{"id", r.id},
                     {"name", r.name},
                     {"value", r.value},
                     {"flag", r.flag},
                     {"tags", nlohmann::json::array({r.tags[0], r.tags[1], r.tags[2]})}});
  }
  return array;
}

CVxJsonArray buildLibrary() {
  CVxJsonArray array;
  for (const Record& r : records()) {
    CVxJsonArray tags;
    for (const std::u16string& tag : r.tags16) tags.addItem(CVxJsonValue(tag.c_str()));
    CVxJsonObject object(u"id", CVxJsonValue(r.id), u"name", CVxJsonValue(r.name16.c_str()), u"value",
                         CVxJsonValue(r.value));
    object.addItem(u"flag", CVxJsonValue(r.flag));
    object.addItem(u"tags", tags);
    array.addItem(object);
  }
  return array;
}

std::string buildRapidjson() {
  rapidjson::StringBuffer buffer;
  rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
  writer.SetIndent(' ', 3);
  writer.StartArray();
  for (const Record& r : records()) {
    writer.StartObject();
    writer.Key("id");
    writer.Int(r.id);
    writer.Key("name");
    writer.String(r.name.c_str(), static_cast<rapidjson::SizeType>(r.name.size()));
    writer.Key("value");
    writer.Double(r.value);
    writer.Key("flag");
    writer.Bool(r.flag);
    writer.Key("tags");
    writer.StartArray();
    for (const std::string& tag : r.tags) writer.String(tag.c_str(), static_cast<rapidjson::SizeType>(tag.size()));
    writer.EndArray();
    writer.EndObject();
  }
  writer.EndArray();
  return std::string(buffer.GetString(), buffer.GetSize());
}

const std::string& documentUtf8() {
  static const std::string text = buildNlohmann().dump();
  return text;
}

const CVxStringW& documentUtf16() {
  static const CVxStringW text = CVxStringW::FromStdStringUtf8(documentUtf8());
  return text;
}

// Every member of one record through the getters; `s` is reused.
void readRecord(const CVxJsonObject& object, Sums& sums, CVxStringW& s) {
  int id = 0;
  double value = 0;
  bool flag = false;
  object.isItemWithNameInteger(u"id", &id);
  object.isItemWithNameDouble(u"value", &value);
  object.isItemWithNameBool(u"flag", &flag);
  object.isItemWithNameString(u"name", &s);
  sums.ids += id;
  sums.values += value;
  sums.flags += flag;
  sums.textUnits += static_cast<long long>(s.GetLength());
  CVxJsonArray tags;
  object.isItemWithNameArray(u"tags", &tags);
  for (int t = 0; t < tags.itemCount(); ++t) {
    tags.isItemAtIndexString(t, &s);
    sums.textUnits += static_cast<long long>(s.GetLength());
  }
}

Sums readLibrary(const CVxStringW& text) {
  Sums sums;
  CVxJsonArray array;
  if (!CVxJson::readArrayFromString(text, &array, nullptr)) return sums;
  const int count = array.itemCount();
  CVxStringW s;
  for (int i = 0; i < count; ++i) {
    CVxJsonObject object;
    array.isItemAtIndexObject(i, &object);
    readRecord(object, sums, s);
  }
  return sums;
}

Sums readNlohmann(const std::string& text) {
  Sums sums;
  const nlohmann::json array = nlohmann::json::parse(text);
  for (const nlohmann::json& object : array) {
    sums.ids += object["id"].get<int>();
    sums.values += object["value"].get<double>();
    sums.flags += object["flag"].get<bool>();
    sums.textUnits += static_cast<long long>(object["name"].get_ref<const std::string&>().size());
    for (const nlohmann::json& tag : object["tags"])
      sums.textUnits += static_cast<long long>(tag.get_ref<const std::string&>().size());
  }
  return sums;
}

Sums sumsOf(const rapidjson::Document& document) {
  Sums sums;
  for (const auto& object : document.GetArray()) {
    sums.ids += object["id"].GetInt();
    sums.values += object["value"].GetDouble();
    sums.flags += object["flag"].GetBool();
    sums.textUnits += object["name"].GetStringLength();
    for (const auto& tag : object["tags"].GetArray()) sums.textUnits += tag.GetStringLength();
  }
  return sums;
}

Sums readRapidjson(const std::string& text) {
  rapidjson::Document document;
  document.Parse(text.c_str(), text.size());
  return sumsOf(document);
}

// In situ the parser decodes the strings inside its buffer, so each read
// starts from a fresh copy of the text (timed: 1 to 2 ms of the read).
Sums readRapidjsonInsitu(const std::string& text, std::string& buffer) {
  buffer.assign(text);
  rapidjson::Document document;
  document.ParseInsitu(buffer.data());
  return sumsOf(document);
}

#ifdef QDR_HAVE_SIMDJSON
// On demand reads the members where they stand; they are asked for in the
// order the document lists them (flag, id, name, tags, value), the order this
// API is made for. The padded copy of the text is made once, as a caller that
// loads a file into it would.
Sums readSimdjson(simdjson::ondemand::parser& parser, const simdjson::padded_string& text) {
  Sums sums;
  simdjson::ondemand::document document = parser.iterate(text);
  for (simdjson::ondemand::object object : document.get_array()) {
    sums.flags += bool(object["flag"]);
    sums.ids += int64_t(object["id"]);
    sums.textUnits += static_cast<long long>(std::string_view(object["name"]).size());
    for (std::string_view tag : object["tags"]) sums.textUnits += static_cast<long long>(tag.size());
    sums.values += double(object["value"]);
  }
  return sums;
}

const simdjson::padded_string& documentPadded() {
  static const simdjson::padded_string text(documentUtf8());
  return text;
}
#endif

using qdr_bench::check;

void checkReads() {
  const Sums library = readLibrary(documentUtf16());
  check(library.ids != 0 && library == readNlohmann(documentUtf8()), "reads against nlohmann");
  check(library == readRapidjson(documentUtf8()), "reads against rapidjson");
  std::string buffer;
  check(library == readRapidjsonInsitu(documentUtf8(), buffer), "reads against rapidjson in situ");
#ifdef QDR_HAVE_SIMDJSON
  simdjson::ondemand::parser parser;
  check(library == readSimdjson(parser, documentPadded()), "reads against simdjson on demand");
#endif
}

// The indented texts of both builders describe the same document.
void checkBuilds() {
  const CVxJsonArray built = buildLibrary();
  const CVxStringW text = CVxJson::reformat(built.toString(), nullptr, 3);
  const nlohmann::json reference = buildNlohmann();
  check(nlohmann::json::parse(text.ToStdStringUtf8()) == reference, "built documents against nlohmann");
  check(nlohmann::json::parse(buildRapidjson()) == reference, "built documents against rapidjson");
}

// --- reads -------------------------------------------------------------------

void Read_Library(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(readLibrary(documentUtf16()));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(documentUtf8().size()));
}
void Read_Nlohmann(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(readNlohmann(documentUtf8()));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(documentUtf8().size()));
}
void Read_Rapidjson(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(readRapidjson(documentUtf8()));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(documentUtf8().size()));
}

void Read_RapidjsonInsitu(benchmark::State& state) {
  std::string buffer;
  for (auto _ : state) benchmark::DoNotOptimize(readRapidjsonInsitu(documentUtf8(), buffer));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(documentUtf8().size()));
}
#ifdef QDR_HAVE_SIMDJSON
void Read_SimdjsonOnDemand(benchmark::State& state) {
  simdjson::ondemand::parser parser;
  for (auto _ : state) benchmark::DoNotOptimize(readSimdjson(parser, documentPadded()));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(documentUtf8().size()));
}
#endif

// The parts of the library's read, to show where its time goes: one scan of
// the whole text that stores nothing (the measuring every reader does), the
// outer array alone (every object measured and its text copied into an
// item), and every item read into an object from an array read beforehand (a
// second scan of each object's text and a map node per member).
struct Measure : CVxJsonValue {
  using CVxJson::parseArray;
};
void ReadPart_ScanOnly(benchmark::State& state) {
  check(Measure::parseArray(documentUtf16(), 0, nullptr, nullptr) == static_cast<int>(documentUtf16().GetLength()),
        "one scan of the document");
  for (auto _ : state) benchmark::DoNotOptimize(Measure::parseArray(documentUtf16(), 0, nullptr, nullptr));
}
void ReadPart_OuterArray(benchmark::State& state) {
  for (auto _ : state) {
    CVxJsonArray array;
    benchmark::DoNotOptimize(CVxJson::readArrayFromString(documentUtf16(), &array, nullptr));
  }
}
void ReadPart_ItemsIntoObjects(benchmark::State& state) {
  CVxJsonArray array;
  check(CVxJson::readArrayFromString(documentUtf16(), &array, nullptr) && array.itemCount() == kObjects,
        "the outer array");
  for (auto _ : state) {
    for (int i = 0; i < kObjects; ++i) {
      CVxJsonObject object;
      benchmark::DoNotOptimize(array.isItemAtIndexObject(i, &object));
    }
  }
}

// The getters alone, on objects read beforehand.
void ReadPart_Getters(benchmark::State& state) {
  CVxJsonArray array;
  CVxJson::readArrayFromString(documentUtf16(), &array, nullptr);
  std::vector<CVxJsonObject> objects(kObjects);
  for (int i = 0; i < kObjects; ++i) array.isItemAtIndexObject(i, &objects[static_cast<std::size_t>(i)]);
  for (auto _ : state) {
    Sums sums;
    CVxStringW s;
    for (const CVxJsonObject& object : objects) readRecord(object, sums, s);
    benchmark::DoNotOptimize(sums);
  }
}

// --- building and indented writing -------------------------------------------

void Build_Library(benchmark::State& state) {
  for (auto _ : state) {
    const CVxJsonArray array = buildLibrary();
    benchmark::DoNotOptimize(CVxJson::reformat(array.toString(), nullptr, 3).GetLength());
  }
}
void Build_Nlohmann(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(buildNlohmann().dump(3).size());
}
void Build_RapidjsonPrettyWriter(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(buildRapidjson().size());
}

// --- nested reads --------------------------------------------------------------

constexpr int kNestedItems = 20000;

// An array of items, each `depth` objects deep: {"level": {"level": ... {"id": n, "name": "..."}}}.
const std::string& nestedUtf8(int depth) {
  static std::string texts[11];
  std::string& text = texts[depth];
  if (text.empty()) {
    nlohmann::json array = nlohmann::json::array();
    for (int i = 0; i < kNestedItems; ++i) {
      nlohmann::json item = {{"id", i}, {"name", "leaf " + std::to_string(i)}};
      for (int level = 1; level < depth; ++level) item = {{"level", std::move(item)}, {"index", level}};
      array.push_back(std::move(item));
    }
    text = array.dump();
  }
  return text;
}

Sums nestedLibrary(const CVxStringW& text) {
  Sums sums;
  CVxJsonArray array;
  if (!CVxJson::readArrayFromString(text, &array, nullptr)) return sums;
  CVxStringW name;
  for (int i = 0; i < array.itemCount(); ++i) {
    CVxJsonObject object;
    array.isItemAtIndexObject(i, &object);
    for (;;) {
      CVxJsonObject inner;
      if (!object.isItemWithNameObject(u"level", &inner)) break;
      object = std::move(inner);
    }
    int id = 0;
    object.isItemWithNameInteger(u"id", &id);
    object.isItemWithNameString(u"name", &name);
    sums.ids += id;
    sums.textUnits += static_cast<long long>(name.GetLength());
  }
  return sums;
}

Sums nestedNlohmann(const std::string& text) {
  Sums sums;
  const nlohmann::json array = nlohmann::json::parse(text);
  for (const nlohmann::json& item : array) {
    const nlohmann::json* object = &item;
    for (auto found = object->find("level"); found != object->end(); found = object->find("level")) object = &*found;
    sums.ids += (*object)["id"].get<int>();
    sums.textUnits += static_cast<long long>((*object)["name"].get_ref<const std::string&>().size());
  }
  return sums;
}

void NestedRead_Library(benchmark::State& state) {
  const CVxStringW text = CVxStringW::FromStdStringUtf8(nestedUtf8(static_cast<int>(state.range(0))));
  check(nestedLibrary(text) == nestedNlohmann(nestedUtf8(static_cast<int>(state.range(0)))), "nested reads");
  for (auto _ : state) benchmark::DoNotOptimize(nestedLibrary(text));
}
void NestedRead_Nlohmann(benchmark::State& state) {
  const std::string& text = nestedUtf8(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(nestedNlohmann(text));
}

}  // namespace

BENCHMARK(Read_Library)->Unit(benchmark::kMillisecond);
BENCHMARK(Read_Nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(Read_Rapidjson)->Unit(benchmark::kMillisecond);
BENCHMARK(Read_RapidjsonInsitu)->Unit(benchmark::kMillisecond);
#ifdef QDR_HAVE_SIMDJSON
BENCHMARK(Read_SimdjsonOnDemand)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(ReadPart_ScanOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadPart_OuterArray)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadPart_ItemsIntoObjects)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadPart_Getters)->Unit(benchmark::kMillisecond);
BENCHMARK(Build_Library)->Unit(benchmark::kMillisecond);
BENCHMARK(Build_Nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(Build_RapidjsonPrettyWriter)->Unit(benchmark::kMillisecond);
BENCHMARK(NestedRead_Library)->Arg(2)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(NestedRead_Nlohmann)->Arg(2)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  checkReads();
  checkBuilds();
  std::printf("document: %zu bytes, %d objects\n", documentUtf8().size(), kObjects);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
