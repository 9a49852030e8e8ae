// objects.h --
//
// Object commands and object references: the command procedure of every
// object, the "SefraObject" Tcl type, and the conversions from Tcl values
// and names to object and class records.

#ifndef SEFRA_OBJECTS_H
#define SEFRA_OBJECTS_H

#include <atomic>

#include "sefraInt.h"

extern const Tcl_ObjType sefraObjectType;

// Tcl's object type of that name, looked up once per process.
const Tcl_ObjType *cachedTclType(const char *name, std::atomic<const Tcl_ObjType *> *slot);

// The object command as C callers reach it, and what identifies a command
// as an object. Script calls take the non-recursive procedure of dispatch
// (objectNRCmdProc), so method bodies run on Tcl's non-recursive engine.
int objectCmdProc(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);

// The record of a live object command (after following imports), or NULL.
SefraObject *objectOfCommand(Tcl_Command cmd);
// The record of an object command with epoch 0, without following imports.
SefraObject *liveObjectOfCommand(Tcl_Command cmd);
// The class of a command token: an object command of a class that was
// neither deleted nor moved; NULL otherwise.
SefraClass *classOfToken(Tcl_Command cmd);
// Whether the deletion of obj's command has begun (its record is being
// torn down and will be released).
bool commandGoing(const SefraObject *obj);
// Whether obj's teardown has begun or ended: code run by a step (an unset
// trace, a child's destroy method) destroyed it, and it must not be made
// whole again.
bool recordGone(const SefraObject *obj);

// A new reference value of type "SefraObject" for obj named name; it
// holds one refCount on the record. The Tcl_Obj's own count is 0.
Tcl_Obj *newObjectReference(SefraObject *obj, const char *name, int length);
// Makes obj's own name value (cmdName) a reference to obj again, when a
// use as a command name or the like has changed its type; its string is
// kept.
void rebindObjectName(SefraObject *obj);

// Gives back the reference obj's name holds on the released record; the
// record keeps the name, now a plain string, until it is freed: methods
// still running on the object (its command deleted under them) go on
// seeing their object's name.
void detachObjectName(SefraObject *obj);

// TCL_OK and *out set, or TCL_ERROR without a message. out may be NULL.
int objectFromValue(Tcl_Interp *interp, Tcl_Obj *value, SefraObject **out);
int classFromValue(Tcl_Interp *interp, Tcl_Obj *value, SefraClass **out, bool withUnknown);
// Sends "__unknown" with name to the root metaclass (which must exist):
// the auto-loading hook for a class or namespace that cannot be found.
int runAutoloadHook(Tcl_Interp *interp, SefraRuntimeState *rst, Tcl_Obj *name);

// The namespace that names in the calling Tcl code are relative to, or
// NULL (callers then use the current namespace).
Tcl_Namespace *callingNamespace(Tcl_Interp *interp);
// A new Tcl_Obj (refCount 0): name qualified with ns or the current one.
Tcl_Obj *qualifyName(Tcl_Interp *interp, const char *name, Tcl_Namespace *ns);

#endif  // SEFRA_OBJECTS_H
