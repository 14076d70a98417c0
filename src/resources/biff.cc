#include "resources/biff.h"

#include <unistd.h>

#include "foundation/failure.h"

namespace Biff {
Descriptor::~Descriptor() { if (fd_ >= 0) ::close(fd_); }
Descriptor& Descriptor::operator=(Descriptor&& o) noexcept {
  if (this != &o) { if (fd_ >= 0) ::close(fd_); fd_ = o.fd_; o.fd_ = -1; }
  return *this;
}
BiffArchive open_biff(const std::string&) { throw Util::Failure("not implemented"); }
std::string extract_biff_file(BiffArchive&, long long) { throw Util::Failure("not implemented"); }
std::string extract_biff_tileset(BiffArchive&, long long) { throw Util::Failure("not implemented"); }
void copy_biff_entry(BiffArchive&, long long, bool, Util::Output&) { throw Util::Failure("not implemented"); }
void read_compressed_range(BiffArchive&, long long, long long, const Sink&) { throw Util::Failure("not implemented"); }
std::string inflate_block(std::string_view, long long, long long, long long) { throw Util::Failure("not implemented"); }
}  // namespace Biff
