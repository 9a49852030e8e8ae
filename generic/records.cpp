// records.cpp --
//
// Class lists, option records and the record reference count.

#include "records.h"

#include "checks.h"
#include "hooks.h"
#include "memory.h"
#include "tclAdapter.h"

// Keeps the singly linked class and command lists, creates option records on demand, and tracks a
// class's instances and the lifetime of a record. Removal walks a pointer to the link itself, so a
// head node is unlinked like one in the middle. Freeing a command entry gives back its command and
// its owner, and the last reference to an owner frees that record too, with its order and caches
// if it is a class. One flag governs the instances table: once classDropInstances sets it, adding
// and removing do nothing.
bool classListContains(const SefraClassList *list, const SefraClass *cl) {
    for (; list != nullptr; list = list->next) {
        if (list->cl == cl) {
            return true;
        }
    }
    return false;
}

void classListAdd(SefraClassList **list, SefraClass *cl) {
    if (classListContains(*list, cl)) {
        return;
    }
    SefraClassList *node = sefraNew<SefraClassList>();
    node->cl = cl;
    node->next = *list;
    *list = node;
}

void classListRemove(SefraClassList **list, SefraClass *cl) {
    for (SefraClassList **link = list; *link != nullptr; link = &(*link)->next) {
        if ((*link)->cl == cl) {
            SefraClassList *node = *link;
            *link = node->next;
            sefraFree(node);
            return;
        }
    }
}

void classListFree(SefraClassList *list) {
    // Precedence orders are class lists: one that goes may change what
    // method lookups find.
    if (list != nullptr) {
        tcla::lookupEpoch.fetch_add(1, std::memory_order_relaxed);
    }
    while (list != nullptr) {
        SefraClassList *next = list->next;
        sefraFree(list);
        list = next;
    }
}

// With dropGuards false the guards keep their reference count, so something else must still
// account for them. The caller's head pointer is not cleared and dangles unless the caller resets
// it.
void commandListFree(SefraCommandList *list, bool dropGuards) {
    while (list != nullptr) {
        SefraCommandList *next = list->next;
        if (dropGuards && list->clientData != nullptr) {
            Tcl_DecrRefCount(static_cast<Tcl_Obj *>(list->clientData));
        }
        if (list->nameObj != nullptr) {
            Tcl_DecrRefCount(list->nameObj);
        }
        tcla::cmdRelease(list->cmdPtr);
        ownerRelease(list->clorobj);
        sefraFree(list);
        list = next;
    }
}

void commandListDropOwnedBy(SefraCommandList **list, const void *owner) {
    for (SefraCommandList **link = list; *link != nullptr;) {
        SefraCommandList *entry = *link;
        if (entry->clorobj != owner) {
            link = &entry->next;
            continue;
        }
        *link = entry->next;
        // Cut off from its successors, since commandListFree frees the whole chain it is given:
        // dropping A from A, B, C must not take B and C along.
        entry->next = nullptr;
        commandListFree(entry, true);
    }
}

SefraObjectOptions *requireObjectOptions(SefraObject *obj) {
    if (obj->opt == nullptr) {
        obj->opt = sefraNew<SefraObjectOptions>();
    }
    return obj->opt;
}

SefraClassOptions *requireClassOptions(SefraClass *cl) {
    if (cl->opt == nullptr) {
        cl->opt = sefraNew<SefraClassOptions>();
        // The id is copied only when the options are created; later calls return the record as it
        // stands.
        if (isClassRecord(&cl->object)) {
            cl->opt->id = cl->object.id;
        }
    }
    return cl->opt;
}

void classAddInstance(SefraClass *cl, SefraObject *obj) {
    if (classAcceptsInstances(cl)) {
        // Entering an object twice leaves a single entry, so the flag is not looked at.
        int isNew;
        Tcl_CreateHashEntry(&cl->instances, reinterpret_cast<char *>(obj), &isNew);
    }
}

void classRemoveInstance(SefraClass *cl, SefraObject *obj) {
    if (classAcceptsInstances(cl)) {
        Tcl_HashEntry *h = Tcl_FindHashEntry(&cl->instances, reinterpret_cast<char *>(obj));
        if (h != nullptr) {
            Tcl_DeleteHashEntry(h);
        }
    }
}

void releaseObjectRecord(SefraObject *obj) {
    SEFRA_ASSERT(obj->refCount > 0);
    if (--obj->refCount <= 0) {
        // Only a released record gets here; its name no longer refers to it.
        if (obj->cmdName != nullptr) {
            Tcl_DecrRefCount(obj->cmdName);
        }
        if (isClassRecord(obj)) {
            // A released class may still be asked for its order (as a
            // stale superclass, say); that cache goes with the record.
            classListFree(asClass(obj)->order);
            sefraHooks.freeMethodCache(asClass(obj));
            sefraHooks.freeStepCache(asClass(obj));
        }
        sefraFree(obj);
    }
}

void classDropInstances(SefraClass *cl) {
    if (!classAcceptsInstances(cl)) {
        return;
    }
    Tcl_DeleteHashTable(&cl->instances);
    // A deleted Tcl hash table may not be used until it is initialised again. The keys are the
    // object pointers themselves.
    Tcl_InitHashTable(&cl->instances, TCL_ONE_WORD_KEYS);
    cl->object.flags |= SEFRA_INSTANCES_GONE;
}
