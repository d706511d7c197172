// A results document read back through the column list that wrote it: each
// column finds its field where the list puts it (in a run, in "machine", in
// "settings" or at the top level) and reads it back itself.
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "store/columns.hpp"

namespace {

using Json = nlohmann::json;

// A member of `object`, or nullptr when `object` is not an object or has none.
const Json* member(const Json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

// A value of the file as the kind of cell it holds.
Cell cellOf(const Json& value) {
  switch (value.type()) {
    case Json::value_t::string: return value.get<std::string>();
    case Json::value_t::boolean: return value.get<bool>();
    case Json::value_t::number_integer: return value.get<long long>();
    case Json::value_t::number_unsigned: {
      const auto v = value.get<std::uint64_t>();
      if (v <= static_cast<std::uint64_t>(std::numeric_limits<long long>::max())) return static_cast<long long>(v);
      return v;
    }
    case Json::value_t::number_float: return Decimal{value.get<double>(), 6};
    case Json::value_t::null:
    case Json::value_t::object:
    case Json::value_t::array:
    case Json::value_t::binary:
    case Json::value_t::discarded: return NoValue{};
  }
  return NoValue{};
}

// The object of the document that holds the columns of `scope`, other than
// Run; nullptr when the document has none.
const Json* holderOf(const Json& doc, Scope scope) {
  switch (scope) {
    case Scope::Machine: return member(doc, "machine");
    case Scope::Settings: return member(doc, "settings");
    case Scope::Document: return &doc;
    case Scope::Run: return nullptr;
  }
  return nullptr;
}

}  // namespace

ReadBack readResultsJson(const std::string& text) {
  ReadBack read;
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
    read.why = "the file is empty";
    return read;
  }
  Json doc;
  try {
    doc = Json::parse(text);
  } catch (const Json::parse_error& e) {
    read.why = "it is not JSON (an error at byte " + std::to_string(e.byte) + ")";
    return read;
  }
  const Json* runs = member(doc, "runs");
  if (runs == nullptr || !runs->is_array()) {
    read.why = "it holds no \"runs\" list";
    return read;
  }
  StoredResults stored;
  for (const Column<RunRecord>& c : runColumns()) {
    if (c.back == nullptr || c.scope == Scope::Run) continue;
    const Json* holder = holderOf(doc, c.scope);
    if (const Json* value = holder != nullptr ? member(*holder, c.name) : nullptr) c.back(cellOf(*value), stored, nullptr);
  }
  stored.runs.reserve(runs->size());
  for (const Json& element : *runs) {
    StoredRun& run = stored.runs.emplace_back();
    for (const Column<RunRecord>& c : runColumns())
      if (c.back != nullptr && c.scope == Scope::Run)
        if (const Json* value = member(element, c.name)) c.back(cellOf(*value), stored, &run);
  }
  if (const Json* summary = member(doc, "summary"); summary != nullptr && summary->is_array())
    stored.summaryLines = summary->size();
  read.results = std::move(stored);
  return read;
}
