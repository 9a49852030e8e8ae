// create.cpp --
//
// The record-level steps of creation, and the creation methods built on
// them. Every step of "create" is sent as a method (alloc or recreate,
// searchDefaults, configure, init), so a class may override each one.

#include "create.h"

#include "callstack.h"

#include <cstdio>
#include <cstring>

#include "autoname.h"
#include "checks.h"
#include "config.h"
#include "destroy.h"
#include "dispatch.h"
#include "errorStream.h"
#include "exit.h"
#include "hierarchy.h"
#include "memory.h"
#include "namespaces.h"
#include "objects.h"
#include "records.h"
#include "relations.h"
#include "steps.h"
#include "tclAdapter.h"

static void initObjectRecordSeen(SefraObject *obj, Tcl_Interp *interp, const char *name,
                                 SefraClass *cl, bool mayExist);

void clearDestroyMarks(Tcl_Interp *interp, SefraObject *obj) {
    SefraRuntimeState *rst = runtimeState(interp);
    callStackForAll(rst, [obj](SefraCallStackEntry *e) {
        if (e->self == obj && e->destroyedCmd != nullptr) {
            // The command is alive (we are reviving its object): never
            // let its count fall to zero here.
            if (tcla::cmdRefCount(e->destroyedCmd) > 1) {
                tcla::cmdRelease(e->destroyedCmd);
            }
            e->destroyedCmd = nullptr;
        }
    });
}

void initObjectRecord(SefraObject *obj, Tcl_Interp *interp, const char *name, SefraClass *cl) {
    initObjectRecordSeen(obj, interp, name, cl, true);
}

// mayExist false: the caller knows that no namespace of that name exists.
static void initObjectRecordSeen(SefraObject *obj, Tcl_Interp *interp, const char *name,
                                 SefraClass *cl, bool mayExist) {
    obj->refCount++;
    clearDestroyMarks(interp, obj);
    obj->flags &= static_cast<uint16_t>(~SEFRA_DESTROYED);
    Tcl_Namespace *ns = nullptr;
    if (mayExist && Tcl_FindNamespace(interp, name, nullptr, 0) != nullptr) {
        // A plain namespace of that name is adopted; the allocator has
        // checked already that it is not owned by the system.
        ns = adoptOrCreateNamespace(interp, name, obj);
    }
    if (cl != nullptr && !classAcceptsInstances(cl)) {
        // The class went while the command was made (the new command
        // replaced it): the object gets the class its instances got.
        SefraRuntimeState *rst = runtimeState(interp);
        cl = isMetaClass(interp, cl) ? rst->theClass : rst->theObject;
    }
    obj->teardown = interp;
    obj->nsPtr = ns;
    obj->cl = cl;
    if (cl != nullptr) {
        classAddInstance(cl, obj);
    }
    obj->filterStack = nullptr;
    obj->mixinStack = nullptr;
}

Tcl_Namespace *requireClassesNamespace(Tcl_Interp *interp, SefraRuntimeState *rst) {
    if (rst->classesNs == nullptr) {
        rst->classesNs = Tcl_CreateNamespace(interp, "::sefra::classes", interp, nullptr);
        if (rst->classesNs != nullptr) {
            tcla::nsSetEarlyDeleteProc(rst->classesNs, classesNsEarlyDeleteProc);
        }
    }
    return rst->classesNs;
}

void initClassRecord(SefraClass *cl, Tcl_Interp *interp, const char *nameWithoutColons) {
    SefraRuntimeState *rst = runtimeState(interp);
    Tcl_CallFrame frame;
    Tcl_Namespace *ns = nullptr;
    Tcl_Namespace *classesNs = requireClassesNamespace(interp, rst);
    if (classesNs != nullptr && tcla::pushNamespaceFrame(interp, &frame, classesNs)) {
        ns = adoptOrCreateClassNamespace(interp, nameWithoutColons, cl);
        tcla::popFrame(interp);
    }
    cl->object.flags |= SEFRA_IS_CLASS;
    cl->super = nullptr;
    cl->sub = nullptr;
    cl->nsPtr = ns;
    if (rst->theObject != nullptr && !(rst->theObject->object.flags & SEFRA_RELEASED)) {
        linkSuperclass(cl, rst->theObject);
    }
    cl->color = 0;
    cl->order = nullptr;
    cl->parameters = nullptr;
    Tcl_InitHashTable(&cl->instances, TCL_ONE_WORD_KEYS);
    cl->opt = nullptr;
    cl->nonposArgsTable = nullptr;
}

