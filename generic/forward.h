// forward.h --
//
// Forwarders: methods that pass their call on to another command after
// rewriting the argument list with a small substitution language
// (%self, %proc, %1, %argclindex, %@pos, %%, %script). "forward" makes a
// per-object forwarder, "instforward" one for the instances of a class.

#ifndef SEFRA_FORWARD_H
#define SEFRA_FORWARD_H

#include "sefraInt.h"

// A word after the target of a definition that needs no substitution
// language at call time: used as it is, or the receiver's name (%self),
// or the method name as called (%proc).
enum SefraForwardWordKind { SEFRA_FWD_LITERAL, SEFRA_FWD_SELF, SEFRA_FWD_PROC };
struct SefraForwardWord {
    Tcl_Obj *word;  // strong: the definition's word
    int kind;       // a SefraForwardWordKind
};

// The client data of every forwarder command.
struct SefraForwardSpec {
    Tcl_Obj *target;             // strong: the first word of the call
    Tcl_ObjCmdProc *boundProc;   // -earlybinding: the target's objProc, or NULL
    int directCall;              // the call's words can be handed on as they are
    int hasPositions;            // some word asks for a position (%@)
    int verbose;                 // -verbose: each call is written to stderr
    ClientData boundClientData;  // borrowed: valid while boundCmd lives
    int argCount;                // elements of args
    Tcl_Obj *args;               // strong list, or NULL: the words after target
    int objscope;                // -objscope: the target runs in the object's variables
    Tcl_Obj *methodPrefix;       // strong, or NULL
    int defaultCount;            // elements of defaults
    Tcl_Obj *defaults;           // strong list, or NULL: the -default value
    Tcl_Command boundCmd;        // strong (Command refCount) when boundProc is
                                 // set: tells when the bound command is gone
    Tcl_Command methodCmd;       // weak: the forwarder's own command, only
                                 // compared with call-stack entries
    SefraObject *owner;          // strong (record refCount): the object or
                                 // class the forwarder was defined on
    int refCount;                // the command plus every running call
    SefraForwardWord *simpleWords;  // owned (sefraFree), argCount entries, or NULL:
                                 // set when the target is no %-word, no word
                                 // asks for a position or needs more than
                                 // %self or %proc, and -methodprefix has no
                                 // effect; the call is then built from these
    int simpleCall;              // the call is built from simpleWords (which
                                 // is NULL when there are no words)
};

// The native methods "forward" (object) and "instforward" (class).
int forwardMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int instforwardMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);

// The command procedure of every forwarder (client data: the forward record) and
// its delete procedure.
// The same on the non-recursive engine (dispatch calls it); objv must
// outlive the call.
int forwardMethodNR(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int forwardMethodProc(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
void freeForwardSpec(ClientData cd);

inline bool isForwarderCommandProc(Tcl_ObjCmdProc *proc) { return proc == forwardMethodProc; }

// Lists the forwarders of a namespace command table. Without definition:
// appends (Tcl_AppendElement) the names matching pattern (NULL: all).
// With definition: sets the definition of the forwarder named pattern as
// the result (options, target, words), which given back to "forward"
// after the method name recreates it; the result stays as it is when
// there is no such forwarder. Returns TCL_OK.
int listForwards(Tcl_Interp *interp, Tcl_HashTable *table, const char *pattern, bool definition);

#endif  // SEFRA_FORWARD_H
