#include "namelist/name_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

namespace depcheck {

namespace {

std::vector<std::string> namesOf(const NameList& list) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < list.count(); ++i) names.emplace_back(list.at(i)->name);
  return names;
}

TEST(NameListTest, FoldsAsciiOnlyAndTreatsCaseVariantsAsOneName) {
  NameList list;
  list.addName("Tex01");
  list.addName("tex01");
  list.addName("TEX01");
  // 0xC4 and 0xE4 differ by just the 0x20 bit, as 'A' and 'a' do, so folding that ignored the
  // letter range would merge these two names.
  list.addName("\xC4rger");  // 8-bit letters are not folded
  list.addName("\xE4rger");
  EXPECT_EQ(namesOf(list), (std::vector<std::string>{"tex01", "\xC4rger", "\xE4rger"}));
  EXPECT_TRUE(list.contains("tEx01"));
  EXPECT_FALSE(list.contains("tex0"));
}

TEST(NameListTest, NewEntryIsUnexamined) {
  NameList list;
  list.addNameWithOffset("Wall", 12);
  const NameEntry& entry = *list.at(0);
  EXPECT_EQ(entry.name, "wall");
  EXPECT_EQ(entry.processed, 0);
  EXPECT_EQ(entry.existence, Existence::kNotExamined);
  EXPECT_EQ(entry.stringOffset, 12);
}

// Many names under one string offset, as in a model of many one-name string
// tables: each reference extends every bare name there, once.
TEST(NameListTest, ManyNamesShareAnOffset) {
  NameList list;
  for (int i = 0; i < 1000; ++i) list.addNameWithOffset("n" + std::to_string(i), 0);
  list.addNameWithOffset("other", 4);
  list.assignExtension(0, ".mip");
  EXPECT_EQ(list.at(0)->name, "n0.mip");
  EXPECT_EQ(list.at(999)->name, "n999.mip");
  EXPECT_EQ(list.at(1000)->name, "other");
  // The rename took "n5" out of the index and emptied the chain of offset 0. The name therefore
  // gets slot 1001 and is alone on the chain, so ".vxm" reaches it and leaves slot 5 as it was.
  list.addNameWithOffset("n5", 0);  // free again, and bare
  list.assignExtension(0, ".vxm");
  EXPECT_EQ(list.at(1001)->name, "n5.vxm");
  EXPECT_EQ(list.at(5)->name, "n5.mip");
  EXPECT_TRUE(list.contains("n5.vxm"));
  EXPECT_TRUE(list.contains("N5.MIP"));
  EXPECT_FALSE(list.contains("n5"));
}

TEST(NameListTest, UnfindableEntryLeavesItsNameFree) {
  NameList list;
  // The entry takes a slot but stays out of the index, so the next add does not find it and gets a
  // slot of its own. The third add finds that second slot.
  list.addUnfindable("Art/Ship.vxm");
  list.addName("art/ship.vxm");
  EXPECT_EQ(namesOf(list), (std::vector<std::string>{"art/ship.vxm", "art/ship.vxm"}));
  list.addName("ART/SHIP.VXM");
  EXPECT_EQ(list.count(), 2);
}

TEST(NameListTest, FirstOccurrenceWins) {
  NameList list;
  list.addNameWithOffset("wall", 0);
  list.addNameWithOffset("WALL", 8);
  // addEntry moves from the entry and resets the pointer only after the name proves new and is
  // stored, so a refusal leaves both untouched.
  auto entry = std::make_unique<NameEntry>("Wall");
  entry->stringOffset = 16;
  EXPECT_FALSE(list.addEntry(entry));
  ASSERT_NE(entry, nullptr) << "a refused entry stays with the caller";
  EXPECT_EQ(list.count(), 1);
  EXPECT_EQ(list.at(0)->stringOffset, 0);
}