// Gives obj, if it is an object without a namespace, its namespace.
static void requireNamespaceOf(Tcl_Interp *interp, SefraObject *obj) {
    if (obj != nullptr && obj->nsPtr == nullptr) {
        SefraRequireObjNamespace(interp, obj);
    }
}

// The parent namespace of the fully qualified name (the global namespace
// for a top-level name), possibly after auto-loading, or NULL; *tail is
// set to the name's last component.
static Tcl_Namespace *parentNamespaceOf(Tcl_Interp *interp, const char *name,
                                        const char **tail) {
    // The last separator is the last run of two or more colons.
    const char *end = name + std::strlen(name);
    const char *sepEnd = nullptr;
    const char *sepStart = nullptr;
    for (const char *p = end; p > name; p--) {
        if (p[-1] == ':' && p - 1 > name && p[-2] == ':') {
            sepEnd = p;
            sepStart = p - 2;
            while (sepStart > name && sepStart[-1] == ':') {
                sepStart--;
            }
            break;
        }
    }
    *tail = sepEnd != nullptr ? sepEnd : name;
    if (sepStart == nullptr || sepStart == name) {
        return Tcl_GetGlobalNamespace(interp);
    }
    // The names new makes are in ::sefra, which the state knows while it
    // lives.
    Tcl_Namespace *ns = nullptr;
    SefraRuntimeState *rst = runtimeState(interp);
    if (sepStart - name == 7 && std::strncmp(name, "::sefra", 7) == 0 && rst->sefraNs != nullptr &&
        !tcla::nsIsDying(rst->sefraNs)) {
        ns = rst->sefraNs;
    } else {
        ns = tcla::findNamespaceQualified(interp, name, static_cast<int>(sepStart - name));
    }
    if (ns != nullptr) {
        // A namespace that belongs to the system is an object's already
        // (or a class namespace); only a plain one may name an object that
        // has no namespace yet. Its command is in the parent's table.
        if (tcla::nsClientData(ns) == nullptr && ns->parentPtr != nullptr) {
            requireNamespaceOf(interp, objectOfCommand(tcla::nsFindCommand(ns->parentPtr, ns->name)));
        }
        return ns;
    }
    Tcl_DString parent;
    Tcl_DStringInit(&parent);
    Tcl_DStringAppend(&parent, name, static_cast<int>(sepStart - name));
    const char *parentName = Tcl_DStringValue(&parent);
    if (SefraObject *obj = objectOfCommand(
                   Tcl_FindCommand(interp, parentName, nullptr, TCL_GLOBAL_ONLY))) {
        requireNamespaceOf(interp, obj);
        ns = obj->nsPtr;
    } else if (rst->theClass != nullptr) {
        // The auto-loading hook, unless ::sefra::finalize took it away.
        Tcl_Obj *parentObj = Tcl_NewStringObj(parentName, -1);
        Tcl_IncrRefCount(parentObj);
        if (runAutoloadHook(interp, rst, parentObj) == TCL_OK) {
            requireNamespaceOf(interp,
                               objectOfCommand(Tcl_FindCommand(interp, parentName, nullptr,
                                                               TCL_GLOBAL_ONLY)));
            ns = Tcl_FindNamespace(interp, parentName, nullptr, TCL_GLOBAL_ONLY);
        }
        Tcl_DecrRefCount(parentObj);
    }
    Tcl_DStringFree(&parent);
    return ns;
}

bool checkParentNamespace(Tcl_Interp *interp, const char *name) {
    const char *tail;
    return parentNamespaceOf(interp, name, &tail) != nullptr;
}

