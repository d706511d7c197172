#pragma once

#include <string>
#include <utility>
#include <vector>

// The runner's files: reading small text files, writing result files so
// that a reader never sees half of one, the output folder and its lock.

// The whole content of a file; false, with the reason in `error`, when it
// cannot be read.
bool readTextFile(const std::string& path, std::string& content, std::string& error);

// The files a sweep writes: sweep.csv, sweep.json and the plots, every one
// a plain file whose name begins with "sweep" (for explain, "explain").
bool isSweepFileName(const std::string& name, const std::string& prefix = "sweep");

// Makes sure a sweep (or explain, whose files begin with `prefix`
// "explain") can put its files in `directory`: creates it and its parents
// when missing, refuses a folder holding anything but its files (the
// folder is replaced whole), and checks that a folder can be created
// beside it.
bool prepareSweepFolder(const std::string& directory, std::string& error, const std::string& prefix = "sweep");

// Writes every (name, content) pair into a fresh folder beside `directory`,
// then puts that folder in the place of `directory` in one step and removes
// the old one. A reader finds the old set or the new one, never a mix; when
// a write fails, the fresh folder is removed and `directory` is left as it
// was. False, with the reason in `error`, when the new set is not in place.
bool replaceFolder(const std::string& directory, const std::vector<std::pair<std::string, std::string>>& files,
                   std::string& error);

// Writes `content` to a new file in $TMPDIR (or /tmp) whose name begins with
// `prefix` and ends with `suffix`; its path, or "" with the reason in `error`.
std::string saveInTemporaryFile(const std::string& prefix, const std::string& suffix, const std::string& content,
                                std::string& error);

// Holds the lock of a results folder while a sweep writes into it. A second
// sweep into the same folder finds it taken; the lock goes with the process
// that holds it, however it ends.
class FolderLock {
 public:
  FolderLock() = default;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();
  // False, with the reason in `error`, when another process holds it;
  // `command` names what holds it in that reason.
  bool acquire(const std::string& directory, std::string& error, const std::string& command = "sweep");

 private:
  int fd_ = -1;
};
