// registrations.cpp --
//
// The registration lists of mixins and filters and their guards. Guards
// evaluate Tcl code, which may change any registration or order: every
// walk that evaluates a guard walks a held copy, never the live list.

#include "registrations.h"

#include <cstring>

#include "callstack.h"
#include "evaluate.h"
#include "memory.h"
#include "objects.h"
#include "records.h"
#include "tclAdapter.h"

// ---------------------------------------------------------------------
// Registration lists

SefraCommandList *registrationNew(Tcl_Command cmd, void *owner) {
    SefraCommandList *entry = sefraNew<SefraCommandList>();
    entry->cmdPtr = cmd;
    // The hold keeps the command structure readable after the command is deleted, which
    // pruneStaleRegistrations relies on when it looks at the epoch.
    tcla::cmdHold(cmd);
    entry->clientData = nullptr;
    entry->clorobj = owner;
    ownerHold(owner);
    entry->next = nullptr;
    return entry;
}

// The walk stops at the final null link, so entries keep the order in which they were registered.
// Duplicates are matched by command token, not by name, and an entry that is found keeps its own
// owner and guard: the owner passed in is then ignored and no reference is taken.
SefraCommandList *registrationAdd(SefraCommandList **list, Tcl_Command cmd, void *owner,
                                  bool noDuplicates) {
    SefraCommandList **link = list;
    for (; *link != nullptr; link = &(*link)->next) {
        if (noDuplicates && (*link)->cmdPtr == cmd) {
            return *link;
        }
    }
    *link = registrationNew(cmd, owner);
    return *link;
}

// Matches the entry's address, not its command. The entry keeps its references, so the caller has
// to pass it to registrationFree or link it in again.
SefraCommandList *registrationUnlink(SefraCommandList **list, SefraCommandList *entry) {
    for (SefraCommandList **link = list; *link != nullptr; link = &(*link)->next) {
        if (*link == entry) {
            *link = entry->next;
            entry->next = nullptr;
            return entry;
        }
    }
    return nullptr;
}

// Does not look at entry->next, so an entry still linked would leave its list pointing at freed
// memory. Without releaseGuard the guard's reference is not given back here.
void registrationFree(SefraCommandList *entry, bool releaseGuard) {
    if (releaseGuard) {
        dropGuard(entry);
    }
    tcla::cmdRelease(entry->cmdPtr);
    ownerRelease(entry->clorobj);
    sefraFree(entry);
}

// The head moves on before each entry is freed, so *list never points at a freed entry and ends up
// NULL.
void registrationClear(SefraCommandList **list, bool releaseGuards) {
    while (*list != nullptr) {
        SefraCommandList *entry = *list;
        *list = entry->next;
        registrationFree(entry, releaseGuards);
    }
}

void pruneStaleRegistrations(SefraCommandList **list) {
    for (SefraCommandList **link = list; *link != nullptr;) {
        SefraCommandList *entry = *link;
        // An entry stays only while its command's epoch is 0 and its owner, if it has one, is not
        // released. After a removal link stays put, as it already leads to the next entry;
        // advancing it would skip the second of two stale neighbours.
        if (tcla::cmdEpoch(entry->cmdPtr) == 0 && !ownerReleased(entry->clorobj)) {
            link = &entry->next;
            continue;
        }
        *link = entry->next;
        registrationFree(entry, true);
    }
}

SefraCommandList *registrationFind(SefraCommandList *list, Tcl_Command cmd) {
    for (; list != nullptr; list = list->next) {
        if (list->cmdPtr == cmd) {
            return list;
        }
    }
    return nullptr;
}

// Unlinks and frees the first entry for cmd, if there is one.
bool registrationRemove(SefraCommandList **list, Tcl_Command cmd) {
    SefraCommandList *entry = registrationFind(*list, cmd);
    if (entry == nullptr) {
        return false;
    }
    registrationUnlink(list, entry);
    registrationFree(entry, true);
    return true;
}

// The class a name resolves to from the current namespace, following an
// import; NULL when it names no class.
SefraClass *classOfName(Tcl_Interp *interp, const char *name) {
    Tcl_Command cmd = tcla::originalCommand(Tcl_FindCommand(interp, name, nullptr, 0));
    // Only a command run by objectCmdProc carries an object record as its client data; for other
    // commands the cast would be wrong.
    SefraObject *obj = cmd != nullptr && tcla::cmdObjProc(cmd) == objectCmdProc
                           ? static_cast<SefraObject *>(tcla::cmdObjClientData(cmd))
                           : nullptr;
    return obj != nullptr && isClassRecord(obj) ? asClass(obj) : nullptr;
}