TEST(NameListTest, MergeKeepsTheReceiversEntryAndArrivesUnexamined) {
  NameList receiver;
  receiver.addNameWithOffset("roof", 4);
  receiver.at(0)->processed = 1;
  receiver.at(0)->existence = Existence::kPresent;
  NameList other;
  other.addNameWithOffset("wall", 0);
  other.addNameWithOffset("roof", 5);
  other.at(0)->processed = 1;
  other.at(0)->existence = Existence::kMissing;

  // "roof" is found, so the receiver keeps offset 4 and its examined state. "wall" is new and is
  // copied with its name and offset only, which leaves the walk's results in `other` behind.
  receiver.mergeFrom(other);
  EXPECT_EQ(namesOf(receiver), (std::vector<std::string>{"roof", "wall"}));
  EXPECT_EQ(receiver.at(0)->stringOffset, 4);
  EXPECT_EQ(receiver.at(0)->existence, Existence::kPresent);
  EXPECT_EQ(receiver.at(1)->stringOffset, 0);
  EXPECT_EQ(receiver.at(1)->processed, 0);
  EXPECT_EQ(receiver.at(1)->existence, Existence::kNotExamined);
}

// Many lists merged into one, each sharing names with those before it (in
// another case, too), and into a compacted list: every name once, in the
// order first met, as a plain walk of the names would keep them; the same
// when each list is merged a few slots at a time.
TEST(NameListTest, ManyMergesKeepEachNameOnceInTheOrderFirstMet) {
  for (const bool compacted : {false, true}) {
    for (const int32_t part : {0, 7}) {
      NameList receiver;
      receiver.addName("start.vxm");
      if (compacted) receiver.compact();
      std::vector<std::string> expected{"start.vxm"};
      uint32_t state = 7;
      for (int list = 0; list < 60; ++list) {
        NameList other;
        for (int i = 0; i < 40; ++i) {
          state = state * 1664525u + 1013904223u;
          std::string name = "tex" + std::to_string((state >> 8) % 700) + ".mip";
          if ((state >> 4) % 3 == 0) name = "TEXTURES\\" + name;
          if ((state >> 6) % 4 == 0) {
            for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
          }
          other.addNameWithOffset(name, i);
        }
        if (part == 0) {
          receiver.mergeFrom(other);
        } else {
          for (int32_t from = 0; from < other.count(); from += part)
            receiver.mergeFrom(other, from, std::min(other.count(), from + part));
        }
        for (const std::string& name : namesOf(other)) {
          if (std::find(expected.begin(), expected.end(), name) == expected.end())
            expected.push_back(name);
        }
      }
      EXPECT_EQ(namesOf(receiver), expected) << (compacted ? "compacted" : "plain") << part;
    }
  }
}

TEST(NameListTest, AssignExtensionChangesEveryBareNameWithTheOffset) {
  NameList list;
  list.addNameWithOffset("wall", 12);
  list.addNameWithOffset("floor.tga", 12);
  list.addNameWithOffset("roof", 16);
  list.addNameWithOffset("door", 12);
  // Only slots 0 and 3 are on the chain of offset 12: "floor.tga" has a '.' and was never chained.
  // The extension is folded too, hence ".mip".
  list.assignExtension(12, ".MIP");
  EXPECT_EQ(namesOf(list), (std::vector<std::string>{"wall.mip", "floor.tga", "roof", "door.mip"}));
  EXPECT_TRUE(list.contains("wall.mip"));
  EXPECT_FALSE(list.contains("wall"));
  // A name with a '.' keeps it: the second reference changes nothing.
  list.assignExtension(12, ".srb");
  EXPECT_EQ(list.at(0)->name, "wall.mip");
  // No name was added with offset 99, so there is no chain and the call returns early.
  list.assignExtension(99, ".mip");
  EXPECT_EQ(list.at(2)->name, "roof");
}

// Bare names added after the offset's only name got its extension: the
// first new one is the offset's again, and a second makes a chain with it.
TEST(NameListTest, NamesAddedAfterAnExtensionTakeTheNextOne) {
  NameList list;
  list.addNameWithOffset("wall", 12);
  list.assignExtension(12, ".mip");
  list.addNameWithOffset("door", 12);
  list.assignExtension(12, ".vxm");
  list.addNameWithOffset("roof", 12);
  list.addNameWithOffset("gate", 12);
  list.assignExtension(12, ".tga");
  list.assignExtension(12, ".srb");
  // An extension without a '.' leaves the name bare, but the offset's no more.
  list.addNameWithOffset("step", 40);
  list.assignExtension(40, "x");
  list.assignExtension(40, ".mip");
  EXPECT_EQ(namesOf(list),
            (std::vector<std::string>{"wall.mip", "door.vxm", "roof.tga", "gate.tga", "stepx"}));
}

