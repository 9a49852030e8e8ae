// init.cpp --
//
// Start-up: the per-interpreter state, the namespaces, the root classes,
// the native methods and utility commands, and the bootstrap scripts.

#include <cstdio>
#include <cstring>

#include "alias.h"
#include "autoname.h"
#include "bootstrap.h"
#include "callstack.h"
#include "create.h"
#include "destroy.h"
#include "diagnostics.h"
#include "dispatch.h"
#include "exit.h"
#include "hooks.h"
#include "library.h"
#include "memory.h"
#include "methodtable.h"
#include "namespaces.h"
#include "nonpos.h"
#include "nscopy.h"
#include "objects.h"
#include "procs.h"
#include "relations.h"
#include "selfnext.h"
#include "shadow.h"
#include "stackguard.h"
#include "steps.h"
#include "stubTable.h"
#include "tclAdapter.h"
#include "utility.h"
#include "vars.h"

// What the lower layers call up through.
const SefraHooks sefraHooks = {dispatchMethod, objectNRCmdProc, freeMethodCache,
                               freeStepCache, destroyChildObjects, nativeDirectSteps};

const char *const privateNameTexts[kPrivateNameCount] = {"__defaults", "__initcmds",
                                                         "::sefra::initProcNS"};

const char *const globalNameTexts[kGlobalNameCount] = {
    "",
    "unknown",
    "create",
    "destroy",
    "instdestroy",
    "alloc",
    "init",
    "instvar",
    "interp",
    "__autonames",
    "0",
    "1",
    "move",
    "self",
    "class",
    "recreate",
    "self class",
    "self proc",
    "::sefra::Class::Parameter",
    "searchDefaults",
    "__exitHandler",
    "::sefra::NonposArgs",
    "::sefra::nonposArgs",
    "cleanup",
    "configure",
    "filter",
    "instfilter",
    "instproc",
    "proc",
    "instforward",
    "forward",
    "instcmd",
    "cmd",
    "instparametercmd",
    "parametercmd",
    "mkGetterSetter",
    "format",
    "__#",
    "-guard",
    "defaultmethod",
    "__unknown",
    "args",
    "split",
    ",",
    "expr",
    "info",
    "rename",
    "subst",
};

// Every method call needs the state, and an assoc-data lookup hashes its
// key string; remember the last interpreter seen by this thread instead.
// Initial-exec TLS is a plain segment-relative load; the two words fit the
// static TLS that the dynamic loader keeps for loaded libraries.
__attribute__((tls_model("initial-exec"))) thread_local Tcl_Interp *cachedInterp = nullptr;
__attribute__((tls_model("initial-exec"))) thread_local SefraRuntimeState *cachedState = nullptr;

SefraRuntimeState *runtimeStateLookup(Tcl_Interp *interp) {
    SefraRuntimeState *rst =
        static_cast<SefraRuntimeState *>(Tcl_GetAssocData(interp, kStateKey, nullptr));
    if (rst != nullptr) {
        cachedInterp = interp;
        cachedState = rst;
        callStackSync(rst);
    }
    return rst;
}

void forgetRuntimeState(Tcl_Interp *interp) {
    if (cachedInterp == interp) {
        cachedInterp = nullptr;
        cachedState = nullptr;
    }
}

