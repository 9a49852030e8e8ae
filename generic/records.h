// records.h --
//
// Operations on the shared records: class lists and option records.

#ifndef SEFRA_RECORDS_H
#define SEFRA_RECORDS_H

#include "sefraInt.h"

// Prepends cl unless the list holds it already.
void classListAdd(SefraClassList **list, SefraClass *cl);
// Unlinks and frees the first node holding cl.
void classListRemove(SefraClassList **list, SefraClass *cl);
// Frees every node; the classes are not affected.
void classListFree(SefraClassList *list);
bool classListContains(const SefraClassList *list, const SefraClass *cl);

// Frees every node of a command list, giving back each command reference
// and, when dropGuards, each guard.
void commandListFree(SefraCommandList *list, bool dropGuards);

// Unlinks and frees, guards included, the entries of *list whose owner
// (clorobj) is owner.
void commandListDropOwnedBy(SefraCommandList **list, const void *owner);

// The option records, created zero-filled on first need.
SefraObjectOptions *requireObjectOptions(SefraObject *obj);
SefraClassOptions *requireClassOptions(SefraClass *cl);

// The instances table of a class, unless the class is being torn down.
inline bool classAcceptsInstances(const SefraClass *cl) {
    return !(cl->object.flags & SEFRA_INSTANCES_GONE);
}
// Empties the instances table for good: it stays a valid, empty table, so
// walks over it find nothing, and no instance is entered any more.
void classDropInstances(SefraClass *cl);
// Calls visit(instance) for every instance of cl, none once its table is
// gone. visit must not add instances.
template <typename Visit>
void classForEachInstance(SefraClass *cl, Visit visit) {
    if (!classAcceptsInstances(cl)) {
        return;
    }
    Tcl_HashSearch search;
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(&cl->instances, &search); h != nullptr;
         h = Tcl_NextHashEntry(&search)) {
        visit(reinterpret_cast<SefraObject *>(Tcl_GetHashKey(&cl->instances, h)));
    }
}
// Enters obj into, or removes it from, the instances of cl; both do
// nothing for a class whose instances table is gone.
void classAddInstance(SefraClass *cl, SefraObject *obj);
void classRemoveInstance(SefraClass *cl, SefraObject *obj);

// Whether obj is one of the root classes, on which everything else rests.
inline bool isRootClass(const SefraRuntimeState *rst, const SefraObject *obj) {
    return obj != nullptr && (obj == reinterpret_cast<const SefraObject *>(rst->theObject) ||
                              obj == reinterpret_cast<const SefraObject *>(rst->theClass));
}

// Frees the record once the last reference is gone.
void releaseObjectRecord(SefraObject *obj);

// A filter entry holds a reference on its owner record (clorobj), so that
// the owner stays readable however it is destroyed; an entry whose owner
// has been released is stale.
inline void ownerHold(void *owner) {
    if (owner != nullptr) {
        static_cast<SefraObject *>(owner)->refCount++;
    }
}
inline void ownerRelease(void *owner) {
    if (owner != nullptr) {
        releaseObjectRecord(static_cast<SefraObject *>(owner));
    }
}
inline bool ownerReleased(const void *owner) {
    return owner != nullptr && (static_cast<const SefraObject *>(owner)->flags & SEFRA_RELEASED);
}

// Keeps a record (and so its name object, if it has one yet) alive
// across a call in which the object may be destroyed.
class [[nodiscard]] RecordHold {
  public:
    explicit RecordHold(SefraObject *obj) : obj_(obj), name_(obj->cmdName) {
        obj_->refCount++;
        if (name_ != nullptr) {
            Tcl_IncrRefCount(name_);
        }
    }
    ~RecordHold() {
        if (name_ != nullptr) {
            Tcl_DecrRefCount(name_);
        }
        releaseObjectRecord(obj_);
    }
    RecordHold(const RecordHold &) = delete;
    RecordHold &operator=(const RecordHold &) = delete;
    Tcl_Obj *name() const { return name_; }

  private:
    SefraObject *obj_;
    Tcl_Obj *name_;
};

#endif  // SEFRA_RECORDS_H
