#pragma once

#include <string>
#include <utility>
#include <vector>

// The runner's files: reading small text files, writing result files so
// that a reader never sees half of one, the output folder and its lock.

// The whole content of a file; false, with the reason in `error`, when it
// cannot be read.
bool readTextFile(const std::string& path, std::string& content, std::string& error);

// Writes `content` to `directory`/`name` through a temporary file renamed
// into place, so the file is either the old one or the whole new one.
bool writeFileAtomically(const std::string& directory, const std::string& name, const std::string& content,
                         std::string& error);

// Writes every (name, content) pair on its own; a file that cannot be
// written does not stop the others. Returns one message per failure; the
// names of the files written go to `written` when given.
std::vector<std::string> writeFiles(const std::string& directory,
                                    const std::vector<std::pair<std::string, std::string>>& files,
                                    std::vector<std::string>* written = nullptr);

// Makes sure `directory` exists (creating it and its parents) and that
// files can be created in it.
bool prepareDirectory(const std::string& directory, std::string& error);

// Holds the lock of a results folder while a sweep writes into it. A second
// sweep into the same folder finds it taken; the lock goes with the process
// that holds it, however it ends.
class FolderLock {
 public:
  FolderLock() = default;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();
  // False, with the reason in `error`, when another process holds it.
  bool acquire(const std::string& directory, std::string& error);

 private:
  int fd_ = -1;
};

// Removes those of `names` in `directory` that exist; a name that cannot
// be removed is returned with the reason.
std::vector<std::string> removeFiles(const std::string& directory, const std::vector<std::string>& names);
