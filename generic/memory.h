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

// n elements for the extent of a scope; up to 16 live on the stack. They
// start undefined, or all equal to fill.
template <typename T>
class [[nodiscard]] SmallArray {
  public:
    explicit SmallArray(int n)
        : v_(n <= kSmall ? small_ : sefraNewArray<T>(static_cast<size_t>(n))) {}
    SmallArray(int n, T fill) : SmallArray(n) {
        for (int i = 0; i < n; i++) {
            v_[i] = fill;
        }
    }
    ~SmallArray() {
        if (v_ != small_) {
            sefraFree(v_);
        }
    }
    SmallArray(const SmallArray &) = delete;
    SmallArray &operator=(const SmallArray &) = delete;
    T &operator[](int i) { return v_[i]; }
    T *data() { return v_; }

  private:
    static constexpr int kSmall = 16;
    T small_[kSmall];
    T *v_;
};

// An argument vector for building a call.
using ArgVector = SmallArray<Tcl_Obj *>;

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