// Makes the record and the command of a new object or class named name
// (qualified), an instance of cl: refuses a name in a namespace being
// deleted, and deletes a command of that name that was there first.
SefraObject *allocObjectRecord(Tcl_Interp *interp, const char *name, SefraClass *cl, bool isClass,
                               bool *nsRefused) {
    const char *tail;
    Tcl_Namespace *parent = parentNamespaceOf(interp, name, &tail);
    // A namespace that Tcl is deleting takes no new commands: the object
    // would be torn down half made (its destroy method may be what asks).
    if (parent == nullptr || tcla::nsIsDying(parent)) {
        return nullptr;
    }
    // A namespace of that name that the system owns cannot become this
    // object's; refuse before anything is made. The namespace of an
    // object whose command the new one replaces goes with that object.
    Tcl_HashEntry *child = Tcl_FindHashEntry(tcla::nsChildTable(parent), tail);
    Tcl_Namespace *existing =
        child != nullptr ? static_cast<Tcl_Namespace *>(Tcl_GetHashValue(child)) : nullptr;
    if (existing != nullptr &&
        (tcla::nsDeleteProc(existing) != nullptr || tcla::nsClientData(existing) != nullptr)) {
        SefraObject *replaced = objectOfCommand(tcla::nsFindCommand(parent, tail));
        if (replaced == nullptr || tcla::nsClientData(existing) != replaced) {
            (void)adoptOrCreateNamespace(interp, name, nullptr);  // sets the message
            if (nsRefused != nullptr) {
                *nsRefused = true;
            }
            return nullptr;
        }
    }
    // A command in the way goes first, by our hand: its deletion runs
    // scripts (a destroy method, traces), and Tcl's own replacement inside
    // the creation below survives neither a command they make under the
    // name (freed without its delete procedure) nor a namespace they
    // delete. Then the namespace must still take the name.
    if (Tcl_Command old = tcla::nsFindCommand(parent, tail); old != nullptr) {
        Tcl_DeleteCommandFromToken(interp, old);
        parent = parentNamespaceOf(interp, name, &tail);
        if (parent == nullptr || tcla::nsIsDying(parent)) {
            return nullptr;
        }
        if (objectOfCommand(tcla::nsFindCommand(parent, tail)) != nullptr) {
            SefraVarErrMsg(interp, isClass ? "Class alloc failed for '" : "Object alloc failed for '",
                           name, "' (its old command is being deleted)", nullptr);
            if (nsRefused != nullptr) {
                *nsRefused = true;
            }
            return nullptr;
        }
    }
    SefraObject *obj = isClass ? &sefraNew<SefraClass>()->object : sefraNew<SefraObject>();
    obj->id = Tcl_NRCreateCommand(interp, name, objectCmdProc, objectNRCmdProc, obj,
                                   isClass ? classDeleteProc : objectDeleteProc);
    // Without a namespace of that name before the command was made, the
    // new command cannot have brought one.
    initObjectRecordSeen(obj, interp, name, cl, existing != nullptr);
    obj->cmdName = newObjectReference(obj, name, -1);
    Tcl_IncrRefCount(obj->cmdName);
    if (isClass) {
        initClassRecord(asClass(obj), interp, name + 2);
    }
    return obj;
}

// ---------------------------------------------------------------------
// Sending the steps of creation.

namespace {


// Sends method to receiver (named name) with an optional first argument
// and argc further arguments. A step of the protocol that its receiver
// lacks (its methods were deleted) fails: it does not reach unknown, which
// would create objects named after the step. searchDefaults is the
// exception: a parameter class may leave it to its unknown.
// hint is sendStep's, for a native step called straight.
int sendMethod(Tcl_Interp *interp, SefraObject *receiver, Tcl_Obj *name, Tcl_Obj *method,
               Tcl_Obj *first, int argc, Tcl_Obj *const argv[],
               int flags = SEFRA_CM_NO_UNKNOWN, SefraStepHint *hint = nullptr) {
    int count = 2 + (first != nullptr ? 1 : 0) + argc;
    ArgVector call(count);
    call[0] = name;
    call[1] = method;
    int i = 2;
    if (first != nullptr) {
        call[i++] = first;
    }
    for (int k = 0; k < argc; k++) {
        call[i++] = argv[k];
    }
    return sendStep(interp, receiver, count, call.data(), flags, hint);
}

// The name qualified against the calling namespace (or the current one).
Tcl_Obj *qualifiedName(Tcl_Interp *interp, Tcl_Obj *name) {
    const char *s = Tcl_GetString(name);
    if (s[0] == ':' && s[1] == ':') {
        return name;
    }
    return qualifyName(interp, s, callingNamespace(interp));
}

bool illegalName(const char *name) {
    size_t length = std::strlen(name);
    if (length == 0 || name[length - 1] == ':') {
        return true;
    }
    if (name[0] == ':' && name[1] != ':') {
        return true;
    }
    return std::strstr(name, ":::") != nullptr;
}

}  // namespace

