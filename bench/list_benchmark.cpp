// The name list's operations at 1,000 to 1,000,000 names. Each benchmark
// reports names per second and fits its time to O(N): a list whose cost per
// name grows with its size shows up as a falling rate and a poor fit.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "namelist/name_list.h"

namespace depcheck {

namespace {

// Names the way models spell them: a folder, mixed case, no extension.
std::vector<std::string> makeNames(int64_t count, const char* prefix) {
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "Textures\\%c\\%s_%07lld", static_cast<char>('A' + i % 10),
                  prefix, static_cast<long long>(i));
    names.emplace_back(name);
  }
  return names;
}

std::unique_ptr<NameList> makeList(const std::vector<std::string>& names) {
  auto list = std::make_unique<NameList>();
  for (const std::string& name : names) list->addName(name);
  return list;
}

void finish(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}

void BM_AddName(benchmark::State& state) {
  const std::vector<std::string> names = makeNames(state.range(0), "Tex");
  for (auto _ : state) {
    auto list = std::make_unique<NameList>();
    for (const std::string& name : names) list->addName(name);
    benchmark::DoNotOptimize(list->count());
    state.PauseTiming();
    list.reset();
    state.ResumeTiming();
  }
  finish(state);
}

void BM_ContainsHit(benchmark::State& state) {
  const std::vector<std::string> names = makeNames(state.range(0), "Tex");
  const auto list = makeList(names);
  for (auto _ : state) {
    for (const std::string& name : names) benchmark::DoNotOptimize(list->contains(name));
  }
  finish(state);
}

void BM_ContainsMiss(benchmark::State& state) {
  const auto list = makeList(makeNames(state.range(0), "Tex"));
  const std::vector<std::string> others = makeNames(state.range(0), "Other");
  for (auto _ : state) {
    for (const std::string& name : others) benchmark::DoNotOptimize(list->contains(name));
  }
  finish(state);
}

// Merges a list of N names into one that already holds every other of them,
// as a pass merges the references of a model into names seen before.
void BM_MergeFrom(benchmark::State& state) {
  const std::vector<std::string> names = makeNames(state.range(0), "Tex");
  NameList source;
  for (size_t i = 0; i < names.size(); ++i) {
    source.addNameWithOffset(names[i], static_cast<int32_t>(i));
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto target = std::make_unique<NameList>();
    for (size_t i = 0; i < names.size(); i += 2) {
      target->addNameWithOffset(names[i], static_cast<int32_t>(i));
    }
    state.ResumeTiming();
    target->mergeFrom(source);
    benchmark::DoNotOptimize(target->count());
    state.PauseTiming();
    target.reset();
    state.ResumeTiming();
  }
  finish(state);
}

// Gives every bare name of a list its extension, offset by offset; an offset
// is held by one, two or three names (a renamed entry keeps its old offset).
void BM_AssignExtension(benchmark::State& state) {
  const std::vector<std::string> names = makeNames(state.range(0), "Tex");
  std::vector<int32_t> offsets;
  offsets.reserve(names.size());
  int32_t offset = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i % 6 == 0 || i % 6 == 1 || i % 6 == 3) offset += 16;
    offsets.push_back(offset);
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto list = std::make_unique<NameList>();
    for (size_t i = 0; i < names.size(); ++i) list->addNameWithOffset(names[i], offsets[i]);
    state.ResumeTiming();
    for (int32_t held = 16; held <= offset; held += 16) list->assignExtension(held, ".mip");
    benchmark::DoNotOptimize(list->at(0));
    state.PauseTiming();
    list.reset();
    state.ResumeTiming();
  }
  finish(state);
}

void sizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->RangeMultiplier(10)
      ->Range(1000, 1000000)
      ->Unit(benchmark::kMillisecond)
      ->Complexity(benchmark::oN);
}

BENCHMARK(BM_AddName)->Apply(sizes);
BENCHMARK(BM_ContainsHit)->Apply(sizes);
BENCHMARK(BM_ContainsMiss)->Apply(sizes);
BENCHMARK(BM_MergeFrom)->Apply(sizes);
BENCHMARK(BM_AssignExtension)->Apply(sizes);

}  // namespace

}  // namespace depcheck

BENCHMARK_MAIN();
