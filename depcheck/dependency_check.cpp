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
  std::shared_ptr<const ModelRead> model;  // when it was read as a model
};

bool isModelName(const std::string& name) { return name.find(".vxm") != std::string::npos; }

// Opens `name` seen from `base`. A name containing ".vxm" is read as a model
// for its references; any other file is only tested for being there.
Examination examine(platform::FileSystem& files, ModelCache& models, const std::string& base,
                    const std::string& name, bool model, const CheckSettings& settings) {
  Examination result;
  platform::LookupOptions options;
  options.wantSpelling = settings.wantSpellings;
  result.found = files.testFile(base, name, options);
  if (!model || !result.found.exists) return result;
  result.model = models.get(result.found.resolved, [&]() -> std::shared_ptr<const ModelRead> {
    platform::InputFile file;
    const platform::Found opened = files.openFile(base, name, platform::LookupOptions(), file);
    if (!opened.exists) return nullptr;  // gone since it was looked at
    auto read = std::make_shared<ModelRead>();
    read->identified = file.identity(read->identity);
    // Another path to a file already read: a link, say.
    if (read->identified) {
      if (std::shared_ptr<const ModelRead> known = models.known(read->identity)) return known;
    }
    ModelStream stream(file);
    read->references = readModelReferences(stream);
    read->damage = stream.damage();
    return models.remember(std::move(read));
  });
  if (!result.model) {
    result.found.exists = false;
    result.found.absence = platform::Absence::kNotFound;
  }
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
void record(Check& check, int32_t slot, Examination& examination, bool keepResolved) {
  NameEntry* entry = check.names.at(slot);
  FileFindings& findings = check.findings[static_cast<size_t>(slot)];
  entry->existence = examination.found.exists ? Existence::kPresent : Existence::kMissing;
  entry->processed = 1;
  findings.absence = examination.found.absence;
  findings.diskPath = std::move(examination.found.spelling);
  findings.clashes = std::move(examination.found.clashes);
  if (keepResolved) {
    if (check.resolved.size() <= static_cast<size_t>(slot)) check.resolved.resize(slot + 1);
    check.resolved[static_cast<size_t>(slot)] = std::move(examination.found.resolved);
  }
  ++check.examined;
  if (!examination.model) return;
  const ModelRead& model = *examination.model;
  findings.readAsModel = true;
  findings.damage = model.damage;
  ++check.modelsRead;
  findings.identified = model.identified;
  findings.identity = model.identity;
  const int32_t depth = findings.depth + 1;
  check.names.mergeFrom(model.references);
  FileFindings named;
  named.namedBy = slot;
  named.depth = depth;
  check.findings.resize(static_cast<size_t>(check.names.count()), named);
}

}  // namespace

std::shared_ptr<const ModelRead> ModelCache::get(const std::string& resolved, const Read& read) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto found = byPath_.find(resolved);
  if (found != byPath_.end()) {
    const std::shared_ptr<Pending> pending = found->second;
    ready_.wait(lock, [&] { return pending->ready; });
    return pending->model;
  }
  const auto pending = std::make_shared<Pending>();
  byPath_.emplace(resolved, pending);
  lock.unlock();
  std::shared_ptr<const ModelRead> model;
  try {
    model = read();
  } catch (...) {
    lock.lock();
    pending->ready = true;
    ready_.notify_all();
    throw;
  }
  lock.lock();
  pending->model = model;
  pending->ready = true;
  ready_.notify_all();
  return model;
}

std::shared_ptr<const ModelRead> ModelCache::known(const platform::FileIdentity& identity) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = byIdentity_.find({identity.device, identity.file});
  return found == byIdentity_.end() ? nullptr : found->second;
}

std::shared_ptr<const ModelRead> ModelCache::remember(std::shared_ptr<const ModelRead> model) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++reads_;
  if (model->identified)
    byIdentity_.emplace(std::make_pair(model->identity.device, model->identity.file), model);
  return model;
}

