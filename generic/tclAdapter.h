// tclAdapter.h --
//
// The only window onto Tcl's internal records (Interp, CallFrame,
// Namespace, Command, Proc). Everything else in the library calls these
// named helpers, so a change of Tcl's layouts touches one file.

#ifndef SEFRA_TCL_ADAPTER_H
#define SEFRA_TCL_ADAPTER_H

#include <tcl.h>

#include <atomic>
#include <vector>

struct Proc;
struct Var;              // Tcl's variable record
struct TclVarHashTable;  // Tcl's variable table

namespace tcla {

// Commands.
Tcl_ObjCmdProc *cmdObjProc(Tcl_Command cmd);
ClientData cmdObjClientData(Tcl_Command cmd);
// Execution traces on the command; command traces of the interpreter.
bool cmdHasExecTraces(Tcl_Command cmd);
bool interpHasTraces(Tcl_Interp *interp);
// Name resolvers installed for the whole interpreter.
bool interpHasResolvers(Tcl_Interp *interp);
int cmdEpoch(Tcl_Command cmd);
bool cmdIsDeleted(Tcl_Command cmd);
Tcl_Namespace *cmdNamespace(Tcl_Command cmd);
void cmdHold(Tcl_Command cmd);     // take a reference on the Command record
void cmdRelease(Tcl_Command cmd);  // give it back (TclCleanupCommand)
// The command an import refers to, or the command itself (NULL stays NULL).
Tcl_Command originalCommand(Tcl_Command cmd);
// Direct lookup in a namespace's command table, without name resolution.
Tcl_Command nsFindCommand(Tcl_Namespace *ns, const char *name);
// The same with the name's hash computed once for several tables (see
// nameHash); falls back to Tcl's lookup where the hash is not Tcl's own.
Tcl_Command nsFindCommandHashed(Tcl_Namespace *ns, const char *name, unsigned hash);
unsigned nameHash(const char *name);
// Checks once per process that nameHash agrees with Tcl's string tables.
void verifyNameHash();
Tcl_HashTable *nsCommandTable(Tcl_Namespace *ns);
// The entry of key in a table of string keys, with key's hash given (see
// nameHash); falls back to Tcl's lookup where the hash is not Tcl's own.
Tcl_HashEntry *findStringEntryHashed(Tcl_HashTable *table, const char *key, unsigned hash);

// Goes up whenever a command is created in a watched namespace (by any
// means: proc, rename, namespace import, Tcl_CreateObjCommand), and when
// other code changes what method lookups find. Cached lookups are valid
// while it keeps the value they were made at.
extern std::atomic<unsigned long> lookupEpoch;
// Counts the creations of commands in ns (idempotent).
void watchCommandCreation(Tcl_Namespace *ns);

// Namespaces.
ClientData nsClientData(Tcl_Namespace *ns);
void nsSetClientData(Tcl_Namespace *ns, ClientData cd);
Tcl_NamespaceDeleteProc *nsDeleteProc(Tcl_Namespace *ns);
void nsSetDeleteProc(Tcl_Namespace *ns, Tcl_NamespaceDeleteProc *proc);
bool nsIsDying(Tcl_Namespace *ns);  // NS_DYING or NS_DEAD

// Call frames.
Tcl_CallFrame *currentFrame(Tcl_Interp *interp);     // framePtr
Tcl_CallFrame *currentVarFrame(Tcl_Interp *interp);  // varFramePtr
Tcl_CallFrame *rootFrame(Tcl_Interp *interp);
Tcl_CallFrame *callerFrame(Tcl_CallFrame *frame);    // callerPtr
Tcl_Namespace *frameNamespace(Tcl_CallFrame *frame);
int frameLevel(Tcl_CallFrame *frame);
bool frameIsProc(Tcl_CallFrame *frame);
int frameObjc(Tcl_CallFrame *frame);
Tcl_CallFrame *callerVarFrame(Tcl_CallFrame *frame);  // callerVarPtr
// Whether frame is one of the frames now active (framePtr and its callers):
// false for a frame that has been popped, whose memory Tcl reuses.
bool frameIsActive(Tcl_Interp *interp, Tcl_CallFrame *frame);
// The command of a procedure frame's procedure, or NULL for other frames.
Tcl_Command frameProcCommand(Tcl_CallFrame *frame);
Tcl_Obj *const *frameObjv(Tcl_CallFrame *frame);

// Pushes a namespace (not a procedure) frame on ns; false if ns is dying.
bool pushNamespaceFrame(Tcl_Interp *interp, Tcl_CallFrame *frame, Tcl_Namespace *ns);
void popFrame(Tcl_Interp *interp);


// The interpreter is running inside a coroutine.
bool inCoroutine(Tcl_Interp *interp);
// Where the interpreter keeps its running execution environment (its own
// or a coroutine's), and its recursion limit; both are read on every call.
void *const *execEnvSlot(Tcl_Interp *interp);
const int *nestingLimitSlot(Tcl_Interp *interp);
// Scripts evaluated while a deleted coroutine is unwound would not run;
// code that must run one then (the destroy of a volatile object whose
// variable goes with the coroutine's frames) pauses the unwinding.
class [[nodiscard]] UnwindPause {
  public:
    explicit UnwindPause(Tcl_Interp *interp);
    ~UnwindPause();
    UnwindPause(const UnwindPause &) = delete;
    UnwindPause &operator=(const UnwindPause &) = delete;

