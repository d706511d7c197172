#include "files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::string reason() { return std::strerror(errno); }

bool writeWhole(int fd, const std::string& content) {
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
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

bool writeFileAtomically(const std::string& directory, const std::string& name, const std::string& content,
                         std::string& error) {
  const std::string final = directory + "/" + name;
  std::string temporary = directory + "/." + name + ".XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    error = "cannot create " + final + ": " + reason();
    return false;
  }
  bool ok = writeWhole(fd, content) && (fsync(fd) == 0 || errno == EINVAL) && fchmod(fd, 0644) == 0;
  if (!ok) error = "cannot write " + final + ": " + reason();
  if (close(fd) != 0 && ok) {
    error = "cannot write " + final + ": " + reason();
    ok = false;
  }
  if (ok && std::rename(temporary.c_str(), final.c_str()) != 0) {
    error = "cannot rename " + temporary + " to " + final + ": " + reason();
    ok = false;
  }
  if (!ok) unlink(temporary.c_str());
  return ok;
}

std::vector<std::string> writeFiles(const std::string& directory,
                                    const std::vector<std::pair<std::string, std::string>>& files,
                                    std::vector<std::string>* written) {
  std::vector<std::string> errors;
  for (const auto& [name, content] : files) {
    std::string error;
    if (!writeFileAtomically(directory, name, content, error)) errors.push_back(error);
    else if (written != nullptr) written->push_back(name);
  }
  return errors;
}

bool prepareDirectory(const std::string& directory, std::string& error) {
  if (directory.empty()) {
    error = "the output directory name is empty";
    return false;
  }
  // Each parent in turn, then the folder itself.
  for (std::size_t slash = directory.find('/', 1);; slash = directory.find('/', slash + 1)) {
    const std::string part = directory.substr(0, slash);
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
  std::string probe = directory + "/.write-probe-XXXXXX";
  const int fd = mkstemp(probe.data());
  if (fd < 0) {
    error = "cannot write into the output directory " + directory + ": " + reason();
    return false;
  }
  close(fd);
  unlink(probe.c_str());
  return true;
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) close(fd_);
}

bool FolderLock::acquire(const std::string& directory, std::string& error) {
  // The folder itself is locked, so that nothing is left in it.
  fd_ = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) {
    error = "cannot open the output directory " + directory + ": " + reason();
    return false;
  }
  if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const bool taken = errno == EWOULDBLOCK;
    error = taken ? "another sweep is writing into " + directory + "; wait for it to end or choose another --out"
                  : "cannot lock " + directory + ": " + reason();
    close(fd_);
    fd_ = -1;
    return false;
  }
  return true;
}

std::vector<std::string> removeFiles(const std::string& directory, const std::vector<std::string>& names) {
  std::vector<std::string> errors;
  for (const std::string& name : names) {
    const std::string path = directory + "/" + name;
    if (unlink(path.c_str()) != 0 && errno != ENOENT) errors.push_back("cannot remove " + path + ": " + reason());
  }
  return errors;
}