// Extensions given in batches rename as one call each would: an offset met
// twice in a batch, names too long to be hashed ahead, and names renamed to
// one another's, each found by its new name afterwards.
TEST(NameListTest, ExtensionsInABatchActAsOneCallEach) {
  const std::string longName(300, 'L');
  NameList batched;
  NameList oneByOne;
  for (NameList* list : {&batched, &oneByOne}) {
    for (int i = 0; i < 70; ++i) list->addNameWithOffset("Tex" + std::to_string(i), 4 * i);
    list->addNameWithOffset(longName, 1000);
    list->addNameWithOffset("wall.mip", 2000);
    list->addNameWithOffset("Wall", 2004);
  }
  std::vector<NameList::Extension> extensions;
  for (int i = 69; i >= 0; --i) extensions.push_back({4 * i, i % 3 == 0 ? ".MIP" : ".texture"});
  extensions.push_back({8, ".srb"});  // renamed already
  extensions.push_back({1000, ".vxm"});
  extensions.push_back({2004, ".mip"});
  extensions.push_back({2004, ".tga"});
  batched.assignExtensions(extensions.data(), extensions.size());
  for (const NameList::Extension& extension : extensions)
    oneByOne.assignExtension(extension.offset, extension.extension);
  EXPECT_EQ(namesOf(batched), namesOf(oneByOne));
  EXPECT_EQ(batched.at(2)->name, "tex2.texture");
  for (const std::string& name : namesOf(oneByOne)) EXPECT_TRUE(batched.contains(name)) << name;
  EXPECT_FALSE(batched.contains("tex3"));
  batched.addName("TEX0.MIP");
  batched.addName(longName + ".VXM");
  EXPECT_EQ(batched.count(), oneByOne.count());
}

TEST(NameListTest, RenameCanLeaveEqualNamesAndMergeAddsThemOnce) {
  NameList list;
  list.addNameWithOffset("wall.mip", 0);
  list.addNameWithOffset("wall", 9);
  list.assignExtension(9, ".mip");
  EXPECT_EQ(namesOf(list), (std::vector<std::string>{"wall.mip", "wall.mip"}));

  NameList merged;
  // The renamed slot 1 is not indexed, as slot 0 already holds that text. This makes mergeFrom
  // look up one name at a time, so the second "wall.mip" finds the first, and offset 0 is kept
  // rather than 9.
  merged.mergeFrom(list);
  ASSERT_EQ(merged.count(), 1);
  EXPECT_EQ(merged.at(0)->stringOffset, 0);
}

TEST(NameListTest, IndexFollowsRenames) {
  NameList list;
  list.addNameWithOffset("wall.mip", 0);
  list.addNameWithOffset("wall", 9);
  list.assignExtension(9, ".mip");
  // Two slots hold "wall.mip"; the name stays known after either is renamed.
  EXPECT_TRUE(list.contains("wall.mip"));
  list.addName("wall.mip");
  EXPECT_EQ(list.count(), 2);

  // The only holder of "roof" is renamed: "roof" is free again.
  list.addNameWithOffset("roof", 20);
  // The old hash must leave the index before the text changes; otherwise "roof" could not be added
  // again below.
  list.assignExtension(20, ".vxm");
  EXPECT_FALSE(list.contains("roof"));
  list.addNameWithOffset("roof", 30);
  EXPECT_EQ(namesOf(list), (std::vector<std::string>{"wall.mip", "wall.mip", "roof.vxm", "roof"}));
  list.assignExtension(30, ".mip");
  EXPECT_EQ(list.at(3)->name, "roof.mip");
  EXPECT_TRUE(list.contains("roof.vxm"));
}

