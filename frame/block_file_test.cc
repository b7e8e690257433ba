#include "block_file.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using frame_test::ScratchFolder;

std::string numbered(std::size_t size) {
  std::string bytes;
  for (std::size_t i = 0; i < size; ++i) bytes += static_cast<char>(i % 256);
  return bytes;
}

TEST(BlockFileTest, ShortReadsKeepTheRestOfTheBuffer) {
  ScratchFolder folder;
  frame::BlockFile file;
  ASSERT_EQ(frame::open(file, folder.write("f", numbered(300)).c_str()), 0);
  std::uint8_t buffer[frame::kBlockSize];
  EXPECT_EQ(frame::readBlock(file, buffer), 256u);
  EXPECT_EQ(frame::readBlock(file, buffer), 44u);
  for (std::uint32_t i = 0; i < frame::kBlockSize; ++i) ASSERT_EQ(buffer[i], i % 256) << i;
  EXPECT_EQ(frame::readBlock(file, buffer), 0u);
  frame::close(file);
}

TEST(BlockFileTest, SeeksAnywhere) {
  ScratchFolder folder;
  frame::BlockFile file;
  ASSERT_EQ(frame::open(file, folder.write("f", numbered(300)).c_str()), 0);
  std::uint8_t buffer[frame::kBlockSize] = {};
  frame::seek(file, 400);
  EXPECT_EQ(frame::readBlock(file, buffer), 0u);
  frame::seek(file, 0xFFFFFFFFu);
  EXPECT_EQ(frame::readBlock(file, buffer), 0u);
  frame::seek(file, 290);
  EXPECT_EQ(frame::readBlock(file, buffer), 10u);
  EXPECT_EQ(buffer[0], 290 % 256);
  frame::close(file);
}

TEST(BlockFileTest, OpensAReadOnlyFile) {
  ScratchFolder folder;
  const std::string name = folder.write("ro", numbered(10));
  std::filesystem::permissions(name, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
  frame::BlockFile file;
  ASSERT_EQ(frame::open(file, name.c_str()), 0);
  frame::close(file);
}

TEST(BlockFileTest, UseOfAClosedFileStopsWith103) {
  const auto result = frame_test::runInChild([] {
    frame::BlockFile file;
    frame::seek(file, 0);
  });
  EXPECT_EQ(result.status, 103);
}

}  // namespace