namespace {

struct CommandSpec {
    const char *name;
    Tcl_ObjCmdProc *proc;
    Tcl_ObjCmdProc *nreProc;  // for commands that run methods on the NR engine
    bool unsafe;              // left out of safe interpreters
};

// The utility commands of ::sefra, in creation order.
const CommandSpec utilityCommands[] = {
    {"my", myCmd, myNRCmd},
    {"next", SefraNextObjCmd, nextNRCmd},
    {"self", selfCmd},
    {"alias", aliasCmd},
    {"configure", configureCmd},
    {"deprecated", deprecatedCmd},
    {"finalize", finalizeCmd},
    {"interpretNonpositionalArgs", interpretNonposArgsCmd},
    // Evaluates in, and loads the library into, another interpreter.
    {"interp", interpCmd, nullptr, true},
    {"namespace_copyvars", namespaceCopyVarsCmd},
    {"namespace_copycmds", namespaceCopyCmdsCmd},
    {"__qualify", qualifyCmd},
    {"__library", libraryCmd},
    {"__aliasinfo", aliasInfoCmd},
    {"setinstvar", setinstvarCommand},
    {"setrelation", SefraSetRelationCmd},
    // Dumps Tcl's and the system's stacks, with addresses, to the
    // process's standard error.
    {"trace", Sefra_TraceObjCmd, nullptr, true},
    {nullptr, nullptr},
};

void registerCommands(Tcl_Interp *interp, const char *prefix, const CommandSpec *specs, bool safe) {
    for (const CommandSpec *s = specs; s->name != nullptr; s++) {
        if (safe && s->unsafe) {
            continue;
        }
        Tcl_DString ds;
        Tcl_DStringInit(&ds);
        Tcl_DStringAppend(&ds, prefix, -1);
        Tcl_DStringAppend(&ds, s->name, -1);
        if (s->nreProc != nullptr) {
            Tcl_NRCreateCommand(interp, Tcl_DStringValue(&ds), s->proc, s->nreProc, nullptr,
                                nullptr);
        } else {
            Tcl_CreateObjCommand(interp, Tcl_DStringValue(&ds), s->proc, nullptr, nullptr);
        }
        Tcl_DStringFree(&ds);
    }
}

SefraClass *createRootClass(Tcl_Interp *interp, const char *name, SefraClass *cl) {
    SefraObject *obj = allocObjectRecord(interp, name, cl, true);
    return obj != nullptr ? asClass(obj) : nullptr;
}

void linkRoots(SefraRuntimeState *rst) {
    SefraClass *theObject = rst->theObject;
    SefraClass *theClass = rst->theClass;
    int isNew;
    theObject->object.cl = theClass;
    Tcl_CreateHashEntry(&theClass->instances, reinterpret_cast<char *>(theObject), &isNew);
    theClass->object.cl = theClass;
    Tcl_CreateHashEntry(&theClass->instances, reinterpret_cast<char *>(theClass), &isNew);
    classListAdd(&theClass->super, theObject);
    classListAdd(&theObject->sub, theClass);
}

// Makes the native methods registered in ns methods of cl, in the order
// in which "info commands" lists them (that of the namespace's table): the
// class's method table then fills as it would by aliasing each in a loop
// over that list, and lists its methods in the same order.
int aliasNativeMethods(Tcl_Interp *interp, Tcl_Namespace *ns, SefraClass *cl) {
    Tcl_HashTable *table = tcla::nsCommandTable(ns);
    Tcl_HashSearch search;
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(table, &search); h != nullptr;
         h = Tcl_NextHashEntry(&search)) {
        Tcl_Command cmd = static_cast<Tcl_Command>(Tcl_GetHashValue(h));
        const char *name = static_cast<const char *>(Tcl_GetHashKey(table, h));
        if (addClassMethod(interp, cl, name, tcla::cmdObjProc(cmd), tcla::cmdObjClientData(cmd),
                           nullptr) == nullptr) {
            return TCL_ERROR;
        }
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// Undoes start-up when the roots could not be made (a panic returned).
int failRoots(Tcl_Interp *interp, SefraRuntimeState *rst) {
    rst->callDestroy = 0;
    unregisterExitHandlers(interp);
    Tcl_DontCallWhenDeleted(interp, interpDeletedProc, rst);
    if (rst->theClass != nullptr) {
        destroyClassRecord(rst->theClass);
    }
    if (rst->theObject != nullptr) {
        destroyClassRecord(rst->theObject);
    }
    freeRuntimeState(interp, rst);
    Tcl_SetObjResult(interp, Tcl_NewStringObj("Object/Class failed", -1));
    return TCL_ERROR;
}

// The stubs table goes with the package, for Sefra_InitStubs.
int providePackage(Tcl_Interp *interp) {
    return Tcl_PkgProvideEx(interp, "Sefra", SEFRA_PACKAGE_VERSION, sefraStubTable());
}

// Start-up for a trusted or a safe interpreter.
int initInterp(Tcl_Interp *interp, bool safe) {
    // The library reads Tcl 8.6's private layouts, so no other minor
    // version may load it.
    if (Tcl_InitStubs(interp, "8.6", 0) == nullptr) {
        return TCL_ERROR;
    }
    int major, minor;
    Tcl_GetVersion(&major, &minor, nullptr, nullptr);
    if (major != 8 || minor != 6) {
        char buffer[96];
        std::snprintf(buffer, sizeof buffer,
                      "Sefra %s needs Tcl 8.6, but this interpreter runs Tcl %d.%d",
                      SEFRA_PACKAGE_VERSION, major, minor);
        Tcl_SetObjResult(interp, Tcl_NewStringObj(buffer, -1));
        return TCL_ERROR;
    }
    if (runtimeState(interp) != nullptr) {
        // Loaded twice into one interpreter: the first load's state stands.
        return providePackage(interp);
    }
    tcla::verifyNameHash();
    // Only Tcl 8.6 loads, so the variable layout is Tcl 8.5's, the one
    // tclAdapter is built for; there is nothing to select.

    SefraRuntimeState *rst = sefraNew<SefraRuntimeState>();
    callStackInit(interp, rst);
    Tcl_SetAssocData(interp, kStateKey, nullptr, rst);
    rst->doFilters = 1;
    rst->callDestroy = 1;
    // Both belong to the system (no object adopts them), and the state
    // hears of their deletion by a script.
    rst->sefraNs = Tcl_CreateNamespace(interp, "::sefra", interp, nullptr);
    tcla::nsSetEarlyDeleteProc(rst->sefraNs, sefraNsEarlyDeleteProc);
    // The delete procedure makes the namespace the system's (no object can
    // adopt it) and tells the state when a script deletes it.
    rst->fakeNs = Tcl_CreateNamespace(interp, "::sefra::fakeNS", interp, fakeNsDeleteProc);
    rst->fakeProc = tcla::newFakeProc(interp, rst->fakeNs);
    rst->classesNs = requireClassesNamespace(interp, rst);
    rst->objInterpProc = tcla::objInterpProc();
    rst->exitHandlerDestroyRound = kExitRunning;
    rst->stackLimit = stackGuardLimit();
    rst->safe = safe ? 1 : 0;

    Tcl_RegisterObjType(&sefraObjectType);

    // The exit handlers clean up an interpreter that lives until the exit;
    // one deleted before releases its state when Tcl deletes it, and takes
    // the handlers away.
    registerExitHandlers(interp);
    Tcl_CallWhenDeleted(interp, interpDeletedProc, rst);

    autonameCounterInit(&rst->autonameCounter);

    rst->globalNames = sefraNewArray<Tcl_Obj *>(kGlobalNameCount + kPrivateNameCount);
    for (int i = 0; i < kGlobalNameCount + kPrivateNameCount; i++) {
        rst->globalNames[i] = Tcl_NewStringObj(
            i < kGlobalNameCount ? globalNameTexts[i] : privateNameTexts[i - kGlobalNameCount], -1);
        Tcl_IncrRefCount(rst->globalNames[i]);
    }

    rst->theObject = createRootClass(interp, "::sefra::Object", nullptr);
    if (rst->theObject == nullptr) {
        Tcl_Panic("Cannot create ::sefra::Object");
    }
    rst->theClass = createRootClass(interp, "::sefra::Class", nullptr);
    if (rst->theClass == nullptr) {
        Tcl_Panic("Cannot create ::sefra::Class");
    }
    Tcl_Export(interp, rst->sefraNs, "Object", 0);
    Tcl_Export(interp, rst->sefraNs, "Class", 0);
    if (rst->theObject == nullptr || rst->theClass == nullptr) {
        return failRoots(interp, rst);
    }
    linkRoots(rst);
    // Everything refers to the roots; the state keeps their records until
    // shutdown, even if a script deletes their commands (namespace delete).
    rst->theObject->object.refCount++;
    rst->theClass->object.refCount++;

    Tcl_Namespace *objectMethodNs =
        Tcl_CreateNamespace(interp, "::sefra::Object::instcmd", nullptr, nullptr);
    registerNativeMethods(interp, MethodSet::kObject);
    Tcl_Namespace *classMethodNs =
        Tcl_CreateNamespace(interp, "::sefra::Class::instcmd", nullptr, nullptr);
    registerNativeMethods(interp, MethodSet::kClass);

    int result = SefraShadowTclCommands(interp, 1);
    if (result != TCL_OK) {
        return result;
    }

    registerCommands(interp, "::sefra::", utilityCommands, safe);
    rememberContextCommands(interp, rst);
    Tcl_Export(interp, rst->sefraNs, "self", 0);
    Tcl_Export(interp, rst->sefraNs, "next", 0);
    Tcl_Export(interp, rst->sefraNs, "my", 0);

    // Their parent ::sefra exists, so the creation cannot fail in practice;
    // without them type checks fail with an unknown-method message.
    if (SefraObject *checkers = allocObjectRecord(
            interp, Tcl_GetString(globalName(rst, kGnNonposArgsClass)), rst->theClass, true);
        checkers != nullptr && asClass(checkers)->nsPtr != nullptr) {
        defineNonposCheckers(interp, asClass(checkers));
        (void)allocObjectRecord(interp, Tcl_GetString(globalName(rst, kGnNonposArgsObject)),
                                asClass(checkers), false);
    }
    // The parameter class; its "searchDefaults" is a per-object method.
    SefraObject *parameterClass =
        allocObjectRecord(interp, "::sefra::Class::Parameter", rst->theClass, true);
    if (parameterClass != nullptr && requireObjNamespace(interp, parameterClass) == TCL_OK) {
        registerNativeMethods(interp, MethodSet::kParameterClass);
    }

    if (objectMethodNs == nullptr || classMethodNs == nullptr ||
        aliasNativeMethods(interp, objectMethodNs, rst->theObject) != TCL_OK ||
        aliasNativeMethods(interp, classMethodNs, rst->theClass) != TCL_OK) {
        return TCL_ERROR;
    }

    Tcl_SetVar(interp, "::sefra::version", SEFRA_VERSION, TCL_GLOBAL_ONLY);
    Tcl_SetVar(interp, "::sefra::patchlevel", SEFRA_PATCHLEVEL, TCL_GLOBAL_ONLY);

    if (evalLibraryScripts(interp, sefraBootstrapScripts) != TCL_OK) {
        // The load fails with the script's own message.
        Tcl_Obj *message = Tcl_GetObjResult(interp);
        Tcl_IncrRefCount(message);
        Tcl_EvalEx(interp, "puts stderr \"Error in predefined code\n\t $::errorInfo\"", -1, 0);
        Tcl_SetObjResult(interp, message);
        Tcl_DecrRefCount(message);
        return TCL_ERROR;
    }
    // A safe interpreter's methods that would write files or change the
    // exit handling refuse.
    if (safe && evalLibraryScripts(interp, sefraSafeScripts) != TCL_OK) {
        return TCL_ERROR;
    }

    providePackage(interp);
    Tcl_ResetResult(interp);
    Tcl_SetObjResult(interp, Tcl_NewIntObj(1));
    return TCL_OK;
}

}  // namespace

// A safe interpreter gets the safe start-up whichever entry point the
// host calls.
extern "C" int Sefra_Init(Tcl_Interp *interp) {
    if (Tcl_InitStubs(interp, "8.6", 0) == nullptr) {
        return TCL_ERROR;
    }
    return initInterp(interp, Tcl_IsSafe(interp) != 0);
}

extern "C" int Sefra_SafeInit(Tcl_Interp *interp) { return initInterp(interp, true); }
