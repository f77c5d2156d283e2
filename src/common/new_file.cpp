/*
 * Writes a file under a temporary name and puts it in place only on commit. Output goes through
 * out(); commit() closes the stream, which reports write errors, and renames over the target.
 * Until then an existing file at the path is not replaced, and the destructor removes an
 * uncommitted temporary.
 */
#include "new_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ext/stdio_filebuf.h>

#include "stop.h"

namespace hazbox {

// buf comes before out because members are built in order and out uses buf until it is destroyed.
struct NewFile::Stream {
  explicit Stream(int fd) : buf(fd, std::ios::out | std::ios::binary, kBuffer), out(&buf) {}
  static constexpr std::size_t kBuffer = std::size_t{1} << 16;
  __gnu_cxx::stdio_filebuf<char> buf;
  std::ostream out;
};

NewFile::NewFile(std::string path, std::string role)
    : path_(std::move(path)), temp_(temp_name(path_)), role_(std::move(role)) {
  // A leftover temporary goes first, since O_EXCL refuses an existing name; finding none is
  // normal.
  if (::unlink(temp_.c_str()) != 0 && errno != ENOENT) fail(errno);
  const int fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) fail(errno);
  stream_ = std::make_unique<Stream>(fd);
}

NewFile::~NewFile() {
  stream_.reset();
  if (!committed_) ::unlink(temp_.c_str());
}

std::ostream& NewFile::out() { return stream_->out; }

void NewFile::fail(int error) const {
  throw FileError("file error: cannot write " + role_ + " '" + path_ +
                  "': " + std::strerror(error != 0 ? error : EIO));
}

void NewFile::close() {
  if (!stream_->buf.is_open()) return;
  // Cleared so that a stream that failed earlier is reported as EIO, not as some stale error.
  errno = 0;
  stream_->out.flush();
  if (!stream_->out) {
    const int error = errno;
    stream_->buf.close();
    fail(error);
  }
  if (stream_->buf.close() == nullptr) fail(errno);
  // A folder under the name would refuse the rename only at the commit, after the files
  // committed before it (aux file 03 among them): refuse it while nothing is replaced.
  struct stat st {};
  if (::lstat(path_.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) fail(EISDIR);
}

void NewFile::commit() {
  close();
  if (std::rename(temp_.c_str(), path_.c_str()) != 0) fail(errno);
  committed_ = true;
}

}  // namespace hazbox
