// vars.cpp --
//
// An object without a namespace keeps its variables in a table of its
// own, which the object frame shows as the locals of a procedure frame
// running the state's fake procedure; an object with a namespace keeps
// them in the namespace. Every native operation on instance variables
// runs its one Tcl variable call inside such a frame.

#include "vars.h"

#include <cstring>

#include "methodnames.h"
#include "memory.h"
#include "objects.h"
#include "tclAdapter.h"

namespace {

const char *objectName(SefraObject *obj) {
    return obj->cmdName != nullptr ? Tcl_GetString(obj->cmdName) : "";
}

}  // namespace

// ---------------------------------------------------------------------
// The object frame.

bool pushObjectFrame(Tcl_Interp *interp, SefraObject *obj, Tcl_CallFrame *frame) {
    if (obj->nsPtr != nullptr && tcla::pushNamespaceFrame(interp, frame, obj->nsPtr)) {
        return false;
    }
    SefraRuntimeState *rst = runtimeState(interp);
    // The table exists before the frame does, so nested frames of one
    // object share it. An object being torn down gets no table: whatever
    // Tcl creates in its frame goes with the frame.
    if (obj->varTable == nullptr && obj->nsPtr == nullptr && obj->teardown != nullptr) {
        obj->varTable = tcla::newVarTable();
    }
    tcla::pushTableFrame(interp, frame, rst->fakeNs, rst->fakeProc, obj->varTable);
    return true;
}

void popObjectFrame(Tcl_Interp *interp, SefraObject *obj, Tcl_CallFrame *frame, bool fake) {
    if (!fake) {
        tcla::popFrame(interp);
        return;
    }
    // The frame still shows the object's variables unless code inside it
    // changed their home; then the moves have re-pointed it.
    TclVarHashTable *shown = tcla::frameVarTable(frame);
    bool owned = shown != nullptr &&
                 (shown == obj->varTable ||
                  (obj->nsPtr != nullptr && shown == tcla::nsVarTable(obj->nsPtr)));
    tcla::popTableFrame(interp, frame, owned);
}

int objectVarResolver(Tcl_Interp *interp, const char *name, Tcl_Namespace *ns, int flags,
                      Tcl_Var *result) {
    if (flags & TCL_GLOBAL_ONLY) {
        return TCL_CONTINUE;
    }
    // Method bodies see their own locals; qualified names are Tcl's.
    Tcl_CallFrame *varFrame = tcla::currentVarFrame(interp);
    if (varFrame != nullptr && tcla::frameIsProc(varFrame)) {
        return TCL_CONTINUE;
    }
    if (std::strstr(name, "::") != nullptr) {
        return TCL_CONTINUE;
    }
    TclVarHashTable *table = tcla::nsVarTable(ns);
    Var *var = tcla::findVarInTable(table, name);
    if (var == nullptr) {
        Tcl_Obj *nameObj = Tcl_NewStringObj(name, -1);
        Tcl_IncrRefCount(nameObj);
        var = tcla::createVarInTable(table, nameObj, nullptr);
        Tcl_DecrRefCount(nameObj);
    }
    if (var == nullptr) {
        return TCL_ERROR;
    }
    *result = reinterpret_cast<Tcl_Var>(var);
    return TCL_OK;
}

