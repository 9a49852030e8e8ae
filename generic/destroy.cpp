// destroy.cpp --
//
// The destroy protocol and the release of records. A record outlives its
// command while Tcl values still refer to it; it is freed when the last
// of them lets go. The command's own reference is given back by the
// command's delete procedure, never before it has run.

#include "destroy.h"

#include <cstdio>
#include <vector>

#include "assertions.h"
#include "callstack.h"
#include "dispatch.h"
#include "errorStream.h"
#include "hierarchy.h"
#include "callchain.h"
#include "mixins.h"
#include "registrations.h"
#include "memory.h"
#include "namespaces.h"
#include "nonpos.h"
#include "objects.h"
#include "records.h"
#include "relations.h"
#include "steps.h"
#include "tclAdapter.h"
#include "varmethods.h"
#include "vars.h"

namespace {

constexpr int kMaxDestroyErrors = 20;
constexpr const char *kTooManyDestroyErrors = "too many destroy errors occured. Endless loop?";

// The back references to obj in the mixin classes named by regs. Matched
// by command or by record: the object's deletion may have started.
void unlinkObjectBackrefs(SefraObject *obj, SefraCommandList *regs, bool classRefs) {
    for (; regs != nullptr; regs = regs->next) {
        SefraClass *mixin = classOfToken(regs->cmdPtr);
        if (mixin == nullptr || mixin->opt == nullptr) {
            continue;
        }
        SefraCommandList **list =
            classRefs ? &mixin->opt->isClassMixinOf : &mixin->opt->isObjectMixinOf;
        for (SefraCommandList *b = *list; b != nullptr; b = b->next) {
            if (b->cmdPtr == obj->id || tcla::cmdObjClientData(b->cmdPtr) == obj) {
                registrationUnlink(list, b);
                commandListFree(b, true);
                break;
            }
        }
    }
}

// removeMixinFromUsers for a class whose command is gone already: its
// registrations are found by record.
void removeMixinRecordFromUsers(SefraClass *cl) {
    auto dropFrom = [cl](SefraCommandList **list) {
        for (SefraCommandList *e = *list; e != nullptr; e = e->next) {
            if (tcla::cmdObjClientData(e->cmdPtr) == cl) {
                registrationUnlink(list, e);
                commandListFree(e, true);
                return true;
            }
        }
        return false;
    };
    for (SefraCommandList *u = cl->opt->isObjectMixinOf; u != nullptr; u = u->next) {
        SefraObject *user = liveObjectOfCommand(u->cmdPtr);
        if (user != nullptr && user->opt != nullptr && dropFrom(&user->opt->mixins)) {
            resetMixinOrder(user);
        }
    }
    for (SefraCommandList *u = cl->opt->isClassMixinOf; u != nullptr; u = u->next) {
        SefraClass *user = classOfToken(u->cmdPtr);
        if (user != nullptr && user->opt != nullptr && dropFrom(&user->opt->instmixins)) {
            resetMixinOrder(&user->object);
        }
    }
}

void freeMixinStack(SefraObject *obj) {
    while (obj->mixinStack != nullptr) {
        SefraMixinStackFrame *next = obj->mixinStack->next;
        sefraFree(obj->mixinStack);
        obj->mixinStack = next;
    }
}

void freeFilterStack(SefraObject *obj, SefraRuntimeState *rst) {
    while (obj->filterStack != nullptr) {
        SefraFilterStackFrame *next = obj->filterStack->next;
        // Filters still running on the destroyed object lose their frame.
        for (SefraCallStackEntry *e = rst != nullptr ? rst->callStackTop : nullptr;
             e != nullptr && e != rst->callStack; e = e->below) {
            if (e->filterStackEntry == obj->filterStack) {
                e->filterStackEntry = nullptr;
            }
        }
        Tcl_DecrRefCount(obj->filterStack->calledProc);
        sefraFree(obj->filterStack);
        obj->filterStack = next;
    }
}

// Writes line to standard error with the global command puts, keeping the
// interpreter's result and error state.
void writeStderr(Tcl_Interp *interp, Tcl_Obj *line) {
    Tcl_InterpState state = Tcl_SaveInterpState(interp, TCL_OK);
    Tcl_Obj *call[3] = {Tcl_NewStringObj("::puts", -1), Tcl_NewStringObj("stderr", -1), line};
    Tcl_IncrRefCount(call[0]);
    Tcl_IncrRefCount(call[1]);
    if (Tcl_EvalObjv(interp, 3, call, TCL_EVAL_GLOBAL) != TCL_OK) {
        writeDiagnosticf(interp, "%s\n", Tcl_GetString(line));
    }
    Tcl_DecrRefCount(call[0]);
    Tcl_DecrRefCount(call[1]);
    Tcl_RestoreInterpState(interp, state);
}

// Reports a failed destroy method on standard error, through the Tcl
// command puts (as a script would): the object's name, then errorCode and
// errorInfo. The interpreter's state, the destroy error included, is kept.
void reportDestroyError(Tcl_Interp *interp, Tcl_Obj *name) {
    Tcl_Obj *line = Tcl_DuplicateObj(name);
    Tcl_IncrRefCount(line);
    Tcl_AppendToObj(line, ": Error in instproc destroy\n\t ", -1);
    Tcl_Obj *code = Tcl_GetVar2Ex(interp, "::errorCode", nullptr, TCL_GLOBAL_ONLY);
    Tcl_Obj *info = Tcl_GetVar2Ex(interp, "::errorInfo", nullptr, TCL_GLOBAL_ONLY);
    if (code != nullptr) {
        Tcl_AppendObjToObj(line, code);
    }
    Tcl_AppendToObj(line, " ", 1);
    if (info != nullptr) {
        Tcl_AppendObjToObj(line, info);
    }
    writeStderr(interp, line);
    Tcl_DecrRefCount(line);
}

}  // namespace

