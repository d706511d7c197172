/*
 * Reads small text files and publishes a set of result files by building a complete folder next to
 * the old one and swapping the two. prepareSweepFolder creates the target and checks it before any
 * work is done; FolderLock::acquire and replaceFolder both need the folder to exist already. The
 * helpers report failure by their return value and leave the cause in errno, which reason() turns
 * into text for the caller's `error`. That is why messages are built before cleanup calls, which
 * could overwrite errno.
 */
#include "files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

namespace {

std::string reason() { return std::strerror(errno); }

// write may accept only part of the data, so the loop resumes at `done`: if 4096 of 10000 bytes go
// out first, the next call offers the 5904 from offset 4096. Empty content succeeds without a
// write.
bool writeWhole(int fd, const std::string& content) {
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A zero return sets no errno, so one is supplied; otherwise reason() would describe some
      // earlier failure.
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool readTextFile(const std::string& path, std::string& content, std::string& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open " + path + ": " + reason();
    return false;
  }
  // A failed open leaves the caller's string untouched, while a failed read leaves the part read
  // so far.
  content.clear();
  char buffer[8192];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = "cannot read " + path + ": " + reason();
      close(fd);
      return false;
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return true;
}

// Searching backwards from position 0 can match only at the start: "sweep.csv" passes,
// "my-sweep.csv" does not.
bool isSweepFileName(const std::string& name, const std::string& prefix) { return name.rfind(prefix, 0) == 0; }

namespace {

// The folder that holds `path` and the last part of its name; `path` is an
// absolute path without a trailing slash.
std::pair<std::string, std::string> parentAndName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  // "/data/out" splits into "/data" and "out"; "/out" has its slash at 0, where the substring
  // would be empty, so "/" is given instead.
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Follows symbolic links, so a later rename moves the real folder and not a link to it. On failure
// the result is "" and errno tells why.
std::string resolved(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return "";
  std::string result = real;
  std::free(real);
  return result;
}

// A new empty folder `parent`/.`name`.`purpose`-XXXXXX; "" when none can be made.
std::string freshFolderBeside(const std::string& parent, const std::string& name, const char* purpose) {
  // A sibling is used because rename cannot cross file systems. mkdtemp fills in the X's in place,
  // so `path` ends up as the real name.
  std::string path = (parent == "/" ? "" : parent) + "/." + name + "." + purpose + "-XXXXXX";
  return mkdtemp(path.data()) != nullptr ? path : "";
}

bool syncPath(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // EINVAL means the file system cannot sync this kind of object, which is not counted as a
  // failure.
  const bool ok = fsync(fd) == 0 || errno == EINVAL;
  close(fd);
  return ok;
}

bool writeNewFile(const std::string& path, const std::string& content) {
  // O_EXCL refuses an existing name, so a name listed twice in replaceFolder fails instead of
  // overwriting the first file.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = writeWhole(fd, content) && (fsync(fd) == 0 || errno == EINVAL);
  // close may change errno, so the write or sync error is restored unless close itself is the
  // first failure.
  const int savedErrno = errno;
  if (close(fd) != 0 && ok) ok = false;
  else errno = savedErrno;
  return ok;
}

void removeTree(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

}  // namespace

bool prepareSweepFolder(const std::string& directory, std::string& error, const std::string& prefix) {
  if (directory.empty()) {
    error = "the output directory name is empty";
    return false;
  }
  // Each parent in turn, then the folder itself.
  for (std::size_t slash = directory.find('/', 1);; slash = directory.find('/', slash + 1)) {
    const std::string part = directory.substr(0, slash);
    // "out/a/b" is tried as "out", "out/a" and "out/a/b". EEXIST is also what a plain file of that
    // name gives; the stat below rejects that case.
    if (!part.empty() && mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
      error = "cannot create the output directory " + directory + ": " + (part == directory ? "" : part + ": ") + reason();
      return false;
    }
    if (slash == std::string::npos) break;
  }
  struct stat info {};
  if (stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    error = "the output path " + directory + " is not a directory";
    return false;
  }
  // The sweep replaces the folder whole: anything in it that a sweep did
  // not write would be lost.
  std::error_code listing;
  for (const auto& entry : std::filesystem::directory_iterator(directory, listing)) {
    const std::string name = entry.path().filename().string();
    std::error_code kind;
    // is_regular_file follows links, so a link to a plain file needs its own test.
    if (!isSweepFileName(name, prefix) || !entry.is_regular_file(kind) || entry.is_symlink(kind)) {
      const std::string what = prefix == "sweep" ? "a sweep" : prefix;
      error = "the output directory " + directory + " holds '" + name + "', which is not a file of " + what + "; " + what +
              " replaces its folder whole, so give it a folder of its own";
      return false;
    }
  }
  // A folder that cannot be opened yields an empty loop, so the error has to be looked at
  // afterwards.
  if (listing) {
    error = "cannot read the output directory " + directory + ": " + listing.message();
    return false;
  }
  const std::string path = resolved(directory);
  if (path.empty() || path == "/") {
    error = "the output directory " + directory + " cannot be replaced; give a folder of its own";
    return false;
  }
  const auto [parent, name] = parentAndName(path);
  // Creating and removing a folder here shows early whether replaceFolder will be able to make its
  // own.
  const std::string probe = freshFolderBeside(parent, name, "probe");
  if (probe.empty()) {
    error = "cannot create a folder beside the output directory " + directory + " (in " + parent + "): " + reason();
    return false;
  }
  rmdir(probe.c_str());
  return true;
}

bool replaceFolder(const std::string& directory, const std::vector<std::pair<std::string, std::string>>& files,
                   std::string& error) {
  const std::string path = resolved(directory);
  if (path.empty()) {
    error = "cannot find the output directory " + directory + ": " + reason();
    return false;
  }
  const auto [parent, name] = parentAndName(path);
  const std::string fresh = freshFolderBeside(parent, name, "new");
  if (fresh.empty()) {
    error = "cannot create a folder beside the output directory " + directory + ": " + reason();
    return false;
  }
  struct stat info {};
  // mkdtemp gives access to the owner alone; copying the old mode keeps the results readable to
  // whoever could read them before.
  if (stat(path.c_str(), &info) == 0) chmod(fresh.c_str(), info.st_mode & 07777);
  for (const auto& [file, content] : files) {
    if (!writeNewFile(fresh + "/" + file, content)) {
      error = "cannot write " + directory + "/" + file + ": " + reason();
      removeTree(fresh);
      return false;
    }
  }
  // The files were synced one by one; this flushes their names too, before the folder becomes
  // visible.
  if (!syncPath(fresh)) {
    error = "cannot write " + directory + ": " + reason();
    removeTree(fresh);
    return false;
  }
  // One step where the file system has one (Linux's exchange of two names);
  // elsewhere the old folder goes aside first, and for a moment there is no
  // folder at all, but never a mixed one.
  std::string old = fresh;
  // After a successful exchange the `fresh` name holds the previous files, which is why `old`
  // starts out equal to it.
  if (renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) != 0) {
    old = freshFolderBeside(parent, name, "old");
    // rename may replace an empty directory, so the folder just made serves as the destination.
    if (old.empty() || std::rename(path.c_str(), old.c_str()) != 0) {
      error = "cannot move the output directory " + directory + " aside: " + reason();
      if (!old.empty()) rmdir(old.c_str());
      removeTree(fresh);
      return false;
    }
    if (std::rename(fresh.c_str(), path.c_str()) != 0) {
      error = "cannot put the new files in place of " + directory + ": " + reason();
      // Puts the previous folder back under its name before the new one is discarded.
      std::rename(old.c_str(), path.c_str());
      removeTree(fresh);
      return false;
    }
  }
  removeTree(old);
  // Flushes the renames themselves. The result is ignored because the new set is already in place.
  syncPath(parent);
  return true;
}

std::string saveInTemporaryFile(const std::string& prefix, const std::string& suffix, const std::string& content,
                                std::string& error) {
  const char* tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + prefix + "XXXXXX" + suffix;
  // The suffix length tells mkostemps where the X's end: 4 for "/tmp/run-XXXXXX.txt".
  const int fd = mkostemps(path.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  if (fd < 0) {
    error = "cannot create " + path + ": " + reason();
    return "";
  }
  bool ok = writeWhole(fd, content) && (fsync(fd) == 0 || errno == EINVAL);
  if (!ok) error = "cannot write " + path + ": " + reason();
  if (close(fd) != 0 && ok) {
    error = "cannot write " + path + ": " + reason();
    ok = false;
  }
  if (!ok) {
    unlink(path.c_str());
    return "";
  }
  return path;
}

FolderLock::~FolderLock() {
  // Closing the descriptor gives up the lock; there is no separate unlock.
  if (fd_ >= 0) close(fd_);
}

bool FolderLock::acquire(const std::string& directory, std::string& error, const std::string& command) {
  // The folder itself is locked, so that nothing is left in it.
  fd_ = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) {
    error = "cannot open the output directory " + directory + ": " + reason();
    return false;
  }
  // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting, which separates
  // "taken" from other errors.
  if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const bool taken = errno == EWOULDBLOCK;
    error = taken ? "another " + command + " is writing into " + directory + "; wait for it to end or choose another --out"
                  : "cannot lock " + directory + ": " + reason();
    close(fd_);
    // Without this the destructor would close the same number again, which might by then belong to
    // another file.
    fd_ = -1;
    return false;
  }
  return true;
}