// The creation steps after alloc: the defaults (searchDefaults), the
// options (configure), then init with the remaining arguments, unless a
// step or the options said otherwise.
int initializeObject(Tcl_Interp *interp, SefraObject *obj, int objc, Tcl_Obj *const objv[]) {
    SefraRuntimeState *rst = runtimeState(interp);
    ObjHold remembered(Tcl_GetObjResult(interp));
    RecordHold hold(obj);
    int argc = objc > 2 ? objc - 2 : 0;
    Tcl_Obj *const *argv = objv + 2;

    if (!(obj->flags & SEFRA_INIT_CALLED)) {
        SefraClass *parameterClass = nullptr;
        if (parameterClassOf(interp, obj, &parameterClass) != TCL_OK) {
            return TCL_ERROR;
        }
        int result = sendMethod(interp, &parameterClass->object, parameterClass->object.cmdName,
                                globalName(rst, kGnSearchDefaults), hold.name(), 0, nullptr, 0);
        if (result != TCL_OK) {
            return result;
        }
    }
    obj->flags &= static_cast<uint16_t>(~SEFRA_INIT_CALLED);
    // The native configure called straight hands its count over; any
    // other answers with its result.
    int leading = -1;
    SefraStepHint hint;
    hint.leading = &leading;
    int result = sendMethod(interp, obj, hold.name(), globalName(rst, kGnConfigure), nullptr, argc,
                            argv, SEFRA_CM_NO_UNKNOWN, &hint);
    if (result != TCL_OK) {
        return result;
    }
    if ((obj->flags & SEFRA_INIT_CALLED) || (obj->flags & SEFRA_RELEASED)) {
        // configure called init (or noinit), or destroyed the object.
        Tcl_SetObjResult(interp, remembered.get());
        return TCL_OK;
    }
    bool known = leading >= 0 ||
                 Tcl_GetIntFromObj(nullptr, Tcl_GetObjResult(interp), &leading) == TCL_OK;
    if (known && leading + 2 < objc) {
        // A negative answer of an overriding configure passes nothing.
        argc = leading > 0 ? leading : 0;
    }
    result = sendMethod(interp, obj, hold.name(), globalName(rst, kGnInit), nullptr, argc, argv);
    obj->flags |= SEFRA_INIT_CALLED;
    if (result == TCL_OK) {
        Tcl_SetObjResult(interp, remembered.get());
    }
    return result;
}

// The body of create: recreates an existing object of a compatible
// kind, or allocates a new one, then initializes it. fresh: the caller
// has found that no command has the (qualified) name objv[1].
static int createInstance(Tcl_Interp *interp, SefraClass *cl, int objc, Tcl_Obj *const objv[],
                          bool fresh) {
    SefraRuntimeState *rst = runtimeState(interp);
    ObjHold name(qualifiedName(interp, objv[1]));
    int argc = objc - 2;
    Tcl_Obj *const *argv = objv + 2;

    Tcl_Command existingCmd = nullptr;
    if (fresh) {
        SEFRA_ASSERT(tcla::findCommandQualified(interp, Tcl_GetString(name.get())) == nullptr);
    } else {
        existingCmd = tcla::findCommandQualified(interp, Tcl_GetString(name.get()));
    }
    SefraObject *existing = objectOfCommand(existingCmd);
    if (existing != nullptr && existing->cl != nullptr &&
        isMetaClass(interp, existing->cl) == isMetaClass(interp, cl)) {
        RecordHold hold(existing);
        int result = sendMethod(interp, &cl->object, cl->object.cmdName,
                                globalName(rst, kGnRecreate), name.get(), argc, argv);
        if (result == TCL_OK) {
            Tcl_SetObjResult(interp, hold.name());
        }
        return result;
    }
    const char *given = Tcl_GetString(objv[1]);
    if (illegalName(given)) {
        return SefraVarErrMsg(interp, "Cannot create object -- illegal name '", given, "'",
                              nullptr);
    }
    // Without a command of that name, a native alloc called straight need
    // not look again.
    SefraStepHint hint;
    hint.freshName = existingCmd == nullptr ? name.get() : nullptr;
    int result = sendMethod(interp, &cl->object, cl->object.cmdName, globalName(rst, kGnAlloc),
                            name.get(), argc, argv, SEFRA_CM_NO_UNKNOWN, &hint);
    if (result != TCL_OK) {
        return result;
    }
    SefraObject *obj = nullptr;
    if (objectFromValue(interp, Tcl_GetObjResult(interp), &obj) != TCL_OK || obj == nullptr) {
        return SefraErrMsg(interp, "couldn't find result of alloc", TCL_STATIC);
    }
    // An overriding alloc may have made the object through another class;
    // a receiving class that went meanwhile keeps what alloc chose.
    if (classAcceptsInstances(cl) && obj->cl != cl) {
        if (obj->cl != nullptr) {
            classRemoveInstance(obj->cl, obj);
        }
        obj->cl = cl;
        classAddInstance(cl, obj);
    }
    return initializeObject(interp, obj, objc, objv);
}