// Makes the variable frame that of the nearest active method (past
// interceptor frames), saving the one replaced; see vars.h.
void useActiveVarFrame(Tcl_Interp *interp, SefraVarFrameSave *save) {
    SefraRuntimeState *rst = runtimeState(interp);
    SefraCallStackEntry *top = rst->callStackTop;
    SefraCallStackEntry *active = nullptr;
    for (SefraCallStackEntry *e = top; e != rst->callStack; e = e->below) {
        if (!(e->frameType & SEFRA_CSC_TYPE_INACTIVE)) {
            active = e;
            break;
        }
    }
    Tcl_CallFrame *varFrame = tcla::currentVarFrame(interp);
    save->changed = 0;
    if (active == top || varFrame == nullptr || tcla::frameLevel(varFrame) == 0) {
        return;
    }
    Tcl_CallFrame *frame;
    if (active != nullptr) {
        // The entries are chunked: the one above is reached by its link.
        Tcl_CallFrame *above = active->above->currentFramePtr;
        frame = above != nullptr ? tcla::callerFrame(above) : active->currentFramePtr;
    } else {
        frame = varFrame;
        while (frame != nullptr && tcla::frameLevel(frame) != 0 &&
               (!tcla::frameIsProc(frame) || frame == top->currentFramePtr)) {
            frame = tcla::callerFrame(frame);
        }
    }
    if (frame == nullptr) {
        return;  // Tcl's frame chain always ends in the global frame
    }
    save->varFramePtr = varFrame;
    tcla::setVarFrame(interp, frame);
    save->changed = 1;
}

void restoreVarFrame(Tcl_Interp *interp, const SefraVarFrameSave *save) {
    if (save->changed) {
        tcla::setVarFrame(interp, save->varFramePtr);
    }
}

void switchVarFrame(Tcl_Interp *interp, Tcl_CallFrame *frame, SefraVarFrameSave *save) {
    save->varFramePtr = tcla::currentVarFrame(interp);
    save->changed = 1;
    tcla::setVarFrame(interp, frame);
}

// ---------------------------------------------------------------------
// Links, existence, reading and writing.

namespace {

// A name that Tcl's lookup in the object frame takes as a plain variable
// of the frame: no array element, no namespace qualifier.
// The hash of the name's string comes with the answer; a method name
// (an accessor's variable) has it already. With remember, a name of no
// other type keeps both: the names of instvar and of defaults. Words of
// "set" are left alone, since the same literal often names the accessor
// method, whose own type remembers more.
inline bool isPlainVarName(Tcl_Obj *name, unsigned *hash, bool remember = false) {
    if (name->typePtr == &methodNameType) {
        *hash = methodNameHash(name, name->bytes);
        return tcla::plainName(name->bytes);
    }
    bool plain;
    *hash = tcla::varNameFacts(name, &plain, remember);
    return plain;
}

// An argument of instvar that is one plain word: its own name and local
// name, which a read as a list would give back unchanged; *hash is that of
// its string. A method name's value keeps its type.
inline bool isPlainVarWord(Tcl_Obj *varArg, unsigned *hash) {
    if (varArg->typePtr == &methodNameType) {
        *hash = methodNameHash(varArg, varArg->bytes);
        return tcla::plainWord(varArg->bytes);
    }
    return tcla::varNameIsPlainWord(varArg, hash);
}

// The table in which Tcl's lookup inside obj's frame finds its plain
// variables, made if create and missing; NULL where only that lookup
// knows (a dying namespace, or an object being torn down, whose frame
// keeps what is made in it).
TclVarHashTable *instVarTable(SefraObject *obj, bool create) {
    if (obj->nsPtr != nullptr) {
        return tcla::nsIsDying(obj->nsPtr) ? nullptr : tcla::nsVarTable(obj->nsPtr);
    }
    if (obj->varTable == nullptr && create && obj->teardown != nullptr) {
        obj->varTable = tcla::newVarTable();
    }
    return obj->varTable;
}

// The instance variable of a plain name, created if missing, as Tcl's
// lookup in the object frame finds it, links followed; NULL when that
// lookup is needed.
__attribute__((always_inline)) inline Var *findOrCreatePlainInstVar(SefraObject *obj,
                                                                    Tcl_Obj *name, unsigned hash) {
    TclVarHashTable *table = instVarTable(obj, true);
    if (table == nullptr) {
        return nullptr;
    }
    return tcla::createVarFollowed(table, name, hash);
}

}  // namespace

