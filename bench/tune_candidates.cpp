/*
 * Turns lists of schedules fixed at compile time into function pointers the tuner can pick from at
 * run time. Each entry becomes a template argument, so it gets its own instantiation of the
 * kernel, wrapped to fit one of the two signatures in Candidate. candidatesOf picks the list by
 * kernel and path, and listed expands it in order, on which quickCount relies. Nothing here checks
 * that the CPU can run the path.
 */
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "lcg_vector_kernels.hpp"
#include "quad_kernels.hpp"
#include "quad_vector_kernels.hpp"
#include "schedule_table.hpp"
#include "tune.hpp"

// The candidates, instantiated here as the table's entries are in the
// kernel libraries: the same templates, other schedules. Each list starts
// with the instruction's root and the schedules measured best on some CPU
// (the quick search takes those), then the neighbours. The strict sums'
// steps must divide their lane blocks (512 groups on Avx2, 252 on Avx512),
// sample-lcg's are whole vectors of at most 128 values.

namespace {

using schedule_table::mixed;
constexpr IssueOrder beside = IssueOrder::Interleaved;

constexpr KernelSchedule instruction(int groups, IssueOrder order = IssueOrder::StepAhead) {
  return KernelSchedule{SqrtMethod::Instruction, RootSplit{groups, 0}, order};
}

constexpr std::array strictAvx2{instruction(2), mixed(8, 2), mixed(4, 1), mixed(8, 2, beside), mixed(4, 1, beside),
                                mixed(8, 3),    mixed(8, 1), mixed(16, 4), mixed(4, 2),        mixed(8, 3, beside)};
// A step of 8 groups, as on Avx2 (512 / 8 = 64 steps), cannot appear here because 252 / 8 is not
// whole; 9 can, with 252 / 9 = 28.
constexpr std::array strictAvx512{instruction(2), mixed(6, 2), mixed(6, 2, beside), mixed(4, 1), mixed(12, 4),
                                  mixed(9, 3),    mixed(6, 3), mixed(4, 2),         mixed(12, 5), mixed(4, 1, beside)};
constexpr std::array pairAvx2{instruction(2), mixed(3, 1), mixed(3, 1, beside), mixed(4, 1), mixed(8, 2),
                              mixed(6, 2),    mixed(8, 3), mixed(5, 2),         mixed(4, 1, beside)};
constexpr std::array pairAvx512{instruction(2), mixed(6, 2), mixed(5, 2), mixed(6, 2, beside), mixed(8, 3),
                                mixed(4, 1),    mixed(6, 3), mixed(10, 4), mixed(5, 2, beside)};
constexpr std::array laneAvx2{instruction(2), mixed(8, 2), mixed(8, 3), mixed(8, 2, beside), mixed(4, 1),
                              mixed(3, 1),    mixed(6, 2), mixed(8, 3, beside)};
constexpr std::array laneAvx512{instruction(2), mixed(5, 2), mixed(6, 3), mixed(5, 2, beside), mixed(6, 2),
                                mixed(8, 3),    mixed(4, 1), mixed(6, 3, beside)};
constexpr std::array lcgAvx2{instruction(10), mixed(10, 2), mixed(10, 2, beside), instruction(10, beside),
                             mixed(6, 1),     mixed(10, 3), mixed(6, 1, beside),  mixed(8, 2),
                             mixed(12, 3),    mixed(10, 3, beside)};
constexpr std::array lcgAvx512{instruction(10), mixed(10, 4), mixed(10, 4, beside), mixed(10, 2),
                               mixed(10, 5),    mixed(8, 3),  mixed(12, 4),        mixed(6, 2),
                               mixed(10, 3),    mixed(8, 3, beside)};

template <SimdPath path, KernelSchedule s>
double strictCandidate(double start, int first, int count) {
  return quad_vector::strictSumOn<path, s>(start, first, count, quadGridStep, nullptr);
}
// The unnamed start only matches the signature of Candidate::quad: the result is the sum of the
// block alone, whatever start is passed.
template <SimdPath path, KernelSchedule s>
double pairCandidate(double /*start*/, int first, int count) {
  return quad_vector::pairSumOn<path, s>(first, count, quadGridStep);
}
template <SimdPath path, KernelSchedule s>
double laneCandidate(double /*start*/, int first, int count) {
  return quad_vector::laneSumOn<path, s>(first, count, quadGridStep);
}
template <SimdPath path, KernelSchedule s>
double lcgCandidate(double sum, std::uint32_t& state, int count) {
  return sampling::lcg_vector::blockSumOn<path, s>(sum, state, count, nullptr);
}

// Sets one of the two pointers, quad or lcg, and leaves the other null, so a caller must choose by
// kernel. The discarded branches are not instantiated, which keeps a schedule out of kernels whose
// step rule it may not meet. A new TunedKernel needs a branch here and a case in candidatesOf.
template <TunedKernel kernel, SimdPath path, KernelSchedule s>
Candidate candidate() {
  if constexpr (kernel == TunedKernel::Strict) return {s, strictCandidate<path, s>, nullptr};
  if constexpr (kernel == TunedKernel::Pair) return {s, pairCandidate<path, s>, nullptr};
  if constexpr (kernel == TunedKernel::Lanes) return {s, laneCandidate<path, s>, nullptr};
  if constexpr (kernel == TunedKernel::Lcg) return {s, nullptr, lcgCandidate<path, s>};
}

// The list is a reference parameter, so it must be a constexpr object with static storage; only
// then is list[k] a constant that can be a template argument. Entry k of the vector is entry k of
// the list.
template <TunedKernel kernel, SimdPath path, const auto& list, std::size_t... k>
std::vector<Candidate> listed(std::index_sequence<k...> /*candidates*/) {
  return {candidate<kernel, path, list[k]>()...};
}

template <TunedKernel kernel, SimdPath path, const auto& list>
std::vector<Candidate> listed() {
  return listed<kernel, path, list>(std::make_index_sequence<list.size()>{});
}

}  // namespace

// Any path other than Avx512 gets the Avx2 lists.
std::vector<Candidate> candidatesOf(TunedKernel kernel, SimdPath path) {
  const bool wide = path == SimdPath::Avx512;
  switch (kernel) {
    case TunedKernel::Strict:
      return wide ? listed<TunedKernel::Strict, SimdPath::Avx512, strictAvx512>()
                  : listed<TunedKernel::Strict, SimdPath::Avx2, strictAvx2>();
    case TunedKernel::Pair:
      return wide ? listed<TunedKernel::Pair, SimdPath::Avx512, pairAvx512>()
                  : listed<TunedKernel::Pair, SimdPath::Avx2, pairAvx2>();
    case TunedKernel::Lanes:
      return wide ? listed<TunedKernel::Lanes, SimdPath::Avx512, laneAvx512>()
                  : listed<TunedKernel::Lanes, SimdPath::Avx2, laneAvx2>();
    case TunedKernel::Lcg:
      return wide ? listed<TunedKernel::Lcg, SimdPath::Avx512, lcgAvx512>()
                  : listed<TunedKernel::Lcg, SimdPath::Avx2, lcgAvx2>();
  }
  return {};
}

// Moving an entry across the fourth place changes the quick search: for pairAvx2 it takes
// instruction(2), mixed(3, 1), mixed(3, 1, beside) and mixed(4, 1).
int quickCount(TunedKernel /*kernel*/, SimdPath /*path*/) { return 4; }