// ---------------------------------------------------------------------
// The native methods.

int createMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    SefraRuntimeState *rst = runtimeState(interp);
    bool fresh = takeFreshName(rst, objv[1]);
    if (rst->exitHandlerDestroyRound != kExitRunning) {
        writeDiagnosticf(interp, "### Can't create object %s during shutdown\n", Tcl_GetString(objv[1]));
        return TCL_ERROR;
    }
    return createInstance(interp, asClass(obj), objc, objv, fresh);
}

int createInstance(Tcl_Interp *interp, SefraClass *cl, int objc, Tcl_Obj *const objv[]) {
    return createInstance(interp, cl, objc, objv, false);
}

// "alloc": makes the record and the command of a bare instance of self,
// refusing to replace a root class or a command in its deletion.
int allocMethod(SefraObject *self, Tcl_Interp *interp, int, Tcl_Obj *const objv[]) {
    SefraClass *cl = asClass(self);
    bool fresh = takeFreshName(runtimeState(interp), objv[1]);
    ObjHold name(qualifiedName(interp, objv[1]));
    // A new command of that name would delete the root class under
    // everything that rests on it.
    Tcl_Command existing = nullptr;
    if (fresh) {
        SEFRA_ASSERT(tcla::findCommandQualified(interp, Tcl_GetString(name.get())) == nullptr);
    } else {
        existing = tcla::findCommandQualified(interp, Tcl_GetString(name.get()));
    }
    if (isRootClass(runtimeState(interp), objectOfCommand(existing))) {
        return SefraVarErrMsg(interp, "Can't overwrite the root class ", Tcl_GetString(name.get()),
                              nullptr);
    }
    bool isClass = isMetaClass(interp, cl);
    if (existing != nullptr && tcla::cmdIsDeleted(existing)) {
        // Made from the delete procedure of the command it replaces, the
        // new command would be thrown away by Tcl under its object.
        return SefraVarErrMsg(interp,
                              isClass ? "Class alloc failed for '" : "Object alloc failed for '",
                              Tcl_GetString(name.get()), "' (its old command is being deleted)",
                              nullptr);
    }
    bool nsRefused = false;
    SefraObject *obj =
        allocObjectRecord(interp, Tcl_GetString(name.get()), cl, isClass, &nsRefused);
    if (obj == nullptr) {
        if (nsRefused) {
            return TCL_ERROR;
        }
        return SefraVarErrMsg(interp, isClass ? "Class alloc failed for '" : "Object alloc failed for '",
                              Tcl_GetString(name.get()),
                              "' (possibly parent namespace does not exist)", nullptr);
    }
    Tcl_SetObjResult(interp, obj->cmdName);
    return TCL_OK;
}

// "new": creates an instance under a fresh automatic name, in ::sefra
// or, with -childof, in the namespace of the given parent.
int newMethod(SefraObject *self, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    SefraRuntimeState *rst = runtimeState(interp);
    int first = 1;
    SefraObject *parent = nullptr;
    if (objc > 2 && std::strcmp(Tcl_GetString(objv[1]), "-childof") == 0) {
        if (objectFromValue(interp, objv[2], &parent) != TCL_OK || parent == nullptr) {
            return SefraErrMsg(interp,
                               "not a valid object specified as child",
                               TCL_STATIC);
        }
        first = 3;
    }
    Tcl_DString name;
    Tcl_DStringInit(&name);
    if (parent != nullptr) {
        Tcl_DStringAppend(&name, Tcl_GetString(parent->cmdName), -1);
        Tcl_DStringAppend(&name, "::__#", -1);
    } else {
        Tcl_DStringAppend(&name, "::sefra::__#", -1);
    }
    int prefixLength = Tcl_DStringLength(&name);
    // In ::sefra the name's namespace is known: its table answers.
    Tcl_Namespace *known = parent == nullptr && rst->sefraNs != nullptr &&
                                   !tcla::nsIsDying(rst->sefraNs)
                               ? rst->sefraNs
                               : nullptr;
    for (;;) {
        Tcl_DStringSetLength(&name, prefixLength);
        const char *digits = autonameCounterNext(&rst->autonameCounter);
        Tcl_DStringAppend(&name, digits, rst->autonameCounter.digits);
        const char *full = Tcl_DStringValue(&name);
        Tcl_Command cmd = known != nullptr
                              ? tcla::findCommandQualifiedIn(interp, known, full,
                                                             full + prefixLength - 3)
                              : tcla::findCommandQualified(interp, full);
        if (cmd == nullptr) {
            break;
        }
    }
    ObjHold nameObj(Tcl_NewStringObj(Tcl_DStringValue(&name), Tcl_DStringLength(&name)));
    Tcl_DStringFree(&name);
    // The name is unused: a native create called straight need not look
    // again.
    SefraStepHint hint;
    hint.freshName = nameObj.get();
    return sendMethod(interp, self, self->cmdName, globalName(rst, kGnCreate), nameObj.get(),
                      objc - first, objv + first, SEFRA_CM_NO_UNKNOWN, &hint);
}

