// The Linux host's errno table, case by case.
#include "host_linux_errors.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace {

TEST(HostLinuxErrorsTest, ErrnoTable) {
  using frame::Direction;
  const struct {
    int err;
    Direction direction;
    int number;
  } cases[] = {
      {ENOENT, Direction::other, 2},         {ENOTDIR, Direction::other, 3},     {ENAMETOOLONG, Direction::other, 3},
      {ELOOP, Direction::other, 3},          {EMFILE, Direction::other, 4},      {ENFILE, Direction::other, 4},
      {EACCES, Direction::other, 5},         {EPERM, Direction::other, 5},       {EISDIR, Direction::other, 5},
      {ETXTBSY, Direction::other, 5},        {EBADF, Direction::reading, 6},     {ENOSPC, Direction::writing, 101},
      {EDQUOT, Direction::writing, 101},     {EFBIG, Direction::writing, 101},   {EROFS, Direction::other, 150},
      {ENXIO, Direction::other, 152},        {ENODEV, Direction::other, 152},    {ENOMEDIUM, Direction::other, 152},
      {ESPIPE, Direction::other, 156},       {EIO, Direction::writing, 160},     {EIO, Direction::reading, 161},
      {EIO, Direction::other, 162},          {EINVAL, Direction::reading, 162},  {ENOMEM, Direction::writing, 162},
      {EEXIST, Direction::other, 80},
  };
  for (const auto& c : cases) EXPECT_EQ(frame::failureForErrno(c.err, c.direction), c.number) << "errno " << c.err;
}

}  // namespace
