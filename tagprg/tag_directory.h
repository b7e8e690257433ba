// The tag directory of a dBASE IV multiple-index file as tagprg reads it: the
// tag count, the 32-byte tag table entries and, per tag, its 1024-byte header.
#pragma once

#include <cstdint>
#include <string_view>

#include "block_file.h"

namespace tagprg {

// The file's first blocks.
inline constexpr std::uint32_t kTagCountOffset = 28;   // 1 byte
inline constexpr std::uint32_t kTagTableOffset = 544;  // entry e begins at 544 + 32·e
inline constexpr std::uint32_t kTagEntrySize = 32;

// A tag table entry.
inline constexpr std::uint32_t kPageNumberOffset = 0;  // 4 bytes: where the tag header lies
inline constexpr std::uint32_t kPageNumberWidth = 4;
inline constexpr std::uint32_t kTagNameOffset = 4;     // runs to its end mark
inline constexpr std::uint32_t kPageSize = 512;        // header position = page number × page size

// A tag header, read as four blocks H0 to H3; offsets count from its start.
inline constexpr std::uint32_t kTagHeaderBlocks = 4;
inline constexpr std::uint32_t kKeyFormatOffset = 8;       // 0x10, plus the flags below
inline constexpr std::uint32_t kKeyOffset = 24;            // runs to its end mark, at most to the end of H0
inline constexpr std::uint32_t kForFirstPartOffset = 762;  // six bytes, to the end of H2
inline constexpr std::uint32_t kForSecondPartOffset = 768; // the start of H3
inline constexpr std::uint8_t kDescendingFlag = 0x08;
inline constexpr std::uint8_t kUniqueFlag = 0x40;

// Bytes 0 and 1 end a name, a key and a FOR expression's first part; only 0 ends its second part.
inline constexpr std::uint8_t kLastEndMark = 1;
inline constexpr std::uint8_t kSecondPartEndMark = 0;

// Every byte a scan can take: a key to the end of H0, a FOR expression its six
// bytes and then to the end of H3. A name runs at most to the end of its entry,
// which the key's capacity holds.
inline constexpr std::uint32_t kKeyCapacity = frame::kBlockSize - kKeyOffset;
inline constexpr std::uint32_t kForCapacity = kForSecondPartOffset - kForFirstPartOffset + frame::kBlockSize;
static_assert(kTagEntrySize - kTagNameOffset <= kKeyCapacity, "a name's whole entry fits the text of a key");

// The count byte can announce up to 255 tags, and all of them are kept, except
// on a host too small for that (cmake/toolchains/dos-com.cmake): there an index with
// more tags than the list holds is refused with kFailureTooManyTags.
inline constexpr std::uint32_t kTagListCapacity = TAGPRG_TAG_LIST_CAPACITY;
// DOS's own "insufficient memory".
inline constexpr int kFailureTooManyTags = 8;

// A name or an expression, byte for byte as read.
template <std::uint32_t Capacity>
struct Text {
  char bytes[Capacity];
  std::uint32_t length = 0;
};

// The text's bytes.
template <std::uint32_t Capacity>
std::string_view textOf(const Text<Capacity>& text) {
  return std::string_view(text.bytes, text.length);
}

// One tag as read.
struct TagEntry {
  Text<kKeyCapacity> name;  // sized for the key, which stands in for an empty name
  Text<kKeyCapacity> keyExpression;
  Text<kForCapacity> forExpression;  // empty when the tag has none
  std::uint32_t headerPosition = 0;  // page number × 512, in 32-bit arithmetic
  bool descending = false;
  bool unique = false;
};

// The tags in tag table order.
struct TagList {
  std::uint32_t count = 0;
  TagEntry entries[kTagListCapacity];
};

// Reads the count and the tag table from position 0 into `list`: names and header positions, nothing else.
void readTagDirectory(frame::BlockFile& file, TagList& list);

// Reads the entry's header: key, FOR expression and flags; an empty name then takes the key.
void readTagExpressions(frame::BlockFile& file, TagEntry& entry);

}  // namespace tagprg