// "recreate": makes an existing object an instance of self anew, in
// place, reviving it if it was destroyed while active.
int recreateMethod(SefraObject *self, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    SefraRuntimeState *rst = runtimeState(interp);
    SefraObject *obj = nullptr;
    if (objectFromValue(interp, objv[1], &obj) != TCL_OK || obj == nullptr) {
        return SefraVarErrMsg(interp, "can't recreate not existing obj ", Tcl_GetString(objv[1]),
                              nullptr);
    }
    if (isRootClass(rst, obj)) {
        return SefraVarErrMsg(interp, "Can't overwrite the root class ",
                              Tcl_GetString(obj->cmdName), nullptr);
    }
    if (commandGoing(obj)) {
        // Its teardown has begun (a destroy method recreating its own
        // object): a record made whole again would be freed all the same.
        return SefraVarErrMsg(interp, "can't recreate ", Tcl_GetString(objv[1]),
                              ", which is being destroyed", nullptr);
    }
    ObjHold name(objv[1]);
    RecordHold hold(obj);
    obj->flags |= SEFRA_RECREATE;
    // An object destroyed while active and recreated now is revived.
    bool revived = false;
    callStackForAll(rst, [obj, &revived](SefraCallStackEntry *e) {
        revived = revived || (e->self == obj && e->destroyedCmd != nullptr);
    });
    if (revived) {
        clearDestroyMarks(interp, obj);
        obj->flags &= static_cast<uint16_t>(~SEFRA_DESTROYED);
    }
    int result = changeClass(interp, obj, asClass(self));
    if (result != TCL_OK) {
        return result;
    }
    result = sendMethod(interp, obj, hold.name(), globalName(rst, kGnCleanup), nullptr, 0, nullptr);
    if (result != TCL_OK) {
        return result;
    }
    if (recordGone(obj)) {
        // The cleanup's unset traces destroyed the object.
        return SefraVarErrMsg(interp, "can't recreate ", Tcl_GetString(objv[1]),
                              ", which is being destroyed", nullptr);
    }
    result = initializeObject(interp, obj, objc, objv);
    if (result == TCL_OK) {
        Tcl_SetObjResult(interp, name.get());
    }
    return result;
}

int noinitMethod(SefraObject *obj, Tcl_Interp *, int, Tcl_Obj *const[]) {
    obj->flags |= SEFRA_INIT_CALLED;
    return TCL_OK;
}

// ---------------------------------------------------------------------
// Exported.

extern "C" {

int SefraCreateObject(Tcl_Interp *interp, Tcl_Obj *name, SefraClass *cl) {
    if (cl == nullptr || name == nullptr || cl->object.cmdName == nullptr) {
        return SefraErrMsg(interp, "SefraCreateObject: no class", TCL_STATIC);
    }
    ObjHold hold(name);
    SefraRuntimeState *rst = runtimeState(interp);
    Tcl_Obj *call[3] = {cl->object.cmdName, globalName(rst, kGnCreate), name};
    return dispatchMethod(&cl->object, interp, 3, call, 0);
}

int SefraCreateClass(Tcl_Interp *interp, Tcl_Obj *name, SefraClass *cl) {
    return SefraCreateObject(interp, name, cl);
}

}  // extern "C"
