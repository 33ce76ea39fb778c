#include "depcheck/dependency_check.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

#include "model/model_reader.h"
#include "model/model_stream.h"
#include "platform/path_text.h"

namespace {

// What opening one name found.
struct Examination {
  platform::Found found;
  bool readAsModel = false;
  NameList references;  // of a model
  ModelDamage damage;
  platform::FileIdentity identity;
  bool identified = false;
};

bool isModelName(const std::string& name) { return name.find(".vxm") != std::string::npos; }

// Opens `name` seen from `base`. A name containing ".vxm" is read as a model
// for its references; any other file is only tested for being there.
Examination examine(platform::FileSystem& files, const std::string& base, const std::string& name,
                    bool model, const CheckSettings& settings) {
  Examination result;
  platform::LookupOptions options;
  options.wantSpelling = settings.wantSpellings;
  if (!model) {
    result.found = files.testFile(base, name, options);
    return result;
  }
  platform::InputFile file;
  result.found = files.openFile(base, name, options, file);
  if (!result.found.exists) return result;
  result.readAsModel = true;
  result.identified = file.identity(result.identity);
  ModelStream stream(file);
  result.references = readModelReferences(stream);
  result.damage = stream.damage();
  return result;
}

// The input is named by its path as given. Inside a model, names are seen
// from the input's folder, where the same text may mean another file
// (art/ship.vxm naming art/ship.vxm is art/art/ship.vxm): then it must not
// find the input's entry. Without a folder part, or with an absolute path, it
// is the same file.
bool inputIsFindable(const std::string& modelPath) {
  const std::string fromStart = platform::pathString(platform::joinPath("", modelPath));
  const std::string fromItsFolder =
      platform::pathString(platform::joinPath(platform::directoryPart(modelPath), modelPath));
  return equalFolded(fromStart, fromItsFolder);
}

// Takes in what examining `slot` found: its verdict, and the names of a
// model, which join the list straight away, in the order found. A pass
// examines only the slots that were there when it began, so the list reads
// as if they had waited in a list of their own.
void record(Check& check, int32_t slot, Examination& examination) {
  NameEntry* entry = check.names.at(slot);
  FileFindings& findings = check.findings[static_cast<size_t>(slot)];
  entry->existence = examination.found.exists ? Existence::kPresent : Existence::kMissing;
  entry->processed = 1;
  findings.absence = examination.found.absence;
  findings.diskPath = std::move(examination.found.spelling);
  findings.clashes = std::move(examination.found.clashes);
  findings.readAsModel = examination.readAsModel;
  findings.damage = examination.damage;
  ++check.examined;
  if (!examination.readAsModel) return;
  ++check.modelsRead;
  if (examination.identified) check.models.push_back(examination.identity);
  const int32_t depth = findings.depth + 1;
  check.names.mergeFrom(examination.references);
  FileFindings named;
  named.namedBy = slot;
  named.depth = depth;
  check.findings.resize(static_cast<size_t>(check.names.count()), named);
}

}  // namespace

bool isMissing(const NameEntry* entry) {
  return entry != nullptr && entry->existence == Existence::kMissing;
}

bool anyMissing(const Check& check) {
  for (int32_t slot = 0; slot < check.names.count(); ++slot) {
    if (isMissing(check.names.at(slot))) return true;
  }
  return false;
}

namespace {

// Examines names on worker threads ahead of the walk, which takes the
// results in slot order: each name is handed out once, in the order the
// walk found it, and the walk merges what came back exactly as a walk on one
// thread would. Workers stay at most kWindow slots ahead, so waiting results
// cannot pile up.
class Examiners {
 public:
  Examiners(platform::FileSystem& files, const std::string& base, const CheckSettings& settings)
      : files_(files), base_(base), settings_(settings) {
    for (int i = 0; i < settings.jobs; ++i) threads_.emplace_back([this] { work(); });
  }
  ~Examiners() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    workReady_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  void add(int32_t slot, const std::string& name, bool model) {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(Work{slot, name, model});
    workReady_.notify_one();
  }

  // The examination of `slot`, once it is done; every slot before it has
  // been taken.
  Examination take(int32_t slot) {
    std::unique_lock<std::mutex> lock(mutex_);
    taken_ = slot;
    workReady_.notify_all();
    resultReady_.wait(lock, [&] { return done_.count(slot) > 0; });
    auto found = done_.find(slot);
    Result result = std::move(found->second);
    done_.erase(found);
    if (result.failure) std::rethrow_exception(result.failure);
    return std::move(result.examination);
  }

 private:
  static constexpr int32_t kWindow = 4096;
  struct Work {
    int32_t slot;
    std::string name;
    bool model;
  };
  struct Result {
    Examination examination;
    std::exception_ptr failure;  // out of memory, say: the walk's to report
  };

  void work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      workReady_.wait(lock, [&] {
        return stopping_ || (!queue_.empty() && queue_.front().slot < taken_ + kWindow);
      });
      if (stopping_) return;
      Work next = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      Result result;
      try {
        result.examination = examine(files_, base_, next.name, next.model, settings_);
      } catch (...) {
        result.failure = std::current_exception();
      }
      lock.lock();
      done_.emplace(next.slot, std::move(result));
      resultReady_.notify_one();
    }
  }

  platform::FileSystem& files_;
  const std::string base_;
  const CheckSettings settings_;
  std::mutex mutex_;
  std::condition_variable workReady_;
  std::condition_variable resultReady_;
  std::deque<Work> queue_;
  std::unordered_map<int32_t, Result> done_;
  int32_t taken_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace

int defaultJobs() {
  const unsigned hardware = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(hardware, 1u, 16u));
}

Check runCheck(platform::FileSystem& files, const std::string& modelPath,
               const CheckSettings& settings, const ProgressCallback& progress) {
  Check check;
  check.input = modelPath;
  if (inputIsFindable(modelPath)) {
    check.names.addName(modelPath);
  } else {
    check.names.addUnfindable(modelPath);
  }
  check.findings.resize(static_cast<size_t>(check.names.count()));
  const std::string base = platform::directoryPart(modelPath);
  const std::string inputName(platform::leafPart(modelPath));
  const auto nameOf = [&](int32_t slot) -> const std::string& {
    return slot == 0 ? inputName : check.names.at(slot)->name;
  };

  std::unique_ptr<Examiners> examiners;
  if (settings.jobs > 1) examiners = std::make_unique<Examiners>(files, base, settings);
  // Hands the slots from `first` on to the workers.
  const auto handOut = [&](int32_t first) {
    for (int32_t slot = first; examiners && slot < check.names.count(); ++slot) {
      const NameEntry* entry = check.names.at(slot);
      if (entry != nullptr) examiners->add(slot, nameOf(slot), isModelName(entry->name));
    }
  };
  handOut(0);

  int32_t passEnd = 0;  // the slot at which the current pass ends
  for (int32_t slot = 0; slot < check.names.count(); ++slot) {
    if (slot == passEnd) {
      passEnd = check.names.count();
      ++check.passes;
    }
    NameEntry* entry = check.names.at(slot);
    if (entry == nullptr) continue;
    Examination examination =
        examiners ? examiners->take(slot)
                  : examine(files, base, nameOf(slot), isModelName(entry->name), settings);
    const int32_t before = check.names.count();
    record(check, slot, examination);
    handOut(before);
    if (progress) progress(CheckProgress{check.passes, check.examined, check.modelsRead});
  }
  return check;
}