// In a list of bare names only, a name given an extension that starts with
// a '.' can take no other's name, and is moved in the index only when a name
// is next looked for: found by its new name, never by the old, however the
// list is used next (more names, one of them dotted; a compact; a merge).
TEST(NameListTest, BareNamesRenamedAreFoundByTheirNewNamesOnly) {
  const auto made = [] {
    auto list = std::make_unique<NameList>();
    for (int i = 0; i < 100; ++i) list->addNameWithOffset("Tex" + std::to_string(i), 10 * i);
    std::vector<NameList::Extension> batch;
    for (int i = 1; i < 100; i += 2) batch.push_back({10 * i, ".srb"});
    list->assignExtensions(batch.data(), batch.size());
    for (int i = 0; i < 100; i += 2) list->assignExtension(10 * i, ".MIP");
    return list;
  };
  for (const bool compacted : {false, true}) {
    std::unique_ptr<NameList> list = made();
    if (compacted) list->compact();
    EXPECT_TRUE(list->contains("tex4.mip")) << compacted;
    EXPECT_TRUE(list->contains("TEX99.SRB")) << compacted;
    EXPECT_FALSE(list->contains("tex4")) << compacted;
    list->addNameWithOffset("tex4.MIP", 5000);  // there
    list->addNameWithOffset("tex4", 5010);      // free again
    EXPECT_EQ(list->count(), 101) << compacted;
    // A dotted name from elsewhere: from now on a rename may meet it.
    list->addNameWithOffset("tex4.vxm", 6000);
    list->assignExtension(5010, ".vxm");
    EXPECT_EQ(list->at(100)->name, "tex4.vxm") << compacted;
    NameList merged;
    merged.mergeFrom(*list);
    std::vector<std::string> expected;
    for (int i = 0; i < 100; ++i)
      expected.push_back("tex" + std::to_string(i) + (i % 2 ? ".srb" : ".mip"));
    expected.push_back("tex4.vxm");
    EXPECT_EQ(namesOf(merged), expected) << compacted;
    EXPECT_EQ(merged.at(100)->stringOffset, 5010) << compacted;
  }
}

// A compacted list reads and finds as before, and takes names again: each
// once, its bare names still given their extensions.
TEST(NameListTest, CompactedListKeepsItsNamesAndTakesMore) {
  NameList list;
  // Blocks start with room for 8 entries and double, so these 20 names and "wall" span more than
  // one block, and compact() has to point the slots at moved entries in each.
  for (int i = 0; i < 20; ++i) list.addNameWithOffset("tex" + std::to_string(i) + ".mip", i);
  list.addNameWithOffset("wall", 40);
  const std::vector<std::string> before = namesOf(list);
  list.compact();
  EXPECT_EQ(namesOf(list), before);
  EXPECT_TRUE(list.contains("TEX19.MIP"));
  EXPECT_FALSE(list.contains("tex20.mip"));
  NameList merged;
  merged.mergeFrom(list);
  EXPECT_EQ(namesOf(merged), before);
  EXPECT_EQ(merged.at(4)->stringOffset, 4);

  // Finding this name by a scan changes nothing, so the list is still compacted. The next add is
  // new and brings the index back.
  list.addName("tex5.mip");  // already there
  list.addName("tex20.mip");
  // The offset chains are built only now, from the slots, so "wall" is found although it was added
  // before compact().
  list.assignExtension(40, ".vxm");
  EXPECT_EQ(list.count(), 22);
  EXPECT_EQ(list.at(20)->name, "wall.vxm");
  EXPECT_EQ(list.at(21)->name, "tex20.mip");
  EXPECT_TRUE(list.contains("wall.vxm"));
  EXPECT_TRUE(list.contains("tex20.mip"));
  EXPECT_TRUE(list.contains("tex0.mip"));
}

