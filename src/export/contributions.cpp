/*
 * Keeps each contribution's site bins on disk and hands them back site by site. add() appends one
 * block of nsites_ x kBins floats, so block i starts at i times that size and no index is needed.
 * site_bins() serves from held_, a window of consecutive sites across the contributions, which
 * load() replaces when the site lies outside it. The add() calls belong before the first
 * site_bins(), since a window holds only the contributions present when it was loaded.
 */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "collect.h"
#include "stop.h"

namespace hazbox::exporting {

namespace {

constexpr std::size_t kSiteBytes = sizeof(float) * kBins;
constexpr std::size_t kHeldBytes = std::size_t{16} << 20;

// An unnamed file, gone when it is closed or the process ends, however it ends.
int unnamed_file(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::FILE* f = std::tmpfile();
  if (f == nullptr) return -1;
  // fclose closes the stream's own descriptor; the duplicate keeps the unnamed file alive after
  // it.
  const int copy = ::dup(::fileno(f));
  std::fclose(f);
  return copy;
}

}  // namespace

Contributions::Contributions(const std::string& dir, std::int32_t nsites)
    : dir_(dir), nsites_(nsites), fd_(unnamed_file(dir)) {
  if (fd_ < 0) fail(errno);
}

Contributions::~Contributions() {
  if (fd_ >= 0) ::close(fd_);
}

void Contributions::fail(int error) const {
  throw FileError("file error: cannot write the export's working file in '" + dir_ +
                  "': " + std::strerror(error != 0 ? error : EIO));
}

void Contributions::add(std::int32_t source, const std::string& name,
                        const std::vector<float>& bins) {
  const auto bytes = static_cast<std::size_t>(nsites_) * kSiteBytes;
  auto at = static_cast<off_t>(parts_.size() * bytes);
  const char* data = reinterpret_cast<const char*>(bins.data());
  // pwrite may write less than asked, so the loop goes on from where it stopped. The name is
  // recorded only after it, so a failed write leaves size() as it was.
  for (std::size_t done = 0; done < bytes;) {
    const ssize_t n = ::pwrite(fd_, data + done, bytes - done, at);
    if (n <= 0) fail(n < 0 ? errno : ENOSPC);
    done += static_cast<std::size_t>(n);
    at += n;
  }
  parts_.emplace_back(source, name);
}

void Contributions::load(std::int32_t isite) {
  const std::size_t parts = std::max<std::size_t>(parts_.size(), 1);
  // With 1000 contributions of 220 bytes a site, 16777216 / 220000 gives 76 sites; the lower limit
  // of 1 still loads a site whose bins alone exceed the budget.
  const std::size_t fit = std::max<std::size_t>(kHeldBytes / (parts * kSiteBytes), 1);
  first_ = isite;
  count_ = static_cast<std::int32_t>(
      std::min<std::size_t>(fit, static_cast<std::size_t>(nsites_ - isite + 1)));
  const std::size_t run = static_cast<std::size_t>(count_) * kSiteBytes;
  held_.resize(run / sizeof(float) * parts_.size());
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    const auto at = static_cast<off_t>(
        (i * static_cast<std::size_t>(nsites_) + static_cast<std::size_t>(isite - 1)) * kSiteBytes);
    char* to = reinterpret_cast<char*>(held_.data()) + i * run;
    if (::pread(fd_, to, run, at) != static_cast<ssize_t>(run)) {
      throw FileError("file error: cannot read back the export's working file in '" + dir_ +
                      "': " + std::strerror(errno != 0 ? errno : EIO));
    }
  }
}

void Contributions::site_bins(std::size_t i, std::int32_t isite, Ebox& ebox) {
  // count_ starts at 0, so the first call loads.
  if (isite < first_ || isite >= first_ + count_) load(isite);
  const float* b =
      held_.data() +
      (i * static_cast<std::size_t>(count_) + static_cast<std::size_t>(isite - first_)) * kBins;
  for (std::int32_t k = 1; k <= kBins; ++k) ebox(k) = b[k - 1];
}

}  // namespace hazbox::exporting
