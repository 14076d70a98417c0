// BIFF archives, plain ("BIFFV1  ") and compressed ("BIFCV1.0"): opening, and the bytes
// of one entry, whole or streamed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/output.h"

namespace Biff {

struct BiffFileEntry {
  uint32_t locator = 0;
  uint32_t offset = 0;
  uint32_t size = 0;
};

struct BiffTilesetEntry {
  uint32_t locator = 0;
  uint32_t offset = 0;
  uint32_t tile_count = 0;
  uint32_t tile_size = 0;
};

// An open file descriptor, closed with its owner.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor();
  Descriptor(Descriptor&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Descriptor& operator=(Descriptor&& o) noexcept;
  int get() const { return fd_; }

 private:
  int fd_ = -1;
};

// Where one block of a compressed archive sits.
struct BlockPlace {
  long long header_pos = 0;  // of its 8-byte header in the archive file
  long long inner_pos = 0;   // of its first byte in the inner archive
  uint32_t dsize = 0;        // inflated size
  uint32_t csize = 0;        // compressed size
};

struct BiffArchive {
  Descriptor descriptor;
  std::vector<BiffFileEntry> files;
  std::vector<BiffTilesetEntry> tilesets;
  std::string path;
  bool compressed = false;
  long long file_size = 0;

  // Compressed archives: the block headers met so far, in order, so that reading entry
  // after entry never rescans from the first block; and the block inflated last, so that
  // consecutive entries in one block inflate it once.
  std::vector<BlockPlace> blocks;
  long long cached_block = -1;
  std::string cached_bytes;
};

using Sink = std::function<void(std::string_view)>;

BiffArchive open_biff(const std::string& path);
std::string extract_biff_file(BiffArchive& archive, long long n);
std::string extract_biff_tileset(BiffArchive& archive, long long n);
void copy_biff_entry(BiffArchive& archive, long long n, bool is_tileset, Util::Output& output);
void read_compressed_range(BiffArchive& archive, long long start, long long length,
                           const Sink& sink);
std::string inflate_block(std::string_view bytes, long long pos, long long len,
                          long long expected);

}  // namespace Biff
