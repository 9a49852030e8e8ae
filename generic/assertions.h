// assertions.h --
//
// Invariants of objects and classes and pre- and post-conditions of
// methods: their stores, the methods check, invar and instinvar, and the
// checks dispatch runs around a call when an object asks for them.

#ifndef SEFRA_ASSERTIONS_H
#define SEFRA_ASSERTIONS_H

#include "sefraInt.h"

// A chain of conditions, in the order given.
struct SefraTclObjList {
    Tcl_Obj *content;       // strong
    SefraTclObjList *next;  // strong
};

struct SefraProcAssertion {
    SefraTclObjList *pre;   // strong
    SefraTclObjList *post;  // strong
};

struct SefraAssertionStore {
    SefraTclObjList *invariants;  // strong: invar (object) or instinvar (class)
    Tcl_HashTable procs;          // method name -> SefraProcAssertion* (strong)
};

// Bits of SefraObjectOptions.checkoptions.
enum : uint16_t {
    SEFRA_CHECK_INSTINVAR = 1,
    SEFRA_CHECK_INVAR = 2,
    SEFRA_CHECK_PRE = 4,
    SEFRA_CHECK_POST = 8,
    SEFRA_CHECK_ALL = 0xf,
};

SefraAssertionStore *createAssertionStore();
void freeAssertionStore(SefraAssertionStore *store);  // store may be NULL
// Replaces the conditions of method name by the elements of pre and post.
void setProcAssertions(Tcl_Interp *interp, const char *name, SefraAssertionStore *store,
                       Tcl_Obj *pre, Tcl_Obj *post);
void removeProcAssertions(SefraAssertionStore *store, const char *name);  // store may be NULL
// The conditions of method name, or NULL (store may be NULL).
SefraProcAssertion *findProcAssertions(SefraAssertionStore *store, const char *name);

// Evaluates each condition of chain in obj's variable scope.
int checkAssertionList(Tcl_Interp *interp, SefraObject *obj, SefraTclObjList *chain,
                       const char *methodName);
// The invariants that bits select: obj's own, then its classes'.
int checkInvariants(Tcl_Interp *interp, SefraObject *obj, const char *methodName, uint16_t bits);
// which is SEFRA_CHECK_PRE or SEFRA_CHECK_POST: the method's conditions
// from cl's store (obj's when cl is NULL), then the selected invariants.
int checkAssertions(Tcl_Interp *interp, SefraObject *obj, SefraClass *cl, const char *methodName,
                    uint16_t which);

// Native methods.
int checkMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int invarMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int instinvarMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);

#endif  // SEFRA_ASSERTIONS_H
