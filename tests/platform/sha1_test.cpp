// SHA-1 of files and byte strings against digests computed independently on the host.
#include "platform/sha1.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "sha1_reference_digests.h"
#include "tests/harness/harness.h"

// Deterministic content of any length: byte i is (i * 131 + (i >> 11)) mod 256.
// The expected digests below, and those of sha1_reference_digests.h (written at
// build time by tests/fixtures/make_sha1_digests.py), come from Python on the host:
//   hashlib.sha1(bytes(((i * 131) + (i >> 11)) & 0xFF for i in range(n))).hexdigest()
static std::string generated(std::size_t length) {
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((i * 131 + (i >> 11)) & 0xFF);
  return bytes;
}

struct DigestCase {
  const char* name;
  std::string content;
  const char* digest;
};

void PrintTo(const DigestCase& c, std::ostream* out) { *out << c.name << " (" << c.content.size() << " bytes)"; }

class Sha1File : public testing::TestWithParam<DigestCase> {};

TEST_P(Sha1File, EqualsTheReferenceDigest) {
  const DigestCase& c = GetParam();
  const std::string path = make_work_folder(std::string("sha1 Ω ") + c.name) + "\\data";
  write_bytes(path, c.content);
  ASSERT_EQ(read_bytes(path).size(), c.content.size());
  EXPECT_EQ(sha1_file_hex(path), c.digest);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Sha1File,
    testing::Values(
        // FIPS 180 examples: one block, and 448 bits that need a second block for the length.
        DigestCase{"abc", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        DigestCase{"two_blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                   "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        DigestCase{"one_byte", generated(1), "5ba93c9db0cff93f52b521d7420e43f6eda2784f"},
        DigestCase{"len55", generated(55), "336243d03df910f7914a14b13dd85f56c140660c"},
        DigestCase{"len56", generated(56), "f5cc93d5593579203ae8f3fc497baabf4fdfb417"},
        DigestCase{"len64", generated(64), "4360095a2eea45a13a83190aeb049821aee57f46"},
        DigestCase{"len119", generated(119), "99d71c308a6c094af624067e6db56482f887356f"},
        DigestCase{"len120", generated(120), "7b28fac5d8b376e2adc48146a698aea886e48f83"},
        DigestCase{"len3M", generated(3 * 1024 * 1024 + 7), "25d0494a46175f8c47e4d9ed08292b667d285fb3"},
        // Hashed as raw bytes: no line-end translation, zero bytes included.
        DigestCase{"crlf_zero", std::string("a\r\nb\0c\n\r\n", 9), "46cc88a386e6d5fc41ab09114ca6d97a0c9fbd30"}),
    [](const testing::TestParamInfo<DigestCase>& info) { return std::string(info.param.name); });

// Pieces of every size that straddles a block, fed one after another: the
// digest is the whole content's, wherever the pieces end.
TEST(Sha1Stream, PiecesOfAnySizeGiveTheWholeContentsDigest) {
  const std::string content = generated(3 * 1024 * 1024 + 7);
  for (const std::size_t piece : {1u, 3u, 55u, 63u, 64u, 65u, 127u, 4096u, 1000003u}) {
    Sha1Stream stream = sha1_begin();
    for (std::size_t at = 0; at < content.size(); at += piece) {
      sha1_add(stream, content.data() + at, std::min(piece, content.size() - at));
    }
    EXPECT_EQ(sha1_end_hex(stream), "25d0494a46175f8c47e4d9ed08292b667d285fb3") << "pieces of " << piece;
  }
}

TEST(Sha1File, MissingAndEmptyFilesGiveEmptyText) {
  const std::string dir = make_work_folder("sha1 empty");
  write_bytes(dir + "\\empty", "");
  EXPECT_EQ(sha1_file_hex(dir + "\\empty"), "");
  EXPECT_EQ(sha1_file_hex(dir + "\\absent"), "");
}

TEST(Sha1File, TextIsFortyLowerCaseHexDigits) {
  const std::string path = make_work_folder("sha1 form") + "\\data";
  for (std::size_t length : {1u, 2u, 63u, 1000u, 4097u}) {
    write_bytes(path, generated(length));
    const std::string digest = sha1_file_hex(path);
    EXPECT_EQ(digest.size(), 40u) << length;
    EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos) << digest;
  }
}

// ---- Each block function, called through the same padding: the portable one and the SHA instructions.

struct BlockPath {
  const char* name;
  Sha1Blocks blocks;
  bool needs_sha_instructions;
};

void PrintTo(const BlockPath& path, std::ostream* out) { *out << path.name; }

// Whether the host kernel lists the SHA instructions among the CPU's flags:
// scripts/test sets VORN_HOST_SHA_NI to 1 or 0 from /proc/cpuinfo. Fails the
// test (false in known) when the variable is missing or holds anything else.
static bool host_has_sha_instructions(bool& known) {
  const char* flag = std::getenv("VORN_HOST_SHA_NI");
  known = flag && (std::string(flag) == "1" || std::string(flag) == "0");
  EXPECT_TRUE(known) << "VORN_HOST_SHA_NI is " << (flag ? std::string("\"") + flag + "\"" : std::string("not set"))
                     << "; scripts/test sets it to 1 or 0 from the sha_ni flag of /proc/cpuinfo";
  return known && std::string(flag) == "1";
}

TEST(Sha1Cpu, CpuidAnswerAgreesWithTheHostKernel) {
  bool known = false;
  const bool host = host_has_sha_instructions(known);
  if (known) {
    EXPECT_EQ(cpu_has_sha_instructions(), host);
  }
}

class Sha1Path : public testing::TestWithParam<BlockPath> {
 protected:
  // Only a CPU without the instructions, by the host kernel's word, skips them.
  void SetUp() override {
    if (!GetParam().needs_sha_instructions) return;
    bool known = false;
    const bool host = host_has_sha_instructions(known);
    if (!known) GTEST_FAIL();
    if (!host) GTEST_SKIP() << "the host kernel lists no sha_ni flag for this CPU";
  }
};

TEST_P(Sha1Path, EqualsPythonsDigestForEveryLengthUpTo200AndForMegabytes) {
  std::size_t longest = 0;
  for (const ReferenceDigest& reference : kReferenceDigests) longest = std::max(longest, reference.length);
  const std::string content = generated(longest);
  for (const ReferenceDigest& reference : kReferenceDigests) {
    EXPECT_EQ(sha1_hex(content.substr(0, reference.length), GetParam().blocks), reference.digest)
        << reference.length << " bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, Sha1Path,
                         testing::Values(BlockPath{"portable", sha1_blocks_portable, false},
                                         BlockPath{"sha_instructions", sha1_blocks_sha_instructions, true}),
                         [](const testing::TestParamInfo<BlockPath>& info) { return std::string(info.param.name); });

// ---- Which block function the launcher's step 2 runs. Both give the same
// digest, so the test watches their first instruction: it is made a breakpoint,
// and the first call of the function puts it back and notes the entry.

struct EntryWatch {
  unsigned char* entry;
  unsigned char first_byte;
  bool entered;
};

// One watch at a time; the handler finds it here.
static std::vector<EntryWatch>* watched = nullptr;

static void write_code_byte(unsigned char* at, unsigned char byte) {
  DWORD protection = 0;
  ASSERT_TRUE(VirtualProtect(at, 1, PAGE_EXECUTE_READWRITE, &protection));
  *at = byte;
  VirtualProtect(at, 1, protection, &protection);
  FlushInstructionCache(GetCurrentProcess(), at, 1);
}

static LONG CALLBACK note_entry(EXCEPTION_POINTERS* exception) {
  if (exception->ExceptionRecord->ExceptionCode != EXCEPTION_BREAKPOINT || !watched) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  for (EntryWatch& watch : *watched) {
    if (exception->ExceptionRecord->ExceptionAddress != watch.entry) continue;
    write_code_byte(watch.entry, watch.first_byte);
    watch.entered = true;
    // The function runs from its first instruction, now whole again.
    exception->ContextRecord->Rip = reinterpret_cast<DWORD64>(watch.entry);
    return EXCEPTION_CONTINUE_EXECUTION;
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

// Runs action with a breakpoint on each function's entry; which were entered, in their order.
static std::vector<bool> entered_during(const std::vector<Sha1Blocks>& functions,
                                        const std::function<void()>& action) {
  std::vector<EntryWatch> watches;
  for (Sha1Blocks function : functions) {
    unsigned char* entry = reinterpret_cast<unsigned char*>(function);
    watches.push_back(EntryWatch{entry, *entry, false});
  }
  watched = &watches;
  void* handler = AddVectoredExceptionHandler(1, note_entry);
  for (const EntryWatch& watch : watches) write_code_byte(watch.entry, 0xCC);  // int3
  action();
  for (const EntryWatch& watch : watches) {
    if (!watch.entered) write_code_byte(watch.entry, watch.first_byte);
  }
  RemoveVectoredExceptionHandler(handler);
  watched = nullptr;
  std::vector<bool> entered;
  for (const EntryWatch& watch : watches) entered.push_back(watch.entered);
  return entered;
}

TEST(Sha1File, RunsTheShaInstructionsWhereTheHostHasThemAndThePortableBlocksWhereNot) {
  bool known = false;
  const bool host = host_has_sha_instructions(known);
  if (!known) return;
  const std::string path = make_work_folder("sha1 choice ü") + "\\data";
  write_bytes(path, generated(1000));
  std::string digest;
  const std::vector<bool> entered = entered_during({sha1_blocks_sha_instructions, sha1_blocks_portable},
                                                   [&] { digest = sha1_file_hex(path); });
  EXPECT_EQ(entered[0], host) << "SHA instructions entered; the host has them: " << host;
  EXPECT_EQ(entered[1], !host) << "portable blocks entered; the host has the SHA instructions: " << host;
  EXPECT_EQ(digest, "2b17933db7d0d704dffa93b5a37d063e1eef3b84");
}
