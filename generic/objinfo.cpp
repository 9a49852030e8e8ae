// objinfo.cpp --
//
// The options of "info" that every object answers: its class, variables,
// methods and their arguments, namespace, children and interceptors.
//
// The options only read, with two exceptions: "default" writes a variable
// of the caller, and the options that need the mixin or filter order or a
// precedence order may compute and cache it.

#include "objinfo.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "hierarchy.h"
#include "infocommon.h"
#include "interceptors.h"
#include "tclAdapter.h"
#include "vars.h"

using namespace info;

namespace {

// The expected-value text that objectInfoMethod gives to SefraErrBadVal when no row of
// objectOptions matches the option word.
constexpr const char *kBadOption = "an info option (use 'info info' to list all info options)";

// Lookups through the object's namespace leave undefined entries behind;
// only variables that hold a value (or are arrays) count.
bool instanceVarExists(Tcl_Interp *interp, SefraObject *obj, const char *name) {
    // The frame stays pushed until this function returns, so both the lookup and the test for a
    // value run in the object's scope.
    ObjectFrame frame(interp, obj);
    Var *var =
        tcla::lookupVar(interp, name, nullptr, frame.nsFlag(), "access", false, false, nullptr);
    return var != nullptr && !tcla::varIsUndefined(var);
}

// Sets the interpreter result instead of appending to it. The variables of an object with a
// namespace are in the namespace's table, those of other objects in obj->varTable; when there is
// no table the answer is empty, not an error.
int listInstanceVars(Tcl_Interp *interp, SefraObject *obj, const char *pattern) {
    TclVarHashTable *table = obj->nsPtr != nullptr ? tcla::nsVarTable(obj->nsPtr) : obj->varTable;
    // A pattern without glob characters is a plain name, so one lookup replaces the scan. Both
    // tests are needed: the table shows that the name is the object's own, and instanceVarExists
    // rejects an entry without a value. For example, "x" answers "x" or the empty name, while "x*"
    // goes on to the loop below.
    if (pattern != nullptr && !isGlob(pattern)) {
        bool found = table != nullptr && tcla::findVarInTable(table, pattern) != nullptr &&
                     instanceVarExists(interp, obj, pattern);
        Tcl_SetObjResult(interp, found ? Tcl_NewStringObj(pattern, -1) : emptyName(interp));
        return TCL_OK;
    }
    // The names are gathered first, so the walk over the hash table has ended before the first
    // variable lookup starts.
    std::vector<Tcl_Obj *> names;
    if (table != nullptr) {
        tcla::varTableNames(table, &names);
    }
    // The lookups below create nothing, so the names stay valid.
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    for (Tcl_Obj *name : names) {
        const char *s = Tcl_GetString(name);
        // The pattern is tested first because instanceVarExists pushes a frame and does a lookup
        // for each name it is given.
        if (matches(pattern, s) && instanceVarExists(interp, obj, s)) {
            listAppend(list, name);
        }
    }
    Tcl_SetObjResult(interp, list);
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
    // Needed only for guardCount, which decides below whether mixin guards may be tested.
    SefraRuntimeState *rst = runtimeState(interp);
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    // This reference keeps the list alive while guards run and is given back only after
    // appendToResult has used the list.
    Tcl_IncrRefCount(list);
    Tcl_HashTable seen;
    Tcl_InitHashTable(&seen, TCL_STRING_KEYS);
    // Names already in the result count as listed.
    int count;
    Tcl_Obj **elements;
    // With a null interpreter a failed conversion leaves no message; if the result is not a list,
    // the set of seen names simply starts empty. The hash table copies its string keys, so it does
    // not depend on these elements later.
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
                // isNew is not looked at here: the entry only tells the later tables that the name
                // is taken. With a method foo on both the object and its class, foo is listed from
                // the object and skipped for the class.
                Tcl_CreateHashEntry(&seen, name, &isNew);
                listAppend(list, name);
            }
        }
    }
    if (!noMixins) {
        // Must come before obj->mixinOrder is read, since the cached order may be missing or out
        // of date.
        ensureMixinOrder(interp, obj);
        // A guard may change the order or destroy its classes: the walk
        // goes over a held copy and finds each class again after its guard.
        std::vector<std::pair<Tcl_Command, Tcl_Obj *>> order;
        for (SefraCommandList *m = obj->mixinOrder; m != nullptr; m = m->next) {
            // The hold keeps the command token usable for liveClassOfCommand even if a guard
            // deletes the class; the count taken on the guard likewise keeps its expression alive
            // while it is evaluated.
            tcla::cmdHold(m->cmdPtr);
            Tcl_Obj *guard = static_cast<Tcl_Obj *>(m->clientData);
            if (guard != nullptr) {
                Tcl_IncrRefCount(guard);
            }
            order.emplace_back(m->cmdPtr, guard);
        }
        for (auto &m : order) {
            // Guards matter only with -incontext; without it, a mixin whose guard would fail is
            // still listed. While guardCount is not zero, guards are not tested either and the
            // mixin is listed as if its guard had passed, so a guard that itself asks for "info
            // methods -incontext" does not start further guards.
            bool skip = liveClassOfCommand(m.first) == nullptr ||
                        (inContext && rst->guardCount == 0 &&
                         testMixinGuard(interp, obj, m.second) != TCL_OK);
            SefraClass *mixin = skip ? nullptr : liveClassOfCommand(m.first);
            if (mixin != nullptr && mixin->nsPtr != nullptr) {
                listTableMethods(tcla::nsCommandTable(mixin->nsPtr), pattern, f, &seen, list);
            }
        }
        // Runs over every entry, skipped ones included, because each took its holds when the copy
        // was made.
        for (auto &m : order) {
            if (m.second != nullptr) {
                Tcl_DecrRefCount(m.second);
            }
            tcla::cmdRelease(m.first);
        }
    }
    if (obj->cl != nullptr) {
        // No guards are tested in this loop, so the order is walked in place without a held copy.
        // Its classes come last, so a name already given by the object or a mixin is not repeated.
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

// ---------------------------------------------------------------------
// The object options.

int infoArgs(const InfoCall &c) {
    return argsInfo(c.interp, c.obj->nsPtr, c.obj->nonposArgsTable, c.pattern);
}

// For the options that take a single method name, c.pattern carries that name and not a glob
// pattern.
int infoBody(const InfoCall &c) { return bodyInfo(c.interp, c.obj->nsPtr, c.pattern); }

// Gets the whole argument vector, since this option needs three words: the proc, the argument and
// the caller's variable.
int infoDefault(const InfoCall &c) {
    return defaultInfo(c.interp, c.obj->nsPtr, c.obj->nonposArgsTable, c.objv);
}

int infoNonposargs(const InfoCall &c) {
    return nonposargsInfo(c.interp, c.obj->nonposArgsTable, c.pattern);
}

int infoCheck(const InfoCall &c) {
    SefraObjectOptions *opt = c.obj->opt;
    // Without an options record no checks are set; the result is left as it is and the call
    // succeeds.
    if (opt == nullptr) {
        return TCL_OK;
    }
    // The order of the rows is the order of the answer, not that of the bits: a checkoptions value
    // of 3 gives "invar instinvar", and 12 gives "pre post".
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
    // The result shares the class's own name value instead of a copy, which is why an object
    // without a class needs a separate empty value.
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

// Answers from one of two lists: the filters registered on this object, kept in its options
// record, or with -order the computed filterOrder.
int infoFilter(const InfoCall &c) {
    bool guards = c.has("-guards");
    bool order = c.has("-order");
    if (c.modifiers > 0 && !guards && !order) {
        return unknownModifier(c, "info filter");
    }
    // Handled before the test for an options record because filterOrder is kept in the object
    // itself: an object without options can still have an order to list.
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

extern const InfoOption objectOptions[];

int infoInfo(const InfoCall &c) {
    Tcl_SetObjResult(c.interp, objectInfoOptionNames());
    return TCL_OK;
}

int infoInvar(const InfoCall &c) {
    if (c.obj->opt == nullptr) {
        return TCL_OK;
    }
    // A null method name selects the invariants; infoPrePost calls the same function with a method
    // name and the flag that picks pre- or postconditions.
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

// -noprocs and -nocmds go into the filter applied to each command, while -nomixins and -incontext
// steer the walk in listMethods. Guards are tested only in the mixin part, so -incontext has no
// effect together with -nomixins.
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
    // A local copy, because resolveMatchObject takes its address and may replace it, while c is
    // const.
    const char *pattern = c.pattern;
    SefraObject *match;
    int result = TCL_OK;
    // On -1 nothing is listed and the call still returns TCL_OK. The buffer is freed only after
    // the listing, as pattern may point into it.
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

int infoParent(const InfoCall &c) { return parentInfo(c.interp, c.obj); }

int infoPrecedence(const InfoCall &c) {
    return listPrecedence(c.interp, c.obj, c.pattern, c.has("-intrinsic"));
}

// The same listing as infoParametercmd with a different filter: noCmds leaves only procedures,
// whereas infoCommands lists the namespace's command table without a filter.
int infoProcs(const InfoCall &c) {
    MethodFilter f;
    f.noCmds = true;
    return listNamespaceCommands(c.interp, c.obj->nsPtr, c.pattern, f);
}

int infoVars(const InfoCall &c) { return listInstanceVars(c.interp, c.obj, c.pattern); }

// Each row gives the option word, the arguments it accepts, its usage text and its handler.
// runOption is passed no length, so the row with the null name must stay last.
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

}  // namespace

Tcl_Obj *objectInfoOptionNames() {
    // Scripts see this order through "info info", so it is kept apart from the alphabetical table.
    // An option added to objectOptions does not enter it by itself; check and hasNamespace, for
    // example, are only in the table.
    static const char *const objectOrder[] = {
        "vars",     "body",   "default",     "args",    "procs",      "commands", "class",
        "children", "filter", "filterguard", "forward", "info",       "invar",    "mixin",
        "methods",  "parent", "pre",         "post",    "precedence", nullptr};
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    appendOptionNames(list, objectOrder, objectOptions, nullptr);
    return list;
}

int objectInfoMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    int result;
    // A false return means that no option matched and result was not set. An option that ran and
    // failed returns true with its error code in result, so its own message is kept.
    if (!runOption(objectOptions, obj, interp, objc, objv, &result)) {
        return SefraErrBadVal(interp, "info", kBadOption, Tcl_GetString(objv[1]));
    }
    return result;
}
