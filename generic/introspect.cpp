// introspect.cpp --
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
//
// The options only read, with two exceptions: "default" writes a variable
// of the caller, and the options that need the mixin or filter order or a
// precedence order may compute and cache it.

#include "introspect.h"

#include "errorStream.h"
#include "forward.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "alias.h"
#include "assertions.h"
#include "hierarchy.h"
#include "interceptors.h"
#include "nonpos.h"
#include "objects.h"
#include "procs.h"
#include "records.h"
#include "selfnext.h"
#include "tclAdapter.h"
#include "vars.h"

namespace {

constexpr const char *kBadOption = "an info option (use 'info info' to list all info options)";

// ---------------------------------------------------------------------
// Argument parsing.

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

// The modifiers are the run of words from objv[2] on that start with "-",
// up to and including one that starts with "--" (which lets a pattern
// start with "-").
int countInfoModifiers(int objc, Tcl_Obj *const objv[]) {
    int count = 0;
    for (int i = 2; i < objc; i++) {
        const char *word = Tcl_GetString(objv[i]);
        if (word[0] != '-') {
            break;
        }
        count++;
        if (word[1] == '-') {
            break;
        }
    }
    return count;
}

bool accepts(Accepts rule, const InfoCall &call) {
    int objc = call.objc;
    int m = call.modifiers;
    switch (rule) {
        case Accepts::kNoArgs:
            return objc == 2;
        case Accepts::kOneArg:
            return objc == 3 && m == 0;
        case Accepts::kThreeArgs:
            return objc == 5 && m == 0;
        case Accepts::kOptionalArg:
            return objc <= 3 && m == 0;
        case Accepts::kModifiers:
            return objc - m <= 3;
        case Accepts::kOneModifier:
            return objc - m <= 3 && m <= 1;
        case Accepts::kTwoModifiers:
            return objc - m <= 3 && m <= 2;
        case Accepts::kDefinition:
            return call.has("-definition") ? objc - m == 3 : (objc - m == 2 || objc - m == 3);
        case Accepts::kAnything:
            return true;
    }
    return false;
}

const InfoOption *findOption(const InfoOption *table, const char *name) {
    for (const InfoOption *o = table; o->name != nullptr; o++) {
        if (std::strcmp(o->name, name) == 0) {
            return o;
        }
    }
    return nullptr;
}

// Parses objv and runs the option of table named by objv[1]; false (and
// nothing run) when the table has no such option.
bool runOption(const InfoOption *table, SefraObject *obj, Tcl_Interp *interp, int objc,
               Tcl_Obj *const objv[], int *result) {
    const InfoOption *option = findOption(table, Tcl_GetString(objv[1]));
    if (option == nullptr) {
        return false;
    }
    InfoCall call{interp, obj, objc, objv, countInfoModifiers(objc, objv), nullptr, nullptr};
    int at = call.modifiers + 2;
    if (at < objc) {
        call.patternObj = objv[at];
        call.pattern = Tcl_GetString(objv[at]);
    }
    if (!accepts(option->accepts, call)) {
        *result = SefraObjErrArgCnt(interp, obj->cmdName, option->usage);
    } else {
        *result = option->handler(call);
    }
    return true;
}

int unknownModifier(const InfoCall &call, const char *option) {
    return SefraVarErrMsg(call.interp, option, ": unknown modifier ", Tcl_GetString(call.objv[2]),
                          nullptr);
}

// ---------------------------------------------------------------------
// Small helpers.

inline bool isGlob(const char *pattern) { return std::strpbrk(pattern, "*[") != nullptr; }
inline bool matches(const char *pattern, const char *name) {
    return pattern == nullptr || Tcl_StringMatch(name, pattern);
}
inline const char *nameOf(SefraObject *obj) { return Tcl_GetString(obj->cmdName); }

Tcl_Obj *emptyName(Tcl_Interp *interp) { return globalName(runtimeState(interp), kGnEmpty); }
void setEmptyResult(Tcl_Interp *interp) { Tcl_SetObjResult(interp, emptyName(interp)); }

void listAppend(Tcl_Obj *list, Tcl_Obj *element) {
    Tcl_ListObjAppendElement(nullptr, list, element);
}
void listAppend(Tcl_Obj *list, const char *element) {
    Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj(element, -1));
}

// Adds the elements of list to the interpreter result, as
// Tcl_AppendElement would one by one. A list nobody holds is freed or
// becomes the result.
void appendToResult(Tcl_Interp *interp, Tcl_Obj *list) {
    Tcl_IncrRefCount(list);
    int length;
    Tcl_GetStringFromObj(Tcl_GetObjResult(interp), &length);
    if (length == 0) {
        Tcl_SetObjResult(interp, list);
    } else {
        int count;
        Tcl_Obj **elements;
        Tcl_ListObjGetElements(nullptr, list, &count, &elements);
        for (int i = 0; i < count; i++) {
            Tcl_AppendElement(interp, Tcl_GetString(elements[i]));
        }
    }
    Tcl_DecrRefCount(list);
}

bool isTclProc(Tcl_Command cmd) { return tcla::cmdProc(cmd) != nullptr; }
bool isParameterCmd(Tcl_Command cmd) { return tcla::cmdObjProc(cmd) == parameterCmdProc; }
bool isForwarder(Tcl_Command cmd) { return isForwarderCommandProc(tcla::cmdObjProc(cmd)); }

// The class whose command cmd is, while the command lives.
SefraClass *liveClassOfCommand(Tcl_Command cmd) {
    SefraObject *obj = liveObjectOfCommand(cmd);
    return (obj != nullptr && isClassRecord(obj)) ? asClass(obj) : nullptr;
}

// A set of records, for walks that must take each record once.
class [[nodiscard]] SeenSet {
  public:
    SeenSet() { Tcl_InitHashTable(&table_, TCL_ONE_WORD_KEYS); }
    ~SeenSet() { Tcl_DeleteHashTable(&table_); }
    SeenSet(const SeenSet &) = delete;
    SeenSet &operator=(const SeenSet &) = delete;
    // True the first time record is added.
    bool add(const void *record) {
        int isNew;
        Tcl_CreateHashEntry(&table_, static_cast<const char *>(record), &isNew);
        return isNew != 0;
    }

  private:
    Tcl_HashTable table_;
};

// ---------------------------------------------------------------------
// Listing routines.

// The result is the name when the table holds pattern exactly, the list
// of the names that match a glob pattern (or all), or empty.
int listTableNames(Tcl_Interp *interp, Tcl_HashTable *table, const char *pattern) {
    if (pattern != nullptr && !isGlob(pattern)) {
        Tcl_HashEntry *h = table != nullptr ? Tcl_FindHashEntry(table, pattern) : nullptr;
        if (h != nullptr) {
            Tcl_SetObjResult(
                interp, Tcl_NewStringObj(static_cast<const char *>(Tcl_GetHashKey(table, h)), -1));
        } else {
            setEmptyResult(interp);
        }
        return TCL_OK;
    }
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    if (table != nullptr) {
        Tcl_HashSearch search;
        for (Tcl_HashEntry *h = Tcl_FirstHashEntry(table, &search); h != nullptr;
             h = Tcl_NextHashEntry(&search)) {
            const char *key = static_cast<const char *>(Tcl_GetHashKey(table, h));
            if (matches(pattern, key)) {
                listAppend(list, key);
            }
        }
    }
    Tcl_SetObjResult(interp, list);
    return TCL_OK;
}

