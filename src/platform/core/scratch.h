#pragma once
// Scratch lists that keep their storage from one use to the next, one per nesting level: a hook run
// while one list is in use may need another (switching an object on can switch others).
#include <cstddef>
#include <deque>
#include <vector>

namespace ty {

template <class T>
class ScratchStack {
 public:
  // A cleared list for the caller's level; given back (cleared) when the lease ends.
  class Lease {
   public:
    explicit Lease(ScratchStack& s) : s_(s), list_(s.Take()) {}
    ~Lease() {
      list_.clear();
      --s_.depth_;
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    std::vector<T>& operator*() { return list_; }
    std::vector<T>* operator->() { return &list_; }

   private:
    ScratchStack& s_;
    std::vector<T>& list_;
  };

 private:
  std::vector<T>& Take() {
    if (depth_ == lists_.size()) lists_.emplace_back();  // a deque: the lists in use stay put
    return lists_[depth_++];
  }
  std::deque<std::vector<T>> lists_;
  size_t depth_ = 0;
};

}  // namespace ty
