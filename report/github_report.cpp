/*
 * Writes findings as workflow commands, one to a line, and ends with a notice of the totals. add()
 * goes through the names of a check, writing an error for a missing file and a warning for a
 * damaged model, and its counts run on from check to check. finish() reports those counts, so it
 * comes after the last add().
 */
#include "report/github_report.h"

#include "report/check_paths.h"
#include "report/finding_text.h"

namespace depcheck {

namespace {

// The runner reads a command's data up to the line's end, and a property up
// to the next ',' or the '::' that ends the properties.
void appendEscapedData(std::string& out, std::string_view text, bool property) {
  // The percent escapes come first: appendUtf8Escaped would turn a line end into \x0a, and the
  // runner would never see %0A.
  std::string plain;
  for (const char c : text) {
    switch (c) {
      // Escaped itself, so that a name holding the text %0A is sent as %250A and not read as a
      // line end.
      case '%':
        plain += "%25";
        break;
      case '\r':
        plain += "%0D";
        break;
      case '\n':
        plain += "%0A";
        break;
      case ':':
        // As a property, "C:/a,b" becomes "C%3A/a%2Cb"; in a message both characters stay as they
        // are.
        plain += property ? "%3A" : ":";
        break;
      case ',':
        plain += property ? "%2C" : ",";
        break;
      default:
        plain += c;
    }
  }
  appendUtf8Escaped(out, plain);
}

const char* commandOf(GithubLevel level) {
  switch (level) {
    case GithubLevel::kError:
      return "::error ";
    case GithubLevel::kWarning:
      return "::warning ";
    case GithubLevel::kNotice:
      break;
  }
  return "::notice ";
}

}  // namespace

void appendGithubCommand(std::string& out, GithubLevel level, std::string_view file,
                         std::string_view title, std::string_view message) {
  out += commandOf(level);
  // Without a file the property goes with its comma, as in the totals: "::notice
  // title=depcheck::".
  if (!file.empty()) {
    out += "file=";
    appendEscapedData(out, file, true);
    out += ',';
  }
  out += "title=";
  appendEscapedData(out, title, true);
  out += "::";
  appendEscapedData(out, message, false);
  out += '\n';
}

void GithubReport::add(const Check& check) {
  CheckPaths paths(check, check.input, '/');
  ++models_;
  for (int32_t slot = 0; slot < check.names.count(); ++slot) {
    const NameEntry* entry = check.names.at(slot);
    // A slot without an entry is passed over before it counts as a file.
    if (entry == nullptr) continue;
    ++files_;
    const FileFindings& findings = check.findings[static_cast<size_t>(slot)];
    if (isMissing(entry)) {
      ++missing_;
      const std::string path = paths.of(slot);
      // The error is shown on the model that names the file, as the file itself is not there; with
      // namedBy below 0 it falls to the file's own path.
      appendGithubCommand(
          out_.text(), GithubLevel::kError,
          findings.namedBy < 0 ? path : paths.ofModel(findings.namedBy), "missing file",
          missingFileMessage(slot == 0 ? check.input : entry->name, findings.absence, path));
    }
    if (findings.damage().kind != DamageKind::kNone) {
      ++damaged_;
      const std::string path = paths.of(slot);
      appendGithubCommand(out_.text(), GithubLevel::kWarning, path, "damaged model",
                          damagedModelMessage(path, findings.damage()));
    }
    out_.flushIfFull();
  }
}

void GithubReport::finish() {
  appendGithubCommand(out_.text(), GithubLevel::kNotice, "", "depcheck",
                      std::to_string(models_) + (models_ == 1 ? " model" : " models") +
                          " checked: " + std::to_string(files_) + " files, " +
                          std::to_string(missing_) + " missing, " + std::to_string(damaged_) +
                          " damaged");
}

}  // namespace depcheck