// Lookups through the object's namespace leave undefined entries behind;
// only variables that hold a value (or are arrays) count.
bool instanceVarExists(Tcl_Interp *interp, SefraObject *obj, const char *name) {
    ObjectFrame frame(interp, obj);
    Var *var =
        tcla::lookupVar(interp, name, nullptr, frame.nsFlag(), "access", false, false, nullptr);
    return var != nullptr && !tcla::varIsUndefined(var);
}

int listInstanceVars(Tcl_Interp *interp, SefraObject *obj, const char *pattern) {
    TclVarHashTable *table = obj->nsPtr != nullptr ? tcla::nsVarTable(obj->nsPtr) : obj->varTable;
    if (pattern != nullptr && !isGlob(pattern)) {
        bool found = table != nullptr && tcla::findVarInTable(table, pattern) != nullptr &&
                     instanceVarExists(interp, obj, pattern);
        Tcl_SetObjResult(interp, found ? Tcl_NewStringObj(pattern, -1) : emptyName(interp));
        return TCL_OK;
    }
    std::vector<Tcl_Obj *> names;
    if (table != nullptr) {
        tcla::varTableNames(table, &names);
    }
    // The lookups below create nothing, so the names stay valid.
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    for (Tcl_Obj *name : names) {
        const char *s = Tcl_GetString(name);
        if (matches(pattern, s) && instanceVarExists(interp, obj, s)) {
            listAppend(list, name);
        }
    }
    Tcl_SetObjResult(interp, list);
    return TCL_OK;
}

// The child objects of obj (only classes when classesOnly): the commands
// of its namespace that are objects whose command lives there.
SefraObject *childObject(Tcl_Namespace *ns, Tcl_Command cmd, bool classesOnly) {
    SefraObject *child = objectOfCommand(cmd);
    if (child == nullptr || child->id == nullptr || tcla::cmdIsDeleted(child->id) ||
        tcla::cmdNamespace(child->id) != ns) {
        return nullptr;
    }
    return (!classesOnly || isClassRecord(child)) ? child : nullptr;
}

int listChildren(Tcl_Interp *interp, SefraObject *obj, const char *pattern, bool classesOnly) {
    Tcl_Namespace *ns = obj->nsPtr;
    if (ns == nullptr) {
        return TCL_OK;
    }
    if (pattern != nullptr && !isGlob(pattern)) {
        SefraObject *child = childObject(ns, Tcl_FindCommand(interp, pattern, ns, 0), classesOnly);
        Tcl_SetObjResult(interp, child != nullptr ? child->cmdName : emptyName(interp));
        return TCL_OK;
    }
    Tcl_HashTable *table = tcla::nsCommandTable(ns);
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    Tcl_HashSearch search;
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(table, &search); h != nullptr;
         h = Tcl_NextHashEntry(&search)) {
        if (!matches(pattern, static_cast<const char *>(Tcl_GetHashKey(table, h)))) {
            continue;
        }
        SefraObject *child =
            childObject(ns, static_cast<Tcl_Command>(Tcl_GetHashValue(h)), classesOnly);
        if (child != nullptr) {
            listAppend(list, child->cmdName);
        }
    }
    Tcl_SetObjResult(interp, list);
    return TCL_OK;
}

// What a listing of a command table takes.
struct MethodFilter {
    bool noProcs = false;  // leave out Tcl procedures
    bool noCmds = false;   // leave out everything else
    bool forwardersOnly = false;
    bool parameterCmdsOnly = false;
};

bool takesCommand(const MethodFilter &f, Tcl_Command cmd) {
    bool proc = isTclProc(cmd);
    if ((f.noCmds && !proc) || (f.noProcs && proc)) {
        return false;
    }
    if (f.forwardersOnly && !isForwarder(cmd)) {
        return false;
    }
    return !f.parameterCmdsOnly || isParameterCmd(cmd);
}

// Appends to list the names of table's commands that match pattern and
// pass f; with seen, only names not seen before.
void listTableMethods(Tcl_HashTable *table, const char *pattern, const MethodFilter &f,
                      Tcl_HashTable *seen, Tcl_Obj *list) {
    Tcl_HashSearch search;
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(table, &search); h != nullptr;
         h = Tcl_NextHashEntry(&search)) {
        const char *name = static_cast<const char *>(Tcl_GetHashKey(table, h));
        if (!matches(pattern, name) ||
            !takesCommand(f, static_cast<Tcl_Command>(Tcl_GetHashValue(h)))) {
            continue;
        }
        if (seen != nullptr) {
            int isNew;
            Tcl_CreateHashEntry(seen, name, &isNew);
            if (!isNew) {
                continue;
            }
        }
        listAppend(list, name);
    }
}

// The procedures ("procs"), parameter commands or forwarders of a
// namespace; appended.
int listNamespaceCommands(Tcl_Interp *interp, Tcl_Namespace *ns, const char *pattern,
                          const MethodFilter &f) {
    if (ns == nullptr) {
        return TCL_OK;
    }
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    listTableMethods(tcla::nsCommandTable(ns), pattern, f, nullptr, list);
    appendToResult(interp, list);
    return TCL_OK;
}

// A mixin's guard, tested for this object with a guard frame pushed; an
// error counts as a failed guard. The interpreter result is kept.
int testMixinGuard(Tcl_Interp *interp, SefraObject *obj, ClientData guard) {
    return testGuard(obj, nullptr, nullptr, interp, static_cast<Tcl_Obj *>(guard), true);
}

// Every method obj can call: its own, then those of its mixins and of
// its class's precedence order, each name once; appended.
int listMethods(Tcl_Interp *interp, SefraObject *obj, const char *pattern, const MethodFilter &f,
                bool noMixins, bool inContext) {
    SefraRuntimeState *rst = runtimeState(interp);
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    Tcl_IncrRefCount(list);
    Tcl_HashTable seen;
    Tcl_InitHashTable(&seen, TCL_STRING_KEYS);
    // Names already in the result count as listed.
    int count;
    Tcl_Obj **elements;
    if (Tcl_ListObjGetElements(nullptr, Tcl_GetObjResult(interp), &count, &elements) == TCL_OK) {
        for (int i = 0; i < count; i++) {
            int isNew;
            Tcl_CreateHashEntry(&seen, Tcl_GetString(elements[i]), &isNew);
        }
    }
    if (obj->nsPtr != nullptr) {
        // The object's own methods are listed as they are; the later
        // tables are compared with everything listed before them.
        Tcl_HashTable *table = tcla::nsCommandTable(obj->nsPtr);
        Tcl_HashSearch search;
        for (Tcl_HashEntry *h = Tcl_FirstHashEntry(table, &search); h != nullptr;
             h = Tcl_NextHashEntry(&search)) {
            const char *name = static_cast<const char *>(Tcl_GetHashKey(table, h));
            if (matches(pattern, name) &&
                takesCommand(f, static_cast<Tcl_Command>(Tcl_GetHashValue(h)))) {
                int isNew;
                Tcl_CreateHashEntry(&seen, name, &isNew);
                listAppend(list, name);
            }
        }
    }
    if (!noMixins) {
        ensureMixinOrder(interp, obj);
        // A guard may change the order or destroy its classes: the walk
        // goes over a held copy and finds each class again after its guard.
        std::vector<std::pair<Tcl_Command, Tcl_Obj *>> order;
        for (SefraCommandList *m = obj->mixinOrder; m != nullptr; m = m->next) {
            tcla::cmdHold(m->cmdPtr);
            Tcl_Obj *guard = static_cast<Tcl_Obj *>(m->clientData);
            if (guard != nullptr) {
                Tcl_IncrRefCount(guard);
            }
            order.emplace_back(m->cmdPtr, guard);
        }
        for (auto &m : order) {
            bool skip = liveClassOfCommand(m.first) == nullptr ||
                        (inContext && rst->guardCount == 0 &&
                         testMixinGuard(interp, obj, m.second) != TCL_OK);
            SefraClass *mixin = skip ? nullptr : liveClassOfCommand(m.first);
            if (mixin != nullptr && mixin->nsPtr != nullptr) {
                listTableMethods(tcla::nsCommandTable(mixin->nsPtr), pattern, f, &seen, list);
            }
        }
        for (auto &m : order) {
            if (m.second != nullptr) {
                Tcl_DecrRefCount(m.second);
            }
            tcla::cmdRelease(m.first);
        }
    }
    if (obj->cl != nullptr) {
        for (SefraClassList *l = computeOrder(obj->cl); l != nullptr; l = l->next) {
            if (l->cl->nsPtr != nullptr) {
                listTableMethods(tcla::nsCommandTable(l->cl->nsPtr), pattern, f, &seen, list);
            }
        }
    }
    Tcl_DeleteHashTable(&seen);
    appendToResult(interp, list);
    Tcl_DecrRefCount(list);
    return TCL_OK;
}


