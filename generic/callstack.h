// callstack.h --
//
// The fixed stack of method activations kept beside Tcl's call frames.

#ifndef SEFRA_CALLSTACK_H
#define SEFRA_CALLSTACK_H

#include "records.h"
#include "sefraInt.h"

constexpr const char *kTooManyNestedCalls = "too many nested calls to Tcl_EvalObj (infinite loop?)";

// Pushes an entry; on overflow sets the error result and returns false,
// and the caller must not pop.
bool callStackPush(Tcl_Interp *interp, SefraRuntimeState *rst, SefraObject *self, SefraClass *cl,
                   Tcl_Command cmd, uint16_t frameType);
// Pops the top entry, completing a deferred command deletion.
void callStackPop(Tcl_Interp *interp, SefraRuntimeState *rst);
// Marks every activation of obj destroyed, or deletes its command now
// when it has none.
void callStackDestroyObject(Tcl_Interp *interp, SefraObject *obj);
// The entry of the method the current variable frame belongs to.
SefraCallStackEntry *callStackVarFrameEntry(Tcl_Interp *interp, SefraRuntimeState *rst);
// Records the Tcl frame of the method whose body is starting.
void callStackRecordFrame(Tcl_Interp *interp, SefraRuntimeState *rst);
// Pops every entry with the full pop logic (shutdown).
void callStackEmpty(Tcl_Interp *interp, SefraRuntimeState *rst);

// Pairs a push with its pop on every path out of a scope.
class [[nodiscard]] CallStackGuard {
  public:
    // The entry's class is held while the entry is on the stack: the code
    // run meanwhile may destroy it.
    CallStackGuard(Tcl_Interp *interp, SefraRuntimeState *rst, SefraObject *self, SefraClass *cl,
                   Tcl_Command cmd, uint16_t frameType)
        : interp_(interp),
          rst_(rst),
          cl_(cl),
          pushed_(callStackPush(interp, rst, self, cl, cmd, frameType)) {
        if (cl_ != nullptr) {
            cl_->object.refCount++;
        }
    }
    ~CallStackGuard() {
        if (pushed_) {
            callStackPop(interp_, rst_);
        }
        if (cl_ != nullptr) {
            releaseObjectRecord(&cl_->object);
        }
    }
    CallStackGuard(const CallStackGuard &) = delete;
    CallStackGuard &operator=(const CallStackGuard &) = delete;
    bool pushed() const { return pushed_; }

  private:
    Tcl_Interp *interp_;
    SefraRuntimeState *rst_;
    SefraClass *cl_;  // strong (a record refCount), or NULL
    bool pushed_;
};

#endif  // SEFRA_CALLSTACK_H
