/*
 * Puts results on disk so that a reader meets the old content or the new: everything is written
 * under a fresh name beside its target, synced, and then renamed into place. A results folder
 * passes prepareSweepFolder and checkFolderCanBeSwapped before replaceFolder swaps it, and the
 * manifest replaceFolder writes is what the next prepareSweepFolder checks the folder against.
 * Failures travel through errno, so a message is built, or errno saved, before cleanup can
 * overwrite it. FolderLock and TemporaryFolder tie a lock and a scratch folder to the life of an
 * object.
 */
#include "store/files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

namespace {

// Reads errno as it stands at the call, so call it before any cleanup that may set errno again.
std::string reason() { return std::strerror(errno); }

// write may take only part of what it is offered, so the loop goes on from `done`: of 10 bytes
// with 4 taken, the next call offers the 6 from offset 4. Empty content makes no call and
// succeeds.
bool writeWhole(int fd, const std::string& content) {
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = write(fd, content.data() + done, content.size() - done);
    // A signal that came before any byte was written is no failure; the same bytes are offered
    // again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 bytes sets no errno, and the callers build their message from it.
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string manifestName(const std::string& prefix) { return prefix + "-manifest.txt"; }

namespace {

// FNV-1a over the bytes: enough to tell a file from the one that was written.
std::string digestOf(const std::string& content) {
  // This start value and the multiplier below are part of the manifest's format: with others, the
  // digests in manifests already on disk would no longer match their files.
  std::uint64_t hash = 14695981039346656037ull;
  // As unsigned char, a byte from 0x80 up is not sign-extended into the upper bits of the hash.
  for (const unsigned char c : content) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  // Sixteen hex digits, padded with zeros, and the terminating zero.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// Writer and reader both take the header from here and it is compared byte for byte, so a change
// of wording makes folders written before it be refused. The prefix is in the text, so one
// command's manifest does not pass for another's.
std::string manifestHeader(const std::string& prefix) {
  return "# the files suite-runner " + prefix + " wrote into this folder (bytes, digest, name); the next " + prefix +
         " here replaces the folder only while it holds these files as written and nothing else\n";
}

// The manifest of `files`: a line per file with its size, its digest and its name.
std::string manifestOf(const std::string& prefix, const std::vector<std::pair<std::string, std::string>>& files) {
  std::string text = manifestHeader(prefix);
  // The name comes last because it may hold spaces; it must not hold a newline, which ends the
  // entry.
  for (const auto& [name, content] : files) text += std::to_string(content.size()) + " " + digestOf(content) + " " + name + "\n";
  return text;
}

// What the manifest says of one file. The size is compared first, so a file of another size is
// refused without being read.
struct WrittenFile {
  std::uintmax_t size = 0;
  std::string digest;
};

// The files a manifest lists, by name; false when it is not one.
bool readManifest(const std::string& text, const std::string& prefix, std::map<std::string, WrittenFile>& files) {
  const std::string header = manifestHeader(prefix);
  // A text shorter than the header compares unequal, so the substr below never starts past the
  // end.
  if (text.compare(0, header.size(), header) != 0) return false;
  std::istringstream lines(text.substr(header.size()));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    WrittenFile f;
    std::string name;
    // get() takes just the one space after the digest, and getline the rest: "12 00ff a b.csv"
    // gives size 12, digest "00ff" and the name "a b.csv". On false, `files` may already hold the
    // entries before the bad line.
    if (!(fields >> f.size >> f.digest) || fields.get() != ' ' || !std::getline(fields, name) || name.empty()) return false;
    files[name] = f;
  }
  return true;
}

// Binary mode gives the bytes as they were digested. An empty file sets the fail flag of `text`,
// not of `in`, so it counts as read, with "" as its content.
bool readWhole(const std::string& path, std::string& content) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  content = text.str();
  return !in.bad();
}

// The folder that holds `path` and the last part of its name; `path` is an
// absolute path without a trailing slash.
std::pair<std::string, std::string> parentAndName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  // "/data/out" gives "/data" and "out"; "/out" gives "/" and "out", as the text before its slash
  // is empty.
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Follows symbolic links, so that the folder itself is swapped and not a link to it. The path must
// exist; on "" errno still holds the cause. realpath allocates its result here, hence the free.
std::string resolved(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return "";
  std::string result = real;
  std::free(real);
  return result;
}

// A new empty folder `parent`/.`name`.`purpose`-XXXXXX; "" when none can be made.
std::string freshFolderBeside(const std::string& parent, const std::string& name, const char* purpose) {
  // Being beside the target keeps the later rename within one parent folder. The root is left out
  // of the join to avoid a double slash: "/" and "out" with purpose "new" give "/.out.new-XXXXXX",
  // whose X's mkdtemp fills in place.
  std::string path = (parent == "/" ? "" : parent) + "/." + name + "." + purpose + "-XXXXXX";
  return mkdtemp(path.data()) != nullptr ? path : "";
}

bool syncPath(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // EINVAL means that this kind of file cannot be synced, which is not counted as a failed write.
  const bool ok = fsync(fd) == 0 || errno == EINVAL;
  close(fd);
  return ok;
}

// O_EXCL makes a name that already exists an error, so no file is overwritten. The sync comes
// before the close so that a folder is swapped in only once its files' content has been flushed.
bool writeNewFile(const std::string& path, const std::string& content) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = writeWhole(fd, content) && (fsync(fd) == 0 || errno == EINVAL);
  // close may change errno, so the cause of an earlier failure is put back; the errno of close
  // stands only when close is the first thing to fail.
  const int savedErrno = errno;
  if (close(fd) != 0 && ok) ok = false;
  else errno = savedErrno;
  return ok;
}

// Does not throw on a file it cannot remove: what stays behind does not change the caller's
// result.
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
    // "a/b/c" gives "a", "a/b" and "a/b/c". The search starts at 1, past the leading slash of an
    // absolute path; on the last turn `slash` is npos and the part is the whole name.
    const std::string part = directory.substr(0, slash);
    if (!part.empty() && mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
      error = "cannot create the output directory " + directory + ": " + (part == directory ? "" : part + ": ") + reason();
      return false;
    }
    if (slash == std::string::npos) break;
  }
  struct stat info {};
  // mkdir also reports EEXIST for a plain file of that name, so this is where a file is told from
  // a folder.
  if (stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    error = "the output path " + directory + " is not a directory";
    return false;
  }
  // The folder is replaced whole: anything in it that the command did not
  // write there itself, as its manifest records, would be lost.
  const std::string what = prefix == "sweep" ? "a sweep" : prefix;
  const std::string giveAnother = "; " + what + " replaces its folder whole, so give it a folder of its own";
  const std::string manifest = manifestName(prefix);
  // Stays empty without a manifest, and then only an empty folder passes the loop below.
  std::map<std::string, WrittenFile> written;
  std::error_code kind;
  const std::filesystem::path manifestPath = std::filesystem::path(directory) / manifest;
  // symlink_status does not follow links: a link under the manifest's name is not read, and the
  // loop below refuses it.
  if (std::filesystem::is_regular_file(std::filesystem::symlink_status(manifestPath, kind))) {
    std::string text;
    if (!readWhole(manifestPath.string(), text) || !readManifest(text, prefix, written)) {
      error = "the output directory " + directory + " holds '" + manifest + "', which is not the list of files " + what +
              " writes" + giveAnother;
      return false;
    }
  }
  std::error_code listing;
  for (const auto& entry : std::filesystem::directory_iterator(directory, listing)) {
    const std::string name = entry.path().filename().string();
    // is_regular_file follows a link to its target, so links need the second test.
    const bool plain = entry.is_regular_file(kind) && !entry.is_symlink(kind);
    // The manifest does not list itself.
    if (name == manifest && plain) continue;
    const auto found = written.find(name);
    // A subfolder is refused even under a listed name. A listed file that is gone is no obstacle,
    // as only what is there could be lost.
    if (found == written.end() || !plain) {
      error = "the output directory " + directory + " holds '" + name + "', which " + what + " did not write" + giveAnother;
      return false;
    }
    std::string content;
    if (entry.file_size(kind) != found->second.size || !readWhole(entry.path().string(), content) ||
        digestOf(content) != found->second.digest) {
      error = "the output directory " + directory + " holds '" + name + "', changed since " + what + " wrote it" + giveAnother;
      return false;
    }
  }
  // A folder that cannot be opened gives an empty loop, and without this test would pass for an
  // empty folder.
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
  // Tries out what replaceFolder will need, a new folder in the same parent, and removes it at
  // once.
  const std::string probe = freshFolderBeside(parent, name, "probe");
  if (probe.empty()) {
    error = "cannot create a folder beside the output directory " + directory + " (in " + parent + "): " + reason();
    return false;
  }
  rmdir(probe.c_str());
  return true;
}