// An exact pattern must name an object: 1 with *match set and *pattern
// made its full name, or -1 with the empty result when it names none. A
// glob pattern is made to match full names: 0, *match NULL.
int resolveMatchObject(Tcl_Interp *interp, const char **pattern, SefraObject **match,
                       Tcl_DString *buffer) {
    *match = nullptr;
    if (*pattern == nullptr) {
        return 0;
    }
    if (!isGlob(*pattern)) {
        SefraObject *obj = objectOfCommand(Tcl_FindCommand(interp, *pattern, nullptr, 0));
        if (obj == nullptr || obj->id == nullptr) {
            setEmptyResult(interp);
            return -1;
        }
        *match = obj;
        *pattern = nameOf(obj);
        return 1;
    }
    if ((*pattern)[0] != ':') {
        Tcl_DStringAppend(buffer, "::", 2);
        Tcl_DStringAppend(buffer, *pattern, -1);
        *pattern = Tcl_DStringValue(buffer);
    }
    return 0;
}

Tcl_Obj *guardedName(Tcl_Interp *interp, Tcl_Obj *name, ClientData guard) {
    Tcl_Obj *words[3] = {name, globalName(runtimeState(interp), kGnGuard),
                         static_cast<Tcl_Obj *>(guard)};
    return Tcl_NewListObj(3, words);
}

// The mixin classes of a registration list or mixin order; the result.
int listMixinClasses(Tcl_Interp *interp, SefraCommandList *list, const char *pattern,
                     bool withGuards, SefraObject *match) {
    Tcl_Obj *result = Tcl_NewListObj(0, nullptr);
    for (SefraCommandList *m = list; m != nullptr; m = m->next) {
        SefraClass *mixin = liveClassOfCommand(m->cmdPtr);
        if (mixin == nullptr) {
            continue;
        }
        if (pattern != nullptr && !(match != nullptr && &mixin->object == match) &&
            !Tcl_StringMatch(nameOf(&mixin->object), pattern)) {
            continue;
        }
        if (withGuards && m->clientData != nullptr) {
            listAppend(result, guardedName(interp, mixin->object.cmdName, m->clientData));
        } else {
            listAppend(result, mixin->object.cmdName);
        }
        if (match != nullptr) {
            break;
        }
    }
    Tcl_SetObjResult(interp, result);
    return TCL_OK;
}




// The conditions of an assertion store as a list (NULL when there is no
// store, or no entry for the method): the invariants when method is NULL,
// else the pre- or post-conditions of the method.
Tcl_Obj *assertionConditions(SefraAssertionStore *store, const char *method, bool post) {
    if (store == nullptr) {
        return nullptr;
    }
    const SefraTclObjList *chain = store->invariants;
    if (method != nullptr) {
        SefraProcAssertion *pa = findProcAssertions(store, method);
        if (pa == nullptr) {
            return nullptr;
        }
        chain = post ? pa->post : pa->pre;
    }
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    for (; chain != nullptr; chain = chain->next) {
        listAppend(list, chain->content);
    }
    return list;
}

// The conditions, each in braces, separated by blanks; TCL_OK with the
// result untouched when there are none to show.
int assertionText(Tcl_Interp *interp, Tcl_Obj *conditions) {
    if (conditions == nullptr) {
        return TCL_OK;
    }
    Tcl_IncrRefCount(conditions);
    int count;
    Tcl_Obj **elements;
    Tcl_Obj *text = Tcl_NewObj();
    if (Tcl_ListObjGetElements(nullptr, conditions, &count, &elements) == TCL_OK) {
        for (int i = 0; i < count; i++) {
            Tcl_AppendStringsToObj(text, i > 0 ? " {" : "{", Tcl_GetString(elements[i]), "}",
                                   nullptr);
        }
    }
    Tcl_DecrRefCount(conditions);
    Tcl_SetObjResult(interp, text);
    return TCL_OK;
}

// ---------------------------------------------------------------------
// Methods written in Tcl: arguments, bodies and defaults.

// The declaration list and the ordinary arguments (borrowed) of the
// SefraNonposArgs record that table holds for method.
bool findNonposArgs(Tcl_HashTable *table, const char *method, Tcl_Obj **nonposArgs,
                    Tcl_Obj **ordinaryArgs) {
    SefraNonposArgs *def = lookupNonposArgs(table, method);
    if (def == nullptr) {
        return false;
    }
    *nonposArgs = def->nonposArgs;
    *ordinaryArgs = def->ordinaryArgs;
    return true;
}

// The names of the ordinary arguments of a method with non-positional
// arguments; elements that are no lists are left out.
int nonposOrdinaryArgsInfo(Tcl_Interp *interp, Tcl_Obj *ordinaryArgs) {
    int count;
    Tcl_Obj **elements;
    if (Tcl_ListObjGetElements(interp, ordinaryArgs, &count, &elements) != TCL_OK) {
        return TCL_ERROR;
    }
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    for (int i = 0; i < count; i++) {
        int words;
        Tcl_Obj **parts;
        if (Tcl_ListObjGetElements(nullptr, elements[i], &words, &parts) != TCL_OK) {
            continue;
        }
        listAppend(list, words == 2 ? parts[0] : elements[i]);
    }
    Tcl_SetObjResult(interp, list);
    return TCL_OK;
}

// A non-positional declaration as it is written: {-name:type,type default}.
int nonposArgsInfo(Tcl_Interp *interp, Tcl_Obj *nonposArgs) {
    int count;
    Tcl_Obj **entries;
    if (Tcl_ListObjGetElements(interp, nonposArgs, &count, &entries) != TCL_OK) {
        return TCL_ERROR;
    }
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    for (int i = 0; i < count; i++) {
        int words;
        Tcl_Obj **parts;
        if (Tcl_ListObjGetElements(nullptr, entries[i], &words, &parts) != TCL_OK || words == 0) {
            continue;
        }
        Tcl_Obj *head = Tcl_NewStringObj("-", 1);
        Tcl_AppendObjToObj(head, parts[0]);
        int types;
        Tcl_Obj **typeWords;
        if (words > 1 && Tcl_ListObjGetElements(nullptr, parts[1], &types, &typeWords) == TCL_OK &&
            types > 0) {
            for (int t = 0; t < types; t++) {
                Tcl_AppendToObj(head, t == 0 ? ":" : ",", 1);
                Tcl_AppendObjToObj(head, typeWords[t]);
            }
        }
        Tcl_Obj *element[2] = {head, words > 2 ? parts[2] : nullptr};
        listAppend(list, Tcl_NewListObj(words > 2 ? 2 : 1, element));
    }
    Tcl_SetObjResult(interp, list);
    return TCL_OK;
}

