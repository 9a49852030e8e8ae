// nonpos.h --
//
// Non-positional (named) method arguments: the declarations parsed when a
// proc or instproc is defined, the per-owner tables that keep them, the
// command that binds them at call time, and the built-in type checkers of
// ::sefra::nonposArgs.

#ifndef SEFRA_NONPOS_H
#define SEFRA_NONPOS_H

#include "sefraInt.h"

// The second command of the body of a method with non-positional
// arguments, after kInitProcNSPrefix (procs.h), on the same line.
constexpr const char kNonposArgsPrefix[] = "::sefra::interpretNonpositionalArgs $args;";

// Value of an entry of a nonposArgsTable (key: the method name).
struct SefraNonposArgs {
    Tcl_Obj *nonposArgs;    // strong: {name types ?default?} per argument
    Tcl_Obj *ordinaryArgs;  // strong: the positional formals as declared
};

// Parses the declaration list decl; a non-empty one gives *out, a new
// definition holding it and the ordinary arguments, which the caller
// stores or frees. An empty one leaves *out NULL. TCL_ERROR with a message
// for a bad declaration.
int parseNonposArgs(Tcl_Interp *interp, Tcl_Obj *decl, Tcl_Obj *ordinary, SefraNonposArgs **out);
// Enters def as the definition of method name in *table (created on
// first need), replacing an earlier one.
void storeNonposArgs(Tcl_HashTable **table, const char *name, SefraNonposArgs *def);
void freeNonposArgs(SefraNonposArgs *def);
// The definition of method name, or NULL (table may be NULL).
SefraNonposArgs *lookupNonposArgs(Tcl_HashTable *table, const char *name);
// Drops the definition of method name, if any (table may be NULL).
void removeNonposArgs(Tcl_HashTable *table, const char *name);
// Frees every definition and the table itself (table may be NULL).
void freeNonposArgsTable(Tcl_HashTable *table);

// The declaration as written: {-name:type,type ?default?} per argument.
// A new list with refCount 0.
Tcl_Obj *renderNonposArgs(Tcl_Interp *interp, Tcl_Obj *nonposArgs);

// ::sefra::interpretNonpositionalArgs $args, run first in such a body.
int interpretNonposArgsCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);

// Defines the type checkers as methods of checkers, the class
// ::sefra::NonposArgs (which has its namespace).
void defineNonposCheckers(Tcl_Interp *interp, SefraClass *checkers);

#endif  // SEFRA_NONPOS_H
