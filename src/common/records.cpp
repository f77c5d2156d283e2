/*
 * Packs values into records, frames them on writing and checks the frames on reading. The writer
 * joins length, data and length in one buffer and hands it to the stream whole. The reader works
 * in two steps, next_length and then read_data, which must alternate because each leaves the
 * stream where the other starts. Between them left_ holds the bytes still unread, so that a length
 * is tested before memory is taken for it.
 */
#include "records.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "stop.h"

namespace hazbox {

namespace {

void put_bytes(std::vector<unsigned char>& b, std::uint32_t u) {
  // Shifts make the order independent of the machine's own: 258 is stored as 2, 1, 0, 0.
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<unsigned char>(u >> (8 * k)));
}

std::uint32_t get_bytes(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

[[noreturn]] void file_fault(const std::string& path, const std::string& what) {
  throw FileError("file error: " + path + ": " + what);
}

}  // namespace

void Record::put(float v) {
  std::uint32_t u;
  // The bit pattern is copied, not the value converted, so real() gives back exactly what was put.
  std::memcpy(&u, &v, 4);
  put_bytes(bytes_, u);
}

void Record::put(std::int32_t v) { put_bytes(bytes_, static_cast<std::uint32_t>(v)); }

float Record::real(std::size_t index) const {
  // The index must be below values(); it is not checked here.
  const std::uint32_t u = get_bytes(bytes_.data() + 4 * index);
  float v;
  std::memcpy(&v, &u, 4);
  return v;
}

std::int32_t Record::integer(std::size_t index) const {
  return static_cast<std::int32_t>(get_bytes(bytes_.data() + 4 * index));
}

void touch_file(const std::string& path) {
  // Append mode creates a missing file and leaves the bytes of an existing one alone, while an
  // unwritable path fails at the start.
  std::ofstream f(path, std::ios::binary | std::ios::app);
  if (!f) file_fault(path, std::string("cannot open: ") + std::strerror(errno));
}

RecordWriter::RecordWriter(std::string path) : path_(std::move(path)) { touch_file(path_); }

void RecordWriter::write(const Record& record) {
  // Only the first write cuts the file; later ones continue in the open stream. A write after
  // close() would cut it again.
  if (!out_.is_open()) {
    out_.open(path_, std::ios::binary | std::ios::trunc);
    if (!out_) file_fault(path_, std::string("cannot write: ") + std::strerror(errno));
  }
  std::vector<unsigned char> frame;
  const auto n = static_cast<std::uint32_t>(record.bytes().size());
  put_bytes(frame, n);
  frame.insert(frame.end(), record.bytes().begin(), record.bytes().end());
  put_bytes(frame, n);
  // Cleared so that an older error is not given as the reason; a stream that fails without setting
  // errno is reported as EIO.
  errno = 0;
  out_.write(reinterpret_cast<const char*>(frame.data()),
             static_cast<std::streamsize>(frame.size()));
  if (!out_) file_fault(path_, std::string("cannot write: ") + std::strerror(errno ? errno : EIO));
}

void RecordWriter::close() {
  if (!out_.is_open()) return;
  errno = 0;
  out_.close();
  if (!out_) file_fault(path_, std::string("cannot write: ") + std::strerror(errno ? errno : EIO));
}

RecordReader::RecordReader(const std::string& path, const std::string& role)
    : path_(role.empty() ? path : role + " '" + path + "'") {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) file_fault(path_, "is a folder, not a file");
  // Opened at its end, so that tellg gives the file's size.
  in_.open(path, std::ios::binary | std::ios::ate);
  if (!in_) file_fault(path_, std::string("cannot open: ") + std::strerror(errno));
  left_ = static_cast<std::int64_t>(in_.tellg());
  in_.seekg(0);
  if (left_ < 0 || !in_) file_fault(path_, "cannot read: not a regular file");
}

std::int64_t RecordReader::next_length() {
  unsigned char head[4];
  in_.read(reinterpret_cast<char*>(head), 4);
  left_ -= in_.gcount();
  // No byte at all is the regular end of the file; one to three bytes are a length cut short.
  if (in_.gcount() == 0) return -1;
  ++records_;
  if (in_.gcount() != 4) file_fault(path_, record_named() + "the file ends inside its length");
  const std::int32_t n = static_cast<std::int32_t>(get_bytes(head));
  if (n < 0)
    file_fault(path_, record_named() + "split into subrecords, longer than any record of ours");
  // left_ no longer counts the opening length, and 4 bytes must remain for the closing one: in a
  // file of 20 bytes the first record may hold at most 12.
  if (n > left_ - 4) {
    file_fault(path_, "broken " + record_named() + "its length " + std::to_string(n) +
                          " runs past the end of the file (not a file of records?)");
  }
  return n;
}

void RecordReader::read_data(Record& record, std::uint32_t n) {
  auto& b = record.bytes();
  b.resize(n);
  in_.read(reinterpret_cast<char*>(b.data()), n);
  unsigned char tail[4];
  in_.read(reinterpret_cast<char*>(tail), 4);
  left_ -= static_cast<std::int64_t>(n) + 4;
  // The stream is tested first, since tail is not filled when the read fell short.
  if (!in_ || get_bytes(tail) != n) {
    file_fault(path_,
               "broken " + record_named() + "its closing length does not match its opening length");
  }
}

std::string RecordReader::record_named() const {
  return "record " + std::to_string(records_) + ": ";
}

bool RecordReader::read(Record& record) {
  const std::int64_t n = next_length();
  if (n < 0) return false;
  read_data(record, static_cast<std::uint32_t>(n));
  return true;
}

}  // namespace hazbox