void deleteNamespaceCommands(Tcl_Interp *interp, Tcl_Namespace *ns) {
    tcla::clearNamespaceVars(interp, ns);
    SefraRuntimeState *rst = runtimeState(interp);
    std::vector<Tcl_Command> doomed;
    Tcl_HashSearch search;
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(tcla::nsCommandTable(ns), &search); h != nullptr;
         h = Tcl_NextHashEntry(&search)) {
        Tcl_Command cmd = static_cast<Tcl_Command>(Tcl_GetHashValue(h));
        SefraObject *child = liveObjectOfCommand(cmd);
        if (child == nullptr) {
            doomed.push_back(cmd);
        }
    }
    for (Tcl_Command cmd : doomed) {
        callStackForAll(rst, [cmd](SefraCallStackEntry *e) {
            if (e->cmdPtr == cmd) {
                e->cmdPtr = nullptr;
            }
        });
        Tcl_DeleteCommandFromToken(interp, cmd);
    }
}

// Destroys the objects whose commands are in ns: by their destroy
// methods while the interpreter runs (a failed one still destroys the
// child), by tearing the records down in the hard teardown.
void destroyChildObjects(Tcl_Interp *interp, Tcl_Namespace *ns) {
    SefraRuntimeState *rst = runtimeState(interp);
    Tcl_ForgetImport(interp, ns, "*");
    // Collect names first: destroying a child changes the table.
    std::vector<Tcl_Obj *> names;
    Tcl_HashSearch search;
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(tcla::nsCommandTable(ns), &search); h != nullptr;
         h = Tcl_NextHashEntry(&search)) {
        Tcl_Command cmd = static_cast<Tcl_Command>(Tcl_GetHashValue(h));
        if (tcla::cmdEpoch(cmd) != 0) {
            continue;
        }
        Tcl_Obj *name = Tcl_NewStringObj(ns->fullName, -1);
        Tcl_AppendStringsToObj(
            name, "::", static_cast<const char *>(Tcl_GetHashKey(tcla::nsCommandTable(ns), h)),
            nullptr);
        Tcl_IncrRefCount(name);
        names.push_back(name);
    }
    for (Tcl_Obj *name : names) {
        SefraObject *child = objectOfCommand(Tcl_FindCommand(interp, Tcl_GetString(name), nullptr, 0));
        if (child != nullptr) {
            if (rst->exitHandlerDestroyRound == kExitHardTeardown) {
                if (isClassRecord(child)) {
                    destroyClassRecord(asClass(child));
                } else {
                    destroyObjectRecord(child);
                }
            } else if (child->teardown != nullptr && child->id != nullptr &&
                       !(child->flags & SEFRA_DESTROYED)) {
                // A successful destroy method has destroyed the child.
                RecordHold hold(child);
                if (callDestroyMethod(child, interp, 0) != TCL_OK) {
                    child->flags |= SEFRA_DESTROYED;
                    if (child->teardown != nullptr) {
                        callStackDestroyObject(interp, child);
                    }
                }
            }
        }
        Tcl_DecrRefCount(name);
    }
}