int setInstVarUnlessSet(SefraObject *obj, Tcl_Obj *name, Tcl_Obj *value) {
    unsigned hash;
    TclVarHashTable *table =
        isPlainVarName(name, &hash, true) ? instVarTable(obj, true) : nullptr;
    if (table == nullptr) {
        return -1;
    }
    int isNew;
    Var *var = tcla::createVarInTable(table, name, &isNew);
    if (!isNew && (tcla::varIsTraced(var) || tcla::varIsLink(var) || tcla::varIsArray(var))) {
        return -1;  // left as it was
    }
    if (!isNew && tcla::varValue(var) != nullptr) {
        return 0;
    }
    tcla::varSetValue(var, value);
    return 1;
}

int instVarHasValue(SefraObject *obj, Tcl_Obj *name) {
    unsigned hash;
    if (!isPlainVarName(name, &hash, true)) {
        return -1;
    }
    TclVarHashTable *table = instVarTable(obj, false);
    if (table == nullptr) {
        // Without any table the object has no variables; a dying
        // namespace is Tcl's to answer.
        return obj->nsPtr == nullptr ? 0 : -1;
    }
    Var *var = tcla::findVarHashed(table, name, hash);
    if (var == nullptr) {
        return 0;
    }
    if (tcla::varIsTraced(var) || tcla::varIsLink(var)) {
        return -1;  // a read runs traces or reads elsewhere
    }
    return tcla::varValue(var) != nullptr ? 1 : 0;
}

namespace {

// makeInstVarLink with the instance variable of a plain name found or
// made already if target is not NULL.
__attribute__((always_inline)) inline int linkInstVar(Tcl_Interp *interp, SefraObject *obj,
                                                      Tcl_Obj *name, Tcl_Obj *localName,
                                                      Var *target, bool literal) {
    Var *arrayVar = nullptr;
    if (target == nullptr) {
        ObjectFrame frame(interp, obj);
        target = tcla::lookupVarObj(interp, name, TCL_LEAVE_ERR_MSG | frame.nsFlag(), "define",
                                    &arrayVar);
    }
    if (target == nullptr) {
        return SefraVarErrMsg(interp, "can't make instvar ", Tcl_GetString(name),
                              ": can't find variable on ", objectName(obj), nullptr);
    }
    if (localName == nullptr) {
        if (arrayVar != nullptr) {
            tcla::cleanupVar(target, arrayVar);
            return SefraVarErrMsg(interp, "can't make instvar ", Tcl_GetString(name), " on ",
                                  objectName(obj), ": variable cannot be an element in an array;",
                                  " use an alias or objeval.", nullptr);
        }
        localName = name;
    }
    Tcl_CallFrame *frame = tcla::currentVarFrame(interp);
    if (frame == nullptr || !tcla::frameIsProc(frame)) {
        return TCL_OK;  // looked up (and created), nothing to link
    }
    int index;
    Var *local = tcla::frameFindLocal(frame, localName, &index, literal);
    if (local != nullptr) {
        const char *message = nullptr;
        if (local == target) {
            message = "can't instvar to variable itself";
        } else if (tcla::varIsLink(local)) {
            if (tcla::varLinkTarget(local) == target) {
                return TCL_OK;
            }
        } else if (!tcla::varIsUndefined(local)) {
            message = "' exists already";
        } else if (tcla::varIsTraced(local)) {
            message = "' has traces: can't use for instvar";
        }
        if (message != nullptr) {
            tcla::cleanupVar(target, arrayVar);
            return local == target ? SefraVarErrMsg(interp, message, nullptr)
                                   : SefraVarErrMsg(interp, "variable '", Tcl_GetString(localName),
                                                    message, nullptr);
        }
        if (index >= 0 && !tcla::varIsTraced(local)) {
            // A slot of the body's own: linked here as Tcl would link it.
            tcla::linkCompiledLocal(local, target);
            return TCL_OK;
        }
    }
    // Tcl makes the link and counts it on the target, so the instance
    // variable outlives an unset or the object while the link exists.
    return tcla::makeUpvarObj(interp, target, localName, index);
}

}  // namespace

