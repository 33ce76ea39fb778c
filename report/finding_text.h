#ifndef DEPCHECK_REPORT_FINDING_TEXT_H_
#define DEPCHECK_REPORT_FINDING_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "check/check.h"
#include "model/model_damage.h"
#include "platform/file_system.h"

// What the forms that report findings one by one (SARIF, workflow commands,
// JUnit) say of each, in the same words, and what they share.

namespace depcheck {

// "'sail.mip' is missing (not found): looked for at 'art/sail.mip'", the
// name as the model holds it and the path from the start directory; names
// escaped as in the text report.
std::string missingFileMessage(std::string_view name, platform::Absence absence,
                               std::string_view path);
// "'art/turret.vxm' is damaged at byte 96: unknown primitive record type 77".
std::string damagedModelMessage(std::string_view path, const ModelDamage& damage);
// "'sail.mip' was missing in the baseline (looked for at 'art/sail.mip') and
// is there now".
std::string fixedFileMessage(std::string_view name, std::string_view path);
// "'old/spare.mip' is not used by any model".
std::string unreferencedFileMessage(std::string_view path);

// Appends `text` with every byte that is not part of well-formed UTF-8, and
// every control byte and DEL, as \xNN (two lower-case hex digits), and with
// the characters U+FFFE and U+FFFF so too: what is left any XML 1.0 document
// and any line of text holds as it is.
void appendUtf8Escaped(std::string& out, std::string_view text);

// A path or name as findings are compared from one run to the next: '/'
// between folders, '.' and '..' taken as text, folded.
std::string comparablePath(std::string_view path);

// The partial fingerprint of a finding: the same for the same finding in any
// checkout of a tree and in any run, from `kind` and the texts that tell it.
std::string findingFingerprint(std::string_view kind, std::string_view first,
                               std::string_view second = {}, std::string_view third = {});

// Where a check's findings are named from, for fingerprints: the model in
// `slot` (the input by its file name) as seen from the input's folder.
std::string modelInCheck(const Check& check, int32_t slot);

}  // namespace depcheck

#endif  // DEPCHECK_REPORT_FINDING_TEXT_H_