// The Tcl procedure stored under name in ns, or NULL.
Proc *methodProc(Tcl_Namespace *ns, const char *name) {
    Tcl_Command cmd = ns != nullptr ? tcla::nsFindCommand(ns, name) : nullptr;
    return cmd != nullptr ? tcla::cmdProc(cmd) : nullptr;
}

int notAMethod(Tcl_Interp *interp, const char *context, const char *name) {
    return SefraErrBadVal(interp, context, "a tcl method name", name);
}

// "args": the argument names of a method of ns (or of its non-positional
// definition in nonposTable).
int argsInfo(Tcl_Interp *interp, Tcl_Namespace *ns, Tcl_HashTable *nonposTable, const char *name) {
    Tcl_Obj *nonposArgs, *ordinaryArgs;
    if (findNonposArgs(nonposTable, name, &nonposArgs, &ordinaryArgs)) {
        return nonposOrdinaryArgsInfo(interp, ordinaryArgs);
    }
    Proc *proc = methodProc(ns, name);
    if (proc == nullptr) {
        return notAMethod(interp, "info args", name);
    }
    std::vector<tcla::ProcArgument> args;
    tcla::procArguments(proc, &args);
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    for (const tcla::ProcArgument &a : args) {
        listAppend(list, a.name);
    }
    Tcl_SetObjResult(interp, list);
    return TCL_OK;
}

int bodyInfo(Tcl_Interp *interp, Tcl_Namespace *ns, const char *name) {
    Proc *proc = methodProc(ns, name);
    if (proc == nullptr) {
        return notAMethod(interp, "info body", name);
    }
    Tcl_SetObjResult(interp,
                     Tcl_NewStringObj(stripBodyPrefixes(Tcl_GetString(tcla::procBody(proc))), -1));
    return TCL_OK;
}

// Writes the default (or the empty string) into the caller's variable;
// the result is 1 when there is a default, else 0.
int storeDefault(Tcl_Interp *interp, Tcl_Obj *varName, Tcl_Obj *value) {
    bool hasDefault = value != nullptr;
    Tcl_Obj *stored = hasDefault ? value : emptyName(interp);
    // A write trace may delete the method and its default with it.
    Tcl_IncrRefCount(stored);
    SefraVarFrameSave save;
    useActiveVarFrame(interp, &save);
    Tcl_Obj *set = Tcl_ObjSetVar2(interp, varName, nullptr, stored, 0);
    restoreVarFrame(interp, &save);
    Tcl_DecrRefCount(stored);
    if (set == nullptr) {
        return SefraVarErrMsg(interp, "couldn't store default value in variable '",
                              Tcl_GetString(varName), "'", nullptr);
    }
    Tcl_SetObjResult(interp, Tcl_NewIntObj(hasDefault ? 1 : 0));
    return TCL_OK;
}

int nonposDefaultInfo(Tcl_Interp *interp, const char *method, Tcl_Obj *ordinaryArgs,
                      const char *arg, Tcl_Obj *varName) {
    int count;
    Tcl_Obj **elements;
    if (Tcl_ListObjGetElements(interp, ordinaryArgs, &count, &elements) != TCL_OK) {
        return TCL_ERROR;
    }
    for (int i = 0; i < count; i++) {
        int words;
        Tcl_Obj **parts;
        if (Tcl_ListObjGetElements(nullptr, elements[i], &words, &parts) != TCL_OK) {
            continue;
        }
        if (words == 0 ? arg[0] == '\0' : std::strcmp(Tcl_GetString(parts[0]), arg) == 0) {
            return storeDefault(interp, varName, words == 2 ? parts[1] : nullptr);
        }
    }
    return SefraVarErrMsg(interp, "method '", method, "' doesn't have an argument '", arg, "'",
                          nullptr);
}

// "default": method's default of argument arg, into the caller's varName.
int defaultInfo(Tcl_Interp *interp, Tcl_Namespace *ns, Tcl_HashTable *nonposTable,
                Tcl_Obj *const objv[]) {
    const char *method = Tcl_GetString(objv[2]);
    const char *arg = Tcl_GetString(objv[3]);
    Tcl_Obj *nonposArgs, *ordinaryArgs;
    if (findNonposArgs(nonposTable, method, &nonposArgs, &ordinaryArgs)) {
        return nonposDefaultInfo(interp, method, ordinaryArgs, arg, objv[4]);
    }
    if (Proc *proc = methodProc(ns, method)) {
        std::vector<tcla::ProcArgument> args;
        tcla::procArguments(proc, &args);
        for (const tcla::ProcArgument &a : args) {
            if (std::strcmp(a.name, arg) == 0) {
                return storeDefault(interp, objv[4], a.defaultValue);
            }
        }
    }
    return SefraVarErrMsg(interp, "method '", method,
                          "' doesn't exist or doesn't have an argument '", arg, "'", nullptr);
}

int nonposargsInfo(Tcl_Interp *interp, Tcl_HashTable *nonposTable, const char *name) {
    Tcl_Obj *nonposArgs, *ordinaryArgs;
    if (findNonposArgs(nonposTable, name, &nonposArgs, &ordinaryArgs)) {
        return nonposArgsInfo(interp, nonposArgs);
    }
    return TCL_OK;
}

// "forward": the forwarders of ns, or the definition of one of them.
int forwardInfo(const InfoCall &call, Tcl_Namespace *ns) {
    if (call.has("-definition")) {
        return ns != nullptr ? listForwards(call.interp, tcla::nsCommandTable(ns), call.pattern, true)
                             : TCL_OK;
    }
    MethodFilter f;
    f.forwardersOnly = true;
    return listNamespaceCommands(call.interp, ns, call.pattern, f);
}

// ---------------------------------------------------------------------
// The object options.

int infoArgs(const InfoCall &c) {
    return argsInfo(c.interp, c.obj->nsPtr, c.obj->nonposArgsTable, c.pattern);
}
int infoBody(const InfoCall &c) { return bodyInfo(c.interp, c.obj->nsPtr, c.pattern); }
int infoDefault(const InfoCall &c) {
    return defaultInfo(c.interp, c.obj->nsPtr, c.obj->nonposArgsTable, c.objv);
}
int infoNonposargs(const InfoCall &c) {
    return nonposargsInfo(c.interp, c.obj->nonposArgsTable, c.pattern);
}

int infoCheck(const InfoCall &c) {
    SefraObjectOptions *opt = c.obj->opt;
    if (opt == nullptr) {
        return TCL_OK;
    }
    static const struct {
        uint16_t bit;
        const char *word;
    } checks[] = {{2, "invar"}, {1, "instinvar"}, {4, "pre"}, {8, "post"}};
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    for (const auto &check : checks) {
        if (opt->checkoptions & check.bit) {
            listAppend(list, check.word);
        }
    }
    appendToResult(c.interp, list);
    return TCL_OK;
}

int infoChildren(const InfoCall &c) { return listChildren(c.interp, c.obj, c.pattern, false); }

int infoClass(const InfoCall &c) {
    Tcl_SetObjResult(c.interp,
                     c.obj->cl != nullptr ? c.obj->cl->object.cmdName : emptyName(c.interp));
    return TCL_OK;
}

