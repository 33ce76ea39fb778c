#ifndef DEPCHECK_CLI_DESTINATIONS_H_
#define DEPCHECK_CLI_DESTINATIONS_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "check/check.h"
#include "check/check_settings.h"
#include "cli/command_line.h"
#include "platform/file_identity.h"
#include "platform/file_system.h"

namespace depcheck {

// The files a run writes (each report, its baseline, its pack) and the one
// rule they all keep: none is a file the run reads (a model given, a list
// of models, a baseline, a list of patterns) or that any of its checks
// finds (a model, a texture, an .srb file), under any name, and none takes
// another's place. A run that would break it is refused with one line and
// exit status 2 before anything is written: what the paths tell, before
// anything is read; a file a check finds, as the check is taken (the
// reports of a run wait for every check before the first is written).
class Destinations {
 public:
  enum class Kind : uint8_t { kReport, kBaseline, kPack };

  explicit Destinations(platform::FileSystem& files);
  ~Destinations();
  Destinations(const Destinations&) = delete;
  Destinations& operator=(const Destinations&) = delete;

  // A model the run checks, as given.
  void addModel(const std::string& path);
  // A model and its own text report beside it: why that report would
  // overwrite the model itself (the same path, or the same file), and then
  // the report is no output (the model is skipped, the others are checked);
  // "" when it would not.
  std::string addModelAndItsReport(const std::string& modelPath, const std::string& reportPath);
  // A file the run reads whole, given to `option`; "-" (standard input) is
  // no file.
  void addInput(const char* option, const std::string& path);
  // A file or folder the run writes. Reports and baselines are created as
  // reports are (an existing file of another spelling is taken); a pack is
  // made at its path as given.
  void addOutput(Kind kind, const std::string& path);

  // Why the run is refused by what its paths tell, before anything is read;
  // "" when it is not. Also learns which outputs are there already, for
  // `watch`.
  std::string refusal();
  // Whether an output is there already: only then can a check find one.
  bool watching() const;
  // For `CheckSettings::outputAt`: null when nothing is watched.
  std::function<int32_t(std::string_view resolved, bool link,
                        const platform::FileIdentity* identity)>
  watch() const;
  // Why the run is refused when a check found `found`; "" when it found
  // no output.
  std::string refusal(const OutputFound& found) const;
  std::string refusal(const Check& check) const { return refusal(outputFoundIn(check)); }

  struct Watched;

 private:
  struct Place;
  static bool samePlace(const Place& first, const Place& second);
  static bool landsInside(const Place& place, const Place& folder);

  platform::FileSystem& files_;
  std::vector<Place> outputs_;
  std::vector<std::string> models_;
  std::vector<std::pair<const char*, std::string>> inputs_;
  std::shared_ptr<const Watched> watched_;
};

// Two inputs of `options` that would both be read from standard input: why
// the run is refused, or "".
std::string standardInputTwice(const Options& options);

// Before a run: the message for the first of the `--search` folders (seen
// from the start directory) that is not a folder, or empty when all are.
std::string badSearchFolder(platform::FileSystem& files, const std::vector<std::string>& folders);

}  // namespace depcheck

#endif  // DEPCHECK_CLI_DESTINATIONS_H_
