#include "byte_reader.h"

#include <gtest/gtest.h>

#include "format.h"
#include "test_support.h"

namespace {

using frame_test::ScratchFolder;

TEST(ByteReaderTest, FiveBytesGiveTheEndTestAndTheBytes) {
  ScratchFolder folder;
  frame::ByteReader reader;
  ASSERT_EQ(frame::open(reader, folder.write("five", std::string("\x41\x42\x1A\x43\x0D", 5)).c_str()), 0);
  const struct {
    bool atEnd;
    std::uint8_t byte;
  } steps[] = {{false, 0x41}, {false, 0x42}, {true, 0x1A}, {false, 0x43}, {false, 0x0D},
               {true, 0x1A},  {true, 0x1A},  {true, 0x1A}};
  for (const auto& step : steps) {
    EXPECT_EQ(frame::atEnd(reader), step.atEnd);
    EXPECT_EQ(frame::readByte(reader), step.byte);
  }
  EXPECT_TRUE(frame::atFileEnd(reader));
  frame::close(reader);
}

TEST(ByteReaderTest, EmptyFileIsAtEndAtOnce) {
  ScratchFolder folder;
  frame::ByteReader reader;
  ASSERT_EQ(frame::open(reader, folder.write("empty", "").c_str()), 0);
  EXPECT_TRUE(frame::atEnd(reader));
  EXPECT_TRUE(frame::atFileEnd(reader));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(frame::readByte(reader), frame::kEndMark);
  frame::close(reader);
}

TEST(ByteReaderTest, ReadsAcrossRefillsAndTheHostBuffer) {
  ScratchFolder folder;
  std::string bytes;
  for (int i = 0; i < 70000; ++i) bytes += static_cast<char>(i * 7 % 251);
  bytes[128] = 0x1A;  // first byte of the second refill
  frame::ByteReader reader;
  ASSERT_EQ(frame::open(reader, folder.write("long", bytes).c_str()), 0);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 128) {
      EXPECT_TRUE(frame::atEnd(reader));
      EXPECT_FALSE(frame::atFileEnd(reader));
    }
    ASSERT_EQ(frame::readByte(reader), static_cast<std::uint8_t>(bytes[i])) << "at " << i;
  }
  EXPECT_TRUE(frame::atEnd(reader));
  frame::close(reader);
}

TEST(ByteReaderTest, OpenReportsWhyItFailed) {
  ScratchFolder folder;
  frame::ByteReader reader;
  EXPECT_EQ(frame::open(reader, folder.path("missing").c_str()), 2);
  EXPECT_EQ(frame::open(reader, (folder.path("missing") + "/x").c_str()), frame_test::missingFolderFailure());
  EXPECT_EQ(frame::open(reader, folder.root.c_str()), 5);
  EXPECT_FALSE(reader.isOpen);
}

TEST(ByteReaderTest, UseOfAClosedReaderStopsWith104) {
  const auto result = frame_test::runInChild([] {
    frame::ByteReader reader;
    (void)frame::readByte(reader);
  });
  EXPECT_EQ(result.status, 104);
  EXPECT_EQ(result.out.substr(0, 17), "Runtime error 104");
}

}  // namespace
