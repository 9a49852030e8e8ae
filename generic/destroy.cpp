// destroy.cpp --
//
// Releasing records. A record outlives its command while Tcl values still
// refer to it; it is freed when the last of them lets go.

#include "destroy.h"

#include <vector>

#include "callstack.h"
#include "hierarchy.h"
#include "memory.h"
#include "namespaces.h"
#include "objects.h"
#include "records.h"
#include "tclAdapter.h"
#include "vars.h"

static void freeMixinStack(SefraObject *obj) {
    while (obj->mixinStack != nullptr) {
        SefraMixinStackFrame *next = obj->mixinStack->next;
        sefraFree(obj->mixinStack);
        obj->mixinStack = next;
    }
}

static void freeFilterStack(SefraObject *obj) {
    while (obj->filterStack != nullptr) {
        SefraFilterStackFrame *next = obj->filterStack->next;
        Tcl_DecrRefCount(obj->filterStack->calledProc);
        sefraFree(obj->filterStack);
        obj->filterStack = next;
    }
}

static void freeCommandList(SefraCommandList *list) {
    while (list != nullptr) {
        SefraCommandList *next = list->next;
        tcla::cmdRelease(list->cmdPtr);
        sefraFree(list);
        list = next;
    }
}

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
        for (SefraCallStackEntry *e = rst->callStackTop; e > rst->callStack; e--) {
            if (e->cmdPtr == cmd) {
                e->cmdPtr = nullptr;
            }
        }
        Tcl_DeleteCommandFromToken(interp, cmd);
    }
}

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
                // GAP(destroy): the child's destroy method runs first; only
                // when it fails is the child marked and destroyed here.
                child->flags |= SEFRA_DESTROYED;
                callStackDestroyObject(interp, child);
            }
        }
        Tcl_DecrRefCount(name);
    }
}

void cleanupObject(Tcl_Interp *interp, SefraObject *obj, bool softrecreate) {
    SefraRuntimeState *rst = runtimeState(interp);
    if (!softrecreate && obj->cl != nullptr && obj != asObject(rst->theObject) &&
        obj != asObject(rst->theClass)) {
        Tcl_HashEntry *h = Tcl_FindHashEntry(&obj->cl->instances, reinterpret_cast<char *>(obj));
        if (h != nullptr) {
            Tcl_DeleteHashEntry(h);
        }
    }
    if (obj->nsPtr != nullptr) {
        deleteNamespaceCommands(interp, obj->nsPtr);
        destroyChildObjects(interp, obj->nsPtr);
    }
    freeObjectVarTable(interp, obj);
    if (obj->opt != nullptr) {
        // GAP(assertions): the assertion store is released here.
        if (!softrecreate) {
            // GAP(mixins): back references of per-object mixins go here.
            freeCommandList(obj->opt->mixins);
            freeCommandList(obj->opt->filters);
            sefraFree(obj->opt->volatileVarName);
            sefraFree(obj->opt);
            obj->opt = nullptr;
        }
    }
    // GAP(nonpos): the non-positional argument table is freed here.
    obj->flags &= static_cast<uint16_t>(~(kMixinOrderBits | kFilterOrderBits));
    freeCommandList(obj->mixinOrder);
    obj->mixinOrder = nullptr;
    freeCommandList(obj->filterOrder);
    obj->filterOrder = nullptr;
}

void cleanupClass(Tcl_Interp *interp, SefraClass *cl, bool softrecreate, bool recreate) {
    SefraRuntimeState *rst = runtimeState(interp);
    // GAP(mixins, filters): orders of dependents are invalidated and the
    // class's registrations and back references released here.
    if (cl->opt != nullptr) {
        freeCommandList(cl->opt->instmixins);
        cl->opt->instmixins = nullptr;
        freeCommandList(cl->opt->instfilters);
        cl->opt->instfilters = nullptr;
        if (!recreate) {
            freeCommandList(cl->opt->isObjectMixinOf);
            cl->opt->isObjectMixinOf = nullptr;
            freeCommandList(cl->opt->isClassMixinOf);
            cl->opt->isClassMixinOf = nullptr;
        }
    }
    if (cl->nsPtr != nullptr) {
        Tcl_ForgetImport(interp, cl->nsPtr, "*");
        deleteNamespaceCommands(interp, cl->nsPtr);
        destroyChildObjects(interp, cl->nsPtr);
    }
    if (!softrecreate) {
        if (cl != rst->theObject) {
            SefraClass *replacement = isMetaClass(interp, cl) ? rst->theClass : rst->theObject;
            if (replacement == cl) {
                replacement = rst->theObject;
            }
            Tcl_HashSearch search;
            for (Tcl_HashEntry *h = Tcl_FirstHashEntry(&cl->instances, &search); h != nullptr;
                 h = Tcl_NextHashEntry(&search)) {
                SefraObject *inst =
                    reinterpret_cast<SefraObject *>(Tcl_GetHashKey(&cl->instances, h));
                if (inst == &cl->object || inst->id == nullptr || inst == &replacement->object) {
                    continue;
                }
                inst->cl = replacement;
                int isNew;
                Tcl_CreateHashEntry(&replacement->instances, reinterpret_cast<char *>(inst),
                                    &isNew);
            }
        }
        Tcl_DeleteHashTable(&cl->instances);
    }
    // GAP(nonpos): the non-positional argument table is freed here.
    if (cl->parameters != nullptr) {
        Tcl_DecrRefCount(cl->parameters);
        cl->parameters = nullptr;
    }
    if (cl->opt != nullptr && !recreate) {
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
        if (sub->super == nullptr && cl != rst->theObject && rst->theObject != nullptr) {
            linkSuperclass(sub, rst->theObject);
        }
    }
}

void destroyObjectRecord(SefraObject *obj) {
    if (obj == nullptr || obj->teardown == nullptr || Tcl_InterpDeleted(obj->teardown)) {
        return;
    }
    Tcl_Interp *interp = obj->teardown;
    if (!(obj->flags & SEFRA_DESTROYED)) {
        // GAP(destroy): callDestroyMethod runs the destroy method here.
        obj->id = nullptr;
    }
    cleanupObject(interp, obj, false);
    freeMixinStack(obj);
    freeFilterStack(obj);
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
    obj->flags |= SEFRA_RELEASED;
    Tcl_Obj *cmdName = obj->cmdName;
    obj->cmdName = nullptr;
    // The last reference to cmdName also gives back its reference on the
    // record, so keep the record alive until we are done with it.
    obj->refCount++;
    Tcl_DecrRefCount(cmdName);
    releaseObjectRecord(obj);  // the reference taken above
    releaseObjectRecord(obj);  // the command's reference
}

void destroyClassRecord(SefraClass *cl) {
    SefraObject *obj = &cl->object;
    if (obj->teardown == nullptr || Tcl_InterpDeleted(obj->teardown)) {
        return;
    }
    Tcl_Interp *interp = obj->teardown;
    // GAP(destroy): callDestroyMethod runs the destroy method here.
    obj->teardown = nullptr;
    cleanupClass(interp, cl, false, false);
    obj->teardown = interp;
    Tcl_Namespace *classNs = cl->nsPtr;
    cl->nsPtr = nullptr;
    // The record may be freed by the object release; nothing of cl is
    // read after it.
    destroyObjectRecord(obj);
    if (classNs != nullptr) {
        tcla::nsSetClientData(classNs, nullptr);
        deleteOwnedNamespace(interp, classNs);
    }
}
