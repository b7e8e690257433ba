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

TEST(ByteReaderTest, RewindReadsThePlaceAfreshFromTheFile) {
  // Back into the reader's buffer, and back past the host buffer, whose bytes are gone by then.
  ScratchFolder folder;
  std::string bytes;
  for (int i = 0; i < 70000; ++i) bytes += static_cast<char>(i * 7 % 251);
  const std::string path = folder.write("long", bytes);
  frame::ByteReader reader;
  ASSERT_EQ(frame::open(reader, path.c_str()), 0);
  for (const std::uint64_t readTo : {std::uint64_t{100}, std::uint64_t{69000}}) {
    for (const std::uint64_t back : {std::uint64_t{0}, std::uint64_t{64}, readTo}) {
      for (std::uint64_t i = 0; i < readTo; ++i) (void)frame::readByte(reader);
      frame::rewindTo(reader, back);
      for (std::uint64_t i = back; i < back + 20; ++i) {
        ASSERT_EQ(frame::readByte(reader), static_cast<std::uint8_t>(bytes[i])) << readTo << " back to " << back;
      }
      frame::rewindTo(reader, 0);
    }
  }
  // The file as it stands now: a byte changed since the first read is read as changed.
  folder.write("long", "changed");
  frame::rewindTo(reader, 0);
  EXPECT_EQ(frame::readByte(reader), 'c');
  frame::rewindTo(reader, 100);
  EXPECT_TRUE(frame::atFileEnd(reader));
  frame::close(reader);
}

TEST(ByteReaderTest, RewindBeyondWhatASeekReachesStopsWith156) {
  ScratchFolder folder;
  const std::string path = folder.write("t", "abc");
  const auto result = frame_test::runInChild([&] {
    frame::ByteReader reader;
    if (frame::open(reader, path.c_str()) != 0) return;
    frame::rewindTo(reader, std::uint64_t{1} << 32);
  });
  EXPECT_EQ(result.status, 156);
  EXPECT_EQ(result.out.substr(0, 17), "Runtime error 156");
}

TEST(ByteReaderTest, UseOfAClosedReaderStopsWith104) {
  const auto result = frame_test::runInChild([] {
    frame::ByteReader reader;
    (void)frame::readByte(reader);
  });
  EXPECT_EQ(result.status, 104);
  EXPECT_EQ(result.out.substr(0, 17), "Runtime error 104");
  EXPECT_EQ(frame_test::runInChild([] {
              frame::ByteReader reader;
              frame::rewindTo(reader, 0);
            }).status,
            103);
}

}  // namespace
