/*
 * Opens BIFF archives and delivers the bytes of single entries, as a string or piece by piece to
 * an output. open_biff checks the signature and loads both entry tables; the extract and copy
 * functions then turn an entry number into an offset and a length through entry_span. Plain
 * archives are read directly at that offset. In compressed ones the offset counts inflated bytes,
 * and read_compressed_range finds the blocks that cover it, inflates them one at a time and passes
 * slices to a sink. The archive object carries the block list and the last inflated block between
 * calls, so even reading an entry changes it.
 */
#include "resources/biff.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "foundation/binary.h"
#include "foundation/failure.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/output.h"
#include "foundation/paths.h"
#include "foundation/stats.h"

namespace Biff {

Descriptor::~Descriptor() {
  if (fd_ >= 0) ::close(fd_);
}

Descriptor& Descriptor::operator=(Descriptor&& o) noexcept {
  if (this != &o) {
    // The descriptor already held is closed first, since overwriting it would leak it. The
    // self-assignment test keeps that close from hitting the descriptor being moved.
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

namespace {

constexpr size_t copy_chunk = 10240;
// zlib cannot inflate n bytes to more than about 1032 n; a block header that claims more
// is damaged, and believing it would mean a giant allocation.
constexpr long long max_inflate_ratio = 1032;

[[noreturn]] void short_read(long long done, long long total, const std::string& path) {
  Util::fail("read %lld of %lld bytes from [%s]", done, total, path.c_str());
}

// Reads exactly `total` bytes at `pos`, failing like a short read_exact.
void read_at(const BiffArchive& a, long long pos, size_t total, char* buffer) {
  size_t done = 0;
  while (done < total) {
    ssize_t got = ::pread(a.descriptor.get(), buffer + done, total - done, pos + done);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw Util::sys_error(a.path);
    }
    if (got == 0) short_read(done, total, a.path);
    done += got;
  }
}

// A read of `total` bytes at `pos` that the file cannot satisfy fails before anything is
// allocated for it, with the message the short read itself would give.  Reading nothing
// succeeds wherever `pos` points, as a seek past the end does.
void check_fits(const BiffArchive& a, long long pos, long long total) {
  // With a file of 100 bytes, 20 bytes at 90 fail with "read 10 of 20". The clamp to 0 covers
  // positions beyond the end of the file.
  if (total > 0 && pos + total > a.file_size)
    short_read(std::max(0ll, std::min(total, a.file_size - pos)), total, a.path);
}

std::string read_string_at(const BiffArchive& a, long long pos, long long total) {
  check_fits(a, pos, total);
  std::string s(total, '\0');
  read_at(a, pos, total, s.data());
  return s;
}

// File entries are 16 bytes apart and tileset entries 20, with the tilesets right behind the
// files; the last four bytes of each entry are not kept. `t` must start at archive offset 0 and
// reach the end of both tables, as nothing is checked here.
void decode_tables(BiffArchive& a, std::string_view t, uint32_t nf, uint32_t nt,
                   uint32_t table_off) {
  a.files.resize(nf);
  for (uint32_t i = 0; i < nf; ++i) {
    const char* e = t.data() + table_off + 16ull * i;
    a.files[i] = {Util::u32le(e), Util::u32le(e + 4), Util::u32le(e + 8)};
  }
  a.tilesets.resize(nt);
  size_t ts = table_off + 16ull * nf;
  for (uint32_t i = 0; i < nt; ++i) {
    const char* e = t.data() + ts + 20ull * i;
    a.tilesets[i] = {Util::u32le(e), Util::u32le(e + 4), Util::u32le(e + 8), Util::u32le(e + 12)};
  }
}

// The block header following `prev` (or the first one), added to the archive's list.
const BlockPlace& read_next_block_header(BiffArchive& a) {
  BlockPlace b;
  if (a.blocks.empty()) {
    b.header_pos = 12;
  } else {
    const BlockPlace& p = a.blocks.back();
    // Blocks lie back to back, each an 8-byte header and its compressed bytes. If the first block
    // has csize 1000 and dsize 8192, the second header is at 12 + 8 + 1000 = 1020 and its data
    // starts at inner position 8192.
    b.header_pos = p.header_pos + 8 + p.csize;
    b.inner_pos = p.inner_pos + p.dsize;
  }
  char h[8];
  check_fits(a, b.header_pos, 8);
  read_at(a, b.header_pos, 8, h);
  b.dsize = Util::u32le(h);
  b.csize = Util::u32le(h + 4);
  // Added only after the header was read, so a failed read leaves the list as it was. The returned
  // reference holds only until the next block is added, because the vector may move its elements.
  a.blocks.push_back(b);
  return a.blocks.back();
}

// The inflated bytes of block i, inflating it only when it is not the one held.
const std::string& inflated_block(BiffArchive& a, size_t i) {
  if (a.cached_block != static_cast<long long>(i)) {
    const BlockPlace b = a.blocks[i];
    // The cache is marked empty before the read, so a failure cannot leave a block number paired
    // with the wrong bytes. The old bytes are dropped first so that two blocks need not be in
    // memory at once.
    a.cached_block = -1;
    a.cached_bytes.clear();
    a.cached_bytes.shrink_to_fit();
    std::string data = read_string_at(a, b.header_pos + 8, b.csize);
    a.cached_bytes = inflate_block(data, 0, b.csize, b.dsize);
    a.cached_block = static_cast<long long>(i);
  }
  return a.cached_bytes;
}

[[noreturn]] void bad_entry(const BiffArchive& a, long long n, bool tileset) {
  long long last = static_cast<long long>(tileset ? a.tilesets.size() : a.files.size()) - 1;
  const char* what = tileset ? "tileset" : "file";
  Util::print_console_and_log(
      "ERROR: BIFF [%s] has %s entries 0--%lld, cannot extract %s at entry %lld (this BIFF "
      "and your KEY file don't match)\n",
      a.path.c_str(), what, last, what, n);
  throw Util::Failure(tileset ? "invalid biff tileset entry" : "invalid biff file entry");
}

// Offset and length of entry n, after the range check.
std::pair<long long, long long> entry_span(const BiffArchive& a, long long n, bool tileset) {
  if (tileset) {
    if (n < 0 || n >= static_cast<long long>(a.tilesets.size())) bad_entry(a, n, true);
    const BiffTilesetEntry& t = a.tilesets[n];
    // Two 32-bit counts: the product fits in 64 unsigned bits; a damaged table's giant
    // product is kept finite and fails on reading.
    uint64_t bytes = uint64_t(t.tile_count) * t.tile_size;
    return {t.offset, static_cast<long long>(std::min<uint64_t>(bytes, uint64_t(1) << 62))};
  }
  if (n < 0 || n >= static_cast<long long>(a.files.size())) bad_entry(a, n, false);
  return {a.files[n].offset, a.files[n].size};
}

std::string extract_entry(BiffArchive& a, long long n, bool tileset) {
  // Outside the try block, because a bad entry number already prints its own message.
  auto [offset, size] = entry_span(a, n, tileset);
  try {
    if (!a.compressed) return read_string_at(a, offset, size);
    std::string out;
    // The size comes from the table and may be damaged, so the reservation is capped by what the
    // whole archive could inflate to. The string still grows if needed.
    out.reserve(std::min(size, a.file_size * max_inflate_ratio));
    read_compressed_range(a, offset, size, [&](std::string_view piece) { out += piece; });
    return out;
  } catch (...) {
    Util::print_console_and_log("ERROR: BIFF [%s]: unable to extract %s %lld\n", a.path.c_str(),
                                tileset ? "tileset" : "file", n);
    throw;
  }
}

}  // namespace

BiffArchive open_biff(const std::string& path) {
  BiffArchive a;
  a.path = path;
  try {
    // Archives made on systems that ignore case: DATA/Area000a.bif for data/AREA000A.BIF.
    int fd = ::open(Util::resolve_path(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Util::sys_error(path);
    // The descriptor gets its owner before anything else can throw, so a failure below still
    // closes it.
    a.descriptor = Descriptor(fd);
    struct stat st;
    if (::fstat(fd, &st) != 0) throw Util::sys_error(path);
    a.file_size = st.st_size;
    std::string head = read_string_at(a, 0, 20);
    std::string_view sig(head.data(), 8);
    if (sig == "BIFCV1.0") {
      Stats::Section timing("unmarshal compressed BIFF");
      a.compressed = true;
      std::string inner;
      // The inner archive starts with the same 20 bytes as a plain one: signature, two counts and
      // the table offset. Those must be known before the length of the tables can be worked out.
      read_compressed_range(a, 0, 20, [&](std::string_view p) { inner += p; });
      uint32_t nf = Util::u32le(inner.data() + 8), nt = Util::u32le(inner.data() + 12);
      uint32_t table_off = Util::u32le(inner.data() + 16);
      long long end = table_off + 16ll * nf + 20ll * nt;
      // The counts are not yet proven by any data, so the end of the tables is compared with the
      // largest possible inflated size before memory is reserved. The plain branch needs no such
      // test, as read_string_at compares with the file size.
      if (end > a.file_size * max_inflate_ratio)
        Util::fail("BIFF tables end at %lld, past what the archive can hold", end);
      std::string tables;
      tables.reserve(end);
      read_compressed_range(a, 0, end, [&](std::string_view p) { tables += p; });
      decode_tables(a, tables, nf, nt, table_off);
      timing.done();
      Util::print_log_or_console("[%s] %lld bytes (compressed), %d files, %d tilesets\n",
                                 path.c_str(), a.file_size, int(nf), int(nt));
    } else if (sig == "BIFFV1  ") {
      Stats::Section timing("unmarshal BIFF");
      uint32_t nf = Util::u32le(head.data() + 8), nt = Util::u32le(head.data() + 12);
      uint32_t table_off = Util::u32le(head.data() + 16);
      long long end = table_off + 16ll * nf + 20ll * nt;
      std::string tables = read_string_at(a, 0, end);
      decode_tables(a, tables, nf, nt, table_off);
      timing.done();
      Util::print_log_or_console("[%s] %lld bytes, %d files, %d tilesets\n", path.c_str(),
                                 a.file_size, int(nf), int(nt));
    } else {
      throw Util::Failure("BIFF file signature unsupported: " + std::string(sig));
    }
  } catch (...) {
    Util::print_console_and_log("ERROR: BIFF [%s] cannot be loaded: %s\n", path.c_str(),
                                Util::describe_current().c_str());
    throw;
  }
  return a;
}

std::string extract_biff_file(BiffArchive& archive, long long n) {
  return extract_entry(archive, n, false);
}

std::string extract_biff_tileset(BiffArchive& archive, long long n) {
  return extract_entry(archive, n, true);
}

void copy_biff_entry(BiffArchive& a, long long n, bool is_tileset, Util::Output& output) {
  auto [offset, size] = entry_span(a, n, is_tileset);
  try {
    if (a.compressed) {
      read_compressed_range(a, offset, size, [&](std::string_view p) { output.write(p); });
      return;
    }
    char buffer[copy_chunk];
    long long done = 0;
    while (done < size) {
      // An entry of 25000 bytes goes out as 10240, 10240 and 4520. The fit is checked for each
      // part, so an entry that runs past the end of the file fails after its earlier parts were
      // written.
      size_t part = static_cast<size_t>(std::min<long long>(copy_chunk, size - done));
      check_fits(a, offset + done, part);
      read_at(a, offset + done, part, buffer);
      output.write(std::string_view(buffer, part));
      done += part;
    }
  } catch (...) {
    Util::print_console_and_log("ERROR: BIFF [%s]: unable to extract-copy file %lld\n",
                                a.path.c_str(), n);
    throw;
  }
}

// Hands the sink the inner bytes [start, start + length) in order, in pieces that are never empty.
// A piece points into the cached block, so the sink must use or copy it at once and must not read
// from the same archive.
void read_compressed_range(BiffArchive& a, long long start, long long length,
                           const Sink& sink) {
  const long long end = start + length;
  // The first block that ends at or after `start`: from the blocks met so far when they
  // reach that far, else by reading on from the last one met.
  size_t i;
  auto reaches = [&](const BlockPlace& b) { return b.inner_pos + b.dsize >= start; };
  if (!a.blocks.empty() && reaches(a.blocks.back())) {
    // The ends of the blocks never decrease along the list, which is what the binary search needs.
    i = std::partition_point(a.blocks.begin(), a.blocks.end(),
                             [&](const BlockPlace& b) { return !reaches(b); }) -
        a.blocks.begin();
  } else {
    // Only headers are read while skipping forward. If no block reaches `start`, the loop ends
    // with a short-read failure at the end of the file.
    while (!reaches(read_next_block_header(a))) {
    }
    i = a.blocks.size() - 1;
  }
  for (;;) {
    // Copied, because reading another header may move the vector's elements.
    const BlockPlace b = a.blocks[i];
    if (b.inner_pos >= end) return;
    const std::string& bytes = inflated_block(a, i);
    // With two blocks of 8192 bytes, start 8000 and length 300, the first gives bytes 8000 to 8192
    // and the second 0 to 108. A block ending exactly at `start` gives nothing and the loop moves
    // on.
    long long from = std::max(0ll, start - b.inner_pos);
    long long to = std::min<long long>(b.dsize, end - b.inner_pos);
    if (to > from) sink(std::string_view(bytes).substr(from, to - from));
    if (b.inner_pos + b.dsize >= end) return;
    ++i;
    if (i == a.blocks.size()) read_next_block_header(a);
  }
}

// When it returns, the result has exactly `expected` bytes, which callers rely on: later slices
// and inner positions are computed from the declared size.
std::string inflate_block(std::string_view bytes, long long pos, long long len,
                          long long expected) {
  if (pos < 0 || len < 0 || pos + len > static_cast<long long>(bytes.size()))
    throw Util::InvalidArgument("Gz.uncompress");
  // Refuses a size beyond zlib's reach before allocating it. For 100 compressed bytes the limit is
  // 101 * 1032 + 1024 = 105256.
  if (expected < 0 || expected > (len + 1) * max_inflate_ratio + 1024)
    throw Util::Failure("wrong uncompressed size");
  std::string out(expected, '\0');
  uLongf out_len = static_cast<uLongf>(expected);
  int rc = ::uncompress(reinterpret_cast<Bytef*>(out.data()), &out_len,
                        reinterpret_cast<const Bytef*>(bytes.data() + pos),
                        static_cast<uLong>(len));
  switch (rc) {
    case Z_OK:
      // The stream was sound but shorter than declared, which would shift what follows, so it
      // counts as a failure.
      if (out_len != static_cast<uLongf>(expected)) throw Util::Failure("wrong uncompressed size");
      return out;
    // zlib reports this when the output does not fit, meaning the block holds more than its header
    // declared.
    case Z_BUF_ERROR:
      Util::console_only("uncompress 1\n");
      throw Util::Failure("uncompress");
    case Z_MEM_ERROR:
      Util::console_only("uncompress 3\n");
      throw Util::Error("Out_of_memory");
    default:
      // Damaged data: the block keeps its declared length; what could not be decoded
      // stays zero bytes.
      Util::console_only("Zorvu: ZLIB: Warning! Problem decompressing block.\n");
      if (out_len < static_cast<uLongf>(expected))
        std::fill(out.begin() + out_len, out.end(), '\0');
      return out;
  }
}

}  // namespace Biff
