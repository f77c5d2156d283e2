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

// Reads the records of a file from its start. FileError on a broken frame.
class RecordReader {
 public:
  // `role` names the file in messages ("aux file 03"), before its path.
  explicit RecordReader(const std::string& path, const std::string& role = "");
  // The next record; false at the end of the file.
  bool read(Record& record);
  // The length of the next record, checked against the bytes left in the file before
  // anything is allocated for it; -1 at the end of the file. read_data then reads it.
  std::int64_t next_length();
  void read_data(Record& record, std::uint32_t length);
  // Records met so far, counting the one being read; messages name it ("record 3: ...").
  std::int32_t records() const { return records_; }

 private:
  std::string record_named() const;
  std::string path_;  // as messages name the file
  std::ifstream in_;
  std::int64_t left_ = 0;  // bytes not yet read
  std::int32_t records_ = 0;
};

// Creates an empty file when none exists (a file opened with status "unknown").
void touch_file(const std::string& path);

}  // namespace hazbox
