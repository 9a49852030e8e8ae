// memory.h --
//
// The one allocation helper for the system's own records, lists and
// option records. Tcl's threaded allocator pools memory, which hides
// use-after-free from AddressSanitizer, so the sanitizer build routes
// these allocations through malloc and free instead.

#ifndef SEFRA_MEMORY_H
#define SEFRA_MEMORY_H

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include <tcl.h>

#ifdef SEFRA_SANITIZE
inline void *sefraAllocRaw(size_t size) {
    void *p = std::malloc(size ? size : 1);
    if (p == nullptr) {
        Tcl_Panic("sefra: out of memory");
    }
    return p;
}
inline void sefraFree(void *p) { std::free(p); }
#else
inline void *sefraAllocRaw(size_t size) { return Tcl_Alloc(static_cast<unsigned>(size)); }
inline void sefraFree(void *p) {
    if (p != nullptr) {
        Tcl_Free(static_cast<char *>(p));
    }
}
#endif

// Zero-filled storage for one T (a plain record).
template <typename T>
T *sefraNew() {
    void *p = sefraAllocRaw(sizeof(T));
    std::memset(p, 0, sizeof(T));
    return static_cast<T *>(p);
}

template <typename T>
T *sefraNewArray(size_t n) {
    void *p = sefraAllocRaw(sizeof(T) * n);
    std::memset(p, 0, sizeof(T) * n);
    return static_cast<T *>(p);
}

// An argument vector for building a call; small ones live on the stack.
class ArgVector {
  public:
    explicit ArgVector(int n)
        : v_(n <= kSmall ? small_ : sefraNewArray<Tcl_Obj *>(static_cast<size_t>(n))) {}
    ~ArgVector() {
        if (v_ != small_) {
            sefraFree(v_);
        }
    }
    ArgVector(const ArgVector &) = delete;
    ArgVector &operator=(const ArgVector &) = delete;
    Tcl_Obj *&operator[](int i) { return v_[i]; }
    Tcl_Obj **data() { return v_; }

  private:
    static constexpr int kSmall = 16;
    Tcl_Obj *small_[kSmall];
    Tcl_Obj **v_;
};

// Holds one reference on a Tcl value for a scope.
class [[nodiscard]] ObjHold {
  public:
    explicit ObjHold(Tcl_Obj *value) : value_(value) { Tcl_IncrRefCount(value_); }
    ~ObjHold() { Tcl_DecrRefCount(value_); }
    ObjHold(const ObjHold &) = delete;
    ObjHold &operator=(const ObjHold &) = delete;
    Tcl_Obj *get() const { return value_; }

  private:
    Tcl_Obj *value_;
};

#endif  // SEFRA_MEMORY_H