// Splits a registration element into its name and its guard (or NULL).
Tcl_Obj *splitGuardedElement(Tcl_Interp *interp, Tcl_Obj *element, Tcl_Obj **guard) {
    int count;
    Tcl_Obj **words;
    *guard = nullptr;
    // Only exactly three words count: "m -guard {$x > 1}" gives m and the guard $x > 1, while "m
    // -guard" comes back whole, without a guard. The NULL interpreter keeps a malformed list from
    // leaving an error message. Both results are borrowed from element and get no reference of
    // their own.
    if (Tcl_ListObjGetElements(nullptr, element, &count, &words) == TCL_OK && count == 3 &&
        std::strcmp(Tcl_GetString(words[1]), "-guard") == 0) {
        *guard = words[2];
        return words[0];
    }
    (void)interp;
    return element;
}

// ---------------------------------------------------------------------
// Guards

void dropGuard(SefraCommandList *entry) {
    if (entry != nullptr && entry->clientData != nullptr) {
        Tcl_DecrRefCount(static_cast<Tcl_Obj *>(entry->clientData));
        // Cleared so that a second drop, or a later free with releaseGuard, does not give the
        // reference back twice.
        entry->clientData = nullptr;
    }
}

void setGuard(SefraCommandList *entry, Tcl_Obj *guard) {
    if (guard == nullptr) {
        return;
    }
    // The new guard may be the old one: hold it across the drop.
    Tcl_IncrRefCount(guard);
    dropGuard(entry);
    int length;
    Tcl_GetStringFromObj(guard, &length);
    if (length > 0) {
        // This reference belongs to the entry, the earlier one only to this call. Setting the same
        // guard again with a count of 1 goes 2, 1, 2, 1; an empty guard skips this step and leaves
        // clientData NULL.
        Tcl_IncrRefCount(guard);
        entry->clientData = guard;
    }
    Tcl_DecrRefCount(guard);
}

int evalGuard(Tcl_Interp *interp, Tcl_Obj *guard) {
    if (guard == nullptr) {
        return SEFRA_CHECK_FAILED;
    }
    SefraRuntimeState *rst = runtimeState(interp);
    rst->guardCount++;
    // Held because the condition may run code that drops the registration owning this guard, and
    // its text is still needed for the error message.
    Tcl_IncrRefCount(guard);
    int result = evalCondition(interp, guard);
    rst->guardCount--;
    if (result == TCL_ERROR) {
        Tcl_Obj *message = Tcl_GetObjResult(interp);
        // Building the new message replaces the interpreter result, which would otherwise free the
        // old text while it is being read.
        Tcl_IncrRefCount(message);
        SefraVarErrMsg(interp, "Guard Error: '", Tcl_GetString(guard), "'\n\n",
                       Tcl_GetString(message), nullptr);
        Tcl_DecrRefCount(message);
    }
    Tcl_DecrRefCount(guard);
    if (result == TCL_OK || result == TCL_ERROR) {
        return result;
    }
    // Any other result code counts as a guard that does not hold, so callers see just three
    // outcomes.
    return SEFRA_CHECK_FAILED;
}

int testGuard(SefraObject *obj, SefraClass *cl, Tcl_Command cmd, Tcl_Interp *interp,
              Tcl_Obj *guard, bool push) {
    // No guard means no restriction here, whereas evalGuard answers NULL with SEFRA_CHECK_FAILED.
    if (guard == nullptr) {
        return TCL_OK;
    }
    SefraRuntimeState *rst = runtimeState(interp);
    Tcl_Obj *saved = Tcl_GetObjResult(interp);
    Tcl_IncrRefCount(saved);
    if (rst->callStackTop != rst->callStack) {
        rst->callStackTop->callType |= SEFRA_CSC_CALL_IS_GUARD;  // entry 0 stays zero
    }
    int result;
    if (push) {
        // The entry lives only in this block, so its destructor has run before the saved result is
        // put back.
        CallStackGuard entry(interp, rst, obj, cl, cmd, SEFRA_CSC_TYPE_GUARD);
        result = evalGuard(interp, guard);
    } else {
        result = evalGuard(interp, guard);
    }
    Tcl_SetObjResult(interp, saved);
    Tcl_DecrRefCount(saved);
    return result;
}

SefraCommandList *findRegistrationByName(const char *name, SefraCommandList *list) {
    for (; list != nullptr; list = list->next) {
        // Tcl_GetCommandName gives the name without its namespace, so ::a::f and ::b::f both match
        // "f" and the earlier entry wins. A qualified name finds nothing.
        if (std::strcmp(Tcl_GetCommandName(nullptr, list->cmdPtr), name) == 0) {
            return list;
        }
    }
    return nullptr;
}