int ModelCache::reads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return reads_;
}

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
  struct Work {
    int32_t slot;
    std::string name;
    bool model;
  };

  Examiners(platform::FileSystem& files, ModelCache& models, const std::string& base,
            const CheckSettings& settings)
      : files_(files), models_(models), base_(base), settings_(settings) {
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

  void add(std::vector<Work>& work) {
    if (work.empty()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    for (Work& item : work) queue_.push_back(std::move(item));
    work.clear();
    if (idle_ > 0) workReady_.notify_all();
  }

  // The examination of `slot`, once it is done; every slot before it has
  // been taken.
  Examination take(int32_t slot) {
    std::unique_lock<std::mutex> lock(mutex_);
    taken_ = slot;
    if (idle_ > 0 && !queue_.empty()) workReady_.notify_all();
    auto found = done_.find(slot);
    while (found == done_.end()) {
      waiting_ = true;
      resultReady_.wait(lock);
      waiting_ = false;
      found = done_.find(slot);
    }
    Result result = std::move(found->second);
    done_.erase(found);
    if (result.failure) std::rethrow_exception(result.failure);
    return std::move(result.examination);
  }

 private:
  static constexpr int32_t kWindow = 4096;
  // Names a worker takes at once: fewer trips through the lock.
  static constexpr size_t kBatch = 16;
  struct Result {
    Examination examination;
    std::exception_ptr failure;  // out of memory, say: the walk's to report
  };

  bool canTake() const { return !queue_.empty() && queue_.front().slot < taken_ + kWindow; }

  void work() {
    std::vector<Work> batch;
    std::vector<std::pair<int32_t, Result>> results;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      while (!stopping_ && !canTake()) {
        ++idle_;
        workReady_.wait(lock);
        --idle_;
      }
      if (stopping_) return;
      // Share the work out when there is little of it.
      const size_t share = std::max<size_t>(1, queue_.size() / threads_.size());
      while (canTake() && batch.size() < std::min(kBatch, share)) {
        batch.push_back(std::move(queue_.front()));
        queue_.pop_front();
      }
      lock.unlock();
      for (Work& next : batch) {
        Result result;
        try {
          result.examination = examine(files_, models_, base_, next.name, next.model, settings_);
        } catch (...) {
          result.failure = std::current_exception();
        }
        results.emplace_back(next.slot, std::move(result));
      }
      batch.clear();
      lock.lock();
      for (auto& [slot, result] : results) done_.emplace(slot, std::move(result));
      results.clear();
      if (waiting_) resultReady_.notify_one();
    }
  }

  platform::FileSystem& files_;
  ModelCache& models_;
  const std::string base_;
  const CheckSettings settings_;
  std::mutex mutex_;
  std::condition_variable workReady_;
  std::condition_variable resultReady_;
  std::deque<Work> queue_;
  std::unordered_map<int32_t, Result> done_;
  int32_t taken_ = 0;
  int idle_ = 0;
  bool waiting_ = false;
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
  ModelCache models;
  return runCheck(files, models, modelPath, settings, progress);
}

Check runCheck(platform::FileSystem& files, ModelCache& models, const std::string& modelPath,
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
  if (settings.jobs > 1) examiners = std::make_unique<Examiners>(files, models, base, settings);
  // Hands the slots from `first` on to the workers.
  std::vector<Examiners::Work> work;
  const auto handOut = [&](int32_t first) {
    if (!examiners) return;
    for (int32_t slot = first; slot < check.names.count(); ++slot) {
      const NameEntry* entry = check.names.at(slot);
      if (entry != nullptr) work.push_back({slot, nameOf(slot), isModelName(entry->name)});
    }
    examiners->add(work);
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
                  : examine(files, models, base, nameOf(slot), isModelName(entry->name), settings);
    const int32_t before = check.names.count();
    record(check, slot, examination, settings.keepResolved);
    handOut(before);
    if (progress) progress(CheckProgress{check.passes, check.examined, check.modelsRead});
  }
  return check;
}