  private:
    void *env_;
    int saved_;
};
// The command of the coroutine whose environment env is, when that
// coroutine is suspended; NULL otherwise.
Tcl_Command suspendedCoroutine(void *env);
// Lets the calls through an imported command go straight to nreProc (and
// objProc), without the import's extra evaluation level. The import keeps
// its own record, so deleting or renaming it works as before.
void importCallsDirectly(Tcl_Command import, Tcl_ObjCmdProc *objProc, Tcl_ObjCmdProc *nreProc,
                         ClientData cd);
// The head of the list of imports of cmd: changes whenever one is made.
const void *importListHead(Tcl_Command cmd);
// Calls visit(import) for each import of cmd.
void forEachImport(Tcl_Command cmd, void (*visit)(Tcl_Command import, void *data), void *data);

// Procedures.
// The command is a Tcl procedure (following imports).
bool cmdIsProc(Tcl_Command cmd);
Tcl_ObjCmdProc *objInterpProc();
// Storage on the running environment's evaluation stack, freed in the
// reverse order of allocation (as Tcl frees its own frames); malloc in
// the sanitizer build.
void *stackAlloc(Tcl_Interp *interp, size_t bytes);
void stackFree(Tcl_Interp *interp, void *p);
// Evaluates cmd with the words as given (objv[0] need not name it) on
// the non-recursive engine, as Tcl evaluates a command: a tailcall in it
// runs where its result goes. No error-trace line is added.
int nrEvalCommand(Tcl_Interp *interp, Tcl_Command cmd, int objc, Tcl_Obj *const objv[]);
// Starts a proc's body on the non-recursive engine: pushes its frame and
// schedules the body; the caller returns what this returns.
int nrInterpProc(ClientData procPtr, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
// A procedure record whose frames run in namespace ns.
Proc *newFakeProc(Tcl_Interp *interp, Tcl_Namespace *ns);
void freeFakeProc(Proc *proc);

// ---------------------------------------------------------------------
// Variables (instance variables, object frames, namespace variables).
// Only Tcl 8.5's variable layout, the one Tcl 8.6 uses, is built: a table
// is a TclVarHashTable with Tcl_Obj keys whose entries are embedded in
// VarInHash records. Tables are allocated with Tcl's allocator, since Tcl
// frees the tables of the frames it pops.

// A new empty table that belongs to no namespace; the caller owns it.
TclVarHashTable *newVarTable();
void initVarTable(TclVarHashTable *table, Tcl_Namespace *ns);
// Unsets every variable (running unset traces) and frees the table.
void freeVarTable(Tcl_Interp *interp, TclVarHashTable *table);
// Whether freeVarTable would free table (NULL: no table) without
// anything to observe it: scalars only, untraced, no links, held by
// nothing else. Then it runs no code and leaves the interpreter's state.
// A table of more than maxEntries variables is not looked at (false).
bool varTableUnobserved(TclVarHashTable *table, int maxEntries);
Var *findVarInTable(TclVarHashTable *table, const char *name);
Var *findVarByName(TclVarHashTable *table, Tcl_Obj *name);
// A name Tcl's lookup takes as a plain variable of a frame or table: not
// empty, no array element, no namespace qualifier. The answer (and the
// name's hash) may be remembered in the value.
bool varNameIsPlain(Tcl_Obj *name);
// The same for a string, without remembering.
bool plainName(const char *text);
// Whether a string is a plain name that, read as a list, is its own one
// word: no quotes, braces, backslashes or white space (and ASCII only).
bool plainWord(const char *text);
// plainWord for a name's string, remembered as varNameFacts remembers;
// false, without looking, for a value of another type. The hash of the
// string comes with a true answer.
bool varNameIsPlainWord(Tcl_Obj *name, unsigned *hash);
// The hash of a name's string (nameHash), with whether it is plain;
// with remember, both are kept in a value of no other type (not for
// names that may be method names, whose own type keeps the hash).
unsigned varNameFacts(Tcl_Obj *name, bool *plain, bool remember);
// findVarByName and createVarInTable for a name whose hash is known.
// The creation first finds an existing variable by a walk of its bucket,
// which costs less than Tcl's lookup, unless likelyNew (where the walk
// would only add to Tcl's creation).
Var *findVarHashed(TclVarHashTable *table, Tcl_Obj *name, unsigned hash);
Var *createVarHashed(TclVarHashTable *table, Tcl_Obj *name, unsigned hash, int *isNew,
                     bool likelyNew = false);
Var *createVarInTable(TclVarHashTable *table, Tcl_Obj *name, int *isNew);
// createVarHashed, then the links followed to the variable they end in.
Var *createVarFollowed(TclVarHashTable *table, Tcl_Obj *name, unsigned hash);
// Frees var (and an emptied array) once nothing uses it any more.
void cleanupVar(Var *var, Var *arrayVar);
bool varIsUndefined(const Var *var);
bool varIsLink(const Var *var);
bool varIsTraced(const Var *var);
Var *varLinkTarget(const Var *var);
bool varIsArray(const Var *var);
// Appends name and value (each with a reference the caller gives back)
// of every plain scalar element of an array variable, in table order.
void collectScalarElements(Var *array, std::vector<Tcl_Obj *> *namesAndValues);
// Calls fn with the name and value (both borrowed) of every plain scalar
// element of an array variable, in table order; fn must not change the array.
void forEachScalarElement(Var *array, void (*fn)(void *data, Tcl_Obj *name, Tcl_Obj *value),
                          void *data);
// A walk over the plain scalar elements of an array variable, in table
// order; the array must not change while the walk goes on.
struct ElementWalk {
    Tcl_HashSearch search;
    Tcl_HashEntry *entry;  // borrowed: the current element's entry, or NULL
};
// The first, then the next element (name and value borrowed); false at the end.
bool firstScalarElement(Var *array, ElementWalk *walk, Tcl_Obj **name, Tcl_Obj **value);
bool nextScalarElement(ElementWalk *walk, Tcl_Obj **name, Tcl_Obj **value);
// The value of a scalar (NULL for an undefined one, an array or a link).
Tcl_Obj *varValue(const Var *var);
// Sets a scalar that has no traces, as Tcl's write would.
void varSetValue(Var *var, Tcl_Obj *value);
// The element of an array variable, or NULL.
Var *arrayElement(Var *array, const char *name);

// TclLookupVar, TclVarTraceExists and TclPtrMakeUpvar.
Var *lookupVar(Tcl_Interp *interp, const char *name, const char *index, int flags,
               const char *msg, bool createPart1, bool createPart2, Var **arrayVar);
Var *varTraceExists(Tcl_Interp *interp, const char *name);
// Links the local variable name (compiled local slot index, or -1) of the
// current variable frame to target; the link holds a reference on it.
int makeUpvar(Tcl_Interp *interp, Var *target, const char *name, int index);
// The same with the name as an object, which Tcl needs only without a slot.
int makeUpvarObj(Tcl_Interp *interp, Var *target, Tcl_Obj *name, int index);
// TclLookupVar for a name object (either part), creating what is missing.
Var *lookupVarObj(Tcl_Interp *interp, Tcl_Obj *name, int flags, const char *msg, Var **arrayVar);
// A local variable of a procedure frame: a compiled local (its slot in
// *index) or one of the frame's table (*index is -1); NULL if none.
// literal: the name is likely a literal of the body (a word of a script,
// not a list element), so the local's own name value.
Var *frameFindLocal(Tcl_CallFrame *frame, Tcl_Obj *name, int *index, bool literal = false);
// Makes the compiled local a link to target, which it holds a reference
// on, as TclPtrMakeUpvar would: local is not target, has no traces, and is
// undefined or a link (to another variable, which is let go).
void linkCompiledLocal(Var *local, Var *target);

// Namespace variable tables.
TclVarHashTable *nsVarTable(Tcl_Namespace *ns);
bool nsHasVariables(Tcl_Namespace *ns);
bool varTableIsEmpty(TclVarHashTable *table);
// Unsets ns's variables and leaves its table empty and usable; nothing
// while Tcl itself is deleting the namespace.
void clearNamespaceVars(Tcl_Interp *interp, Tcl_Namespace *ns);
// Moves every variable of table into ns and frees table. Each variable
// keeps its record, so values, traces and links survive; a variable of
// ns with the name of one moved in is unset and replaced.
void moveVarsIntoNamespace(Tcl_Interp *interp, TclVarHashTable *table, Tcl_Namespace *ns);
// Takes ns's variables out into a new table of no namespace (NULL when
// ns has none); ns keeps an empty table.
TclVarHashTable *takeVarsFromNamespace(Tcl_Interp *interp, Tcl_Namespace *ns);
using VarResolver = int (*)(Tcl_Interp *interp, const char *name, Tcl_Namespace *ns, int flags,
                            Tcl_Var *result);
// Installs resolver as ns's only resolver. Setting resolvers recompiles
// the namespace's code, so an installed one is left alone.
void nsSetVarResolver(Tcl_Namespace *ns, VarResolver resolver);
// Runs before Tcl tears a namespace down, while its variables still exist.
void nsSetEarlyDeleteProc(Tcl_Namespace *ns, Tcl_NamespaceDeleteProc *proc);

// Frames that give Tcl code an object's variables as locals: a procedure
// frame on ns (or the current namespace when NULL) running proc, whose
// variables are table (borrowed). The pop leaves the table alone.
void pushTableFrame(Tcl_Interp *interp, Tcl_CallFrame *frame, Tcl_Namespace *ns, Proc *proc,
                    TclVarHashTable *table);
// Pops such a frame. The table it shows is detached first when detach is
// set; otherwise Tcl deletes it with the frame.
void popTableFrame(Tcl_Interp *interp, Tcl_CallFrame *frame, bool detach);
TclVarHashTable *frameVarTable(Tcl_CallFrame *frame);
void setVarFrame(Tcl_Interp *interp, Tcl_CallFrame *frame);
void fakeProcSetNamespace(Proc *proc, Tcl_Namespace *ns);

// --- Procs and aliases ------------------------------------------------
// Makes the body of a proc run in ns (and its full name show ns).
void cmdSetNamespace(Tcl_Command cmd, Tcl_Namespace *ns);
// A new value (refCount 1) that keeps ns allocated, even once deleted,
// until it is released; NULL if ns cannot be named any more.
Tcl_Obj *holdNamespace(Tcl_Interp *interp, Tcl_Namespace *ns);

// Object life cycle.
int cmdRefCount(Tcl_Command cmd);  // references held on the Command record
// Whether ns (not its parents) holds a variable varName.
bool nsHasVar(Tcl_Interp *interp, Tcl_Namespace *ns, const char *varName);
// The child namespaces of ns: keys are simple names, values Tcl_Namespace*.
Tcl_HashTable *nsChildTable(Tcl_Namespace *ns);
// Tcl_FindNamespace with TCL_GLOBAL_ONLY for the first length bytes of a
// fully qualified name, and Tcl_FindCommand (no flags) for such a name,
// walking the namespace tables where nothing else can take part.
Tcl_Namespace *findNamespaceQualified(Tcl_Interp *interp, const char *name, int length);
Tcl_Command findCommandQualified(Tcl_Interp *interp, const char *name);
// findCommandQualified for a name whose qualifier names ns (alive) and
// whose last component is tail, without walking the qualifier.
Tcl_Command findCommandQualifiedIn(Tcl_Interp *interp, Tcl_Namespace *ns, const char *name,
                                   const char *tail);

// --- Shutdown and variable methods -----------------------------------
// TclGetFrame: 1 and *frame for a level, 0 and Tcl's default frame (one
// above the current variable frame) for a word that is no level, -1
// with Tcl's message for a bad level.
int getFrame(Tcl_Interp *interp, const char *level, Tcl_CallFrame **frame);

// --- Introspection ----------------------------------------------------
// A formal argument of a procedure; both pointers are borrowed from the
// procedure record and valid while it lives.
struct ProcArgument {
    const char *name;
    Tcl_Obj *defaultValue;  // NULL when the argument has no default
};
// The procedure record of a command whose object procedure is Tcl's
// procedure procedure (imports are not followed), or NULL.
Proc *cmdProc(Tcl_Command cmd);
// A procedure taking only "args" whose body is empty (or allowedBody, if
// given), without execution traces.
bool procIsEmptyCatchAll(Tcl_Command cmd, const char *allowedBody = nullptr);
// Counts one nested evaluation as Tcl_EvalObjv would, unless that would
// pass Tcl's limit (then false, and nothing is counted); leaveNesting
// gives it back and, for an error, logs the command words as
// Tcl_EvalObjv does.
bool enterNesting(Tcl_Interp *interp);
void leaveNesting(Tcl_Interp *interp, int result, int objc, Tcl_Obj *const objv[]);
// Whether levels more nested evaluations stay within Tcl's limit.
bool nestingRoom(Tcl_Interp *interp, int levels);
// The formal arguments, in order.
void procArguments(Proc *proc, std::vector<ProcArgument> *args);
Tcl_Obj *procBody(Proc *proc);  // borrowed
// The names of table's variables (borrowed), defined or not, in table order.
void varTableNames(TclVarHashTable *table, std::vector<Tcl_Obj *> *names);

// --- Namespace copying ------------------------------------------------
// A defined, unlinked variable of a table, with references the holder
// gives back (releaseCopiedVars): a scalar's value, or an array's plain
// scalar elements as name and value pairs.
struct CopiedVar {
    Tcl_Obj *name;
    Tcl_Obj *value;  // NULL for an array
    std::vector<Tcl_Obj *> elements;
};
void collectCopiedVars(TclVarHashTable *table, std::vector<CopiedVar> *vars);
void releaseCopiedVars(std::vector<CopiedVar> *vars);
// The procedure record of a Tcl procedure, following imports, or NULL.
Proc *procOfCommand(Tcl_Command cmd);

}  // namespace tcla

#endif  // SEFRA_TCL_ADAPTER_H
