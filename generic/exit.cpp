// exit.cpp --
//
// Objects are found again by name each time they are used during the
// teardown, so one destroyed in the meantime is simply skipped.

#include "exit.h"

#include <cstdio>
#include <initializer_list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "autoname.h"
#include "callstack.h"
#include "selfnext.h"
#include "destroy.h"
#include "dispatch.h"
#include "errorStream.h"
#include "hierarchy.h"
#include "memory.h"
#include "namespaces.h"
#include "objects.h"
#include "records.h"
#include "shadow.h"
#include "tclAdapter.h"

namespace {

SefraObject *objectNamed(Tcl_Interp *interp, const char *name) {
    SefraObject *obj = objectOfCommand(Tcl_FindCommand(interp, name, nullptr, 0));
    return obj;
}

void enterInstances(Tcl_HashTable *names, SefraClass *cl) {
    classForEachInstance(cl, [names](SefraObject *inst) {
        if (inst->cmdName != nullptr) {
            int isNew;
            Tcl_CreateHashEntry(names, Tcl_GetString(inst->cmdName), &isNew);
        }
    });
}

void collectInstances(Tcl_HashTable *names, SefraClass *cl) {
    enterInstances(names, cl);
    for (SefraClassList *l = cl->sub; l != nullptr; l = l->next) {
        collectInstances(names, l->cl);
    }
}

bool objectHasChildren(Tcl_Interp *interp, SefraObject *obj) {
    if (obj->nsPtr == nullptr) {
        return false;
    }
    Tcl_CallFrame frame;
    if (!tcla::pushNamespaceFrame(interp, &frame, obj->nsPtr)) {
        return false;
    }
    bool found = false;
    Tcl_HashSearch search;
    Tcl_HashTable *cmds = tcla::nsCommandTable(obj->nsPtr);
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(cmds, &search); h != nullptr && !found;
         h = Tcl_NextHashEntry(&search)) {
        const char *name = static_cast<const char *>(Tcl_GetHashKey(cmds, h));
        SefraObject *child = objectOfCommand(Tcl_FindCommand(interp, name, nullptr, 0));
        found = child != nullptr;
    }
    tcla::popFrame(interp);
    return found;
}

// Releases one object or class during the hard teardown.
void releaseForTeardown(Tcl_Interp *interp, SefraObject *obj) {
    (void)freeVolatileVariable(interp, obj);  // sets SEFRA_VOLATILE_DETACHED
    if (obj->id != nullptr) {
        Tcl_DeleteCommandFromToken(interp, obj->id);
    }
}

// The hard teardown at the end of shutdown: deletes the procs of every
// object named in names, then releases leaf objects and unused classes
// round by round until none is left to release, then the roots and the
// system's namespaces.
void destroyAllObjects(Tcl_Interp *interp, Tcl_HashTable *names) {
    SefraRuntimeState *rst = runtimeState(interp);
    SefraClass *theClass = rst->theClass;
    SefraClass *theObject = rst->theObject;
    rst->exitHandlerDestroyRound = kExitHardTeardown;

    Tcl_HashSearch search;
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(names, &search); h != nullptr;
         h = Tcl_NextHashEntry(&search)) {
        SefraObject *obj = objectNamed(interp, static_cast<const char *>(Tcl_GetHashKey(names, h)));
        if (obj != nullptr && obj->nsPtr != nullptr) {
            deleteNamespaceCommands(interp, obj->nsPtr);
        }
    }

    for (;;) {
        int released = 0;
        for (Tcl_HashEntry *h = Tcl_FirstHashEntry(names, &search); h != nullptr;) {
            Tcl_HashEntry *next = Tcl_NextHashEntry(&search);
            SefraObject *obj =
                objectNamed(interp, static_cast<const char *>(Tcl_GetHashKey(names, h)));
            if (obj != nullptr && !isClassRecord(obj) && !objectHasChildren(interp, obj)) {
                Tcl_DeleteHashEntry(h);
                releaseForTeardown(interp, obj);
                released++;
            }
            h = next;
        }
        if (released > 0) {
            continue;
        }
        for (Tcl_HashEntry *h = Tcl_FirstHashEntry(names, &search); h != nullptr;) {
            Tcl_HashEntry *next = Tcl_NextHashEntry(&search);
            SefraObject *obj =
                objectNamed(interp, static_cast<const char *>(Tcl_GetHashKey(names, h)));
            if (obj != nullptr && isClassRecord(obj) && !objectHasChildren(interp, obj)) {
                SefraClass *cl = asClass(obj);
                if (cl->instances.numEntries == 0 && cl->sub == nullptr && cl != theClass &&
                    cl != theObject) {
                    Tcl_DeleteHashEntry(h);
                    releaseForTeardown(interp, obj);
                    released++;
                }
            }
            h = next;
        }
        if (released == 0) {
            break;
        }
    }
    rst->callDestroy = 0;

    if (theObject != nullptr && theClass != nullptr) {
        unlinkSuperclass(theClass, theObject);
        classRemoveInstance(theClass, &theClass->object);
        classRemoveInstance(theClass, &theObject->object);
    }
    if (theObject != nullptr && theObject->object.id != nullptr) {
        Tcl_DeleteCommandFromToken(interp, theObject->object.id);
    }
    rst->theObject = nullptr;
    if (theClass != nullptr && theClass->object.id != nullptr) {
        Tcl_DeleteCommandFromToken(interp, theClass->object.id);
    }
    rst->theClass = nullptr;
    // The state's own references, which kept the roots readable however
    // early their commands went.
    if (theObject != nullptr) {
        releaseObjectRecord(&theObject->object);
    }
    if (theClass != nullptr) {
        releaseObjectRecord(&theClass->object);
    }
    // By name: a script may have deleted them (namespace delete ::sefra),
    // and then the pointers of the state are stale.
    for (const char *name : {"::sefra::fakeNS", "::sefra::classes", "::sefra"}) {
        Tcl_Namespace *ns = Tcl_FindNamespace(interp, name, nullptr, TCL_GLOBAL_ONLY);
        if (ns != nullptr) {
            deleteOwnedNamespace(interp, ns);
        }
    }
}

}  // namespace

