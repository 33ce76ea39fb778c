#include "platform/temporary_files.h"

#include <atomic>
#include <new>

#include "platform/temporary_stop.h"

namespace depcheck {

namespace platform {
namespace {

using temporaries::PathChar;

// The files tracked, in a fixed table that a signal handler reads without
// a lock and without allocating: a slot's state says what its other fields
// hold, and only the thread that claimed a slot writes them.
enum SlotState : int {
  kFree,
  kClaimed,  // being filled
  kTracked,  // the file may be being made
  kMade,     // the file may be there
  kGivenUp,  // a stop began while it was filled, or after it was gone
};

struct Slot {
  std::atomic<int> state{kFree};
  std::intptr_t folder = -1;
  PathChar* name = nullptr;  // the tracker's own copy
};

// Copies at once (threads of a pack), a report, a baseline, a manifest.
constexpr int kSlots = 1024 + 64;
Slot slots[kSlots];
std::atomic<unsigned> nextSlot{0};  // where the next search starts
std::atomic<bool> stopping{false};

// Every step below reads `stopping` after it changes a slot: a thread that
// sees no stop has changed the slot before the stop began, so the handler,
// which reads the slots after it begins, sees that change.
void stopHereIfStopping() {
  if (stopping.load()) temporaries::waitForTheEnd();
}

}  // namespace

void TrackedTemporary::track(std::intptr_t folder, const PathChar* name, size_t length) {
  forget();
  static const bool installed = (temporaries::installStopHandlers(), true);
  (void)installed;
  PathChar* copy = new (std::nothrow) PathChar[length + 1];
  if (copy == nullptr) return;  // not tracked: removed the other ways only
  for (size_t i = 0; i < length; ++i) copy[i] = name[i];
  copy[length] = 0;
  const unsigned start = nextSlot++;
  for (unsigned i = 0; i < kSlots; ++i) {
    const int index = static_cast<int>((start + i) % kSlots);
    Slot& slot = slots[index];
    int expected = kFree;
    if (!slot.state.compare_exchange_strong(expected, kClaimed)) continue;
    stopHereIfStopping();
    slot.folder = folder;
    slot.name = copy;
    slot.state.store(kTracked);
    if (stopping.load()) {
      // The handler may have gone past this slot: the file is not made.
      slot.state.store(kGivenUp);
      temporaries::waitForTheEnd();
    }
    slot_ = index;
    return;
  }
  delete[] copy;  // every slot taken: removed the other ways only
}

void TrackedTemporary::made() {
  if (slot_ >= 0) slots[slot_].state.store(kMade);
}

void TrackedTemporary::forget() {
  if (slot_ < 0) return;
  Slot& slot = slots[slot_];
  slot_ = -1;
  // The file is gone or renamed: nothing for a stop to remove.
  stopHereIfStopping();
  PathChar* name = slot.name;
  slot.state.store(kFree);
  // A handler that began before the slot was free may still read the name.
  stopHereIfStopping();
  delete[] name;
}

void temporaries::removeAllAndStop() {
  stopping.store(true);
  // A thread that saw no stop when it tracked its file may be making it
  // now: it is removed once made. A file system that takes long to make
  // one (over a network) is not waited for beyond a second.
  for (int round = 0; round < 1000; ++round) {
    bool making = false;
    for (const Slot& slot : slots) making = making || slot.state.load() == kTracked;
    if (!making) break;
    pauseBriefly();
  }
  for (const Slot& slot : slots) {
    const int state = slot.state.load();
    if (state == kTracked || state == kMade) removeFile(slot.folder, slot.name);
  }
}

}  // namespace platform

}  // namespace depcheck