bool checkFolderCanBeSwapped(const std::string& directory, std::string& error, const std::string& prefix) {
  const std::string what = prefix == "sweep" ? "a sweep" : prefix;
  const std::string path = resolved(directory);
  if (path.empty()) {
    error = "cannot find the output directory " + directory + ": " + reason();
    return false;
  }
  const auto [parent, name] = parentAndName(path);
  // A mount point keeps its name: the new folder could not take its place.
  struct statx self {};
  // The mask tells whether the attribute is reported at all. When it is not, or statx fails, the
  // trial swap below decides.
  const bool mountRoot = statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS, &self) == 0 &&
                         (self.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
                         (self.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  if (mountRoot) {
    error = "the output directory " + directory + " is a mount point, which " + what +
            " cannot replace by a new folder; give a folder inside it or elsewhere";
    return false;
  }
  // Whatever else would stop the swap (a sticky parent, an immutable
  // folder) stops this one too: the folder changes place with an empty
  // one beside it, and back.
  const std::string probe = freshFolderBeside(parent, name, "probe");
  if (probe.empty()) {
    error = "cannot create a folder beside the output directory " + directory + " (in " + parent + "): " + reason();
    return false;
  }
  // An exchange undoes itself when repeated, so the same call puts the folder back.
  bool swapped = renameat2(AT_FDCWD, probe.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0;
  bool back = swapped && renameat2(AT_FDCWD, probe.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0;
  if (!swapped && errno == EINVAL) {
    // No exchange on this file system: the folder goes aside and back, as
    // the sweep's own replacement would move it.
    swapped = std::rename(path.c_str(), probe.c_str()) == 0;
    // rename may replace an empty folder, so the probe serves as the target. Moving back uses up
    // its name, and the rmdir below then finds nothing.
    back = swapped && std::rename(probe.c_str(), path.c_str()) == 0;
  }
  const std::string why = reason();
  // The probe's name now holds the user's folder, so this returns before the rmdir, which would
  // delete it if it were empty.
  if (swapped && !back) {
    error = "the output directory " + directory + " could be moved but not put back; it is now " + probe;
    return false;
  }
  rmdir(probe.c_str());
  if (!swapped) {
    error = "the output directory " + directory + " cannot be replaced by a new folder (" + why + "); give " + what +
            " a folder of its own elsewhere";
    return false;
  }
  return true;
}

// `files` is a copy because the manifest is added to it; the manifest's text is made before it is
// appended, so it does not name itself. Up to the swap only `fresh` is touched, and a failure
// needs no more than its removal.
bool replaceFolder(const std::string& directory, std::vector<std::pair<std::string, std::string>> files,
                   std::string& error, const std::string& prefix) {
  // The manifest goes in last, naming every file before it.
  files.emplace_back(manifestName(prefix), manifestOf(prefix, files));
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
  // mkdtemp makes the folder with mode 0700; the new one takes over the mode of the folder it
  // replaces.
  if (stat(path.c_str(), &info) == 0) chmod(fresh.c_str(), info.st_mode & 07777);
  for (const auto& [file, content] : files) {
    if (!writeNewFile(fresh + "/" + file, content)) {
      error = "cannot write " + directory + "/" + file + ": " + reason();
      removeTree(fresh);
      return false;
    }
  }
  // The files are synced already; this syncs the folder that holds their names, before the swap.
  if (!syncPath(fresh)) {
    error = "cannot write " + directory + ": " + reason();
    removeTree(fresh);
    return false;
  }
  // One step where the file system has one (Linux's exchange of two names);
  // elsewhere the old folder goes aside first, and for a moment there is no
  // folder at all, but never a mixed one.
  std::string old = fresh;
  // After an exchange the name `fresh` holds the former set, which is why `old` starts out equal
  // to it.
  if (renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) != 0) {
    old = freshFolderBeside(parent, name, "old");
    if (old.empty() || std::rename(path.c_str(), old.c_str()) != 0) {
      error = "cannot move the output directory " + directory + " aside: " + reason();
      if (!old.empty()) rmdir(old.c_str());
      removeTree(fresh);
      return false;
    }
    if (std::rename(fresh.c_str(), path.c_str()) != 0) {
      error = "cannot put the new files in place of " + directory + ": " + reason();
      // Puts the former folder back under its name; the message is already made, so errno no
      // longer matters.
      std::rename(old.c_str(), path.c_str());
      removeTree(fresh);
      return false;
    }
  }
  removeTree(old);
  // Syncs the renames themselves. The new set is in place by now, so the result is not looked at.
  syncPath(parent);
  return true;
}

bool writeFileWhole(const std::string& path, const std::string& content, std::string& error) {
  std::string fresh = path + ".new-XXXXXX";
  const int fd = mkostemp(fresh.data(), O_CLOEXEC);
  if (fd < 0) {
    error = "cannot write " + path + ": " + reason();
    return false;
  }
  bool ok = writeWhole(fd, content) && (fsync(fd) == 0 || errno == EINVAL);
  const int savedErrno = errno;
  if (close(fd) != 0 && ok) ok = false;
  else errno = savedErrno;
  // A new file is made with mode 0600; the file is the user's, readable as
  // any file they write.
  if (ok) {
    // umask can be read only by setting it, so it is put back at once. A mask of 022 gives the
    // file mode 0644.
    const mode_t mask = umask(0);
    umask(mask);
    ok = chmod(fresh.c_str(), 0666 & ~mask) == 0 && rename(fresh.c_str(), path.c_str()) == 0;
  }
  if (!ok) {
    error = "cannot write " + path + ": " + reason();
    unlink(fresh.c_str());
  }
  return ok;
}

std::string saveInTemporaryFile(const std::string& prefix, const std::string& suffix, const std::string& content,
                                std::string& error) {
  const char* tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + prefix + "XXXXXX" + suffix;
  // The X's must stand right before the suffix, whose length mkostemps is told: ".txt" gives 4. On
  // success the file stays, and removing it is up to the caller.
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

TemporaryFolder::~TemporaryFolder() {
  // The path is empty until create succeeds, so an object without a folder removes nothing.
  if (!path_.empty()) removeTree(path_);
}

bool TemporaryFolder::create(const std::string& prefix, std::string& error) {
  const char* tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + prefix + "XXXXXX";
  if (mkdtemp(path.data()) == nullptr) {
    error = "cannot create " + path + ": " + reason();
    return false;
  }
  // Set only once the folder exists, so the destructor removes no name that was not made here. One
  // object holds one folder.
  path_ = path;
  return true;
}

// Needs a create that succeeded: without it the path would start at the root. A name already
// written is an error.
bool TemporaryFolder::write(const std::string& name, const std::string& content, std::string& error) {
  const std::string path = path_ + "/" + name;
  if (!writeNewFile(path, content)) {
    error = "cannot write " + path + ": " + reason();
    return false;
  }
  return true;
}

FolderLock::~FolderLock() {
  // Closing the descriptor gives up the lock.
  if (fd_ >= 0) close(fd_);
}

bool FolderLock::acquire(const std::string& directory, std::string& error, const std::string& command) {
  // The folder itself is locked, so that nothing is left in it.
  fd_ = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) {
    error = "cannot open the output directory " + directory + ": " + reason();
    return false;
  }
  // Does not wait: a lock held elsewhere comes back at once as EWOULDBLOCK, which gets a message
  // of its own.
  if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const bool taken = errno == EWOULDBLOCK;
    error = taken ? "another " + command + " is writing into " + directory + "; wait for it to end or choose another --out"
                  : "cannot lock " + directory + ": " + reason();
    close(fd_);
    // Keeps the destructor from closing a number that may by then belong to another file.
    fd_ = -1;
    return false;
  }
  return true;
}