// Empties obj for destruction or recreation: the commands and child
// objects of its namespace, its variables, assertions, non-positional
// arguments and cached orders; without softrecreate also its options
// (mixins, filters, volatile name).
void cleanupObject(Tcl_Interp *interp, SefraObject *obj, bool softrecreate) {
    SefraRuntimeState *rst = runtimeState(interp);
    if (obj->nsPtr != nullptr) {
        deleteNamespaceCommands(interp, obj->nsPtr);
        // Deleting the procs may have deleted the namespace.
        if (obj->nsPtr != nullptr) {
            destroyChildObjects(interp, obj->nsPtr);
        }
    }
    freeObjectVarTable(interp, obj);
    if (obj->opt != nullptr) {
        freeAssertionStore(obj->opt->assertions);
        obj->opt->assertions = nullptr;
        if (!softrecreate) {
            // obj leaves the back references of its mixin classes.
            unlinkObjectBackrefs(obj, obj->opt->mixins, false);
            commandListFree(obj->opt->mixins, true);
            commandListFree(obj->opt->filters, true);
            sefraFree(obj->opt->volatileVarName);
            sefraFree(obj->opt);
            obj->opt = nullptr;
        }
    }
    freeNonposArgsTable(obj->nonposArgsTable);
    obj->nonposArgsTable = nullptr;
    invalidateOrders(obj);
    commandListFree(obj->mixinOrder, false);  // guards are the registrations'
    obj->mixinOrder = nullptr;
    commandListFree(obj->filterOrder, true);
    obj->filterOrder = nullptr;
    obj->orderEpoch++;
    // Only now does the object leave its class: the unset traces and
    // destroy methods run above may have changed the class, and a class
    // destroyed meanwhile (a child object may be the class) must have
    // found the object among its instances and handed it another class.
    if (!softrecreate && obj->cl != nullptr && obj != asObject(rst->theObject) &&
        obj != asObject(rst->theClass)) {
        classRemoveInstance(obj->cl, obj);
    }
}

