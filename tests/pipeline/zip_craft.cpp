/*
 * Builds ZIP archives in memory field by field and locates entries in the result, with numbers
 * stored low byte first as the format demands. An entry maker fills a RawEntry with true values,
 * which a test may then alter, and raw_zip writes them without checking them against the data.
 * find_entry goes the other way, from the end record through the central directory to the local
 * header. The offsets it returns are where put16 and put32 can overwrite single fields of a
 * finished archive.
 */
#include "tests/pipeline/zip_craft.h"

#include <miniz.h>

#include <cstdlib>

// Low byte first: 0x5921 is appended as 21 59. The wider writers split their value into halves and
// rely on this order.
static void add16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>(v >> 8));
}

static void add32(std::string& out, std::uint32_t v) {
  add16(out, static_cast<std::uint16_t>(v & 0xffff));
  add16(out, static_cast<std::uint16_t>(v >> 16));
}

static void add64(std::string& out, std::uint64_t v) {
  add32(out, static_cast<std::uint32_t>(v & 0xffffffffu));
  add32(out, static_cast<std::uint32_t>(v >> 32));
}

// Starts at the highest byte, so 50 4B 05 06 gives 0x06054b50. The cast stops bytes from 0x80 up
// from being sign-extended into the others. The caller must make sure that four bytes lie at the
// offset.
static std::uint32_t get32(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

static std::uint16_t get16(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

// Overwrites in place and never grows the string, so both bytes must already exist.
void put16(std::string& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<char>(value & 0xff);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

void put32(std::string& bytes, std::size_t at, std::uint32_t value) {
  put16(bytes, at, static_cast<std::uint16_t>(value & 0xffff));
  put16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}

static std::uint32_t crc_of(const std::string& content) {
  return static_cast<std::uint32_t>(
      mz_crc32(MZ_CRC32_INIT, reinterpret_cast<const unsigned char*>(content.data()), content.size()));
}

RawEntry stored_entry(const std::string& name, const std::string& content) {
  RawEntry entry;
  entry.name = name;
  entry.data = content;
  entry.crc = crc_of(content);
  entry.comp_size = entry.uncomp_size = content.size();
  return entry;
}

// Starting from the stored form keeps the CRC and uncompressed size of the original content, as
// ZIP wants; only the data, method and compressed size change.
RawEntry deflated_entry(const std::string& name, const std::string& content) {
  RawEntry entry = stored_entry(name, content);
  std::size_t length = 0;
  // Without the zlib header flag the output is bare deflate. The block is heap memory owned by the
  // caller, hence the copy and the free.
  void* packed = tdefl_compress_mem_to_heap(content.data(), content.size(), &length, TDEFL_DEFAULT_MAX_PROBES);
  entry.data.assign(static_cast<const char*>(packed), length);
  std::free(packed);
  entry.method = MZ_DEFLATED;
  entry.comp_size = length;
  return entry;
}

// The fields both headers share, from "version needed" to the name length.
static void add_common(std::string& out, const RawEntry& entry) {
  add16(out, entry.zip64 ? 45 : 20);
  add16(out, 0);  // flags
  add16(out, entry.method);
  add16(out, 0);       // time
  // A fixed time and date make the same entries give the same bytes.
  add16(out, 0x5921);  // date
  add32(out, entry.crc);
  // In ZIP64 form the all-ones value sends a reader to the extra field for the size.
  add32(out, entry.zip64 ? 0xffffffffu : static_cast<std::uint32_t>(entry.comp_size));
  add32(out, entry.zip64 ? 0xffffffffu : static_cast<std::uint32_t>(entry.uncomp_size));
  add16(out, static_cast<std::uint16_t>(entry.name.size()));
}

static std::string zip64_extra(const RawEntry& entry) {
  std::string extra;
  if (!entry.zip64) return extra;
  add16(extra, 0x0001);
  // The length covers the two 8-byte sizes but not the 4 bytes of id and length. The uncompressed
  // size comes first here too.
  add16(extra, 16);
  add64(extra, entry.uncomp_size);
  add64(extra, entry.comp_size);
  return extra;
}

std::string raw_zip(const std::vector<RawEntry>& entries) {
  std::string out, central;
  for (const RawEntry& entry : entries) {
    // Taken before the header is appended, since the central record must point at its start. After
    // a stored entry "a" with 3 bytes of data, the next one begins at 30 + 1 + 3 = 34.
    const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    const std::string extra = zip64_extra(entry);
    add32(out, 0x04034b50);
    add_common(out, entry);
    add16(out, static_cast<std::uint16_t>(extra.size()));
    out += entry.name + extra + entry.data;

    add32(central, 0x02014b50);
    add16(central, 20);  // made by
    add_common(central, entry);
    add16(central, static_cast<std::uint16_t>(extra.size()));
    add16(central, 0);  // comment
    add16(central, 0);  // disk
    add16(central, 0);  // internal attributes
    add32(central, 0);  // external attributes
    add32(central, offset);
    central += entry.name + extra;
  }
  const std::uint32_t central_offset = static_cast<std::uint32_t>(out.size());
  out += central;
  add32(out, 0x06054b50);
  add16(out, 0);
  add16(out, 0);
  // The count is written twice: entries on this disk, and entries in all.
  add16(out, static_cast<std::uint16_t>(entries.size()));
  add16(out, static_cast<std::uint16_t>(entries.size()));
  add32(out, static_cast<std::uint32_t>(central.size()));
  add32(out, central_offset);
  add16(out, 0);
  return out;
}

EntrySpan find_entry(const std::string& zip, const std::string& name) {
  EntrySpan span;
  // Searched from the back, because entry data may contain the same four bytes.
  const std::size_t end = zip.rfind(std::string("PK\x05\x06", 4));
  if (end == std::string::npos || end + 22 > zip.size()) return span;
  std::size_t at = get32(zip, end + 16);
  const std::uint16_t count = get16(zip, end + 10);
  // Each record has 46 fixed bytes, which must lie inside the archive before its fields are read.
  for (std::uint16_t i = 0; i < count && at + 46 <= zip.size(); ++i) {
    const std::uint16_t name_length = get16(zip, at + 28);
    const std::size_t record_length = 46u + name_length + get16(zip, at + 30) + get16(zip, at + 32);
    // compare stops at the archive's end, so a cut-off name could match a shorter one; the length
    // test rules that out. Of duplicate names the first wins.
    if (zip.compare(at + 46, name_length, name) == 0 && name_length == name.size()) {
      span.found = true;
      span.central = at;
      span.local = get32(zip, at + 42);
      // This is the declared size, so a ZIP64 entry gives 0xFFFFFFFF.
      span.comp_size = get32(zip, at + 20);
      // Uses the local header's own name and extra lengths, which may differ from the central
      // ones. For "a" at offset 0 the data begins at 31, or at 51 with the 20-byte ZIP64 field.
      span.data = span.local + 30 + get16(zip, span.local + 26) + get16(zip, span.local + 28);
      return span;
    }
    at += record_length;
  }
  return span;
}
