// assertions.cpp --
//
// Conditions are Tcl expressions evaluated with Tcl's own expr in the
// object's variable scope, so they read instance variables by plain name.
// While one runs, the object's checks are off: methods the expression
// calls on the object are not tested again, which ends any recursion.
// A condition may change or delete the very stores being walked, so each
// check walks a held snapshot of its conditions.

#include "assertions.h"

#include <cstring>

#include "callstack.h"
#include "evaluate.h"
#include "hierarchy.h"
#include "memory.h"
#include "records.h"
#include "vars.h"

namespace {

void freeChain(SefraTclObjList *chain) {
    while (chain != nullptr) {
        SefraTclObjList *next = chain->next;
        Tcl_DecrRefCount(chain->content);
        sefraFree(chain);
        chain = next;
    }
}

// The elements of list as a chain; a value that is no list gives none.
SefraTclObjList *chainFromList(Tcl_Obj *list) {
    int count;
    Tcl_Obj **elements;
    if (list == nullptr || Tcl_ListObjGetElements(nullptr, list, &count, &elements) != TCL_OK) {
        return nullptr;
    }
    SefraTclObjList *head = nullptr;
    SefraTclObjList **tail = &head;
    for (int i = 0; i < count; i++) {
        SefraTclObjList *node = sefraNew<SefraTclObjList>();
        node->content = elements[i];
        Tcl_IncrRefCount(node->content);
        *tail = node;
        tail = &node->next;
    }
    return head;
}

void appendChain(Tcl_Obj *snapshot, const SefraTclObjList *chain) {
    for (; chain != nullptr; chain = chain->next) {
        Tcl_ListObjAppendElement(nullptr, snapshot, chain->content);
    }
}

// Calls of these methods are never tested, so an object whose invariant
// does not hold can still be inspected and repaired.
bool isUncheckedMethod(const char *name) {
    static const char *const names[] = {"check", "info", "invar", "instinvar", "proc", "instproc"};
    for (const char *n : names) {
        if (std::strcmp(name, n) == 0) {
            return true;
        }
    }
    return false;
}

SefraAssertionStore *requireStore(SefraAssertionStore **slot) {
    if (*slot == nullptr) {
        *slot = createAssertionStore();
    }
    return *slot;
}

// Evaluates the conditions of snapshot (a list) for obj, in order.
int evalConditions(Tcl_Interp *interp, SefraObject *obj, Tcl_Obj *snapshot,
                   const char *methodName) {
    if (obj->opt == nullptr || isUncheckedMethod(methodName)) {
        return TCL_OK;
    }
    int count;
    Tcl_Obj **conditions;
    if (Tcl_ListObjGetElements(nullptr, snapshot, &count, &conditions) != TCL_OK || count == 0) {
        return TCL_OK;
    }
    SefraRuntimeState *rst = runtimeState(interp);
    RecordHold hold(obj);
    Tcl_InterpState saved = Tcl_SaveInterpState(interp, TCL_OK);
    Tcl_ResetResult(interp);
    for (int i = 0; i < count; i++) {
        Tcl_Obj *condition = conditions[i];
        if (std::strchr(Tcl_GetString(condition), '#') != nullptr) {
            continue;  // a comment
        }
        if (obj->teardown == nullptr || obj->id == nullptr || obj->opt == nullptr) {
            break;  // a condition destroyed the object: nothing is left to test
        }
        int outcome;
        {
            // The entry is popped last: its pop may delete a destroyed
            // object, which must not happen while its frame is current.
            CallStackGuard entry(interp, rst, obj, nullptr, nullptr, SEFRA_CSC_TYPE_PLAIN);
            ObjectFrame frame(interp, obj);
            uint16_t checkoptions = obj->opt->checkoptions;
            obj->opt->checkoptions = 0;
            outcome = evalCondition(interp, condition);
            if (obj->opt != nullptr) {
                obj->opt->checkoptions = checkoptions;
            }
        }
        if (outcome != TCL_OK) {
            Tcl_DiscardInterpState(saved);
            if (outcome == TCL_ERROR) {
                ObjHold message(Tcl_GetObjResult(interp));
                return SefraVarErrMsg(interp, "Error in Assertion: {", Tcl_GetString(condition),
                                      "} in proc '", methodName, "'\n\n",
                                      Tcl_GetString(message.get()), nullptr);
            }
            return SefraVarErrMsg(interp, "Assertion failed check: {", Tcl_GetString(condition),
                                  "} in proc '", methodName, "'", nullptr);
        }
    }
    (void)Tcl_RestoreInterpState(interp, saved);
    return TCL_OK;
}

}  // namespace