int infoCommands(const InfoCall &c) {
    if (c.obj->nsPtr == nullptr) {
        return TCL_OK;
    }
    return listTableNames(c.interp, tcla::nsCommandTable(c.obj->nsPtr), c.pattern);
}

int infoFilter(const InfoCall &c) {
    bool guards = c.has("-guards");
    bool order = c.has("-order");
    if (c.modifiers > 0 && !guards && !order) {
        return unknownModifier(c, "info filter");
    }
    if (order) {
        ensureFilterOrder(c.interp, c.obj);
        return listFilters(c.interp, c.obj->filterOrder, c.pattern, guards, true);
    }
    if (c.obj->opt == nullptr) {
        return TCL_OK;
    }
    return listFilters(c.interp, c.obj->opt->filters, c.pattern, guards, false);
}

int infoFilterguard(const InfoCall &c) {
    return guardInfo(c.interp, c.obj->opt != nullptr ? c.obj->opt->filters : nullptr, c.pattern);
}

int infoForward(const InfoCall &c) { return forwardInfo(c, c.obj->nsPtr); }

int infoHasNamespace(const InfoCall &c) {
    Tcl_SetObjResult(c.interp, Tcl_NewBooleanObj(c.obj->nsPtr != nullptr));
    return TCL_OK;
}

// Every option of the two tables below (defined further on).
extern const InfoOption objectOptions[];
extern const InfoOption classOptions[];

// Appends the names of table to list: first those of the customary order
// (the options users know first), then every other option of the table,
// so that the listing holds exactly the options that info accepts.
void appendOptionNames(Tcl_Obj *list, const char *const *customary, const InfoOption *table) {
    for (const char *const *o = customary; *o != nullptr; o++) {
        listAppend(list, *o);
    }
    for (const InfoOption *o = table; o->name != nullptr; o++) {
        bool listed = false;
        for (const char *const *k = customary; *k != nullptr && !listed; k++) {
            listed = std::strcmp(*k, o->name) == 0;
        }
        if (!listed) {
            listAppend(list, o->name);
        }
    }
}

int infoInfo(const InfoCall &c) {
    static const char *const objectOrder[] = {
        "vars",     "body",   "default",     "args",    "procs",      "commands", "class",
        "children", "filter", "filterguard", "forward", "info",       "invar",    "mixin",
        "methods",  "parent", "pre",         "post",    "precedence", nullptr};
    static const char *const classOrder[] = {"superclass",      "subclass",     "heritage",
                                             "instances",       "instcommands", "instprocs",
                                             "instdefault",     "instbody",     "instmixin",
                                             "instforward",     "instmixinof",  "mixinof",
                                             "classchildren",   "classparent",  "instfilter",
                                             "instfilterguard", "instinvar",    "instpre",
                                             "instpost",        "parameter",    nullptr};
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    appendOptionNames(list, objectOrder, objectOptions);
    if (isClassRecord(c.obj)) {
        appendOptionNames(list, classOrder, classOptions);
    }
    Tcl_SetObjResult(c.interp, list);
    return TCL_OK;
}

int infoInvar(const InfoCall &c) {
    if (c.obj->opt == nullptr) {
        return TCL_OK;
    }
    return assertionText(c.interp, assertionConditions(c.obj->opt->assertions, nullptr, false));
}

int infoPrePost(const InfoCall &c, bool post) {
    if (c.obj->opt == nullptr) {
        return TCL_OK;
    }
    return assertionText(c.interp, assertionConditions(c.obj->opt->assertions, c.pattern, post));
}
int infoPre(const InfoCall &c) { return infoPrePost(c, false); }
int infoPost(const InfoCall &c) { return infoPrePost(c, true); }

int infoMethods(const InfoCall &c) {
    MethodFilter f;
    f.noProcs = c.has("-noprocs");
    f.noCmds = c.has("-nocmds");
    return listMethods(c.interp, c.obj, c.pattern, f, c.has("-nomixins"), c.has("-incontext"));
}

int infoMixin(const InfoCall &c) {
    bool guards = c.has("-guards");
    bool order = c.has("-order");
    if (c.modifiers > 0 && !guards && !order) {
        // The text of this message has ". " after "modifier".
        return SefraVarErrMsg(c.interp, "info mixin: unknown modifier . ", Tcl_GetString(c.objv[2]),
                              nullptr);
    }
    Tcl_DString buffer;
    Tcl_DStringInit(&buffer);
    const char *pattern = c.pattern;
    SefraObject *match;
    int result = TCL_OK;
    if (resolveMatchObject(c.interp, &pattern, &match, &buffer) != -1) {
        if (order) {
            ensureMixinOrder(c.interp, c.obj);
            result = listMixinClasses(c.interp, c.obj->mixinOrder, pattern, guards, match);
        } else if (c.obj->opt != nullptr) {
            result = listMixinClasses(c.interp, c.obj->opt->mixins, pattern, guards, match);
        }
    }
    Tcl_DStringFree(&buffer);
    return result;
}

int infoMixinguard(const InfoCall &c) {
    return guardInfo(c.interp, c.obj->opt != nullptr ? c.obj->opt->mixins : nullptr, c.pattern);
}

int infoParametercmd(const InfoCall &c) {
    MethodFilter f;
    f.parameterCmdsOnly = true;
    return listNamespaceCommands(c.interp, c.obj->nsPtr, c.pattern, f);
}

// The namespace that holds the command of obj.
int parentInfo(Tcl_Interp *interp, SefraObject *obj) {
    if (obj->id == nullptr || tcla::cmdIsDeleted(obj->id)) {
        return TCL_OK;
    }
    Tcl_Namespace *ns = tcla::cmdNamespace(obj->id);
    Tcl_SetObjResult(interp,
                     ns != nullptr ? Tcl_NewStringObj(ns->fullName, -1) : emptyName(interp));
    return TCL_OK;
}
int infoParent(const InfoCall &c) { return parentInfo(c.interp, c.obj); }

int infoPrecedence(const InfoCall &c) {
    return listPrecedence(c.interp, c.obj, c.pattern, c.has("-intrinsic"));
}

int infoProcs(const InfoCall &c) {
    MethodFilter f;
    f.noCmds = true;
    return listNamespaceCommands(c.interp, c.obj->nsPtr, c.pattern, f);
}

int infoVars(const InfoCall &c) { return listInstanceVars(c.interp, c.obj, c.pattern); }

