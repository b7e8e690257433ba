// The record path of record_copy.h. The bytes go from the reader's read-ahead straight
// into the writer's write-behind, where the bytes placed but not yet handed on stand in
// for the writer's own buffer. They are handed on in whole units, the writer's
// hand-ons, and the write-behind is pushed at the very byte where the writer's
// hand-on would fill it, so the host sees the same reads and writes in the same
// order, and a stop (which can only come from one of them) leaves the same output,
// while each byte is copied once. What moves is only when the units are counted in:
// the writer counts each as it fills, this path counts them all just before each read,
// at a full write-behind and at the end. A break's push in between (the second break,
// from the handler) therefore sends the units counted so far: a clean prefix as ever,
// by up to one write-behind shorter.
#include "record_copy.h"

#include <cstring>

#include "failure.h"
#include "format.h"

namespace frame {
namespace {

struct RecordPath {
  ByteReader& reader;
  ScriptWriter& writer;
  CallSite site;
  ReadRun in = {};             // the unread input at hand, in place
  std::uint32_t passed = 0;    // bytes of the run consumed since it was read
  std::uint8_t* out = nullptr; // where the bytes not yet handed on begin, in the write-behind
  std::uint32_t placed = 0;    // bytes placed at `out`, not yet handed on
  std::uint32_t room = 0;      // room after them
};

RecordPath enterRecordPath(ByteReader& reader, ScriptWriter& writer, CallSite site) {
  RecordPath path{.reader = reader, .writer = writer, .site = site};
  SequentialFile& file = writer.file;
  path.out = file.buffer + file.count;
  std::memcpy(path.out, writer.buffer, writer.count);
  path.room = file.capacity - file.count - writer.count;
  path.placed = writer.count;
  writer.count = 0;
  return path;
}

// Hands on the whole units among the placed bytes, as the writer's buffer did each time it filled.
void handOnWhole(RecordPath& path) {
  const std::uint32_t whole = path.placed - path.placed % kWriterBufferSize;
  if (whole == 0) return;
  SequentialFile& file = path.writer.file;
  takeWriteBehind(file, whole, path.site);  // pushes the write-behind when full
  path.out = file.buffer + file.count;       // where the part unit already stands
  path.placed -= whole;
  path.room = file.capacity - file.count - path.placed;
}

// True when an input byte is at hand, reading the input when none is, after the
// hand-ons that the writer's buffer had made by then; false at the physical end.
bool haveInput(RecordPath& path) {
  if (path.in.size > 0) return true;
  handOnWhole(path);
  passRun(path.reader, path.passed);
  path.passed = 0;
  path.in = readRun(path.reader, path.site);
  return path.in.size > 0;
}

void consume(RecordPath& path, std::uint32_t size) {
  path.in.bytes += size;
  path.in.size -= size;
  path.passed += size;
}

// Counts `size` bytes written at the end of the placed ones; hands on when the room is used up.
void place(RecordPath& path, std::uint32_t size) {
  path.placed += size;
  path.room -= size;
  if (path.room == 0) handOnWhole(path);
}

// As `count` readByte calls whose bytes are dropped: none is read past the end.
void dropBytes(RecordPath& path, std::uint64_t count) {
  while (count > 0 && haveInput(path)) {
    const std::uint32_t run = count < path.in.size ? static_cast<std::uint32_t>(count) : path.in.size;
    consume(path, run);
    count -= run;
  }
}

// As `count` readByte and writeChar calls. Past the end, 0x1A in runs that end where
// the writer's buffer would fill, each after one more read that finds nothing: the
// reads that a run of the byte services makes there.
void copyRun(RecordPath& path, std::uint64_t count) {
  while (count > 0) {
    std::uint32_t run = count < path.room ? static_cast<std::uint32_t>(count) : path.room;
    std::uint8_t* to = path.out + path.placed;
    if (haveInput(path)) {
      if (run > path.in.size) run = path.in.size;
      std::memcpy(to, path.in.bytes, run);
      consume(path, run);
    } else {
      const std::uint32_t toUnitEnd = kWriterBufferSize - path.placed % kWriterBufferSize;
      if (run > toUnitEnd) run = toUnitEnd;
      std::memset(to, kEndMark, run);
    }
    place(path, run);
    count -= run;
  }
}

void putBytes(RecordPath& path, const std::uint8_t* bytes, std::uint32_t size) {
  while (size > 0) {
    const std::uint32_t run = size < path.room ? size : path.room;
    std::memcpy(path.out + path.placed, bytes, run);
    place(path, run);
    bytes += run;
    size -= run;
  }
}

// A line's bytes moved as one fixed move when there are this many or fewer: a
// short run's memcpy costs more than the move itself.
constexpr std::uint64_t kShortRun = 16;

// How many steps of `step` bytes, the last one touching `span` bytes, fit in `size`.
std::uint64_t fitting(std::uint64_t size, std::uint64_t span, std::uint64_t step) {
  return size >= span ? (size - span) / step + 1 : 0;
}

// The records that lie whole in the read-ahead and whose lines fit whole in the
// write-behind, counting the bytes that a short run's fixed move reads and writes
// beyond them.
std::uint64_t wholeRecords(const RecordPath& path, const LineShape& shape) {
  const std::uint64_t recordLength = shape.dropped + shape.kept;
  if (recordLength == 0) return 0;
  const std::uint64_t lineLength = shape.kept + sizeof kLineEnd;
  const std::uint64_t moved = shape.kept <= kShortRun ? kShortRun : shape.kept;
  const std::uint64_t byInput = fitting(path.in.size, shape.dropped + moved, recordLength);
  const std::uint64_t byOutput = fitting(path.room, moved > lineLength ? moved : lineLength, lineLength);
  return byInput < byOutput ? byInput : byOutput;
}

// Copies up to `whole` records, stopping before one that starts with 0x1A, straight
// from the read-ahead into the write-behind. `kMoved` is the fixed move of a short
// run, whose extra bytes the next line overwrites or the room keeps unused; 0 moves
// exactly the kept bytes. The records lie whole in the read-ahead, so every length
// here fits 32 bits, and the shape is copied into locals, which the stores into the
// write-behind cannot be taken to change: a 16-bit DOS build runs this loop on a
// 386, where every reload and 64-bit count is felt.
template <std::uint32_t kMoved>
void sweep(RecordPath& path, const LineShape& shape, std::uint64_t whole) {
  const auto dropped = static_cast<std::uint32_t>(shape.dropped);
  const auto kept = static_cast<std::uint32_t>(shape.kept);
  const std::uint32_t recordLength = dropped + kept;
  const std::uint32_t lineLength = kept + sizeof kLineEnd;
  const std::uint8_t* from = path.in.bytes;
  std::uint8_t* to = path.out + path.placed;
  std::uint8_t* const end = to + static_cast<std::uint32_t>(whole) * lineLength;
  for (; to != end && from[0] != kEndMark; from += recordLength, to += lineLength) {
    std::memcpy(to, from + dropped, kMoved != 0 ? kMoved : kept);
    std::memcpy(to + kept, kLineEnd, sizeof kLineEnd);
  }
  consume(path, static_cast<std::uint32_t>(from - path.in.bytes));
  place(path, static_cast<std::uint32_t>(to - (path.out + path.placed)));
}

// Gives the reader and the writer back their own state: what is left of the placed
// bytes goes into the writer's buffer, as the byte services would have left it.
void leaveRecordPath(RecordPath& path) {
  passRun(path.reader, path.passed);
  handOnWhole(path);
  std::memcpy(path.writer.buffer, path.out, path.placed);
  path.writer.count = path.placed;
}

// A device at either end needs no speed: the steps of atEnd, readByte, writeChar and
// endLine, one byte at a time, each stopping at the caller's place.
void copyByTheServices(ByteReader& reader, ScriptWriter& writer, const LineShape& shape, CallSite site) {
  const auto nextByte = [&] { return fillReader(reader, site) ? reader.buffer[reader.next++] : kEndMark; };
  while (fillReader(reader, site) && reader.buffer[reader.next] != kEndMark) {
    for (std::uint32_t i = 0; i < shape.dropped; ++i) (void)nextByte();
    for (std::uint64_t i = 0; i < shape.kept; ++i) {
      const std::uint8_t byte = nextByte();
      append(writer, &byte, 1, site);
      endOperation(writer, site);
    }
    append(writer, kLineEnd, sizeof kLineEnd, site);
    endOperation(writer, site);
  }
}

}  // namespace

[[gnu::noinline]] void copyLines(ByteReader& reader, ScriptWriter& writer, const LineShape& shape) {
  const CallSite site = FRAME_CALLER();
  if (!reader.isOpen) stopWithFailure(kFailureNotOpenForReading, site);
  if (!writer.isOpen) stopWithFailure(kFailureNotOpenForWriting, site);
  // Only a write-behind at a hand-on boundary can take the writer's place; a file's
  // always is, as the writer hands it whole units and a flush empties it.
  if (reader.file.buffer == nullptr || writer.file.buffer == nullptr || writer.file.count % kWriterBufferSize != 0) {
    copyByTheServices(reader, writer, shape, site);
    return;
  }
  RecordPath path = enterRecordPath(reader, writer, site);
  // The end test before each record, as atEnd makes it.
  while (haveInput(path) && path.in.bytes[0] != kEndMark) {
    const std::uint64_t whole = wholeRecords(path, shape);
    if (whole > 0) {
      if (shape.kept <= kShortRun) {
        sweep<kShortRun>(path, shape, whole);
      } else {
        sweep<0>(path, shape, whole);
      }
    } else {
      // A record or line across the end of a buffer: piece by piece.
      dropBytes(path, shape.dropped);
      copyRun(path, shape.kept);
      putBytes(path, kLineEnd, sizeof kLineEnd);
    }
  }
  leaveRecordPath(path);
}

}  // namespace frame
