// Records of input text files: line ends, long lines, the last line, empty
// files and bytes that do not belong in a text file.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "frontend/shared/text_input.hpp"

namespace varn::frontend {
namespace {

std::vector<std::string> all_records(const std::string& file) {
  std::istringstream in(file);
  std::vector<std::string> records;
  std::string line;
  while (read_record(in, line)) records.push_back(line);
  return records;
}

using Records = std::vector<std::string>;

TEST(ReadRecord, CrLfAndLfFilesReadAlike) {
  const Records expected = {"Comment line", "", "NTIMMAX=3 ISURV=1", "1 2 3"};
  EXPECT_EQ(all_records("Comment line\n\nNTIMMAX=3 ISURV=1\n1 2 3\n"), expected);
  EXPECT_EQ(all_records("Comment line\r\n\r\nNTIMMAX=3 ISURV=1\r\n1 2 3\r\n"), expected);
}

TEST(ReadRecord, LastLineWithoutLineEndIsARecord) {
  EXPECT_EQ(all_records("a\nlast"), (Records{"a", "last"}));
  EXPECT_EQ(all_records("a\r\nlast\r"), (Records{"a", "last"}));
}

TEST(ReadRecord, EmptyFileHasNoRecords) {
  std::istringstream in("");
  std::string line = "left over";
  EXPECT_FALSE(read_record(in, line));
  EXPECT_EQ(line, "");
  EXPECT_EQ(read_record_checked(in, line), RecordStatus::EndOfFile);
}

TEST(ReadRecord, BlankLinesAreRecords) {
  EXPECT_EQ(all_records("\n\r\n  \n"), (Records{"", "", "  "}));
}

TEST(ReadRecord, OnlyTheLineEndsCarriageReturnIsRemoved) {
  EXPECT_EQ(all_records("a\rb\r\n"), (Records{"a\rb"}));
}

TEST(ReadRecord, LongRecordIsNeverCut) {
  // A data record of 200 channels: 17 coordinates, the flag, NCH and 200
  // values written with 16 digits each -- far beyond 2000 characters.
  std::string record = "0 100 100 0 0 0 100 100 0 0 0 0 50 50 0 Z 200";
  for (int i = 0; i < 200; ++i) record += " -1.234567890123E-05";
  ASSERT_GT(record.size(), 4000u);
  std::string file = record + "\r\n" + std::string(6000, '7') + "\n";
  const Records records = all_records(file);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], record);
  EXPECT_EQ(records[1], std::string(6000, '7'));
}

TEST(ReadRecord, NulBytesAreReplacedAndReported) {
  const std::string file("1 2\0 3\nok\n", 10);
  std::istringstream in(file);
  std::string line;
  EXPECT_EQ(read_record_checked(in, line), RecordStatus::Binary);
  EXPECT_EQ(line, "1 2? 3");
  EXPECT_EQ(read_record_checked(in, line), RecordStatus::Ok);
  EXPECT_EQ(line, "ok");
  // The plain reader delivers the record too, so no data is lost unnoticed:
  // the '?' makes a read of the value it touches fail.
  EXPECT_EQ(all_records(file), (Records{"1 2? 3", "ok"}));
}

// A stream whose device fails on reading.
class FailingBuffer : public std::streambuf {
 protected:
  int_type underflow() override { throw std::runtime_error("device error"); }
};

TEST(ReadRecord, StreamErrorEndsTheRecordsWithError) {
  FailingBuffer buffer;
  std::istream in(&buffer);
  std::string line = "left over";
  EXPECT_EQ(read_record_checked(in, line), RecordStatus::Error);
  EXPECT_EQ(line, "");
  EXPECT_FALSE(read_record(in, line));
}

}  // namespace
}  // namespace varn::frontend
