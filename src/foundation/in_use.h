// The object of a kind that the program works on now: a run puts its own in use for the
// whole run, a test or a fuzz target its own for a while.  While an InUse<T> lives, its
// object is the one in use; afterwards the earlier one is back.  Without any, work uses one
// kept for work outside a run.  Each kind has one pointer, in plain sight: InUse<T>'s.
#pragma once

namespace Util {

template <typename T>
class InUse {
 public:
  explicit InUse(T& object) : saved_(current_) { current_ = &object; }
  ~InUse() { current_ = saved_; }
  InUse(const InUse&) = delete;
  InUse& operator=(const InUse&) = delete;

  // The object in use.
  static T& get() {
    if (current_) return *current_;
    static T outside;
    return outside;
  }

 private:
  static inline T* current_ = nullptr;
  T* saved_;
};

}  // namespace Util