int finalizeObjects(Tcl_Interp *interp) { return finalizeObjectsWith(interp, true); }

// Shutdown of all objects, once: runs the exit handler (runScripts),
// then the destroy methods of all objects, then of all classes, then
// the hard teardown.
int finalizeObjectsWith(Tcl_Interp *interp, bool runScripts) {
    SefraRuntimeState *rst = runtimeState(interp);
    // Once only: a nested or second finalize finds the teardown under way
    // or done and the roots gone; one inside the exit handler leaves the
    // teardown to the finalize that called the handler.
    if (rst == nullptr || rst->exitHandlerDestroyRound != kExitRunning ||
        rst->theObject == nullptr || rst->inExitHandler) {
        return TCL_OK;
    }
    if (runScripts) {
        SefraObject *root = &rst->theObject->object;
        RecordHold hold(root);
        Tcl_Obj *call[2] = {hold.name(), globalName(rst, kGnExitHandler)};
        rst->inExitHandler = 1;
        int result = dispatchMethod(root, interp, 2, call, SEFRA_CM_NO_UNKNOWN);
        rst->inExitHandler = 0;
        if (result != TCL_OK) {
            writeDiagnosticf(interp,
                             "User defined exit handler contains errors!\n"
                             "Error in line %d: %s\nExecution interrupted.\n",
                             Tcl_GetErrorLine(interp), Tcl_GetStringResult(interp));
        }
        // The handler may have finalized already.
        if (rst->exitHandlerDestroyRound != kExitRunning || rst->theObject == nullptr) {
            return TCL_OK;
        }
    } else {
        rst->callDestroy = 0;  // no destroy method either
    }
    Tcl_HashTable names;
    Tcl_InitHashTable(&names, TCL_STRING_KEYS);
    enterInstances(&names, rst->theObject);
    for (SefraClassList *l = rst->theObject->sub; l != nullptr; l = l->next) {
        collectInstances(&names, l->cl);
    }
    rst->exitHandlerDestroyRound = kExitDestroyRound;
    // Objects first, then classes, so that a destroy method still finds
    // the classes of the objects it talks to. instdestroy only marks now.
    for (bool classes : {false, true}) {
        if (!runScripts) {
            break;
        }
        Tcl_HashSearch search;
        for (Tcl_HashEntry *h = Tcl_FirstHashEntry(&names, &search); h != nullptr;
             h = Tcl_NextHashEntry(&search)) {
            SefraObject *obj =
                objectNamed(interp, static_cast<const char *>(Tcl_GetHashKey(&names, h)));
            if (obj != nullptr && isClassRecord(obj) == classes &&
                !(obj->flags & SEFRA_DESTROYED)) {
                (void)callDestroyMethod(obj, interp, 0);
            }
        }
    }
    destroyAllObjects(interp, &names);
    Tcl_DeleteHashTable(&names);
    return TCL_OK;
}

int finalizeCmd(ClientData, Tcl_Interp *interp, int, Tcl_Obj *const[]) {
    return finalizeObjects(interp);
}

