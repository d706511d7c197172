#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/request.hpp"

// The command line read into a Request, with no I/O at all: every name
// looked up in the catalogue, every value read, or one line saying what is
// wrong.

// What the command line asks for: a request, the usage text, or a usage
// error (one line, without the program's name).
struct ParsedCommandLine {
  enum class Kind { Request, Help, UsageError };
  Kind kind = Kind::UsageError;
  Request request;
  std::string error;
};

// `args` is the whole command line, args[0] the runner's own name.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& args);

// The text --help prints.
const char* usageText();

// A team-size list such as "1,2,4,8": positive sizes up to maxTeamSize, each
// once; returned sorted. False, with a message in `error`, for anything else.
bool parseTeamList(std::string_view text, std::vector<int>& teams, std::string& error);

// A seed: a whole number in decimal digits, from 0 to 2^64 - 1.
bool readSeed(std::string_view text, std::uint64_t& seed);

// The arguments as one shell command line, each quoted when it must be.
std::string shellCommandLine(const std::vector<std::string>& args);