// The class part of destruction or recreation: cl leaves the orders,
// mixins and filters that depend on it, loses its instprocs and child
// objects, hands its instances to a replacement class (not with
// softrecreate), frees its parameters and options (not with recreate),
// and leaves the hierarchy; its subclasses get the root class when
// they have no superclass left.
void cleanupClass(Tcl_Interp *interp, SefraClass *cl, bool softrecreate, bool recreate) {
    SefraRuntimeState *rst = runtimeState(interp);
    invalidateDependentOrders(cl);
    if (cl->opt != nullptr) {
        // cl leaves the back references of its instmixin classes.
        unlinkObjectBackrefs(&cl->object, cl->opt->instmixins, true);
        commandListFree(cl->opt->instmixins, true);
        cl->opt->instmixins = nullptr;
        commandListFree(cl->opt->instfilters, true);
        cl->opt->instfilters = nullptr;
        if (!recreate) {
            // cl leaves the mixin and instmixin registrations of the objects
            // and classes that use it, with the filters found through it.
            removeFiltersOwnedByMixin(cl);
            if (cl->object.id != nullptr) {
                removeMixinFromUsers(cl->object.id, cl->opt->isObjectMixinOf, false);
                removeMixinFromUsers(cl->object.id, cl->opt->isClassMixinOf, true);
            } else {
                removeMixinRecordFromUsers(cl);
            }
            commandListFree(cl->opt->isObjectMixinOf, true);
            cl->opt->isObjectMixinOf = nullptr;
            commandListFree(cl->opt->isClassMixinOf, true);
            cl->opt->isClassMixinOf = nullptr;
        }
        freeAssertionStore(cl->opt->assertions);
        cl->opt->assertions = nullptr;
    }
    // Filters found on cl go from cl, its subclasses and their instances,
    // whether or not cl has options of its own.
    removeDependentFilters(cl, cl);
    if (cl->nsPtr != nullptr) {
        Tcl_ForgetImport(interp, cl->nsPtr, "*");
        deleteNamespaceCommands(interp, cl->nsPtr);
        destroyChildObjects(interp, cl->nsPtr);
    }
    if (!softrecreate) {
        // The root class has no replacement; only at the end of shutdown
        // does it go, and then its remaining instances lose their class.
        if (cl != rst->theObject || rst->exitHandlerDestroyRound == kExitHardTeardown) {
            SefraClass *replacement = nullptr;
            if (cl != rst->theObject) {
                replacement = isMetaClass(interp, cl) ? rst->theClass : rst->theObject;
                if (replacement == cl) {
                    replacement = rst->theObject;
                }
            }
            // Every remaining instance gets the replacement class, also one
            // whose command is already going: it must not keep a pointer to
            // this class once the class is freed.
            Tcl_HashSearch search;
            for (Tcl_HashEntry *h = Tcl_FirstHashEntry(&cl->instances, &search); h != nullptr;
                 h = Tcl_NextHashEntry(&search)) {
                SefraObject *inst =
                    reinterpret_cast<SefraObject *>(Tcl_GetHashKey(&cl->instances, h));
                if (inst == &cl->object) {
                    continue;
                }
                // The replacement cannot be its own class: a root class
                // gets the root metaclass (at the very end of shutdown the
                // roots are gone already).
                SefraClass *target = replacement;
                if (replacement != nullptr && inst == &replacement->object) {
                    target = rst->theClass != cl ? rst->theClass : nullptr;
                }
                inst->cl = target;
                invalidateOrders(inst);
                if (target != nullptr) {
                    classAddInstance(target, inst);
                }
            }
        } else {
            // The root class goes last, at the end of shutdown: objects that
            // outlive it (they still had children) must not point to it.
            Tcl_HashSearch search;
            for (Tcl_HashEntry *h = Tcl_FirstHashEntry(&cl->instances, &search); h != nullptr;
                 h = Tcl_NextHashEntry(&search)) {
                SefraObject *inst =
                    reinterpret_cast<SefraObject *>(Tcl_GetHashKey(&cl->instances, h));
                if (inst != &cl->object) {
                    inst->cl = nullptr;
                    invalidateOrders(inst);
                }
            }
        }
        classDropInstances(cl);
    }
    freeNonposArgsTable(cl->nonposArgsTable);
    cl->nonposArgsTable = nullptr;
    if (cl->parameters != nullptr) {
        Tcl_DecrRefCount(cl->parameters);
        cl->parameters = nullptr;
    }
    if (cl->opt != nullptr && !recreate) {
        // Destroy methods of the child objects may have registered new
        // instmixins or instfilters after they were freed above.
        unlinkObjectBackrefs(&cl->object, cl->opt->instmixins, true);
        commandListFree(cl->opt->instmixins, true);
        commandListFree(cl->opt->instfilters, true);
        freeAssertionStore(cl->opt->assertions);
        if (cl->opt->parameterClass != nullptr) {
            Tcl_DecrRefCount(cl->opt->parameterClass);
        }
        sefraFree(cl->opt);
        cl->opt = nullptr;
    }
    flushPrecedences(cl);
    while (cl->super != nullptr) {
        unlinkSuperclass(cl, cl->super->cl);
    }
    if (softrecreate) {
        return;
    }
    while (cl->sub != nullptr) {
        SefraClass *sub = cl->sub->cl;
        unlinkSuperclass(sub, cl);
        if (sub->super == nullptr && cl != rst->theObject && rst->theObject != nullptr &&
            !(rst->theObject->object.flags & SEFRA_RELEASED)) {
            linkSuperclass(sub, rst->theObject);
        }
    }
}

// Tears an object record down: calls its destroy method unless it is
// marked destroyed, cleans it up, takes it out of its class and deletes
// its namespace; the record ends released, its name a plain string.
void destroyObjectRecord(SefraObject *obj) {
    if (obj == nullptr || obj->teardown == nullptr || Tcl_InterpDeleted(obj->teardown)) {
        return;
    }
    Tcl_Interp *interp = obj->teardown;
    RecordHold hold(obj);
    if (!(obj->flags & SEFRA_DESTROYED)) {
        callDestroyMethod(obj, interp, 0);
        obj->id = nullptr;  // the command is going away
        if (obj->teardown == nullptr) {
            return;  // the destroy method has torn the record down already
        }
    }
    cleanupObject(interp, obj, false);
    // Out of its class's instances, the object must not point to the
    // class, which may go before this record does.
    obj->cl = nullptr;
    freeMixinStack(obj);
    freeFilterStack(obj, runtimeState(interp));
    obj->teardown = nullptr;
    // Unset traces of the variables deleted above may have given the
    // object new ones; it keeps none once torn down.
    freeObjectVarTable(interp, obj);
    if (obj->nsPtr != nullptr) {
        Tcl_Namespace *ns = obj->nsPtr;
        obj->nsPtr = nullptr;
        deleteOwnedNamespace(interp, ns);
    }
    obj->id = nullptr;
    // Code run above (unset traces) may have given it a class again.
    if (obj->cl != nullptr) {
        classRemoveInstance(obj->cl, obj);
        obj->cl = nullptr;
    }
    obj->flags |= SEFRA_RELEASED;
    detachObjectName(obj);
}

