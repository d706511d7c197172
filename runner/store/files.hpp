#pragma once

#include <string>
#include <utility>
#include <vector>

// The runner's files: writing result files so that a reader never sees
// half of one, the output folder and its lock.

// A command that writes a folder of results (`prefix` "sweep", "explain",
// "model") records what it wrote there in the folder's manifest,
// `prefix`-manifest.txt: each file's size, digest and name.
std::string manifestName(const std::string& prefix);

// Makes sure the command `prefix` can put its files in `directory`: creates
// it and its parents when missing, refuses a folder holding anything its
// manifest does not list as that command wrote it (the folder is replaced
// whole), and checks that a folder can be created beside it.
bool prepareSweepFolder(const std::string& directory, std::string& error, const std::string& prefix = "sweep");

// Checks, before any run, that the folder can be replaced by another one:
// refuses a mount point and any folder the swap cannot move. The folder
// changes place with an empty one and back, so it is called with the
// folder's lock held.
bool checkFolderCanBeSwapped(const std::string& directory, std::string& error, const std::string& prefix = "sweep");

// Writes every (name, content) pair, and the manifest that lists them, into
// a fresh folder beside `directory`, then puts that folder in the place of
// `directory` in one step and removes the old one. A reader finds the old
// set or the new one, never a mix; when a write fails, the fresh folder is
// removed and `directory` is left as it was. False, with the reason in
// `error`, when the new set is not in place.
bool replaceFolder(const std::string& directory, std::vector<std::pair<std::string, std::string>> files,
                   std::string& error, const std::string& prefix = "sweep");

// Writes `content` to `path` whole: into a new file beside it, which then
// takes its place, so that a reader finds the old file or the new one.
// False, with the reason in `error`, when it cannot.
bool writeFileWhole(const std::string& path, const std::string& content, std::string& error);

// Writes `content` to a new file in $TMPDIR (or /tmp) whose name begins with
// `prefix` and ends with `suffix`; its path, or "" with the reason in `error`.
std::string saveInTemporaryFile(const std::string& prefix, const std::string& suffix, const std::string& content,
                                std::string& error);

// A fresh folder in $TMPDIR (or /tmp), removed with what it holds when the
// object goes.
class TemporaryFolder {
 public:
  TemporaryFolder() = default;
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  ~TemporaryFolder();
  // Makes the folder, its name beginning with `prefix`; false, with the
  // reason in `error`, when it cannot.
  bool create(const std::string& prefix, std::string& error);
  // Writes `content` to a new file `name` in the folder; false, with the
  // reason in `error`, when it cannot.
  bool write(const std::string& name, const std::string& content, std::string& error);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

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
