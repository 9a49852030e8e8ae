// guards.cpp --
//
// The guard methods (filterguard, mixinguard, instfilterguard,
// instmixinguard), one helper behind four table rows, and the guard
// listings of info.

#include "guards.h"

#include "callchain.h"
#include "memory.h"
#include "objects.h"
#include "records.h"
#include "registrations.h"
#include "tclAdapter.h"

int guardInfo(Tcl_Interp *interp, SefraCommandList *list, const char *name) {
    SefraCommandList *entry = nullptr;
    if (list != nullptr) {
        entry = findRegistrationByName(name, list);
        if (entry == nullptr) {
            Tcl_Command cmd = tcla::originalCommand(Tcl_FindCommand(interp, name, nullptr, 0));
            entry = cmd != nullptr ? registrationFind(list, cmd) : nullptr;
        }
    }
    if (entry == nullptr) {
        return SefraVarErrMsg(interp, "info (*)guard: can't find filter/mixin ", name, nullptr);
    }
    Tcl_ResetResult(interp);
    if (entry->clientData != nullptr) {
        Tcl_SetObjResult(interp, static_cast<Tcl_Obj *>(entry->clientData));
    }
    return TCL_OK;
}

// The registration of the class name resolves to, in a mixin list.
static SefraCommandList *findMixinRegistration(Tcl_Interp *interp, SefraCommandList *list,
                                               const char *name) {
    SefraClass *cl = classOfName(interp, name);
    if (cl == nullptr) {
        return nullptr;
    }
    Tcl_Command token = Tcl_GetCommandFromObj(interp, cl->object.cmdName);
    return token != nullptr ? registrationFind(list, token) : nullptr;
}

namespace {

// What a guard method sets the guard of: a filter or a mixin registered
// on the object itself, or an instfilter or instmixin of a class.
struct GuardMethod {
    const char *missing;  // static: the message when no registration matches
    bool mixin;           // mixins are looked up by class, filters by name
    bool instance;        // the receiver's class-side registrations
};

constexpr GuardMethod kFilterGuard = {"Filterguard: can't find filter ", false, false};
constexpr GuardMethod kMixinGuard = {"Mixinguard: can't find mixin ", true, false};
constexpr GuardMethod kInstfilterGuard = {"Instfilterguard: can't find filter ", false, true};
constexpr GuardMethod kInstmixinGuard = {"Instmixinguard: can't find mixin ", true, true};

// The body of the four guard methods: objv[1] names the registration,
// objv[2] is its new guard.
int setRegistrationGuard(const GuardMethod &g, SefraObject *obj, Tcl_Interp *interp,
                         Tcl_Obj *const objv[]) {
    SefraClass *cl = g.instance ? asClass(obj) : nullptr;
    SefraCommandList *list = nullptr;
    if (g.instance && cl->opt != nullptr) {
        list = g.mixin ? cl->opt->instmixins : cl->opt->instfilters;
    } else if (!g.instance && obj->opt != nullptr) {
        list = g.mixin ? obj->opt->mixins : obj->opt->filters;
    }
    const char *name = Tcl_GetString(objv[1]);
    SefraCommandList *entry = nullptr;
    if (list != nullptr) {
        entry = g.mixin ? findMixinRegistration(interp, list, name)
                        : findRegistrationByName(name, list);
    }
    if (entry == nullptr) {
        return SefraVarErrMsg(interp, g.missing, name, " on ", Tcl_GetString(obj->cmdName),
                              nullptr);
    }
    if (g.mixin) {
        // The orders share the old guard: they must not be read once it is
        // gone.
        if (g.instance) {
            invalidateMixinOrders(cl);
        } else {
            resetMixinOrder(obj);
        }
    }
    dropGuard(entry);
    setGuard(entry, objv[2]);
    if (!g.mixin) {
        // The filter orders are made again from the registrations, new
        // guard included.
        if (g.instance) {
            invalidateFilterOrders(interp, cl);
        } else {
            obj->flags &= static_cast<uint16_t>(~SEFRA_FILTER_ORDER_VALID);
        }
    }
    return TCL_OK;
}

}  // namespace

int filterguardMethod(SefraObject *obj, Tcl_Interp *interp, int, Tcl_Obj *const objv[]) {
    return setRegistrationGuard(kFilterGuard, obj, interp, objv);
}

int mixinguardMethod(SefraObject *obj, Tcl_Interp *interp, int, Tcl_Obj *const objv[]) {
    return setRegistrationGuard(kMixinGuard, obj, interp, objv);
}

int instfilterguardMethod(SefraObject *obj, Tcl_Interp *interp, int, Tcl_Obj *const objv[]) {
    return setRegistrationGuard(kInstfilterGuard, obj, interp, objv);
}

int instmixinguardMethod(SefraObject *obj, Tcl_Interp *interp, int, Tcl_Obj *const objv[]) {
    return setRegistrationGuard(kInstmixinGuard, obj, interp, objv);
}
