// Sequential unformatted files in the Fortran runtime's framing: every record is its length
// in bytes (4-byte little-endian), the data, and the same length again. Reals and integers
// are 4 little-endian bytes each, packed without padding.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace hazbox {

// The data of one record, built value by value or read back value by value.
class Record {
 public:
  void put(float v);
  void put(std::int32_t v);
  float real(std::size_t index) const;  // the index-th 4-byte value, from 0
  std::int32_t integer(std::size_t index) const;
  std::size_t values() const { return bytes_.size() / 4; }
  std::vector<unsigned char>& bytes() { return bytes_; }
  const std::vector<unsigned char>& bytes() const { return bytes_; }

 private:
  std::vector<unsigned char> bytes_;
};

// Writes records to a file named at the start of the run. The file is created at once when
// it does not exist, but an existing file is only cut at the first write, so a run that stops
// before writing leaves it as it was.
class RecordWriter {
 public:
  RecordWriter() = default;
  explicit RecordWriter(std::string path);
  void write(const Record& record);
  void close();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::ofstream out_;
};

// Reads the records of a file from its start. FileError naming the file and the record on a
// broken frame: a truncated record, or a length marker that is negative, too long for the file
// or not repeated after the data.
class RecordReader {
 public:
  explicit RecordReader(std::string path);
  // The next record; false at the end of the file.
  bool read(Record& record);
  // Records read so far, the one that failed included.
  std::int32_t records() const { return records_; }

 private:
  std::string path_;
  std::ifstream in_;
  std::uint64_t left_ = 0;  // bytes not yet read
  std::int32_t records_ = 0;
};

// Creates an empty file when none exists (a file opened with status "unknown").
void touch_file(const std::string& path);

}  // namespace hazbox