// The same for a class: destroy method, class cleanup, the object part,
// then the hierarchy links and the class namespace.
void destroyClassRecord(SefraClass *cl) {
    SefraObject *obj = &cl->object;
    if (obj->teardown == nullptr || Tcl_InterpDeleted(obj->teardown)) {
        return;
    }
    Tcl_Interp *interp = obj->teardown;
    RecordHold hold(obj);
    if (!(obj->flags & SEFRA_DESTROYED)) {
        callDestroyMethod(obj, interp, 0);
        if (obj->teardown == nullptr) {
            return;
        }
    }
    obj->teardown = nullptr;  // methods sent to the class now are ignored
    cleanupClass(interp, cl, false, false);
    obj->teardown = interp;
    Tcl_Namespace *classNs = cl->nsPtr;
    cl->nsPtr = nullptr;
    destroyObjectRecord(obj);
    // The destroy method run for the object part may have linked the
    // class again; a released class is in no list.
    flushPrecedences(cl);
    while (cl->super != nullptr) {
        unlinkSuperclass(cl, cl->super->cl);
    }
    SefraRuntimeState *rst = runtimeState(interp);
    while (cl->sub != nullptr) {
        SefraClass *sub = cl->sub->cl;
        unlinkSuperclass(sub, cl);
        if (sub->super == nullptr && rst->theObject != nullptr && cl != rst->theObject &&
            !(rst->theObject->object.flags & SEFRA_RELEASED)) {
            linkSuperclass(sub, rst->theObject);
        }
    }
    if (classNs != nullptr) {
        tcla::nsSetClientData(classNs, nullptr);
        deleteOwnedNamespace(interp, classNs);
    }
}

// The delete procedures' teardown while the interpreter is deleted: the
// record gives up everything it owns without running any script, and
// its namespaces are unhooked from it.
void abandonRecord(SefraObject *obj) {
    if (obj->flags & SEFRA_RELEASED) {
        return;
    }
    Tcl_Interp *interp = obj->teardown;
    obj->teardown = nullptr;
    obj->id = nullptr;
    obj->cl = nullptr;
    // Everything the record owns goes with it; the interpreter runs no
    // script now, so unset traces of the variables do nothing.
    if (interp != nullptr) {
        freeObjectVarTable(interp, obj);
    }
    freeNonposArgsTable(obj->nonposArgsTable);
    obj->nonposArgsTable = nullptr;
    // The namespaces outlive the record here: their delete procedures must
    // not find it.
    if (obj->nsPtr != nullptr) {
        tcla::nsSetClientData(obj->nsPtr, nullptr);
        obj->nsPtr = nullptr;
    }
    if (obj->opt != nullptr) {
        freeAssertionStore(obj->opt->assertions);
        commandListFree(obj->opt->mixins, true);
        commandListFree(obj->opt->filters, true);
        sefraFree(obj->opt->volatileVarName);
        sefraFree(obj->opt);
        obj->opt = nullptr;
    }
    commandListFree(obj->mixinOrder, false);
    obj->mixinOrder = nullptr;
    commandListFree(obj->filterOrder, true);
    obj->filterOrder = nullptr;
    obj->orderEpoch++;
    freeMixinStack(obj);
    freeFilterStack(obj, nullptr);  // the interpreter is going: no calls
    if (isClassRecord(obj)) {
        SefraClass *cl = asClass(obj);
        classListFree(cl->super);
        cl->super = nullptr;
        classListFree(cl->sub);
        cl->sub = nullptr;
        classListFree(cl->order);
        cl->order = nullptr;
        classDropInstances(cl);
        if (cl->parameters != nullptr) {
            Tcl_DecrRefCount(cl->parameters);
            cl->parameters = nullptr;
        }
        freeNonposArgsTable(cl->nonposArgsTable);
        cl->nonposArgsTable = nullptr;
        if (cl->opt != nullptr) {
            freeAssertionStore(cl->opt->assertions);
            commandListFree(cl->opt->instmixins, true);
            commandListFree(cl->opt->instfilters, true);
            commandListFree(cl->opt->isObjectMixinOf, true);
            commandListFree(cl->opt->isClassMixinOf, true);
            if (cl->opt->parameterClass != nullptr) {
                Tcl_DecrRefCount(cl->opt->parameterClass);
            }
            sefraFree(cl->opt);
            cl->opt = nullptr;
        }
        if (cl->nsPtr != nullptr) {
            tcla::nsSetClientData(cl->nsPtr, nullptr);
            cl->nsPtr = nullptr;
        }
    }
    obj->flags |= SEFRA_RELEASED;
    detachObjectName(obj);
}

