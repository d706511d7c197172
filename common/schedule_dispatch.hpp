#pragma once

#include <array>
#include <cstddef>
#include <utility>

#include "schedule_table.hpp"

// One kernel instantiated for every entry of the schedule table and every
// root a caller may force on that entry's steps, as a table of function
// pointers that the kernel library's dispatch indexes at run time:
// of(entry, method), method Best for the entry's own root. `Kernel` gives
// the function type (Fn), the kernel's schedules in an entry (schedules)
// and the kernel for a path and schedule (run<path, schedule>).
template <class Kernel, SimdPath path>
struct ScheduleDispatch {
  using Fn = typename Kernel::Fn;
  static constexpr std::size_t methodCount = 4;  // Best, Instruction, Iterated, Mixed

  template <int entry, std::size_t... m>
  static constexpr std::array<Fn, methodCount> roots(std::index_sequence<m...> /*methods*/) {
    return {&Kernel::template run<path, withMethod(onPath(Kernel::schedules(scheduleTable[entry]), path),
                                                   static_cast<SqrtMethod>(m))>...};
  }

  template <std::size_t... e>
  static constexpr std::array<std::array<Fn, methodCount>, sizeof...(e)> entries(std::index_sequence<e...> /*entries*/) {
    return {roots<static_cast<int>(e)>(std::make_index_sequence<methodCount>{})...};
  }

  static constexpr std::array<std::array<Fn, methodCount>, scheduleEntryCount> table =
      entries(std::make_index_sequence<scheduleEntryCount>{});

  static Fn of(int entry, SqrtMethod method) {
    return table[static_cast<std::size_t>(entry)][static_cast<std::size_t>(method)];
  }
};
