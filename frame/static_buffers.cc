// The sequential files' buffers of the Linux and Windows hosts: one static array,
// each buffer the build option FRAME_HOST_BUFFER_SIZE (frame/CMakeLists.txt) long.
#include "host.h"
#include "script_writer.h"
#include "sequential_file.h"

namespace frame {
namespace {

constexpr std::uint32_t kSlotSize = FRAME_HOST_BUFFER_SIZE;
static_assert(kSlotSize % kWriterBufferSize == 0, "the write-behind fills with whole hand-ons");

alignas(64) std::uint8_t buffers[kHostBufferSlots * kSlotSize];

}  // namespace

HostBuffers hostBuffers() { return {buffers, kSlotSize, kHostBufferSlots}; }

}  // namespace frame
