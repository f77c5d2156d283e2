/*
 * Checks that a record goes to disk as its bytes between two copies of their length, 4 bytes each
 * with the low byte first. What RecordWriter wrote is compared with a fixed image, and
 * RecordReader then takes the records back in order until read returns false. The other tests
 * cover when the writer empties an old file and which damage to a frame throws.
 */
#include "records.h"

#include <gtest/gtest.h>

#include <string>

#include "stop.h"
#include "testkit.h"

namespace hazbox {
namespace {

TEST(Records, FramingOfTheRuntime) {
  // WRITE(u) 1.0, 2.0, 3 ; WRITE(u) ; WRITE(u) 'abc' gives these 39 bytes.
  const std::string dir = testkit::fresh_dir("records");
  const std::string path = dir + "/f";
  {
    RecordWriter w(path);
    Record a;
    a.put(1.0f);
    a.put(2.0f);
    a.put(std::int32_t{3});
    w.write(a);
    w.write(Record{});
    Record c;
    c.bytes() = {'a', 'b', 'c'};
    w.write(c);
    w.close();
  }
  // Data of 12, 0 and 3 bytes plus 8 bytes of lengths per record: 15 + 24 = 39.
  const unsigned char want[] = {0x0c, 0, 0, 0,    0, 0, 0x80, 0x3f, 0,   0, 0, 0x40, 3,
                                0,    0, 0, 0x0c, 0, 0, 0,    0,    0,   0, 0, 0,    0,
                                0,    0, 3, 0,    0, 0, 'a',  'b',  'c', 3, 0, 0,    0};
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(want), sizeof want), testkit::slurp(path));

  RecordReader r(path);
  Record got;
  ASSERT_TRUE(r.read(got));
  EXPECT_EQ(2.0f, got.real(1));
  EXPECT_EQ(3, got.integer(2));
  ASSERT_TRUE(r.read(got));
  EXPECT_EQ(0u, got.values());
  ASSERT_TRUE(r.read(got));
  EXPECT_EQ(3u, got.bytes().size());
  EXPECT_FALSE(r.read(got));
}

TEST(Records, AnExistingFileIsCutOnlyAtTheFirstWrite) {
  const std::string path = testkit::fresh_dir("records-cut") + "/f";
  testkit::spit(path, "old contents");
  { RecordWriter w(path); }
  EXPECT_EQ("old contents", testkit::slurp(path));
  {
    RecordWriter w(path);
    w.write(Record{});
  }
  // An empty record is just its two zero lengths.
  EXPECT_EQ(std::string(8, '\0'), testkit::slurp(path));
}

TEST(Records, BrokenFramesAreFileErrors) {
  const std::string path = testkit::fresh_dir("records-broken") + "/f";
  // Lengths that disagree, 8 against 7; data cut short; a length cut short. The sizes are passed
  // because the strings hold zero bytes.
  for (const std::string& bytes : {std::string("\x08\0\0\0abcdefgh\x07\0\0\0", 16),
                                   std::string("\x08\0\0\0abc", 7), std::string("\x08\0", 2)}) {
    testkit::spit(path, bytes);
    RecordReader r(path);
    Record got;
    EXPECT_THROW(r.read(got), FileError);
  }
}

}  // namespace
}  // namespace hazbox