// ---------------------------------------------------------------------
// The destroy protocol.

// Sends "destroy" to obj (flags as for dispatchMethod). A failure is
// reported on standard error; after too many in a row the chain is
// given up with a message.
int callDestroyMethod(SefraObject *obj, Tcl_Interp *interp, int flags) {
    SefraRuntimeState *rst = runtimeState(interp);
    if (rst->exitHandlerDestroyRound == kExitHardTeardown) {
        return TCL_OK;
    }
    if (!rst->callDestroy) {
        obj->flags |= SEFRA_DESTROYED;
        return TCL_ERROR;
    }
    if (obj->flags & SEFRA_DESTROYED) {
        return TCL_OK;
    }
    RecordHold hold(obj);
    Tcl_Obj *name = hold.name();
    Tcl_Obj *call[2] = {name, globalName(rst, kGnDestroy)};
    // A class without destroy (its methods were deleted) must not ask
    // unknown to create an object named "destroy".
    int result = dispatchMethod(obj, interp, 2, call, flags | SEFRA_CM_NO_UNKNOWN);
    if (result == TCL_ERROR) {
        reportDestroyError(interp, name);
        if (++rst->errorCount > kMaxDestroyErrors) {
            // Give up on this chain of failures, with a message instead of
            // calling further destroy methods in it.
            rst->errorCount = 0;
            Tcl_Obj *message = Tcl_NewStringObj(kTooManyDestroyErrors, -1);
            Tcl_IncrRefCount(message);
            writeStderr(interp, message);
            Tcl_SetObjResult(interp, message);
            Tcl_DecrRefCount(message);
        }
    } else if (rst->errorCount > 0) {
        rst->errorCount--;
    }
    return result;
}

// Unsets varName in ns or, depth first, in the first descendant that has
// it; 1 when one was unset, else 0. Writes diagnostics as it goes.
int unsetInAllNamespaces(Tcl_Interp *interp, Tcl_Namespace *ns, const char *varName) {
    writeDiagnosticf(interp, "### unsetInAllNamespaces variable '%s', current namespace '%s'\n",
                     varName, ns != nullptr ? ns->fullName : "NULL");
    if (ns == nullptr) {
        return 0;
    }
    if (tcla::nsHasVar(interp, ns, varName)) {
        Tcl_Obj *script = Tcl_NewStringObj("unset ", -1);
        Tcl_IncrRefCount(script);
        Tcl_AppendStringsToObj(script, ns->fullName, "::", varName, nullptr);
        int result = Tcl_EvalObjEx(interp, script, 0);
        Tcl_DecrRefCount(script);
        if (result == TCL_OK) {
            return 1;
        }
        writeDiagnosticf(interp, "   err = '%s'\n", Tcl_GetStringResult(interp));
    }
    // Children may go while we look: collect them first.
    std::vector<Tcl_Namespace *> children;
    Tcl_HashSearch search;
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(tcla::nsChildTable(ns), &search); h != nullptr;
         h = Tcl_NextHashEntry(&search)) {
        children.push_back(static_cast<Tcl_Namespace *>(Tcl_GetHashValue(h)));
    }
    for (Tcl_Namespace *child : children) {
        int found = unsetInAllNamespaces(interp, child, varName);
        if (found != 0) {
            return found;
        }
    }
    return 0;
}

