/*
 * sefraDecls.h --
 *
 *	The stubs table of the Sefra C interface. The library hands its table
 *	to Tcl_PkgProvideEx; an extension compiled with USE_SEFRA_STUBS calls
 *	Sefra_InitStubs, which fetches the table through Tcl_PkgRequireEx, and
 *	every call of an exported function then goes through the table. Such
 *	an extension links libsefrastub.a and the Tcl stub library only, so it
 *	does not depend on the file name or directory of the Sefra library.
 *
 *	Included by sefra.h; do not include it on its own. New entries are
 *	only ever appended, so that extensions built against an older table
 *	keep working.
 */

#ifndef SEFRA_DECLS_H
#define SEFRA_DECLS_H

#ifdef __cplusplus
extern "C" {
#endif

/* Identifies a Sefra stubs table (and tells it from other client data). */
#define SEFRA_STUBS_MAGIC 0x5EF7A166

typedef struct SefraStubs {
    int magic;
    void *hooks; /* reserved for later tables; NULL */
    SefraClass *(*sefraIsClass)(Tcl_Interp *interp, ClientData cd);
    SefraObject *(*sefraGetObject)(Tcl_Interp *interp, const char *name);
    SefraClass *(*sefraGetClass)(Tcl_Interp *interp, const char *name);
    int (*sefraCreateObject)(Tcl_Interp *interp, Tcl_Obj *name, SefraClass *cl);
    int (*sefraCreateClass)(Tcl_Interp *interp, Tcl_Obj *name, SefraClass *cl);
    int (*sefraDeleteObject)(Tcl_Interp *interp, SefraObject *obj);
    int (*sefraDeleteClass)(Tcl_Interp *interp, SefraClass *cl);
    void (*sefraAddPMethod)(Tcl_Interp *interp, SefraObject *obj, const char *nm,
                            Tcl_ObjCmdProc *proc, ClientData cd, Tcl_CmdDeleteProc *dp);
    void (*sefraAddIMethod)(Tcl_Interp *interp, SefraClass *cl, const char *nm,
                            Tcl_ObjCmdProc *proc, ClientData cd, Tcl_CmdDeleteProc *dp);
    void (*sefraRemovePMethod)(Tcl_Interp *interp, SefraObject *obj, const char *nm);
    void (*sefraRemoveIMethod)(Tcl_Interp *interp, SefraClass *cl, const char *nm);
    int (*sefraCallMethodWithArgs)(ClientData cd, Tcl_Interp *interp, Tcl_Obj *method, Tcl_Obj *arg,
                                   int objc, Tcl_Obj *const objv[], int flags);
    int (*sefraNextObjCmd)(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
    Tcl_Obj *(*sefraOSetInstVar2)(SefraObject *obj, Tcl_Interp *interp, Tcl_Obj *name1,
                                  Tcl_Obj *name2, Tcl_Obj *value, int flags);
    Tcl_Obj *(*sefraOSetInstVar)(SefraObject *obj, Tcl_Interp *interp, Tcl_Obj *name,
                                 Tcl_Obj *value, int flags);
    Tcl_Obj *(*sefraOGetInstVar2)(SefraObject *obj, Tcl_Interp *interp, Tcl_Obj *name1,
                                  Tcl_Obj *name2, int flags);
    Tcl_Obj *(*sefraOGetInstVar)(SefraObject *obj, Tcl_Interp *interp, Tcl_Obj *name, int flags);
    int (*sefraUnsetInstVar2)(SefraObject *obj, Tcl_Interp *interp, const char *name1,
                              const char *name2, int flags);
    int (*sefraInstVar)(SefraObject *obj, Tcl_Interp *interp, const char *name,
                        const char *destName);
    void (*sefraRequireObjNamespace)(Tcl_Interp *interp, SefraObject *obj);
    void (*sefraSetObjClientData)(SefraObject *obj, ClientData data);
    ClientData (*sefraGetObjClientData)(SefraObject *obj);
    void (*sefraSetClassClientData)(SefraClass *cl, ClientData data);
    ClientData (*sefraGetClassClientData)(SefraClass *cl);
    int (*sefraStackDump)(Tcl_Interp *interp);
    int (*sefraCallStackDump)(Tcl_Interp *interp);
    int (*sefraDeprecatedMsg)(const char *oldName, const char *newName);
    int (*sefra_TraceObjCmd)(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
    int (*sefraErrMsg)(Tcl_Interp *interp, const char *msg, Tcl_FreeProc *type);
    int (*sefraVarErrMsg)(Tcl_Interp *interp, ...);
    int (*sefraErrInProc)(Tcl_Interp *interp, Tcl_Obj *objName, Tcl_Obj *clName,
                          const char *procName);
    int (*sefraObjErrArgCnt)(Tcl_Interp *interp, Tcl_Obj *cmdName, const char *arglist);
    int (*sefraErrBadVal)(Tcl_Interp *interp, const char *context, const char *expected,
                          const char *value);
    int (*sefraErrBadVal_)(Tcl_Interp *interp, const char *expected, const char *value);
    int (*sefraObjErrType)(Tcl_Interp *interp, Tcl_Obj *nm, const char *wrongType);
} SefraStubs;

#if defined(USE_SEFRA_STUBS)

/*
 * The stub library's symbols are private to the extension that links it,
 * like Tcl's own stubs pointer.
 */
#if defined(__GNUC__)
#define SEFRA_STUB_SCOPE __attribute__((visibility("hidden")))
#else
#define SEFRA_STUB_SCOPE
#endif

/* Set by Sefra_InitStubs. */
SEFRA_STUB_SCOPE extern const SefraStubs *sefraStubsPtr;

/*
 * Requires the package "Sefra" (version and exact as for package require)
 * and fetches its stubs table. Returns the version provided, or NULL with
 * a message in the interpreter result.
 */
SEFRA_STUB_SCOPE const char *Sefra_InitStubs(Tcl_Interp *interp, const char *version, int exact);

#define SefraIsClass (sefraStubsPtr->sefraIsClass)
#define SefraGetObject (sefraStubsPtr->sefraGetObject)
#define SefraGetClass (sefraStubsPtr->sefraGetClass)
#define SefraCreateObject (sefraStubsPtr->sefraCreateObject)
#define SefraCreateClass (sefraStubsPtr->sefraCreateClass)
#define SefraDeleteObject (sefraStubsPtr->sefraDeleteObject)
#define SefraDeleteClass (sefraStubsPtr->sefraDeleteClass)
#define SefraAddPMethod (sefraStubsPtr->sefraAddPMethod)
#define SefraAddIMethod (sefraStubsPtr->sefraAddIMethod)
#define SefraRemovePMethod (sefraStubsPtr->sefraRemovePMethod)
#define SefraRemoveIMethod (sefraStubsPtr->sefraRemoveIMethod)
#define SefraCallMethodWithArgs (sefraStubsPtr->sefraCallMethodWithArgs)
#define SefraNextObjCmd (sefraStubsPtr->sefraNextObjCmd)
#define SefraOSetInstVar2 (sefraStubsPtr->sefraOSetInstVar2)
#define SefraOSetInstVar (sefraStubsPtr->sefraOSetInstVar)
#define SefraOGetInstVar2 (sefraStubsPtr->sefraOGetInstVar2)
#define SefraOGetInstVar (sefraStubsPtr->sefraOGetInstVar)
#define SefraUnsetInstVar2 (sefraStubsPtr->sefraUnsetInstVar2)
#define SefraInstVar (sefraStubsPtr->sefraInstVar)
#define SefraRequireObjNamespace (sefraStubsPtr->sefraRequireObjNamespace)
#define SefraSetObjClientData (sefraStubsPtr->sefraSetObjClientData)
#define SefraGetObjClientData (sefraStubsPtr->sefraGetObjClientData)
#define SefraSetClassClientData (sefraStubsPtr->sefraSetClassClientData)
#define SefraGetClassClientData (sefraStubsPtr->sefraGetClassClientData)
#define SefraStackDump (sefraStubsPtr->sefraStackDump)
#define SefraCallStackDump (sefraStubsPtr->sefraCallStackDump)
#define SefraDeprecatedMsg (sefraStubsPtr->sefraDeprecatedMsg)
#define Sefra_TraceObjCmd (sefraStubsPtr->sefra_TraceObjCmd)
#define SefraErrMsg (sefraStubsPtr->sefraErrMsg)
#define SefraVarErrMsg (sefraStubsPtr->sefraVarErrMsg)
#define SefraErrInProc (sefraStubsPtr->sefraErrInProc)
#define SefraObjErrArgCnt (sefraStubsPtr->sefraObjErrArgCnt)
#define SefraErrBadVal (sefraStubsPtr->sefraErrBadVal)
#define SefraErrBadVal_ (sefraStubsPtr->sefraErrBadVal_)
#define SefraObjErrType (sefraStubsPtr->sefraObjErrType)

#else /* !USE_SEFRA_STUBS */

/* Linked against the library itself: a plain package require. */
#define Sefra_InitStubs(interp, version, exact) \
    Tcl_PkgRequireEx((interp), "Sefra", (version), (exact), NULL)

#endif /* USE_SEFRA_STUBS */

#ifdef __cplusplus
}
#endif

#endif /* SEFRA_DECLS_H */