// A merge shares the names of the list merged from: renames there after the
// merge (in the room kept after a bare name, or, for a long extension, in a
// new copy) leave the merged names as they were, and the merged names stay
// readable and findable once that list is gone.
TEST(NameListTest, MergedNamesStayAsTheyWereAndOutliveTheirList) {
  NameList receiver;
  receiver.addName("input.vxm");
  {
    auto other = std::make_unique<NameList>();
    other->addNameWithOffset("Wall", 0);
    other->addNameWithOffset("Roof", 8);
    other->addNameWithOffset("door.tga", 16);
    receiver.mergeFrom(*other);
    other->assignExtension(0, ".MIP");
    other->assignExtension(8, ".texture");
    EXPECT_EQ(namesOf(*other), (std::vector<std::string>{"wall.mip", "roof.texture", "door.tga"}));
    NameList second;
    second.mergeFrom(*other);
    receiver.mergeFrom(second);
  }
  EXPECT_EQ(namesOf(receiver), (std::vector<std::string>{"input.vxm", "wall", "roof", "door.tga",
                                                         "wall.mip", "roof.texture"}));
  EXPECT_TRUE(receiver.contains("ROOF.TEXTURE"));
  EXPECT_TRUE(receiver.contains("wall"));
  receiver.addNameWithOffset("wall", 3);  // already there
  EXPECT_EQ(receiver.count(), 6);
}

// The names a merge into a small list brings are indexed only when needed:
// they are found before that, and a list merged a part at a time that
// changes between the parts still adds each name once.
TEST(NameListTest, NamesMergedIntoASmallListAreFoundAndKeptOnce) {
  NameList source;
  source.addNameWithOffset("Wall", 0);
  source.addNameWithOffset("roof.mip", 4);
  source.addNameWithOffset("door.mip", 8);
  NameList receiver;
  receiver.addName("input.vxm");
  receiver.mergeFrom(source, 0, 1);
  EXPECT_TRUE(receiver.contains("WALL"));
  EXPECT_TRUE(receiver.contains("input.vxm"));
  EXPECT_FALSE(receiver.contains("roof.mip"));
  source.assignExtension(0, ".mip");
  source.addNameWithOffset("wall", 12);  // free again in the source
  receiver.mergeFrom(source, 1, source.count());
  EXPECT_EQ(namesOf(receiver),
            (std::vector<std::string>{"input.vxm", "wall", "roof.mip", "door.mip"}));
  receiver.addName("ROOF.MIP");
  receiver.addNameWithOffset("tex.mip", 3);
  EXPECT_EQ(receiver.count(), 5);
  NameList more;
  more.addName("door.mip");
  more.addName("floor.mip");
  receiver.mergeFrom(more);
  EXPECT_EQ(namesOf(receiver), (std::vector<std::string>{"input.vxm", "wall", "roof.mip",
                                                         "door.mip", "tex.mip", "floor.mip"}));
}

// What a list does, the simple way: every look-up a scan of the slots.
// `holder` is the slot its name is found by (the first to have held it);
// `keyed` that its offset still reaches it (a bare name given an extension
// without a '.' is one no longer, until a compact).
struct PlainList {
  struct Slot {
    std::string name;
    int32_t offset;
    bool holder;
    bool keyed;
  };
  static std::string folded(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  }
  bool holds(const std::string& name) const {
    return std::any_of(slots.begin(), slots.end(),
                       [&](const Slot& s) { return s.holder && s.name == name; });
  }
  void add(const std::string& name, int32_t offset) {
    const std::string text = folded(name);
    if (!holds(text)) slots.push_back({text, offset, true, text.find('.') == std::string::npos});
  }
  void extend(int32_t offset, const std::string& extension) {
    const bool stillBare = extension.find('.') == std::string::npos;
    for (Slot& s : slots) {
      if (!s.holder || !s.keyed || s.offset != offset || s.name.find('.') != std::string::npos)
        continue;
      s.name += folded(extension);
      s.keyed = stillBare;
      s.holder = false;
      s.holder = !holds(s.name);
      if (stillBare) s.keyed = false;
    }
  }
  void compact() {
    for (Slot& s : slots) s.keyed = s.name.find('.') == std::string::npos;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const Slot& s : slots) out.push_back(s.name);
    return out;
  }
  std::vector<Slot> slots;
};

