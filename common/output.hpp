#pragma once

// Standard output of the programs. Everything a program prints goes through
// out(), and main ends with `return finishOutput(PROGRAM_NAME);`, so that a
// write that fails (a full disk, a closed descriptor) is reported instead of
// ending with status 0 and lost output.

// printf on standard output; remembers the first failure.
void out(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Flushes standard output. Returns 0 when everything printed was written;
// otherwise prints "<program>: write error: <reason>" on standard error and
// returns 1, the status the program then exits with.
int finishOutput(const char* program);