const InfoOption objectOptions[] = {
    {"args", Accepts::kOneArg, "info args <proc>", infoArgs},
    {"body", Accepts::kOneArg, "info body <proc>", infoBody},
    {"check", Accepts::kNoArgs, "info check", infoCheck},
    {"children", Accepts::kOptionalArg, "info children ?pattern?", infoChildren},
    {"class", Accepts::kNoArgs, "info class", infoClass},
    {"commands", Accepts::kOptionalArg, "info commands ?pattern?", infoCommands},
    {"default", Accepts::kThreeArgs, "info default <proc> <arg> <var>", infoDefault},
    {"filter", Accepts::kModifiers, "info filter ?-guards? ?-order? ?pattern?", infoFilter},
    {"filterguard", Accepts::kOneArg, "info filterguard filter", infoFilterguard},
    {"forward", Accepts::kDefinition, "info forward ?-definition name? ?pattern?", infoForward},
    {"hasNamespace", Accepts::kAnything, nullptr, infoHasNamespace},
    {"info", Accepts::kNoArgs, "info info", infoInfo},
    {"invar", Accepts::kNoArgs, "info invar", infoInvar},
    {"methods", Accepts::kModifiers,
     "info methods ?-noprocs? ?-nocmds? ?-nomixins? ?-incontext? ?pattern?", infoMethods},
    {"mixin", Accepts::kModifiers, "info mixin ?-guards? ?-order? ?class?", infoMixin},
    {"mixinguard", Accepts::kOneArg, "info mixinguard mixin", infoMixinguard},
    {"nonposargs", Accepts::kOneArg, "info nonposargs <proc>", infoNonposargs},
    {"parametercmd", Accepts::kOptionalArg, "info parametercmd ?pattern?", infoParametercmd},
    {"parent", Accepts::kNoArgs, "info parent", infoParent},
    {"post", Accepts::kOneArg, "info post <proc>", infoPost},
    {"pre", Accepts::kOneArg, "info pre <proc>", infoPre},
    {"precedence", Accepts::kOneModifier, "info precedence ?-intrinsic? ?pattern?", infoPrecedence},
    {"procs", Accepts::kOptionalArg, "info procs ?pattern?", infoProcs},
    {"vars", Accepts::kOptionalArg, "info vars ?pattern?", infoVars},
    {nullptr, Accepts::kAnything, nullptr, nullptr},
};

// ---------------------------------------------------------------------
// The class options.

// Appends the instances of cl (and with closure of its subclasses, once
// per path to them); true when match was met, which ends the walk.
bool listInstances(SefraClass *cl, const char *pattern, bool closure, SefraObject *match,
                   Tcl_Obj *list) {
    if (classAcceptsInstances(cl)) {
        Tcl_HashSearch search;
        for (Tcl_HashEntry *h = Tcl_FirstHashEntry(&cl->instances, &search); h != nullptr;
             h = Tcl_NextHashEntry(&search)) {
            SefraObject *inst = reinterpret_cast<SefraObject *>(Tcl_GetHashKey(&cl->instances, h));
            if (inst == match) {
                return true;
            }
            if (matches(pattern, nameOf(inst))) {
                listAppend(list, inst->cmdName);
            }
        }
    }
    if (closure) {
        for (SefraClassList *l = cl->sub; l != nullptr; l = l->next) {
            if (listInstances(l->cl, pattern, closure, match, list)) {
                return true;
            }
        }
    }
    return false;
}

// Appends the classes of a class list; true when match was met.
bool listClassList(const std::vector<SefraClass *> &classes, const char *pattern,
                   SefraObject *match, Tcl_Obj *list) {
    for (SefraClass *k : classes) {
        if (&k->object == match) {
            return true;
        }
        if (matches(pattern, nameOf(&k->object))) {
            listAppend(list, k->object.cmdName);
        }
    }
    return false;
}

// With a match object the result is its name when it was met, else
// empty; otherwise the list is appended.
void finishMatch(Tcl_Interp *interp, SefraObject *match, bool met, Tcl_Obj *list) {
    if (match != nullptr) {
        Tcl_DecrRefCount(list);
        Tcl_SetObjResult(interp, met ? match->cmdName : emptyName(interp));
    } else {
        appendToResult(interp, list);
        Tcl_DecrRefCount(list);
    }
}

// The shape shared by the options that list classes or objects with
// "-closure": the modifier check and the match object.
struct MatchListing {
    const char *pattern;
    SefraObject *match = nullptr;
    Tcl_DString buffer;
    int resolved;  // resolveMatchObject's answer

    explicit MatchListing(const InfoCall &c) : pattern(c.pattern) {
        Tcl_DStringInit(&buffer);
        resolved = resolveMatchObject(c.interp, &pattern, &match, &buffer);
    }
    ~MatchListing() { Tcl_DStringFree(&buffer); }
    MatchListing(const MatchListing &) = delete;
    MatchListing &operator=(const MatchListing &) = delete;
};

Tcl_Obj *newHeldList() {
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    Tcl_IncrRefCount(list);
    return list;
}

int infoInstances(const InfoCall &c) {
    bool closure = c.has("-closure");
    if (c.modifiers > 0 && !closure) {
        return unknownModifier(c, "info instances");
    }
    MatchListing m(c);
    if (m.resolved == -1) {
        return TCL_OK;
    }
    Tcl_Obj *list = newHeldList();
    bool met = listInstances(c.cl(), m.pattern, closure, m.match, list);
    finishMatch(c.interp, m.match, met, list);
    return TCL_OK;
}

// The classes after the first node of a list, appended to classes.
void appendAfterFirst(SefraClassList *list, std::vector<SefraClass *> *classes) {
    for (SefraClassList *l = list != nullptr ? list->next : nullptr; l != nullptr; l = l->next) {
        classes->push_back(l->cl);
    }
}

// "superclass" and "subclass": the related classes collected by collect
// (given whether -closure was asked for), matched against the pattern.
template <typename Collect>
int relatedClassesInfo(const InfoCall &c, const char *option, Collect collect) {
    bool closure = c.has("-closure");
    if (c.modifiers > 0 && !closure) {
        return unknownModifier(c, option);
    }
    MatchListing m(c);
    if (m.resolved == -1) {
        return TCL_OK;
    }
    std::vector<SefraClass *> classes;
    collect(closure, &classes);
    Tcl_Obj *list = newHeldList();
    bool met = listClassList(classes, m.pattern, m.match, list);
    finishMatch(c.interp, m.match, met, list);
    return TCL_OK;
}

int infoSuperclass(const InfoCall &c) {
    return relatedClassesInfo(c, "info superclass", [&c](bool closure, auto *classes) {
        if (closure) {
            appendAfterFirst(computeOrder(c.cl()), classes);
            return;
        }
        // The list holds the last declared superclass first.
        for (SefraClassList *l = c.cl()->super; l != nullptr; l = l->next) {
            classes->insert(classes->begin(), l->cl);
        }
    });
}

int infoSubclass(const InfoCall &c) {
    return relatedClassesInfo(c, "info subclass", [&c](bool closure, auto *classes) {
        if (closure) {
            SefraClassList *all = subclassClosure(c.cl());
            appendAfterFirst(all, classes);
            classListFree(all);
            return;
        }
        for (SefraClassList *l = c.cl()->sub; l != nullptr; l = l->next) {
            classes->push_back(l->cl);
        }
    });
}

int infoHeritage(const InfoCall &c) {
    SefraClassList *order = computeOrder(c.cl());
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    for (SefraClassList *l = order != nullptr ? order->next : nullptr; l != nullptr; l = l->next) {
        if (matches(c.pattern, nameOf(&l->cl->object))) {
            listAppend(list, l->cl->object.cmdName);
        }
    }
    Tcl_SetObjResult(c.interp, list);
    return TCL_OK;
}

int infoInstargs(const InfoCall &c) {
    return argsInfo(c.interp, c.cl()->nsPtr, c.cl()->nonposArgsTable, c.pattern);
}
int infoInstbody(const InfoCall &c) { return bodyInfo(c.interp, c.cl()->nsPtr, c.pattern); }
int infoInstdefault(const InfoCall &c) {
    return defaultInfo(c.interp, c.cl()->nsPtr, c.cl()->nonposArgsTable, c.objv);
}
int infoInstnonposargs(const InfoCall &c) {
    return nonposargsInfo(c.interp, c.cl()->nonposArgsTable, c.pattern);
}

int infoInstcommands(const InfoCall &c) {
    Tcl_Namespace *ns = c.cl()->nsPtr;
    return listTableNames(c.interp, ns != nullptr ? tcla::nsCommandTable(ns) : nullptr, c.pattern);
}

