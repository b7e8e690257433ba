// The same-file rule on crafted identities, as the hosts would report them for
// links, hard links, stacked mounts and two distinct files. What a host tells of
// real ones is host_test.cc's.
#include "file_identity.h"

#include <gtest/gtest.h>

namespace {

TEST(FileIdentityTest, SameFileRule) {
  // An input as a host reports it; each case changes the output's copy of it.
  const frame::FileIdentity input{.volume = 65024,
                                  .index = 10963478,
                                  .size = 4096,
                                  .modifiedSeconds = 1797936065,
                                  .modifiedNanoseconds = 384147804,
                                  .regular = true};
  const struct {
    const char* what;
    void (*change)(frame::FileIdentity& output);
    bool same;
  } cases[] = {
      {"the very file", [](frame::FileIdentity&) {}, true},
      {"the same index on the same volume, whatever else differs (a FIFO, a file being written)",
       [](frame::FileIdentity& o) {
         o.size = 0;
         o.modifiedSeconds = 0;
         o.modifiedNanoseconds = 0;
         o.regular = false;
       },
       true},
      {"a stacked mount: another volume, all else the same", [](frame::FileIdentity& o) { o.volume = 41; }, true},
      {"another file of the same size and time", [](frame::FileIdentity& o) { o.index += 1; }, false},
      {"another file on another volume, same size and time",
       [](frame::FileIdentity& o) {
         o.volume = 41;
         o.index = 7;
       },
       false},
      {"another volume, another size",
       [](frame::FileIdentity& o) {
         o.volume = 41;
         o.size += 1;
       },
       false},
      {"another volume, a second later",
       [](frame::FileIdentity& o) {
         o.volume = 41;
         o.modifiedSeconds += 1;
       },
       false},
      {"another volume, a nanosecond later",
       [](frame::FileIdentity& o) {
         o.volume = 41;
         o.modifiedNanoseconds += 1;
       },
       false},
      {"another volume, and the output is no regular file",
       [](frame::FileIdentity& o) {
         o.volume = 41;
         o.regular = false;
       },
       false},
  };
  for (const auto& c : cases) {
    frame::FileIdentity output = input;
    c.change(output);
    EXPECT_EQ(frame::sameFile(input, output), c.same) << c.what;
    EXPECT_EQ(frame::sameFile(output, input), c.same) << c.what << ", the other way round";
  }
}

}  // namespace