void freeRuntimeState(Tcl_Interp *interp, SefraRuntimeState *rst) {
    if (rst->globalNames != nullptr) {
        for (int i = 0; i < kGlobalNameCount + kPrivateNameCount; i++) {
            Tcl_DecrRefCount(rst->globalNames[i]);
        }
        sefraFree(rst->globalNames);
        rst->globalNames = nullptr;
    }
    if (rst->fakeProc != nullptr) {
        tcla::freeFakeProc(rst->fakeProc);
    }
    if (rst->optionNames != nullptr) {
        Tcl_HashSearch search;
        for (Tcl_HashEntry *h = Tcl_FirstHashEntry(rst->optionNames, &search); h != nullptr;
             h = Tcl_NextHashEntry(&search)) {
            Tcl_DecrRefCount(static_cast<Tcl_Obj *>(Tcl_GetHashValue(h)));
        }
        Tcl_DeleteHashTable(rst->optionNames);
        sefraFree(rst->optionNames);
        rst->optionNames = nullptr;
    }
    autonameCounterFree(&rst->autonameCounter);
    forgetContextCommands(rst);
    Tcl_DeleteAssocData(interp, kStateKey);
    forgetRuntimeState(interp);
    callStackFree(rst);
    sefraFree(rst);
}

namespace {

void collectObjectNames(Tcl_Namespace *ns, std::vector<std::string> *names) {
    Tcl_HashSearch search;
    Tcl_HashTable *cmds = tcla::nsCommandTable(ns);
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(cmds, &search); h != nullptr;
         h = Tcl_NextHashEntry(&search)) {
        if (liveObjectOfCommand(static_cast<Tcl_Command>(Tcl_GetHashValue(h))) != nullptr) {
            std::string name = ns->fullName;
            if (name != "::") {
                name += "::";
            }
            names->push_back(name + static_cast<const char *>(Tcl_GetHashKey(cmds, h)));
        }
    }
    Tcl_HashTable *children = tcla::nsChildTable(ns);
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(children, &search); h != nullptr;
         h = Tcl_NextHashEntry(&search)) {
        collectObjectNames(static_cast<Tcl_Namespace *>(Tcl_GetHashValue(h)), names);
    }
}

}  // namespace

// An interpreter that outlives its cleanup (the process exits while it
// is not deleted) keeps no command of the system: another interpreter's
// exit handler may still call into it, and must then find no command
// rather than one whose state is gone. What the hard teardown left is
// abandoned first, as when Tcl deletes an interpreter (the records may
// refer to classes already released), then deleted by name, since a
// parent takes its children along.
void retireCommands(Tcl_Interp *interp) {
    std::vector<std::string> names;
    collectObjectNames(Tcl_GetGlobalNamespace(interp), &names);
    std::vector<std::string> namespaces;
    for (const std::string &name : names) {
        SefraObject *obj =
            liveObjectOfCommand(Tcl_FindCommand(interp, name.c_str(), nullptr, TCL_GLOBAL_ONLY));
        if (obj != nullptr) {
            if (obj->nsPtr != nullptr) {
                namespaces.push_back(obj->nsPtr->fullName);
            }
            abandonRecord(obj);
        }
    }
    for (const std::string &name : names) {
        Tcl_Command cmd = Tcl_FindCommand(interp, name.c_str(), nullptr, TCL_GLOBAL_ONLY);
        if (liveObjectOfCommand(cmd) != nullptr) {
            Tcl_DeleteCommandFromToken(interp, cmd);
        }
    }
    namespaces.push_back("::sefra");
    for (const std::string &name : namespaces) {
        Tcl_Namespace *ns = Tcl_FindNamespace(interp, name.c_str(), nullptr, TCL_GLOBAL_ONLY);
        if (ns != nullptr) {
            Tcl_DeleteNamespace(ns);
        }
    }
}

// Tcl frames still pushed now belong to C code that called exit and never
// returns; popping them would corrupt Tcl's stack, so they are left.
void exitCleanup(Tcl_Interp *interp) {
    SefraRuntimeState *rst = runtimeState(interp);
    if (rst == nullptr) {
        return;
    }
    Tcl_DontCallWhenDeleted(interp, interpDeletedProc, rst);
    if (Tcl_InterpDeleted(interp)) {
        // Deleted, and kept by a caller's Tcl_Preserve until after the
        // exit: no script may run in it any more, so no exit handler and no
        // destroy method. Its objects go with its namespaces when Tcl
        // completes the deletion.
        rst->exitHandlerDestroyRound = kExitHardTeardown;
        rst->callDestroy = 0;
    } else if (rst->exitHandlerDestroyRound == kExitRunning) {
        // Methods suspended in coroutines are unwound first, as if their
        // coroutines were deleted, so that objects go with no call pending.
        // A safe interpreter runs no script at exit: untrusted code must
        // not hold up or take part in the process's exit. Its objects get
        // the hard teardown only.
        if (!rst->safe) {
            callStackEndSuspended(interp, rst);
        }
        finalizeObjectsWith(interp, !rst->safe);
    }
    callStackEmpty(interp, rst);
    SefraShadowTclCommands(interp, 0);
    if (!Tcl_InterpDeleted(interp)) {
        retireCommands(interp);
    }
    freeRuntimeState(interp, rst);
}