SefraAssertionStore *createAssertionStore() {
    SefraAssertionStore *store = sefraNew<SefraAssertionStore>();
    Tcl_InitHashTable(&store->procs, TCL_STRING_KEYS);
    return store;
}

void freeAssertionStore(SefraAssertionStore *store) {
    if (store == nullptr) {
        return;
    }
    Tcl_HashSearch search;
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(&store->procs, &search); h != nullptr;
         h = Tcl_NextHashEntry(&search)) {
        SefraProcAssertion *pa = static_cast<SefraProcAssertion *>(Tcl_GetHashValue(h));
        freeChain(pa->pre);
        freeChain(pa->post);
        sefraFree(pa);
    }
    Tcl_DeleteHashTable(&store->procs);
    freeChain(store->invariants);
    sefraFree(store);
}

void setProcAssertions(Tcl_Interp *, const char *name, SefraAssertionStore *store, Tcl_Obj *pre,
                       Tcl_Obj *post) {
    removeProcAssertions(store, name);
    SefraProcAssertion *pa = sefraNew<SefraProcAssertion>();
    pa->pre = chainFromList(pre);
    pa->post = chainFromList(post);
    int isNew;
    Tcl_SetHashValue(Tcl_CreateHashEntry(&store->procs, name, &isNew), pa);
}

void removeProcAssertions(SefraAssertionStore *store, const char *name) {
    if (store == nullptr) {
        return;
    }
    Tcl_HashEntry *h = Tcl_FindHashEntry(&store->procs, name);
    if (h != nullptr) {
        SefraProcAssertion *pa = static_cast<SefraProcAssertion *>(Tcl_GetHashValue(h));
        freeChain(pa->pre);
        freeChain(pa->post);
        sefraFree(pa);
        Tcl_DeleteHashEntry(h);
    }
}

SefraProcAssertion *findProcAssertions(SefraAssertionStore *store, const char *name) {
    if (store == nullptr) {
        return nullptr;
    }
    Tcl_HashEntry *h = Tcl_FindHashEntry(&store->procs, name);
    return h != nullptr ? static_cast<SefraProcAssertion *>(Tcl_GetHashValue(h)) : nullptr;
}

int checkAssertionList(Tcl_Interp *interp, SefraObject *obj, SefraTclObjList *chain,
                       const char *methodName) {
    if (chain == nullptr) {
        return TCL_OK;
    }
    ObjHold snapshot(Tcl_NewListObj(0, nullptr));
    appendChain(snapshot.get(), chain);
    return evalConditions(interp, obj, snapshot.get(), methodName);
}

int checkInvariants(Tcl_Interp *interp, SefraObject *obj, const char *methodName, uint16_t bits) {
    if (obj->opt == nullptr || isUncheckedMethod(methodName)) {
        return TCL_OK;
    }
    // The object's own invariants, then those of its classes, the
    // object's class first; one snapshot, evaluated up to the first failure.
    ObjHold snapshot(Tcl_NewListObj(0, nullptr));
    if ((bits & SEFRA_CHECK_INVAR) && obj->opt->assertions != nullptr) {
        appendChain(snapshot.get(), obj->opt->assertions->invariants);
    }
    if ((bits & SEFRA_CHECK_INSTINVAR) && obj->cl != nullptr) {
        for (SefraClassList *l = computeOrder(obj->cl); l != nullptr; l = l->next) {
            if (l->cl->opt != nullptr && l->cl->opt->assertions != nullptr) {
                appendChain(snapshot.get(), l->cl->opt->assertions->invariants);
            }
        }
    }
    return evalConditions(interp, obj, snapshot.get(), methodName);
}

