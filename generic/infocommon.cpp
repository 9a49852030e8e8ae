// infocommon.cpp --
//
// The parse of an "info" call and the routines both sides of "info"
// answer with.

#include "infocommon.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "alias.h"
#include "assertions.h"
#include "forward.h"
#include "nonpos.h"
#include "objects.h"
#include "procs.h"
#include "tclAdapter.h"
#include "vars.h"

namespace info {

namespace {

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

bool isTclProc(Tcl_Command cmd) { return tcla::cmdProc(cmd) != nullptr; }

bool isParameterCmd(Tcl_Command cmd) { return tcla::cmdObjProc(cmd) == parameterCmdProc; }

bool isForwarder(Tcl_Command cmd) { return isForwarderCommandProc(tcla::cmdObjProc(cmd)); }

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

}  // namespace

// Appends the names of table to list: first those of the customary order
// (the options users know first), then every other option of the table,
// so that the listing holds exactly the options that info accepts.
void appendOptionNames(Tcl_Obj *list, const char *const *customary, const InfoOption *table,
                       const char *skip) {
    for (const char *const *o = customary; *o != nullptr; o++) {
        listAppend(list, *o);
    }
    for (const InfoOption *o = table; o->name != nullptr; o++) {
        bool listed = false;
        for (const char *const *k = customary; *k != nullptr && !listed; k++) {
            listed = std::strcmp(*k, o->name) == 0;
        }
        if (!listed && (skip == nullptr || std::strcmp(skip, o->name) != 0)) {
            listAppend(list, o->name);
        }
    }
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

// The class whose command cmd is, while the command lives.
SefraClass *liveClassOfCommand(Tcl_Command cmd) {
    SefraObject *obj = liveObjectOfCommand(cmd);
    return (obj != nullptr && isClassRecord(obj)) ? asClass(obj) : nullptr;
}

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
        return ns != nullptr
                   ? listForwards(call.interp, tcla::nsCommandTable(ns), call.pattern, true)
                   : TCL_OK;
    }
    MethodFilter f;
    f.forwardersOnly = true;
    return listNamespaceCommands(call.interp, ns, call.pattern, f);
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

}  // namespace info
