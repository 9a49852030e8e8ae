/*
 * sefra.h --
 *
 *	The public C interface of the Sefra object system. A native extension
 *	that loads into the same process includes this header and calls these
 *	functions in the thread of the interpreter it passes, after Sefra_Init
 *	has succeeded there. Object and class handles are opaque; a class may
 *	be passed wherever an object is expected.
 */

#ifndef SEFRA_H
#define SEFRA_H

#include <tcl.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define SEFRA_EXPORT __attribute__((visibility("default")))
#else
#define SEFRA_EXPORT
#endif

#define SEFRA_VERSION "1.6"
#define SEFRA_PATCHLEVEL ".6"
#define SEFRA_PACKAGE_VERSION "1.6.6"

typedef struct SefraObject SefraObject;
typedef struct SefraClass SefraClass;

/* Dispatch flags of SefraCallMethodWithArgs. */
#define SEFRA_CM_NO_FILTERS 1
#define SEFRA_CM_NO_UNKNOWN 2

/* Completion code of failed guards and assertions. */
#define SEFRA_CHECK_FAILED 6

/*
 * Entry points: Sefra_Init for trusted interpreters, Sefra_SafeInit for
 * safe ones (which get the object system without the commands that would
 * reach outside the interpreter).
 */
SEFRA_EXPORT int Sefra_Init(Tcl_Interp *interp);
SEFRA_EXPORT int Sefra_SafeInit(Tcl_Interp *interp);

/* Lookup. */
SEFRA_EXPORT SefraClass *SefraIsClass(Tcl_Interp *interp, ClientData cd);
SEFRA_EXPORT SefraObject *SefraGetObject(Tcl_Interp *interp, const char *name);
SEFRA_EXPORT SefraClass *SefraGetClass(Tcl_Interp *interp, const char *name);

/* Life cycle: each sends "create" or "destroy" and returns its code. */
SEFRA_EXPORT int SefraCreateObject(Tcl_Interp *interp, Tcl_Obj *name,
				   SefraClass *cl);
SEFRA_EXPORT int SefraCreateClass(Tcl_Interp *interp, Tcl_Obj *name,
				  SefraClass *cl);
SEFRA_EXPORT int SefraDeleteObject(Tcl_Interp *interp, SefraObject *obj);
SEFRA_EXPORT int SefraDeleteClass(Tcl_Interp *interp, SefraClass *cl);

/* Methods. */
SEFRA_EXPORT void SefraAddPMethod(Tcl_Interp *interp, SefraObject *obj,
				  const char *nm, Tcl_ObjCmdProc *proc,
				  ClientData cd, Tcl_CmdDeleteProc *dp);
SEFRA_EXPORT void SefraAddIMethod(Tcl_Interp *interp, SefraClass *cl,
				  const char *nm, Tcl_ObjCmdProc *proc,
				  ClientData cd, Tcl_CmdDeleteProc *dp);
SEFRA_EXPORT void SefraRemovePMethod(Tcl_Interp *interp, SefraObject *obj,
				     const char *nm);
SEFRA_EXPORT void SefraRemoveIMethod(Tcl_Interp *interp, SefraClass *cl,
				     const char *nm);
SEFRA_EXPORT int SefraCallMethodWithArgs(ClientData cd, Tcl_Interp *interp,
					 Tcl_Obj *method, Tcl_Obj *arg,
					 int objc, Tcl_Obj *const objv[],
					 int flags);
/* The command procedure of ::sefra::next. */
SEFRA_EXPORT int SefraNextObjCmd(ClientData cd, Tcl_Interp *interp, int objc,
				 Tcl_Obj *const objv[]);

/*
 * Instance variables. The first five run one Tcl variable call in the
 * object's scope with the caller's flags (TCL_LEAVE_ERR_MSG and so on);
 * SefraInstVar links the local variable destName (or name) of the calling
 * procedure to the instance variable name, as the method "instvar" does.
 */
SEFRA_EXPORT Tcl_Obj *SefraOSetInstVar2(SefraObject *obj, Tcl_Interp *interp,
					Tcl_Obj *name1, Tcl_Obj *name2,
					Tcl_Obj *value, int flags);
SEFRA_EXPORT Tcl_Obj *SefraOSetInstVar(SefraObject *obj, Tcl_Interp *interp,
				       Tcl_Obj *name, Tcl_Obj *value,
				       int flags);
SEFRA_EXPORT Tcl_Obj *SefraOGetInstVar2(SefraObject *obj, Tcl_Interp *interp,
					Tcl_Obj *name1, Tcl_Obj *name2,
					int flags);
SEFRA_EXPORT Tcl_Obj *SefraOGetInstVar(SefraObject *obj, Tcl_Interp *interp,
				       Tcl_Obj *name, int flags);
SEFRA_EXPORT int SefraUnsetInstVar2(SefraObject *obj, Tcl_Interp *interp,
				    const char *name1, const char *name2,
				    int flags);
SEFRA_EXPORT int SefraInstVar(SefraObject *obj, Tcl_Interp *interp,
			      const char *name, const char *destName);

/* Namespaces: gives the object its namespace (errors stay in the result). */
SEFRA_EXPORT void SefraRequireObjNamespace(Tcl_Interp *interp,
					   SefraObject *obj);

/* Client data: opaque to the library, never copied or freed by it. */
SEFRA_EXPORT void SefraSetObjClientData(SefraObject *obj, ClientData data);
SEFRA_EXPORT ClientData SefraGetObjClientData(SefraObject *obj);
SEFRA_EXPORT void SefraSetClassClientData(SefraClass *cl, ClientData data);
SEFRA_EXPORT ClientData SefraGetClassClientData(SefraClass *cl);

/* Diagnostics, written to standard error; the int results carry nothing. */
SEFRA_EXPORT int SefraStackDump(Tcl_Interp *interp);
SEFRA_EXPORT int SefraCallStackDump(Tcl_Interp *interp);
SEFRA_EXPORT int SefraDeprecatedMsg(const char *oldName, const char *newName);
SEFRA_EXPORT int Sefra_TraceObjCmd(ClientData cd, Tcl_Interp *interp, int objc,
				   Tcl_Obj *const objv[]);

/* Errors: each sets the result in a fixed shape and returns TCL_ERROR. */
SEFRA_EXPORT int SefraErrMsg(Tcl_Interp *interp, const char *msg,
			     Tcl_FreeProc *type);
SEFRA_EXPORT int SefraVarErrMsg(Tcl_Interp *interp, ...);
SEFRA_EXPORT int SefraErrInProc(Tcl_Interp *interp, Tcl_Obj *objName,
				Tcl_Obj *clName, const char *procName);
SEFRA_EXPORT int SefraObjErrArgCnt(Tcl_Interp *interp, Tcl_Obj *cmdName,
				   const char *arglist);
SEFRA_EXPORT int SefraErrBadVal(Tcl_Interp *interp, const char *context,
				const char *expected, const char *value);
SEFRA_EXPORT int SefraErrBadVal_(Tcl_Interp *interp, const char *expected,
				 const char *value);
SEFRA_EXPORT int SefraObjErrType(Tcl_Interp *interp, Tcl_Obj *nm,
				 const char *wrongType);

#ifdef __cplusplus
}
#endif

/*
 * The stubs table: an extension compiled with USE_SEFRA_STUBS calls
 * Sefra_InitStubs first and links libsefrastub.a instead of the library.
 */
#include "sefraDecls.h"

#endif /* SEFRA_H */
