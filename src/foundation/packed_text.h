// A text of a large table (the string table's texts and sound names, the KEY's resource
// names) in 16 bytes: up to 8 bytes are held inline, a longer text either owns a copy or,
// when made with `view`, refers to bytes that a table keeps for as long as it holds the
// text.  Copying always gives a text that holds its own bytes, so a copy outlives the table
// it came from; moving keeps a view a view.
#pragma once

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

namespace Util {

class PackedText {
 public:
  PackedText() noexcept { std::memset(inline_, 0, inline_size); }
  PackedText(std::string_view s) { set(s); }  // NOLINT: a text stands for a string
  PackedText(const std::string& s) : PackedText(std::string_view(s)) {}
  PackedText(const char* s) : PackedText(std::string_view(s)) {}
  // A text of `n` bytes at `p`, which must stay as they are while the text is used.
  static PackedText view(const char* p, size_t n) {
    PackedText t;
    if (n <= inline_size) {
      t.set(std::string_view(p, n));
    } else {
      t.ptr_ = p;
      t.size_ = static_cast<uint32_t>(n);
      t.mode_ = Mode::viewed;
    }
    return t;
  }

  PackedText(const PackedText& o) { set(o); }
  PackedText(PackedText&& o) noexcept { take(o); }
  PackedText& operator=(const PackedText& o) {
    if (this != &o) {
      PackedText copy(o);
      release();
      take(copy);
    }
    return *this;
  }
  PackedText& operator=(PackedText&& o) noexcept {
    if (this != &o) {
      release();
      take(o);
    }
    return *this;
  }
  PackedText& operator=(std::string_view s) {
    PackedText copy(s);
    release();
    take(copy);
    return *this;
  }
  PackedText& operator=(const std::string& s) { return *this = std::string_view(s); }
  PackedText& operator=(const char* s) { return *this = std::string_view(s); }
  ~PackedText() { release(); }

  const char* data() const { return mode_ == Mode::held_inline ? inline_ : ptr_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const char* begin() const { return data(); }
  const char* end() const { return data() + size_; }
  char operator[](size_t i) const { return data()[i]; }
  operator std::string_view() const { return {data(), size_}; }  // NOLINT
  std::string str() const { return std::string(data(), size_); }
  size_t find(std::string_view s, size_t from = 0) const { return std::string_view(*this).find(s, from); }
  size_t find(char c, size_t from = 0) const { return std::string_view(*this).find(c, from); }

  // One overload for each kind of text it is compared with, so that none needs a conversion.
  friend bool operator==(const PackedText& a, const PackedText& b) {
    return std::string_view(a) == std::string_view(b);
  }
  friend bool operator==(const PackedText& a, std::string_view b) {
    return std::string_view(a) == b;
  }
  friend bool operator==(const PackedText& a, const std::string& b) {
    return std::string_view(a) == std::string_view(b);
  }
  friend bool operator==(const PackedText& a, const char* b) {
    return std::string_view(a) == std::string_view(b);
  }
  friend std::ostream& operator<<(std::ostream& os, const PackedText& t) {
    return os << std::string_view(t);
  }

 private:
  static constexpr size_t inline_size = 8;
  enum class Mode : uint8_t { held_inline, owned, viewed };

  void set(std::string_view s) {
    size_ = static_cast<uint32_t>(s.size());
    if (s.size() <= inline_size) {
      mode_ = Mode::held_inline;
      std::memset(inline_, 0, inline_size);
      if (!s.empty()) std::memcpy(inline_, s.data(), s.size());
      return;
    }
    char* p = new char[s.size()];
    std::memcpy(p, s.data(), s.size());
    ptr_ = p;
    mode_ = Mode::owned;
  }
  void take(PackedText& o) noexcept {
    // The eight bytes are the inline text or the pointer, whichever the mode says.
    size_ = o.size_;
    mode_ = o.mode_;
    std::memcpy(inline_, o.inline_, inline_size);
    o.mode_ = Mode::held_inline;
    o.size_ = 0;
  }
  void release() noexcept {
    if (mode_ == Mode::owned) delete[] ptr_;
  }

  union {
    const char* ptr_;
    char inline_[inline_size];
  };
  uint32_t size_ = 0;
  Mode mode_ = Mode::held_inline;
};

inline std::string operator+(const std::string& a, const PackedText& b) {
  std::string s = a;
  s += std::string_view(b);
  return s;
}
inline std::string operator+(const PackedText& a, const std::string& b) {
  std::string s = a.str();
  s += b;
  return s;
}
inline std::string operator+(const char* a, const PackedText& b) { return std::string(a) + b; }
inline std::string operator+(const PackedText& a, const char* b) { return a + std::string(b); }

}  // namespace Util
