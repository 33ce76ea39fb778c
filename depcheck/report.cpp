/*
 * Builds the plain text report in one string, a line per slot, passing names through
 * `appendEscaped` so that each entry stays on one line.
 */
#include "depcheck/report.h"

#include <cstdio>

std::string escapeName(std::string_view name) {
  std::string escaped;
  appendEscaped(escaped, name);
  return escaped;
}

void appendEscaped(std::string& escaped, std::string_view name) {
  for (const char c : name) {
    // Where `char` is signed, 0xC3 would be negative and pass for a control byte.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      static const char kHex[] = "0123456789abcdef";
      escaped += "\\x";
      escaped += kHex[byte >> 4];
      escaped += kHex[byte & 0xF];
    } else {
      escaped += c;
    }
  }
}

std::string writeReport(const NameList& names, bool missingOnly) {
  std::string report;
  for (int32_t slot = 0; slot < names.count(); ++slot) {
    const NameEntry* entry = names.at(slot);
    if (entry == nullptr) {
      if (missingOnly) continue;
      // Enough for the longest line: a ten-digit slot makes 28 characters plus the terminator.
      char line[32];
      std::snprintf(line, sizeof line, "String [%4d] is NULL\n", static_cast<int>(slot));
      report += line;
      continue;
    }
    // Any value but 1 is reported as missing.
    const bool exists = entry->existence == 1;
    if (missingOnly && exists) continue;
    report += "File '";
    appendEscaped(report, entry->name);
    report += exists ? "' exists\n" : "' DOES NOT EXIST!\n";
  }
  return report;
}
