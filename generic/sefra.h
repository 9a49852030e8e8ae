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

/* Entry point. */
SEFRA_EXPORT int Sefra_Init(Tcl_Interp *interp);

/* Lookup. */
SEFRA_EXPORT SefraClass *SefraIsClass(Tcl_Interp *interp, ClientData cd);
SEFRA_EXPORT SefraObject *SefraGetObject(Tcl_Interp *interp, const char *name);
SEFRA_EXPORT SefraClass *SefraGetClass(Tcl_Interp *interp, const char *name);

/* Methods. */
SEFRA_EXPORT int SefraCallMethodWithArgs(ClientData cd, Tcl_Interp *interp,
					 Tcl_Obj *method, Tcl_Obj *arg,
					 int objc, Tcl_Obj *const objv[],
					 int flags);
SEFRA_EXPORT void SefraAddPMethod(Tcl_Interp *interp, SefraObject *obj,
				  const char *name, Tcl_ObjCmdProc *proc,
				  ClientData cd, Tcl_CmdDeleteProc *deleteProc);
SEFRA_EXPORT void SefraAddIMethod(Tcl_Interp *interp, SefraClass *cl,
				  const char *name, Tcl_ObjCmdProc *proc,
				  ClientData cd, Tcl_CmdDeleteProc *deleteProc);

/* Errors: each sets the result in a fixed shape and returns TCL_ERROR. */
SEFRA_EXPORT int SefraErrMsg(Tcl_Interp *interp, char *msg,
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

#endif /* SEFRA_H */
