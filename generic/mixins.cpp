// mixins.cpp --
//
// Mixin registrations: adding them, the back references of the classes
// mixed in, their removal when a class goes, and the precedence listing.

#include "mixins.h"

#include "callchain.h"
#include "hierarchy.h"
#include "memory.h"
#include "objects.h"
#include "records.h"
#include "registrations.h"
#include "selfnext.h"
#include "tclAdapter.h"

// Adds the class that element names, with an optional guard, to regs. If the name gives no class,
// or the class has no command token to register under, the call returns TCL_ERROR with a message
// and regs stays as it was.
int addMixinRegistration(Tcl_Interp *interp, SefraCommandList **regs, Tcl_Obj *element) {
    Tcl_Obj *guard;
    Tcl_Obj *nameObj = splitGuardedElement(interp, element, &guard);
    Tcl_IncrRefCount(element);  // the class lookup may run Tcl code
    SefraClass *mixin = nullptr;
    if (classFromValue(interp, nameObj, &mixin, true) != TCL_OK || mixin == nullptr ||
        mixin->object.id == nullptr) {
        int result = SefraErrBadVal(interp, "mixin", "a class as mixin", Tcl_GetString(nameObj));
        Tcl_DecrRefCount(element);
        return result;
    }
    SefraCommandList *entry = registrationAdd(regs, mixin->object.id, nullptr, true);
    // Dropping before setting means that an entry which was there already takes over this
    // element's guard instead of keeping its earlier one.
    dropGuard(entry);
    setGuard(entry, guard);
    // Released after setGuard, since guard may be a part of element.
    Tcl_DecrRefCount(element);
    return TCL_OK;
}

bool hasMixin(Tcl_Interp *interp, SefraObject *obj, SefraClass *cl) {
    // Refreshes the cached order before the walk, so that a changed registration is taken into
    // account.
    ensureMixinOrder(interp, obj);
    for (SefraCommandList *m = obj->mixinOrder; m != nullptr; m = m->next) {
        if (classOfToken(m->cmdPtr) == cl) {
            return true;
        }
    }
    return false;
}

void unlinkMixinOfReferences(Tcl_Command token, SefraCommandList *regs, bool classRefs) {
    for (; regs != nullptr; regs = regs->next) {
        SefraClass *mixin = classOfToken(regs->cmdPtr);
        // The back references live in opt, so a class without it has none to remove.
        if (mixin != nullptr && mixin->opt != nullptr) {
            registrationRemove(classRefs ? &mixin->opt->isClassMixinOf : &mixin->opt->isObjectMixinOf,
                        token);
        }
    }
}

void removeMixinFromUsers(Tcl_Command token, SefraCommandList *backrefs, bool classUsers) {
    for (; backrefs != nullptr; backrefs = backrefs->next) {
        if (classUsers) {
            SefraClass *user = classOfToken(backrefs->cmdPtr);
            // The cached orders are reset only when a registration really left the list, so users
            // that did not have the class keep theirs.
            if (user != nullptr && user->opt != nullptr &&
                registrationRemove(&user->opt->instmixins, token)) {
                resetOrders(&user->object);
            }
        } else {
            SefraObject *user = liveObjectOfCommand(backrefs->cmdPtr);
            if (user != nullptr && user->opt != nullptr && registrationRemove(&user->opt->mixins, token)) {
                resetOrders(user);
            }
        }
    }
}

void removeFiltersOwnedByMixin(SefraClass *cl) {
    if (cl->opt == nullptr) {
        return;
    }
    for (SefraCommandList *u = cl->opt->isObjectMixinOf; u != nullptr; u = u->next) {
        SefraObject *user = liveObjectOfCommand(u->cmdPtr);
        if (user != nullptr && user->opt != nullptr) {
            commandListDropOwnedBy(&user->opt->filters, cl);
            // The cached filter order may still list the registrations just dropped, so it is
            // marked stale. The cast is needed because ~ works on a promoted int.
            user->flags &= static_cast<uint16_t>(~SEFRA_FILTER_ORDER_VALID);
        }
    }
    for (SefraCommandList *u = cl->opt->isClassMixinOf; u != nullptr; u = u->next) {
        SefraClass *user = classOfToken(u->cmdPtr);
        if (user != nullptr && user->opt != nullptr) {
            commandListDropOwnedBy(&user->opt->instfilters, cl);
        }
    }
}

int listPrecedence(Tcl_Interp *interp, SefraObject *obj, const char *pattern, bool intrinsicOnly) {
    // The names are appended straight to the interpreter's result, so anything left there would
    // end up in front of the list.
    Tcl_ResetResult(interp);
    auto append = [&](SefraClass *cl) {
        const char *name = Tcl_GetString(cl->object.cmdName);
        if (pattern == nullptr || Tcl_StringMatch(name, pattern)) {
            Tcl_AppendElement(interp, name);
        }
    };
    // Mixins come before the classes of the object's own hierarchy, and intrinsicOnly leaves them
    // out.
    if (!intrinsicOnly) {
        ensureMixinOrder(interp, obj);
        for (SefraCommandList *m = obj->mixinOrder; m != nullptr; m = m->next) {
            SefraClass *cl = classOfToken(m->cmdPtr);
            if (cl != nullptr) {
                append(cl);
            }
        }
    }
    // An object without a class adds no names here, and the result then holds its mixins at most.
    for (SefraClassList *l = obj->cl != nullptr ? computeOrder(obj->cl) : nullptr; l != nullptr;
         l = l->next) {
        append(l->cl);
    }
    return TCL_OK;
}