// The variable is the one that carries the object's trace, in whichever
// active frame holds it: a destroy method's own frame never does, and a
// variable of the same name elsewhere is not the object's. Failing to
// find it does not keep the object alive; the trace left behind checks
// which object it belongs to.
int freeVolatileVariable(Tcl_Interp *interp, SefraObject *obj) {
    obj->flags |= SEFRA_VOLATILE_DETACHED;
    if (obj->opt == nullptr || obj->opt->volatileVarName == nullptr) {
        return TCL_OK;
    }
    int result = TCL_OK;
    if (unsetVolatileVariable(interp, obj, &result)) {
        return result;
    }
    if (obj->opt == nullptr || obj->opt->volatileVarName == nullptr) {
        return TCL_OK;
    }
    // A namespace variable (made at namespace level) outlives its frame.
    Tcl_DString varName;  // the trace frees the record's copy
    Tcl_DStringInit(&varName);
    Tcl_DStringAppend(&varName, obj->opt->volatileVarName, -1);
    if (unsetInAllNamespaces(interp, Tcl_GetCurrentNamespace(interp),
                             Tcl_DStringValue(&varName)) == 0) {
        writeDiagnosticf(interp, "### don't know how to delete variable '%s' of volatile object\n",
                         Tcl_DStringValue(&varName));
    }
    Tcl_DStringFree(&varName);
    return TCL_OK;
}

// "destroy": asks the object's class to "instdestroy" it, with a
// reference that still denotes the record when its name no longer does.
int destroyMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (obj->cl == nullptr) {
        return TCL_OK;  // torn down already
    }
    SefraRuntimeState *rst = runtimeState(interp);
    SefraClass *cl = obj->cl;
    ArgVector call(objc + 2);
    call[0] = cl->object.cmdName;
    call[1] = globalName(rst, kGnInstdestroy);
    // instdestroy resolves its argument; by name that fails while the
    // object's namespace is being deleted, so hand it a reference that
    // denotes the record when the name has lost that meaning: the
    // object's own name value, made such a reference again if a use as a
    // command name changed it.
    rebindObjectName(obj);
    Tcl_Obj *ref = obj->cmdName;
    Tcl_IncrRefCount(ref);
    call[2] = ref;
    for (int i = 1; i < objc; i++) {
        call[i + 2] = objv[i];
    }
    int code = sendStep(interp, &cl->object, objc + 2, call.data(), SEFRA_CM_NO_UNKNOWN);
    Tcl_DecrRefCount(ref);
    return code;
}