int infoInstprocs(const InfoCall &c) {
    MethodFilter f;
    f.noCmds = true;
    return listNamespaceCommands(c.interp, c.cl()->nsPtr, c.pattern, f);
}

int infoInstparametercmd(const InfoCall &c) {
    MethodFilter f;
    f.parameterCmdsOnly = true;
    return listNamespaceCommands(c.interp, c.cl()->nsPtr, c.pattern, f);
}

int infoInstforward(const InfoCall &c) { return forwardInfo(c, c.cl()->nsPtr); }

int infoInstfilter(const InfoCall &c) {
    bool guards = c.has("-guards");
    if (c.modifiers > 0 && !guards) {
        return unknownModifier(c, "info instfilter");
    }
    if (c.cl()->opt == nullptr) {
        return TCL_OK;
    }
    return listFilters(c.interp, c.cl()->opt->instfilters, c.pattern, guards, false);
}

int infoInstfilterguard(const InfoCall &c) {
    SefraClassOptions *opt = c.cl()->opt;
    return guardInfo(c.interp, opt != nullptr ? opt->instfilters : nullptr, c.pattern);
}

int infoInstmixinguard(const InfoCall &c) {
    SefraClassOptions *opt = c.cl()->opt;
    return guardInfo(c.interp, opt != nullptr ? opt->instmixins : nullptr, c.pattern);
}

int infoInstinvar(const InfoCall &c) {
    SefraClassOptions *opt = c.cl()->opt;
    if (opt == nullptr) {
        return TCL_OK;
    }
    return assertionText(c.interp, assertionConditions(opt->assertions, nullptr, false));
}

int infoInstPrePost(const InfoCall &c, bool post) {
    SefraClassOptions *opt = c.cl()->opt;
    if (opt == nullptr) {
        return TCL_OK;
    }
    return assertionText(c.interp, assertionConditions(opt->assertions, c.pattern, post));
}
int infoInstpre(const InfoCall &c) { return infoInstPrePost(c, false); }
int infoInstpost(const InfoCall &c) { return infoInstPrePost(c, true); }

// The instmixins of cl, of its instmixins and of its superclasses, each
// class once; true when match was met.
bool collectInstMixinClosure(Tcl_Interp *interp, SeenSet *seen, SefraClass *cl, bool withGuards,
                             const char *pattern, SefraObject *match, Tcl_Obj *list) {
    if (cl->opt != nullptr) {
        for (SefraCommandList *m = cl->opt->instmixins; m != nullptr; m = m->next) {
            SefraClass *mixin = liveClassOfCommand(m->cmdPtr);
            if (mixin == nullptr || !seen->add(mixin)) {
                continue;
            }
            if (withGuards && m->clientData != nullptr) {
                if (matches(pattern, nameOf(&mixin->object))) {
                    listAppend(list, guardedName(interp, mixin->object.cmdName, m->clientData));
                }
                if (&mixin->object == match) {
                    return true;
                }
            } else {
                if (&mixin->object == match) {
                    return true;
                }
                if (matches(pattern, nameOf(&mixin->object))) {
                    listAppend(list, mixin->object.cmdName);
                }
            }
            if (collectInstMixinClosure(interp, seen, mixin, withGuards, pattern, match, list)) {
                return true;
            }
        }
    }
    for (SefraClassList *l = cl->super; l != nullptr; l = l->next) {
        if (collectInstMixinClosure(interp, seen, l->cl, withGuards, pattern, match, list)) {
            return true;
        }
    }
    return false;
}

int infoInstmixin(const InfoCall &c) {
    bool closure = c.has("-closure");
    bool guards = c.has("-guards");
    if (c.modifiers > 0 && !closure && !guards) {
        // This option reports modifiers it does not know as instfilter does.
        return unknownModifier(c, "info instfilter");
    }
    SefraClass *cl = c.cl();
    if (cl->opt == nullptr && !closure) {
        return TCL_OK;
    }
    MatchListing m(c);
    if (m.resolved == -1) {
        return TCL_OK;
    }
    if (!closure) {
        return listMixinClasses(c.interp, cl->opt->instmixins, m.pattern, guards, m.match);
    }
    Tcl_Obj *list = newHeldList();
    bool met;
    {
        SeenSet seen;
        met = collectInstMixinClosure(c.interp, &seen, cl, guards, m.pattern, m.match, list);
    }
    if (m.match != nullptr && !guards && met) {
        Tcl_DecrRefCount(list);
        Tcl_SetObjResult(c.interp, m.match->cmdName);
    } else {
        appendToResult(c.interp, list);
        Tcl_DecrRefCount(list);
    }
    return TCL_OK;
}

// Appends a class met in an instmixin-of walk; true when it is match.
bool takeClass(SefraClass *cl, const char *pattern, SefraObject *match, Tcl_Obj *list) {
    if (&cl->object == match) {
        return true;
    }
    if (matches(pattern, nameOf(&cl->object))) {
        listAppend(list, cl->object.cmdName);
    }
    return false;
}

// The classes that use cl as instmixin, directly, through subclasses of
// such classes or through instmixins of instmixins; true when match was met.
bool collectInstMixinOfClosure(SeenSet *seen, SefraClass *cl, bool includeSelf, const char *pattern,
                               SefraObject *match, Tcl_Obj *list) {
    if (includeSelf) {
        if (seen->add(cl) && takeClass(cl, pattern, match, list)) {
            return true;
        }
        for (SefraClassList *l = cl->sub; l != nullptr; l = l->next) {
            if (collectInstMixinOfClosure(seen, l->cl, true, pattern, match, list)) {
                return true;
            }
        }
    }
    if (cl->opt != nullptr) {
        for (SefraCommandList *u = cl->opt->isClassMixinOf; u != nullptr; u = u->next) {
            SefraClass *user = liveClassOfCommand(u->cmdPtr);
            if (user == nullptr || !seen->add(user)) {
                continue;
            }
            if (takeClass(user, pattern, match, list) ||
                collectInstMixinOfClosure(seen, user, true, pattern, match, list)) {
                return true;
            }
        }
    }
    return false;
}

// Appends the live objects of a command list; true when match was met.
bool listCommandListObjects(SefraCommandList *list, const char *pattern, SefraObject *match,
                            Tcl_Obj *out) {
    for (SefraCommandList *e = list; e != nullptr; e = e->next) {
        SefraObject *obj = liveObjectOfCommand(e->cmdPtr);
        if (obj == nullptr) {
            continue;
        }
        if (obj == match) {
            return true;
        }
        if (matches(pattern, nameOf(obj))) {
            listAppend(out, obj->cmdName);
        }
    }
    return false;
}

int infoInstmixinof(const InfoCall &c) {
    bool closure = c.has("-closure");
    if (c.modifiers > 0 && !closure) {
        return unknownModifier(c, "info instmixinof");
    }
    SefraClass *cl = c.cl();
    if (cl->opt == nullptr) {
        return TCL_OK;
    }
    MatchListing m(c);
    if (m.resolved == -1) {
        return TCL_OK;
    }
    Tcl_Obj *list = newHeldList();
    bool met;
    if (closure) {
        SeenSet seen;
        met = collectInstMixinOfClosure(&seen, cl, false, m.pattern, m.match, list);
    } else {
        met = listCommandListObjects(cl->opt->isClassMixinOf, m.pattern, m.match, list);
    }
    finishMatch(c.interp, m.match, met, list);
    return TCL_OK;
}

