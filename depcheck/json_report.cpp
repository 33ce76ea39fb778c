#include <nlohmann/json.hpp>

#include "depcheck/report.h"

namespace {

using Json = nlohmann::ordered_json;

bool isUtf8(const std::string& text) {
  try {
    Json(text).dump();
    return true;
  } catch (const Json::type_error&) {
    return false;
  }
}

std::string hexBytes(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    hex += kHex[byte >> 4];
    hex += kHex[byte & 0xF];
  }
  return hex;
}

// Sets `key` to `text`; a text that is not UTF-8 also gets its bytes in hex.
void putText(Json& object, const std::string& key, const std::string& text) {
  object[key] = text;
  if (!isUtf8(text)) object[key + "Hex"] = hexBytes(text);
}

}  // namespace

std::string writeJsonReport(const DependencyCheck& check, const std::string& modelPath,
                            bool missingOnly) {
  Json document = Json::object();
  putText(document, "input", modelPath);
  Json files = Json::array();
  int missing = 0;
  for (int32_t slot = 0; slot < check.names.count(); ++slot) {
    const NameEntry* entry = check.names.at(slot);
    if (entry == nullptr) continue;
    const bool exists = entry->existence == 1;
    if (!exists) ++missing;
    if (missingOnly && exists) continue;
    const FileFindings& findings = check.findings[static_cast<size_t>(slot)];
    Json file = Json::object();
    putText(file, "name", entry->name);
    file["exists"] = exists;
    const NameEntry* parent = findings.namedBy < 0 ? nullptr : check.names.at(findings.namedBy);
    if (parent == nullptr) {
      file["namedBy"] = nullptr;
    } else {
      putText(file, "namedBy", parent->name);
    }
    file["depth"] = findings.depth;
    if (!findings.diskPath.empty()) putText(file, "foundAs", findings.diskPath);
    files.push_back(std::move(file));
  }
  document["files"] = std::move(files);
  document["missing"] = missing;
  return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}