// Tcl has torn down the namespaces, and with them every object (a deleted
// interpreter runs no destroy method), and now deletes the associated
// data, the state's entry included. The entry is made again for the
// release, which finds the state through it; Tcl deletes whatever data
// its callbacks add.
void interpDeletedProc(ClientData cd, Tcl_Interp *interp) {
    SefraRuntimeState *rst = static_cast<SefraRuntimeState *>(cd);
    unregisterExitHandlers(interp);
    forgetRuntimeState(interp);
    Tcl_SetAssocData(interp, kStateKey, nullptr, rst);
    rst->exitHandlerDestroyRound = kExitHardTeardown;
    rst->callDestroy = 0;
    callStackEmpty(interp, rst);
    SefraShadowTclCommands(interp, 0);
    // The state's own references on the roots, whose commands are gone.
    for (SefraClass *root : {rst->theObject, rst->theClass}) {
        if (root != nullptr) {
            releaseObjectRecord(&root->object);
        }
    }
    rst->theObject = nullptr;
    rst->theClass = nullptr;
    freeRuntimeState(interp, rst);
}

namespace {

// The interpreters that have exit handlers, each with its thread. Tcl may
// run the process exit handler in any thread, while other threads still
// use their interpreters; it must not touch one of theirs, not even to
// read its state, so it asks this table under the lock. Process-wide and
// never freed: a thread may still be leaving while the process exits.
std::mutex exitTableMutex;
std::unordered_map<Tcl_Interp *, Tcl_ThreadId> *exitTable = nullptr;  // strong

void forgetExitHandlers(Tcl_Interp *interp) {
    exitTableMutex.lock();
    if (exitTable != nullptr) {
        exitTable->erase(interp);
    }
    exitTableMutex.unlock();
}

}  // namespace

void registerExitHandlers(Tcl_Interp *interp) {
    exitTableMutex.lock();
    if (exitTable == nullptr) {
        exitTable = new std::unordered_map<Tcl_Interp *, Tcl_ThreadId>();
    }
    (*exitTable)[interp] = Tcl_GetCurrentThread();
    exitTableMutex.unlock();
    Tcl_CreateThreadExitHandler(threadExitHandler, interp);
    Tcl_CreateExitHandler(processExitHandler, interp);
}

void unregisterExitHandlers(Tcl_Interp *interp) {
    Tcl_DeleteExitHandler(processExitHandler, interp);
    Tcl_DeleteThreadExitHandler(threadExitHandler, interp);
    forgetExitHandlers(interp);
}

// An interpreter of another thread is left to that thread's own exit
// handler (it cannot be used from here).
void processExitHandler(ClientData cd) {
    Tcl_Interp *interp = static_cast<Tcl_Interp *>(cd);
    bool own = false;
    exitTableMutex.lock();
    if (exitTable != nullptr) {
        auto it = exitTable->find(interp);
        if (it != exitTable->end() && it->second == Tcl_GetCurrentThread()) {
            own = true;
            exitTable->erase(it);
        }
    }
    exitTableMutex.unlock();
    if (!own) {
        return;
    }
    Tcl_DeleteThreadExitHandler(threadExitHandler, cd);
    exitCleanup(interp);
}

void threadExitHandler(ClientData cd) {
    Tcl_Interp *interp = static_cast<Tcl_Interp *>(cd);
    Tcl_DeleteExitHandler(processExitHandler, cd);
    forgetExitHandlers(interp);
    exitCleanup(interp);
}

void sefraNsEarlyDeleteProc(ClientData cd) {
    Tcl_Interp *interp = static_cast<Tcl_Interp *>(cd);
    SefraRuntimeState *rst = runtimeState(interp);
    if (rst == nullptr) {
        return;
    }
    // Without ::sefra no object can work: a script that deletes it stops
    // the system as ::sefra::finalize does, in order and while the
    // namespace is still whole. The interpreter's own deletion is left to
    // the exit handlers.
    if (!Tcl_InterpDeleted(interp) && rst->exitHandlerDestroyRound == kExitRunning) {
        (void)finalizeObjects(interp);
    }
    rst->sefraNs = nullptr;
}

void classesNsEarlyDeleteProc(ClientData cd) {
    SefraRuntimeState *rst = runtimeState(static_cast<Tcl_Interp *>(cd));
    if (rst != nullptr) {
        rst->classesNs = nullptr;  // made again for the next class
    }
}
