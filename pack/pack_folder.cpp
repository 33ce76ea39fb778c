#include "pack/pack_folder.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>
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
bool copyItem(platform::OutputTree& tree, PackPlan& plan, size_t index,
              const PackSettings& settings, std::string& message) {
  const PackItem& item = plan.items()[index];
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
  PackItem::Copied& learnt = plan.copyOf(index);
  learnt.size = copied.size;
  hash.digest(learnt.sha256.data());
  return true;
}

// Copies the files folder by folder, in order of their places, on several
// threads (as many as the system gives, down to this one alone): small
// files cost system calls more than bytes, and those overlap. A folder's
// files are written by one thread, a big folder's by two: threads creating
// files in one folder wait for its lock in the kernel, and 16 of them
// packing a flat tree spent 3.5 to 6 times the kernel time of a plain copy.
// The first failure in that order is the one reported; running out of
// memory is thrown here once every thread has stopped.
bool copyAll(platform::OutputTree& tree, PackPlan& plan, const PackSettings& settings,
             std::string& message) {
  const std::vector<size_t> order = plan.copyOrder();
  // Positions in `order`, folder by folder, the folders in order of their
  // first file: each folder's count, then where each position goes.
  std::vector<uint32_t> grouped(order.size());
  std::vector<size_t> folderEnds;  // in `grouped`, by folder
  {
    std::vector<uint32_t> folderOf(order.size());
    std::unordered_map<std::string_view, uint32_t> byFolder;
    for (size_t i = 0; i < order.size(); ++i) {
      const std::string_view place = plan.items()[order[i]].placeText();
      const size_t separator = place.rfind('/');
      const auto [known, added] = byFolder.emplace(
          separator == std::string_view::npos ? std::string_view() : place.substr(0, separator),
          static_cast<uint32_t>(folderEnds.size()));
      if (added) folderEnds.push_back(0);
      folderOf[i] = known->second;
      ++folderEnds[known->second];
    }
    std::vector<size_t> at(folderEnds.size());
    for (size_t folder = 0, start = 0; folder < folderEnds.size(); ++folder) {
      at[folder] = start;
      start += folderEnds[folder];
      folderEnds[folder] = start;
    }
    for (size_t i = 0; i < order.size(); ++i) grouped[at[folderOf[i]]++] = static_cast<uint32_t>(i);
  }
  // A big folder is written by two threads, each half of it: on a flat
  // tree of 90,000 files that took 0.65 times the time of one (and of a
  // plain copy) for 1.1 to 1.25 times its kernel time, against 1.4 for
  // three threads and 3.5 for sixteen.
  constexpr size_t kHalvedFrom = 4096;
  std::vector<std::pair<size_t, size_t>> parts;  // [begin, end) in `grouped`
  for (size_t folder = 0, start = 0; folder < folderEnds.size(); start = folderEnds[folder++]) {
    const size_t end = folderEnds[folder];
    if (end - start < kHalvedFrom) {
      parts.emplace_back(start, end);
      continue;
    }
    const size_t half = start + (end - start) / 2;
    parts.emplace_back(start, half);
    parts.emplace_back(half, end);
  }
  plan.prepareCopies();
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex mutex;
  size_t failedAt = order.size();
  const auto work = [&] {
    try {
      for (;;) {
        const size_t part = next.fetch_add(1);
        if (part >= parts.size()) return;
        for (size_t at = parts[part].first; at < parts[part].second; ++at) {
          const size_t i = grouped[at];
          if (failed) return;
          std::string failure;
          if (copyItem(tree, plan, order[i], settings, failure)) continue;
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
      std::min<size_t>(static_cast<size_t>(std::max(settings.jobs, 1)), parts.size());
  inParallel(std::max<size_t>(wanted, 1), work);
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