// Links the local variable localName (or name) of the current procedure
// frame to obj's instance variable name, creating that variable if
// needed.
int makeInstVarLink(Tcl_Interp *interp, SefraObject *obj, Tcl_Obj *name, Tcl_Obj *localName) {
    unsigned hash;
    Var *target = isPlainVarName(name, &hash, true) ? findOrCreatePlainInstVar(obj, name, hash)
                                                    : nullptr;
    return linkInstVar(interp, obj, name, localName, target, false);
}

int linkInstVarArg(Tcl_Interp *interp, SefraObject *obj, Tcl_Obj *varArg) {
    unsigned hash;
    Tcl_Obj *name = varArg;
    Tcl_Obj *localName = nullptr;
    bool word = isPlainVarWord(varArg, &hash);
    bool plain = word;
    if (!word) {
        int count;
        Tcl_Obj **elements;
        if (Tcl_ListObjGetElements(interp, varArg, &count, &elements) != TCL_OK) {
            return TCL_ERROR;
        }
        if (count > 2) {
            return SefraVarErrMsg(interp, "invalid variable specification '", Tcl_GetString(varArg),
                                  "'", nullptr);
        }
        if (count > 0) {
            name = elements[0];
        }
        if (count == 2) {
            localName = elements[1];
        }
        plain = isPlainVarName(name, &hash, true);
    }
    return linkInstVar(interp, obj, name, localName,
                       plain ? findOrCreatePlainInstVar(obj, name, hash) : nullptr, word);
}

bool instVarExists(Tcl_Interp *interp, SefraObject *obj, const char *name, const char *index,
                   bool fireTraces, bool requireValue) {
    ObjectFrame frame(interp, obj);
    Var *var;
    if (fireTraces) {
        // At namespace level Tcl would fall back to a global variable of the
        // name; make sure the object has one before asking with traces.
        if (frame.nsFlag() != 0 &&
            tcla::lookupVar(interp, name, nullptr, TCL_NAMESPACE_ONLY, "access", false, false,
                            nullptr) == nullptr) {
            return false;
        }
        var = tcla::varTraceExists(interp, name);
    } else {
        var = tcla::lookupVar(interp, name, index, frame.nsFlag(), "access", false, false, nullptr);
    }
    return var != nullptr && (!requireValue || !tcla::varIsUndefined(var));
}

// Reads or writes an instance variable: straight in its table for a
// plain untraced scalar, else through Tcl in the object's frame.
int setInstVar(Tcl_Interp *interp, SefraObject *obj, Tcl_Obj *name, Tcl_Obj *value) {
    // A plain scalar without traces is read or written in its table; the
    // frame matters only to traces and to Tcl's full lookup.
    unsigned hash;
    TclVarHashTable *table =
        isPlainVarName(name, &hash) ? instVarTable(obj, value != nullptr) : nullptr;
    if (table != nullptr) {
        Var *var = value != nullptr ? tcla::createVarHashed(table, name, hash, nullptr)
                                    : tcla::findVarHashed(table, name, hash);
        if (var != nullptr && !tcla::varIsTraced(var) && !tcla::varIsLink(var) &&
            !tcla::varIsArray(var)) {
            if (value != nullptr) {
                tcla::varSetValue(var, value);
                Tcl_SetObjResult(interp, value);
                return TCL_OK;
            }
            if (Tcl_Obj *current = tcla::varValue(var)) {
                Tcl_SetObjResult(interp, current);
                return TCL_OK;
            }
        }
    }
    Tcl_Obj *result;
    {
        ObjectFrame frame(interp, obj);
        int flags = TCL_LEAVE_ERR_MSG | frame.nsFlag();
        result = value != nullptr ? Tcl_ObjSetVar2(interp, name, nullptr, value, flags)
                                  : Tcl_ObjGetVar2(interp, name, nullptr, flags);
        // A frame that owns no table deletes its variables when popped.
        if (result != nullptr) {
            Tcl_IncrRefCount(result);
        }
    }
    if (result == nullptr) {
        return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, result);
    Tcl_DecrRefCount(result);
    return TCL_OK;
}

