/*
 * Writes one line for each slot in slot order and offers the output a flush after each.
 */
#include "depcheck/text_report.h"

#include <cstdio>

#include "depcheck/report_format.h"

void renderTextReport(const Check& check, const ReportOptions& options, ReportOutput& out) {
  const NameList& names = check.names;
  for (int32_t slot = 0; slot < names.count(); ++slot) {
    std::string& text = out.text();
    const NameEntry* entry = names.at(slot);
    if (entry == nullptr) {
      if (options.missingOnly) continue;
      // Even a ten-digit slot fits: 8 + 10 + 10 characters and the closing NUL make 29.
      char line[32];
      std::snprintf(line, sizeof line, "String [%4d] is NULL\n", static_cast<int>(slot));
      text += line;
    } else {
      if (options.missingOnly && !isMissing(entry)) continue;
      text += "File '";
      appendEscaped(text, entry->name);
      text += "' ";
      text += verdictWords(entry->existence);
      text += '\n';
    }
    out.flushIfFull();
  }
}
