/*
 * Streams the plan as one JSON document, one entry for each item in plan order, the files left out
 * listed with those copied. The text gathers in a single string that the callback empties as it
 * grows, so a big plan need not be held whole. The copies must have ended first: sizes and digests
 * are read from what they recorded.
 */
#include "pack/pack_manifest.h"

#include <string_view>

#include "report/json_report.h"
#include "report/json_writer.h"

namespace depcheck {

void writePackManifest(const PackPlan& plan, const std::function<void(std::string& text)>& flush) {
  constexpr size_t kPiece = size_t{256} * 1024;
  std::string text;
  JsonWriter json(text);
  json.beginObject();
  json.key("files");
  json.beginArray();
  for (size_t index = 0; index < plan.items().size(); ++index) {
    const PackItem& item = plan.items()[index];
    const PackItem::Copied* copied = plan.copiedOf(index);
    json.beginObject();
    // Names are bytes: one that is not UTF-8 keeps them in a "Hex" sibling,
    // as in the JSON report.
    if (item.placeText().empty()) {
      json.key("path");
      json.null();
    } else {
      putJsonText(json, "path", item.placeText());
    }
    putJsonText(json, "name", item.name());
    if (const std::string_view* namer = plan.namerOf(item)) {
      putJsonText(json, "namedBy", *namer);
    } else {
      json.key("namedBy");
      json.null();
    }
    json.key("status");
    json.string(describePackStatus(item.status));
    json.key("size");
    copied ? json.number(static_cast<int64_t>(copied->size)) : json.null();
    json.key("sha256");
    if (copied) {
      json.hexString(std::string_view(reinterpret_cast<const char*>(copied->sha256.data()), 32));
    } else {
      json.null();
    }
    json.endObject();
    // Tested between items, so a piece can pass 256 KiB by part of an entry.
    if (text.size() >= kPiece) flush(text);
  }
  json.endArray();
  json.endObject();
  text += '\n';
  flush(text);
}

}  // namespace depcheck