void freeObjectVarTable(Tcl_Interp *interp, SefraObject *obj) {
    TclVarHashTable *table = obj->varTable;
    if (table == nullptr) {
        return;
    }
    // Unset traces may touch the object again; they find no table and the
    // object starts a new one, or none while it is torn down.
    obj->varTable = nullptr;
    tcla::freeVarTable(interp, table);
}

void fakeNsDeleteProc(ClientData cd) {
    SefraRuntimeState *rst = runtimeState(static_cast<Tcl_Interp *>(cd));
    if (rst != nullptr && rst->fakeNs != nullptr) {
        // Object frames then run in the current namespace.
        rst->fakeNs = nullptr;
        if (rst->fakeProc != nullptr) {
            tcla::fakeProcSetNamespace(rst->fakeProc, nullptr);
        }
    }
}

// ---------------------------------------------------------------------
// Native methods and commands.

int setMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    return setInstVar(interp, obj, objv[1], objc == 3 ? objv[2] : nullptr);
}

int existsMethod(SefraObject *obj, Tcl_Interp *interp, int, Tcl_Obj *const objv[]) {
    bool exists = instVarExists(interp, obj, Tcl_GetString(objv[1]), nullptr, true, true);
    Tcl_SetObjResult(interp, Tcl_NewIntObj(exists ? 1 : 0));
    return TCL_OK;
}

int setinstvarCommand(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc < 3 || objc > 4) {
        // The usage names the command by its historical name.
        return SefraObjErrArgCnt(interp, objv[0], "::sefra::instvarset obj var ?value?");
    }
    SefraObject *obj = nullptr;
    if (objectFromValue(interp, objv[1], &obj) != TCL_OK || obj == nullptr) {
        return SefraObjErrType(interp, objv[0], "Object");
    }
    return setInstVar(interp, obj, objv[2], objc == 4 ? objv[3] : nullptr);
}

// ---------------------------------------------------------------------
// Exported functions. Each runs one Tcl variable call in the object frame
// and leaves error reporting to the caller's flags.

extern "C" {

Tcl_Obj *SefraOSetInstVar2(SefraObject *obj, Tcl_Interp *interp, Tcl_Obj *name1, Tcl_Obj *name2,
                           Tcl_Obj *value, int flags) {
    if (obj == nullptr || name1 == nullptr || value == nullptr) {
        return nullptr;
    }
    ObjectFrame frame(interp, obj);
    return Tcl_ObjSetVar2(interp, name1, name2, value, flags | frame.nsFlag());
}

Tcl_Obj *SefraOSetInstVar(SefraObject *obj, Tcl_Interp *interp, Tcl_Obj *name, Tcl_Obj *value,
                          int flags) {
    return SefraOSetInstVar2(obj, interp, name, nullptr, value, flags | TCL_PARSE_PART1);
}

Tcl_Obj *SefraOGetInstVar2(SefraObject *obj, Tcl_Interp *interp, Tcl_Obj *name1, Tcl_Obj *name2,
                           int flags) {
    if (obj == nullptr || name1 == nullptr) {
        return nullptr;
    }
    ObjectFrame frame(interp, obj);
    return Tcl_ObjGetVar2(interp, name1, name2, flags | frame.nsFlag());
}

Tcl_Obj *SefraOGetInstVar(SefraObject *obj, Tcl_Interp *interp, Tcl_Obj *name, int flags) {
    return SefraOGetInstVar2(obj, interp, name, nullptr, flags | TCL_PARSE_PART1);
}

int SefraUnsetInstVar2(SefraObject *obj, Tcl_Interp *interp, const char *name1, const char *name2,
                       int flags) {
    if (obj == nullptr || name1 == nullptr) {
        return TCL_ERROR;
    }
    ObjectFrame frame(interp, obj);
    return Tcl_UnsetVar2(interp, name1, name2, flags | frame.nsFlag());
}

}  // extern "C"
