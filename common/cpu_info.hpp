#pragma once

#include <string>
#include <string_view>

// What /proc/cpuinfo says about the first processor: its model name, family
// and model numbers, and its flags. The runner records it beside every sweep
// and the bench prints it beside every figure; both read it here.

struct CpuInfo {
  std::string modelName;  // "model name", "" when absent
  std::string family;     // "cpu family", e.g. "26"
  std::string model;      // "model", e.g. "2"
  std::string flags;      // "flags", separated by blanks
};

// The fields of the first processor's block of a /proc/cpuinfo text; a
// field the text lacks stays empty.
CpuInfo parseCpuInfo(std::string_view text);

// This machine's /proc/cpuinfo; every field empty when it cannot be read.
CpuInfo readCpuInfo();

// True when `flags` lists `flag` as a whole word.
bool hasCpuFlag(const CpuInfo& info, std::string_view flag);