// Random runs of adds (offsets rising, as from one table, or not), single
// and batched extensions (with and without a '.', upper case too) and
// compacts, against the plain list: the same names in the same slots, the
// same names found, and a merge of the list the same names once each.
TEST(NameListTest, DoesWhatThePlainListDoes) {
  const std::vector<std::string> bare = {"a", "B", "ab", "tex", "Tex1"};
  const std::vector<std::string> dotted = {"a.mip", "ab.SRB", "tex.t.v", "a.x"};
  const std::vector<std::string> extensions = {".mip", ".SRB", "x", ".t.v", "1", ".x"};
  uint32_t seed = 12345;
  const auto next = [&](uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % below;
  };
  for (int run = 0; run < 3000; ++run) {
    NameList list;
    PlainList plain;
    // Half the runs in a list past a few dozen names, where renames may
    // leave the index to be brought up to date later.
    for (int pad = 0; run % 2 == 1 && pad < 70; ++pad) {
      list.addNameWithOffset("pad" + std::to_string(pad), pad - 1000);
      plain.add("pad" + std::to_string(pad), pad - 1000);
    }
    int32_t offset = 0;
    std::string trace;
    for (int step = 0; step < 24; ++step) {
      const uint32_t what = next(10);
      if (what < 4) {
        // A name at the next offset, or at one seen before.
        offset = next(4) == 0 ? static_cast<int32_t>(next(6))
                              : offset + 1 + static_cast<int32_t>(next(3));
        const std::string& name = next(3) == 0 ? dotted[next(4)] : bare[next(5)];
        list.addNameWithOffset(name, offset);
        plain.add(name, offset);
        trace += " add " + name + "@" + std::to_string(offset);
      } else if (what < 8) {
        std::vector<NameList::Extension> batch;
        const uint32_t count = 1 + next(3);
        for (uint32_t i = 0; i < count; ++i) {
          const auto at = static_cast<int32_t>(next(static_cast<uint32_t>(offset) + 2));
          batch.push_back({at, extensions[next(6)].c_str()});
          plain.extend(batch.back().offset, batch.back().extension);
          trace += std::string(" ext@") + std::to_string(at) + batch.back().extension;
        }
        if (what == 4) {
          for (const NameList::Extension& e : batch) list.assignExtension(e.offset, e.extension);
        } else {
          list.assignExtensions(batch.data(), batch.size());
        }
      } else if (what == 8) {
        list.compact();
        plain.compact();
        trace += " compact";
      } else {
        const std::string& name =
            next(2) == 0 ? dotted[next(4)] : bare[next(5)] + extensions[next(6)];
        ASSERT_EQ(list.contains(name), plain.holds(PlainList::folded(name))) << name << trace;
      }
      ASSERT_EQ(namesOf(list), plain.names()) << trace;
    }
    NameList merged;
    merged.mergeFrom(list);
    std::vector<std::string> once;
    for (const std::string& name : plain.names()) {
      if (std::find(once.begin(), once.end(), name) == once.end()) once.push_back(name);
    }
    ASSERT_EQ(namesOf(merged), once) << trace;
  }
}

TEST(NameListTest, ListMovedFromIsEmptyAndTakesNames) {
  NameList list;
  list.addName("a.mip");
  list.addNameWithOffset("b", 4);
  NameList moved(std::move(list));
  EXPECT_EQ(namesOf(moved), (std::vector<std::string>{"a.mip", "b"}));
  EXPECT_EQ(list.count(), 0);  // NOLINT(bugprone-use-after-move): what a move leaves
  list.addName("c.mip");
  EXPECT_EQ(namesOf(list), (std::vector<std::string>{"c.mip"}));
  moved = std::move(list);
  EXPECT_EQ(namesOf(moved), (std::vector<std::string>{"c.mip"}));
  EXPECT_TRUE(moved.contains("C.MIP"));
}

TEST(NameListTest, ReleaseEmptiesTheList) {
  NameList list;
  list.addName("a");
  // The list is replaced by an empty one, which destroys the entries; pointers obtained from at()
  // must not be used afterwards.
  list.release();
  EXPECT_EQ(list.count(), 0);
  EXPECT_FALSE(list.contains("a"));
}

}  // namespace

}  // namespace depcheck