// The objects that use cl as per-object mixin, or a subclass of cl, or a
// class that uses cl as instmixin; each object once. Classes are visited
// once too, since instmixin relations may form cycles.
void collectMixinOfClosure(SeenSet *objects, SeenSet *classes, SefraClass *cl, const char *pattern,
                           Tcl_Obj *list) {
    if (!classes->add(cl)) {
        return;
    }
    for (SefraClassList *l = cl->sub; l != nullptr; l = l->next) {
        collectMixinOfClosure(objects, classes, l->cl, pattern, list);
    }
    if (cl->opt == nullptr) {
        return;
    }
    for (SefraCommandList *u = cl->opt->isClassMixinOf; u != nullptr; u = u->next) {
        if (SefraClass *user = liveClassOfCommand(u->cmdPtr)) {
            collectMixinOfClosure(objects, classes, user, pattern, list);
        }
    }
    for (SefraCommandList *u = cl->opt->isObjectMixinOf; u != nullptr; u = u->next) {
        SefraObject *obj = liveObjectOfCommand(u->cmdPtr);
        if (obj != nullptr && objects->add(obj) && matches(pattern, nameOf(obj))) {
            listAppend(list, obj->cmdName);
        }
    }
}

int infoMixinof(const InfoCall &c) {
    bool closure = c.has("-closure");
    if (c.modifiers > 0 && !closure) {
        return unknownModifier(c, "info mixinof");
    }
    SefraClass *cl = c.cl();
    if (closure) {
        Tcl_Obj *list = newHeldList();
        {
            SeenSet objects, classes;
            collectMixinOfClosure(&objects, &classes, cl, c.pattern, list);
        }
        appendToResult(c.interp, list);
        Tcl_DecrRefCount(list);
        return TCL_OK;
    }
    if (cl->opt == nullptr) {
        return TCL_OK;
    }
    MatchListing m(c);
    if (m.resolved == -1) {
        return TCL_OK;
    }
    Tcl_Obj *list = newHeldList();
    bool met = listCommandListObjects(cl->opt->isObjectMixinOf, m.pattern, m.match, list);
    finishMatch(c.interp, m.match, met, list);
    return TCL_OK;
}

int infoClasschildren(const InfoCall &c) { return listChildren(c.interp, c.obj, c.pattern, true); }
int infoClassparent(const InfoCall &c) { return parentInfo(c.interp, c.obj); }

int infoParameterclass(const InfoCall &c) {
    SefraClassOptions *opt = c.cl()->opt;
    Tcl_SetObjResult(c.interp, opt != nullptr && opt->parameterClass != nullptr
                                   ? opt->parameterClass
                                   : globalName(runtimeState(c.interp), kGnParameterClass));
    return TCL_OK;
}

// The object that holds the slots of cl, or NULL.
SefraObject *slotContainer(Tcl_Interp *interp, SefraClass *cl) {
    Tcl_DString name;
    Tcl_DStringInit(&name);
    Tcl_DStringAppend(&name, nameOf(&cl->object), -1);
    Tcl_DStringAppend(&name, "::slot", -1);
    SefraObject *slot = SefraGetObject(interp, Tcl_DStringValue(&name));
    Tcl_DStringFree(&name);
    return (slot != nullptr && slot->id != nullptr) ? slot : nullptr;
}

int infoParameter(const InfoCall &c) {
    Tcl_Interp *interp = c.interp;
    SefraObject *slot = slotContainer(interp, c.cl());
    if (slot == nullptr) {
        setEmptyResult(interp);
        return TCL_OK;
    }
    // A read trace on the variable may destroy the container.
    RecordHold hold(slot);
    Tcl_Obj *varName = Tcl_NewStringObj("__parameter", -1);
    Tcl_IncrRefCount(varName);
    Tcl_Obj *value = SefraOGetInstVar2(slot, interp, varName, nullptr, TCL_LEAVE_ERR_MSG);
    Tcl_DecrRefCount(varName);
    if (value != nullptr) {
        Tcl_SetObjResult(interp, value);
    } else {
        writeDiagnosticf(interp, "info parameters: No value for %s\n", Tcl_GetString(hold.name()));
        setEmptyResult(interp);
    }
    return TCL_OK;
}

int infoSlots(const InfoCall &c) {
    SefraObject *slot = slotContainer(c.interp, c.cl());
    return slot != nullptr ? listChildren(c.interp, slot, nullptr, false) : TCL_OK;
}

const InfoOption classOptions[] = {
    {"classchildren", Accepts::kOptionalArg, "info classchildren ?pattern?", infoClasschildren},
    {"classparent", Accepts::kNoArgs, "info classparent", infoClassparent},
    {"heritage", Accepts::kOptionalArg, "info heritage ?pattern?", infoHeritage},
    {"instances", Accepts::kOneModifier, "info instances ?-closure? ?pattern?", infoInstances},
    {"instargs", Accepts::kOneArg, "info instargs <instproc>", infoInstargs},
    {"instbody", Accepts::kOneArg, "info instbody <instproc>", infoInstbody},
    {"instcommands", Accepts::kOptionalArg, "info instcommands ?pattern?", infoInstcommands},
    {"instdefault", Accepts::kThreeArgs, "info instdefault <instproc> <arg> <var>",
     infoInstdefault},
    {"instfilter", Accepts::kModifiers, "info instfilter ?-guards? ?pattern?", infoInstfilter},
    {"instfilterguard", Accepts::kOneArg, "info instfilterguard filter", infoInstfilterguard},
    {"instforward", Accepts::kDefinition, "info instforward ?-definition? ?name?", infoInstforward},
    {"instinvar", Accepts::kNoArgs, "info instinvar", infoInstinvar},
    {"instmixin", Accepts::kTwoModifiers, "info instmixin ?-closure? ?-guards? ?pattern?",
     infoInstmixin},
    {"instmixinguard", Accepts::kOneArg, "info instmixinguard mixin", infoInstmixinguard},
    {"instmixinof", Accepts::kOneModifier, "info instmixinof ?-closure? ?class?", infoInstmixinof},
    {"instnonposargs", Accepts::kOneArg, "info instnonposargs <instproc>", infoInstnonposargs},
    {"instparametercmd", Accepts::kOptionalArg, "info instparametercmd ?pattern?",
     infoInstparametercmd},
    {"instpost", Accepts::kOneArg, "info instpost <proc>", infoInstpost},
    {"instpre", Accepts::kOneArg, "info instpre <proc>", infoInstpre},
    {"instprocs", Accepts::kOptionalArg, "info instprocs ?pattern?", infoInstprocs},
    {"mixinof", Accepts::kOneModifier, "info mixinof ?-closure? ?pattern?", infoMixinof},
    {"parameter", Accepts::kAnything, nullptr, infoParameter},
    {"parameterclass", Accepts::kAnything, nullptr, infoParameterclass},
    {"slots", Accepts::kAnything, nullptr, infoSlots},
    {"subclass", Accepts::kOneModifier, "info subclass ?-closure? ?pattern?", infoSubclass},
    {"superclass", Accepts::kOneModifier, "info superclass ?-closure? ?pattern?", infoSuperclass},
    {nullptr, Accepts::kAnything, nullptr, nullptr},
};

}  // namespace

int objectInfoMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    int result;
    if (!runOption(objectOptions, obj, interp, objc, objv, &result)) {
        return SefraErrBadVal(interp, "info", kBadOption, Tcl_GetString(objv[1]));
    }
    return result;
}

int classInfoMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    int result;
    if (isClassRecord(obj) && runOption(classOptions, obj, interp, objc, objv, &result)) {
        return result;
    }
    return objectInfoMethod(obj, interp, objc, objv);
}
