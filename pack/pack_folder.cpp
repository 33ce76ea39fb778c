#include "pack/pack_folder.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "base/in_parallel.h"
#include "base/sha256.h"
#include "pack/pack_manifest.h"
#include "pack/pack_paths.h"
#include "platform/copy_file.h"
#include "report/messages.h"

namespace depcheck {

namespace {

// Copies one planned file; false with the message when it failed.
bool copyItem(platform::OutputTree& tree, const PackPlan& plan, PackItem& item,
              const PackSettings& settings, std::string& message) {
  Sha256 hash;
  platform::CopiedFile copied;
  std::string error;
  const platform::ByteSink sink = [&](const unsigned char* data, size_t size) {
    hash.update(data, size);
  };
  if (!tree.copy(plan.realSource(item), std::string(item.placeText()), sink, copied, error)) {
    message = "cannot copy " + quoted(item.source) + " to " +
              quoted(settings.destination + "/" + std::string(item.placeText())) + ": " + error +
              "; the pack stops there";
    return false;
  }
  item.copied = std::make_unique<PackItem::Copied>();
  item.copied->size = copied.size;
  hash.digest(item.copied->sha256.data());
  return true;
}

// Copies the files in order of their places, in batches, on several
// threads (as many as the system gives, down to this one alone): small
// files cost system calls more than bytes, and those overlap. The first
// failure in that order is the one reported; running out of memory is
// thrown here once every thread has stopped.
bool copyAll(platform::OutputTree& tree, PackPlan& plan, const PackSettings& settings,
             std::string& message) {
  const std::vector<size_t> order = plan.copyOrder();
  constexpr size_t kBatch = 16;
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex mutex;
  size_t failedAt = order.size();
  const auto work = [&] {
    try {
      for (;;) {
        const size_t start = next.fetch_add(kBatch);
        if (start >= order.size()) return;
        const size_t end = std::min(order.size(), start + kBatch);
        for (size_t i = start; i < end && !failed; ++i) {
          std::string failure;
          if (copyItem(tree, plan, plan.items()[order[i]], settings, failure)) continue;
          std::lock_guard<std::mutex> lock(mutex);
          if (i < failedAt) {
            failedAt = i;
            message = failure;
          }
          failed = true;
        }
        if (failed) return;
      }
    } catch (...) {
      failed = true;  // the others stop too
      throw;
    }
  };
  const size_t wanted =
      std::min<size_t>(static_cast<size_t>(std::max(settings.jobs, 1)), order.size() / kBatch + 1);
  inParallel(wanted, work);
  return !failed;
}

}  // namespace

bool packToFolder(PackPlan& plan, const PackSettings& settings, std::string& message) {
  platform::OutputTree tree;
  std::string error;
  if (!tree.open(settings.destination, error)) {
    message = "cannot pack into " + quoted(settings.destination) + ": " + error;
    return false;
  }
  if (!copyAll(tree, plan, settings, message)) return false;
  const auto produce = [&](const platform::ByteSink& sink) {
    writePackManifest(plan, [&](std::string& text) {
      sink(reinterpret_cast<const unsigned char*>(text.data()), text.size());
      text.clear();
    });
  };
  if (!tree.write(kPackManifestName, produce, error)) {
    message = "cannot write the manifest " +
              quoted(settings.destination + "/" + kPackManifestName) + ": " + error;
    return false;
  }
  return true;
}

}  // namespace depcheck
