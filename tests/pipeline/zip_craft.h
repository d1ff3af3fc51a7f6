#pragma once
// ZIP archives byte by byte, for entries no ordinary writer makes: declared
// sizes that lie, ZIP64 size fields, other compression methods.
#include <cstdint>
#include <string>
#include <vector>

struct RawEntry {
  std::string name;
  std::string data;  // the bytes as stored: deflated or not, as method says
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint64_t comp_size = 0;    // declared sizes
  std::uint64_t uncomp_size = 0;
  bool zip64 = false;  // sizes in a ZIP64 extra field, 0xFFFFFFFF in the headers
};

// content stored as it is, with the true sizes and CRC.
RawEntry stored_entry(const std::string& name, const std::string& content);
// content deflated (raw deflate, as in ZIP), with the true sizes and CRC.
RawEntry deflated_entry(const std::string& name, const std::string& content);

// Local headers and data in order, then the central directory and its end record.
std::string raw_zip(const std::vector<RawEntry>& entries);

// Where one entry lies in an archive's bytes: its local header, its data and
// its central directory record; found is false when the name is not there.
struct EntrySpan {
  bool found = false;
  std::size_t local = 0;
  std::size_t data = 0;
  std::size_t comp_size = 0;
  std::size_t central = 0;
};
EntrySpan find_entry(const std::string& zip, const std::string& name);

void put16(std::string& bytes, std::size_t at, std::uint16_t value);
void put32(std::string& bytes, std::size_t at, std::uint32_t value);