// "instdestroy obj": frees obj's volatile variable, marks it destroyed
// and has the call stack delete its command, now or once its running
// methods are over (in shutdown's destroy round it is only marked). The
// root classes go only at shutdown.
int instdestroyMethod(SefraObject *, Tcl_Interp *interp, int, Tcl_Obj *const objv[]) {
    SefraRuntimeState *rst = runtimeState(interp);
    SefraObject *obj = nullptr;
    if (objectFromValue(interp, objv[1], &obj) != TCL_OK || obj == nullptr) {
        return SefraVarErrMsg(interp, "Can't destroy object ", Tcl_GetString(objv[1]),
                              " that does not exist.", nullptr);
    }
    if (rst->exitHandlerDestroyRound == kExitRunning &&
        (obj == asObject(rst->theObject) || obj == asObject(rst->theClass))) {
        // Everything else rests on the root classes until shutdown.
        return SefraVarErrMsg(interp, "Can't destroy the root class ", Tcl_GetString(objv[1]),
                              " before shutdown.", nullptr);
    }
    int result = freeVolatileVariable(interp, obj);
    if (result != TCL_OK) {
        return result;
    }
    obj->flags |= SEFRA_DESTROYED;
    rst->callIsDestroy = 1;
    if (rst->exitHandlerDestroyRound != kExitDestroyRound) {
        callStackDestroyObject(interp, obj);
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// "cleanup": empties the object (and class) for recreation, keeping it
// alive in its class; soft recreation keeps its options and
// registrations.
int cleanupMethod(SefraObject *obj, Tcl_Interp *interp, int, Tcl_Obj *const[]) {
    if (recordGone(obj)) {
        return TCL_OK;  // being torn down
    }
    SefraRuntimeState *rst = runtimeState(interp);
    if (isRootClass(rst, obj)) {
        // Cleaning a root class would delete the methods and the hooks that
        // every object and class rests on, as recreating it would.
        return SefraVarErrMsg(interp, "Can't clean up the root class ",
                              Tcl_GetString(obj->cmdName), nullptr);
    }
    bool wasClass = isClassRecord(obj);
    ObjHold name(obj->cmdName);
    bool softrecreate = (obj->flags & SEFRA_RECREATE) && rst->doSoftrecreate;
    cleanupObject(interp, obj, softrecreate);
    // Code the cleanup runs (unset traces, the destroy methods of child
    // objects) may destroy the object: a record made whole again would be
    // freed while linked.
    if (!recordGone(obj)) {
        obj->teardown = interp;
        if (!softrecreate && obj->cl != nullptr) {
            classAddInstance(obj->cl, obj);
        }
        if (obj->flags & SEFRA_RECREATE) {
            // cleanupObject has freed these; soft recreation keeps the
            // options with their mixin and filter registrations.
            obj->varTable = nullptr;
            obj->nonposArgsTable = nullptr;
            obj->mixinOrder = nullptr;
            obj->filterOrder = nullptr;
            obj->orderEpoch++;
            obj->flags = 0;
        }
        if (wasClass) {
            SefraClass *cl = asClass(obj);
            cleanupClass(interp, cl, softrecreate, true);
            if (!recordGone(obj)) {
                resetClassRecord(interp, cl, cl->nsPtr, softrecreate, true);
            }
        }
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// ---------------------------------------------------------------------
// Exported.

extern "C" {

int SefraDeleteObject(Tcl_Interp *interp, SefraObject *obj) {
    if (obj == nullptr || obj->cmdName == nullptr) {
        return SefraErrMsg(interp, "SefraDeleteObject: no object", TCL_STATIC);
    }
    SefraRuntimeState *rst = runtimeState(interp);
    RecordHold hold(obj);
    Tcl_Obj *call[2] = {hold.name(), globalName(rst, kGnDestroy)};
    return dispatchMethod(obj, interp, 2, call, 0);
}

int SefraDeleteClass(Tcl_Interp *interp, SefraClass *cl) {
    return SefraDeleteObject(interp, asObject(cl));
}

}  // extern "C"

// ---------------------------------------------------------------------
// The delete procedures of object commands.

// The command's reference on the record is given back here, after the
// teardown, so that a record torn down earlier (hard teardown) lives
// until its command is gone.
namespace {

// A command's deletion has no result of its own, but the destroy method
// and the traces it runs set results: the code whose result is pending
// when Tcl deletes the command (a method that deleted the namespace of
// its own object, which Tcl completes as the method returns) keeps it.
class [[nodiscard]] KeepInterpState {
  public:
    explicit KeepInterpState(Tcl_Interp *interp)
        : interp_(interp), state_(interp != nullptr ? Tcl_SaveInterpState(interp, TCL_OK) : nullptr) {}
    ~KeepInterpState() {
        if (state_ != nullptr) {
            (void)Tcl_RestoreInterpState(interp_, state_);
        }
    }
    KeepInterpState(const KeepInterpState &) = delete;
    KeepInterpState &operator=(const KeepInterpState &) = delete;

  private:
    Tcl_Interp *interp_;
    Tcl_InterpState state_;
};

// Whether the teardown of obj (marked destroyed) can run no script and
// so leaves the interpreter's state as it is: no namespace (commands,
// children), no variable that a trace or a link observes. Past a few
// variables the look costs more than keeping the state.
bool teardownRunsNothing(const SefraObject *obj) {
    constexpr int kMaxVarsLookedAt = 10;
    return (obj->flags & SEFRA_DESTROYED) && obj->nsPtr == nullptr &&
           tcla::varTableUnobserved(obj->varTable, kMaxVarsLookedAt);
}

}  // namespace

void objectDeleteProc(ClientData cd) {
    SefraObject *obj = static_cast<SefraObject *>(cd);
    obj->flags |= SEFRA_RECREATE;
    if (obj->teardown != nullptr && teardownRunsNothing(obj)) {
        destroyObjectRecord(obj);
    } else {
        KeepInterpState keep(obj->teardown);
        destroyObjectRecord(obj);
    }
    if (obj->teardown != nullptr) {
        abandonRecord(obj);  // the interpreter is being deleted
    }
    releaseObjectRecord(obj);
}

void classDeleteProc(ClientData cd) {
    SefraClass *cl = static_cast<SefraClass *>(cd);
    cl->object.flags |= SEFRA_RECREATE;
    {
        KeepInterpState keep(cl->object.teardown);
        destroyClassRecord(cl);
    }
    if (cl->object.teardown != nullptr) {
        abandonRecord(&cl->object);
    }
    releaseObjectRecord(&cl->object);
}