int checkAssertions(Tcl_Interp *interp, SefraObject *obj, SefraClass *cl, const char *methodName,
                    uint16_t which) {
    if (obj->opt == nullptr || !(obj->opt->checkoptions & which)) {
        return TCL_OK;
    }
    SefraAssertionStore *store =
        cl != nullptr ? (cl->opt != nullptr ? cl->opt->assertions : nullptr) : obj->opt->assertions;
    SefraProcAssertion *pa = findProcAssertions(store, methodName);
    if (pa != nullptr &&
        checkAssertionList(interp, obj, which == SEFRA_CHECK_PRE ? pa->pre : pa->post,
                           methodName) != TCL_OK) {
        return TCL_ERROR;
    }
    if (obj->opt == nullptr || obj->teardown == nullptr) {
        return TCL_OK;
    }
    return checkInvariants(interp, obj, methodName, obj->opt->checkoptions);
}

// ---------------------------------------------------------------------
// Native methods.

// "check": the assertion kinds tested for the object from now on (all,
// pre, post, invar, instinvar); an empty list turns checking off.
int checkMethod(SefraObject *obj, Tcl_Interp *interp, int, Tcl_Obj *const objv[]) {
    SefraObjectOptions *opt = requireObjectOptions(obj);
    opt->checkoptions = 0;
    int count;
    Tcl_Obj **words;
    if (Tcl_ListObjGetElements(interp, objv[1], &count, &words) != TCL_OK) {
        return TCL_ERROR;  // all checks stay off
    }
    uint16_t bits = 0;
    for (int i = 0; i < count; i++) {
        const char *word = Tcl_GetString(words[i]);
        if (std::strcmp(word, "all") == 0) {
            bits |= SEFRA_CHECK_ALL;
        } else if (std::strcmp(word, "instinvar") == 0) {
            bits |= SEFRA_CHECK_INSTINVAR;
        } else if (std::strcmp(word, "invar") == 0) {
            bits |= SEFRA_CHECK_INVAR;
        } else if (std::strcmp(word, "pre") == 0) {
            bits |= SEFRA_CHECK_PRE;
        } else if (std::strcmp(word, "post") == 0) {
            bits |= SEFRA_CHECK_POST;
        }
    }
    if (bits == 0 && count > 0) {
        return SefraVarErrMsg(interp, "Unknown check option in command '",
                              Tcl_GetString(obj->cmdName), " ", Tcl_GetString(objv[0]), " ",
                              Tcl_GetString(objv[1]), "', valid: all pre post invar instinvar",
                              nullptr);
    }
    opt->checkoptions = bits;
    Tcl_ResetResult(interp);
    return TCL_OK;
}

int invarMethod(SefraObject *obj, Tcl_Interp *interp, int, Tcl_Obj *const objv[]) {
    SefraAssertionStore *store = requireStore(&requireObjectOptions(obj)->assertions);
    SefraTclObjList *old = store->invariants;
    store->invariants = chainFromList(objv[1]);
    freeChain(old);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

int instinvarMethod(SefraObject *obj, Tcl_Interp *interp, int, Tcl_Obj *const objv[]) {
    SefraAssertionStore *store = requireStore(&requireClassOptions(asClass(obj))->assertions);
    SefraTclObjList *old = store->invariants;
    store->invariants = chainFromList(objv[1]);
    freeChain(old);
    Tcl_ResetResult(interp);
    return TCL_OK;
}
