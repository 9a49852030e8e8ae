// infocommon.h --
//
// What the "info" methods of objects and classes share: the table row of
// an option and the parse of a call, and the listing, matching and
// method-description routines that both sides answer with.
//
// Every option of "info" is a row of a table: its name, the argument
// lists it accepts, its usage text and its handler. The words after the
// option are parsed once: leading words that start with "-" are
// modifiers, and the word after them is the pattern (or the one argument
// of the options that take a name).
//
// A pattern without "*" and "[" is looked up by name rather than matched,
// so an exact name answers with that name or the empty string instead of
// a list.

#ifndef SEFRA_INFOCOMMON_H
#define SEFRA_INFOCOMMON_H

#include <cstring>

#include "sefraInt.h"

namespace info {

// The argument lists an option accepts; objc counts the method name, m is
// the modifier count.
enum class Accepts : uint8_t {
    kNoArgs,        // objc 2
    kOneArg,        // objc 3, m 0
    kThreeArgs,     // objc 5, m 0
    kOptionalArg,   // objc <= 3, m 0
    kModifiers,     // objc - m <= 3
    kOneModifier,   // objc - m <= 3, m <= 1
    kTwoModifiers,  // objc - m <= 3, m <= 2
    kDefinition,    // objc - m is 2 or 3, and 3 with "-definition"
    kAnything,
};

struct InfoCall {
    Tcl_Interp *interp;
    SefraObject *obj;
    int objc;
    Tcl_Obj *const *objv;
    int modifiers;        // leading words that start with "-"
    Tcl_Obj *patternObj;  // borrowed from objv, or NULL
    const char *pattern;  // its string, or NULL

    SefraClass *cl() const { return asClass(obj); }
    bool has(const char *modifier) const {
        for (int i = 2; i < modifiers + 2; i++) {
            if (std::strcmp(Tcl_GetString(objv[i]), modifier) == 0) {
                return true;
            }
        }
        return false;
    }
};

using InfoHandler = int (*)(const InfoCall &);

struct InfoOption {
    const char *name;
    Accepts accepts;
    const char *usage;  // NULL for options that accept anything
    InfoHandler handler;
};

// What a listing of a command table takes.
struct MethodFilter {
    bool noProcs = false;  // leave out Tcl procedures
    bool noCmds = false;   // leave out everything else
    bool forwardersOnly = false;
    bool parameterCmdsOnly = false;
};

inline bool isGlob(const char *pattern) { return std::strpbrk(pattern, "*[") != nullptr; }
inline bool matches(const char *pattern, const char *name) {
    return pattern == nullptr || Tcl_StringMatch(name, pattern);
}
inline const char *nameOf(SefraObject *obj) { return Tcl_GetString(obj->cmdName); }

// Parses objv and runs the option of table named by objv[1]; false (and
// nothing run) when the table has no such option.
bool runOption(const InfoOption *table, SefraObject *obj, Tcl_Interp *interp, int objc,
               Tcl_Obj *const objv[], int *result);

// The error of an option that got a modifier it does not know (objv[2]).
int unknownModifier(const InfoCall &call, const char *option);

// The shared empty string, and the result set to it.
Tcl_Obj *emptyName(Tcl_Interp *interp);
void setEmptyResult(Tcl_Interp *interp);

// Appends an element to a list nobody else holds yet.
void listAppend(Tcl_Obj *list, Tcl_Obj *element);
void listAppend(Tcl_Obj *list, const char *element);

// Adds the elements of list to the interpreter result, as
// Tcl_AppendElement would one by one. A list nobody holds is freed or
// becomes the result.
void appendToResult(Tcl_Interp *interp, Tcl_Obj *list);

// The class whose command cmd is, while the command lives.
SefraClass *liveClassOfCommand(Tcl_Command cmd);

// The result is the name when the table holds pattern exactly, the list
// of the names that match a glob pattern (or all), or empty.
int listTableNames(Tcl_Interp *interp, Tcl_HashTable *table, const char *pattern);

// "children" (or, with classesOnly, "classchildren"): the objects whose
// commands lie in obj's namespace; an exact name answers with it or empty.
int listChildren(Tcl_Interp *interp, SefraObject *obj, const char *pattern, bool classesOnly);

// Whether a listing that f describes takes cmd.
bool takesCommand(const MethodFilter &f, Tcl_Command cmd);

// Appends to list the names of table's commands that match pattern and
// pass f; with seen, only names not seen before.
void listTableMethods(Tcl_HashTable *table, const char *pattern, const MethodFilter &f,
                      Tcl_HashTable *seen, Tcl_Obj *list);

// The procedures ("procs"), parameter commands or forwarders of a
// namespace; appended.
int listNamespaceCommands(Tcl_Interp *interp, Tcl_Namespace *ns, const char *pattern,
                          const MethodFilter &f);

// An exact pattern must name an object: 1 with *match set and *pattern
// made its full name, or -1 with the empty result when it names none. A
// glob pattern is made to match full names: 0, *match NULL.
int resolveMatchObject(Tcl_Interp *interp, const char **pattern, SefraObject **match,
                       Tcl_DString *buffer);

// The list {name -guard guard} that shows a guarded registration.
Tcl_Obj *guardedName(Tcl_Interp *interp, Tcl_Obj *name, ClientData guard);

// The mixin classes of a registration list or mixin order; the result.
int listMixinClasses(Tcl_Interp *interp, SefraCommandList *list, const char *pattern,
                     bool withGuards, SefraObject *match);

// The conditions of an assertion store as a list (NULL when there is no
// store, or no entry for the method): the invariants when method is NULL,
// else the pre- or post-conditions of the method.
Tcl_Obj *assertionConditions(SefraAssertionStore *store, const char *method, bool post);

// The conditions, each in braces, separated by blanks; TCL_OK with the
// result untouched when there are none to show.
int assertionText(Tcl_Interp *interp, Tcl_Obj *conditions);

// "args": the argument names of a method of ns (or of its non-positional
// definition in nonposTable).
int argsInfo(Tcl_Interp *interp, Tcl_Namespace *ns, Tcl_HashTable *nonposTable, const char *name);

// "body": the body of a method of ns as it was written.
int bodyInfo(Tcl_Interp *interp, Tcl_Namespace *ns, const char *name);

// "default": method's default of argument arg, into the caller's varName.
int defaultInfo(Tcl_Interp *interp, Tcl_Namespace *ns, Tcl_HashTable *nonposTable,
                Tcl_Obj *const objv[]);

// "nonposargs": the non-positional declaration of a method, if any.
int nonposargsInfo(Tcl_Interp *interp, Tcl_HashTable *nonposTable, const char *name);

// "forward": the forwarders of ns, or the definition of one of them.
int forwardInfo(const InfoCall &call, Tcl_Namespace *ns);

// The namespace that holds the command of obj.
int parentInfo(Tcl_Interp *interp, SefraObject *obj);

// Appends the names of table to list: first those of the customary order
// (the options users know first), then every other option of the table
// but skip (or NULL), so that the listing holds exactly the options that
// info accepts.
void appendOptionNames(Tcl_Obj *list, const char *const *customary, const InfoOption *table,
                       const char *skip);

}  // namespace info

#endif  // SEFRA_INFOCOMMON_H
