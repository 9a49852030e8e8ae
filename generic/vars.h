// vars.h --
//
// Instance variables: their two homes (the object's own table, or its
// namespace once it has one), the object frame that makes them the
// current variables while the library works on them, the resolver of
// object namespaces, and the links that "instvar" makes into methods.

#ifndef SEFRA_VARS_H
#define SEFRA_VARS_H

#include "sefraInt.h"

// What useActiveVarFrame changed, for the caller to restore.
struct SefraVarFrameSave {
    int changed;                 // 1 when varFramePtr was replaced
    Tcl_CallFrame *varFramePtr;  // borrowed: the frame to restore
};

// Makes obj's variables the current ones: a namespace frame on its
// namespace, or a procedure frame showing its own table. Returns whether
// the second (the fake procedure frame) was used.
bool pushObjectFrame(Tcl_Interp *interp, SefraObject *obj, Tcl_CallFrame *frame);
void popObjectFrame(Tcl_Interp *interp, SefraObject *obj, Tcl_CallFrame *frame, bool fake);

// Pairs pushObjectFrame with popObjectFrame on every path out.
class [[nodiscard]] ObjectFrame {
  public:
    ObjectFrame(Tcl_Interp *interp, SefraObject *obj)
        : interp_(interp), obj_(obj), fake_(pushObjectFrame(interp, obj, &frame_)) {}
    ~ObjectFrame() { popObjectFrame(interp_, obj_, &frame_, fake_); }
    ObjectFrame(const ObjectFrame &) = delete;
    ObjectFrame &operator=(const ObjectFrame &) = delete;
    // The flag a variable call inside the frame adds.
    int nsFlag() const { return fake_ ? 0 : TCL_NAMESPACE_ONLY; }

  private:
    Tcl_Interp *interp_;
    SefraObject *obj_;
    Tcl_CallFrame frame_;
    bool fake_;
};

// The variable resolver of object namespaces: code running at namespace
// level in the namespace sees the object's variables by simple name.
int objectVarResolver(Tcl_Interp *interp, const char *name, Tcl_Namespace *ns, int flags,
                      Tcl_Var *result);

// Points varFramePtr at the frame of the nearest active method, past
// interceptors. The caller restores it with restoreVarFrame.
void useActiveVarFrame(Tcl_Interp *interp, SefraVarFrameSave *save);
void restoreVarFrame(Tcl_Interp *interp, const SefraVarFrameSave *save);
// Points varFramePtr at frame, saving the current one in save.
void switchVarFrame(Tcl_Interp *interp, Tcl_CallFrame *frame, SefraVarFrameSave *save);

// Puts varFramePtr back on every path out of a scope that replaced it,
// once, by useActive or by the frame given.
class [[nodiscard]] VarFrameGuard {
  public:
    explicit VarFrameGuard(Tcl_Interp *interp) : interp_(interp) {}
    VarFrameGuard(Tcl_Interp *interp, Tcl_CallFrame *frame) : interp_(interp) {
        switchVarFrame(interp, frame, &save_);
    }
    ~VarFrameGuard() { restoreVarFrame(interp_, &save_); }
    VarFrameGuard(const VarFrameGuard &) = delete;
    VarFrameGuard &operator=(const VarFrameGuard &) = delete;
    // The frame of the nearest active method (useActiveVarFrame).
    void useActive() { useActiveVarFrame(interp_, &save_); }

  private:
    Tcl_Interp *interp_;
    SefraVarFrameSave save_{0, nullptr};
};

// Links local variable localName (NULL: the same name) of the current
// procedure frame to instance variable name of obj.
int makeInstVarLink(Tcl_Interp *interp, SefraObject *obj, Tcl_Obj *name, Tcl_Obj *localName);
// The same for one argument of instvar: a name, or the list of a name and
// a local name.
int linkInstVarArg(Tcl_Interp *interp, SefraObject *obj, Tcl_Obj *varArg);
bool instVarExists(Tcl_Interp *interp, SefraObject *obj, const char *name, const char *index,
                   bool fireTraces, bool requireValue);
// Gives the instance variable name of obj the value unless it has one, as
// the native setter would: 1 when set, 0 when it had a value, -1 (nothing
// changed) when only Tcl's full access can tell, for traces, links,
// arrays or a name that is not plain.
int setInstVarUnlessSet(SefraObject *obj, Tcl_Obj *name, Tcl_Obj *value);
// Whether reading the instance variable name of obj would give a value:
// 1 or 0 where that is known without a read, else -1.
int instVarHasValue(SefraObject *obj, Tcl_Obj *name);
// Writes (value non-NULL) or reads an instance variable; the result is its value.
int setInstVar(Tcl_Interp *interp, SefraObject *obj, Tcl_Obj *name, Tcl_Obj *value);

// Unsets obj's own variables and frees its table.
void freeObjectVarTable(Tcl_Interp *interp, SefraObject *obj);
// The delete procedure of "::sefra::fakeNS" (client data: the interpreter).
void fakeNsDeleteProc(ClientData cd);

// Native methods and commands.
int setMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int existsMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int setinstvarCommand(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);

#endif  // SEFRA_VARS_H
