// classinfo.cpp --
//
// The options of "info" that a class answers besides those of an object:
// its instances, its place in the hierarchy and the methods, mixins,
// filters and parameters it gives its instances.

#include "classinfo.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "errorStream.h"
#include "hierarchy.h"
#include "infocommon.h"
#include "interceptors.h"
#include "objects.h"
#include "objinfo.h"
#include "records.h"
#include "tclAdapter.h"

using namespace info;

namespace info {
// The options of a class, below; its "info info" lists them.
extern const InfoOption classOptions[];
}  // namespace info

namespace {

// A set of records, for walks that must take each record once.
class [[nodiscard]] SeenSet {
  public:
    // One-word keys make the pointer value itself the key, so records compare by identity. The set
    // takes no reference on what it records.
    SeenSet() { Tcl_InitHashTable(&table_, TCL_ONE_WORD_KEYS); }
    ~SeenSet() { Tcl_DeleteHashTable(&table_); }
    // Tcl_HashTable keeps its first buckets inside itself, so a copied table would point into the
    // source, and both destructors would free the same entries.
    SeenSet(const SeenSet &) = delete;
    SeenSet &operator=(const SeenSet &) = delete;
    // True the first time record is added.
    bool add(const void *record) {
        int isNew;
        // Tcl_CreateHashEntry finds or makes the entry and clears isNew when the key was there
        // already. The entry's value is not used; being present is the whole record.
        Tcl_CreateHashEntry(&table_, static_cast<const char *>(record), &isNew);
        return isNew != 0;
    }

  private:
    Tcl_HashTable table_;
};

// Appends the instances of cl (and with closure of its subclasses, once
// per path to them); true when match was met, which ends the walk.
bool listInstances(SefraClass *cl, const char *pattern, bool closure, SefraObject *match,
                   Tcl_Obj *list) {
    // This test guards only the class's own instance table. The subclasses below are walked
    // whatever it answers.
    if (classAcceptsInstances(cl)) {
        Tcl_HashSearch search;
        for (Tcl_HashEntry *h = Tcl_FirstHashEntry(&cl->instances, &search); h != nullptr;
             h = Tcl_NextHashEntry(&search)) {
            // The hash key is the instance's address, not a string, hence the cast back to a
            // record.
            SefraObject *inst = reinterpret_cast<SefraObject *>(Tcl_GetHashKey(&cl->instances, h));
            // With a match object the walk is a search: meeting it returns true without appending
            // it, as finishMatch then takes the name from match and drops the list.
            if (inst == match) {
                return true;
            }
            if (matches(pattern, nameOf(inst))) {
                listAppend(list, inst->cmdName);
            }
        }
    }
    // No visited set is kept here. If B and C are subclasses of A, and D is a subclass of both, a
    // walk from A reaches D twice and lists its instances twice.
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
        // The comparison is by the address of the object embedded in the class, so the spelling of
        // the name plays no part.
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
    // Both branches give up the caller's reference on list, so it must come from newHeldList and
    // must not be used after this call.
    if (match != nullptr) {
        // Names gathered before the search ended are thrown away: a match query answers with one
        // name or with none.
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
    // Starts as the caller's pattern, but resolveMatchObject receives its address and may replace
    // it. Handlers therefore go on with m.pattern instead of c.pattern.
    const char *pattern;
    SefraObject *match = nullptr;
    Tcl_DString buffer;
    // On -1 the handlers return TCL_OK at once, before any list is made, and leave the
    // interpreter's result as it stands.
    int resolved;  // resolveMatchObject's answer

    explicit MatchListing(const InfoCall &c) : pattern(c.pattern) {
        // The buffer has to be initialised before resolveMatchObject is handed it, and it lives as
        // long as this struct, so a pattern kept in it stays readable during the walk.
        Tcl_DStringInit(&buffer);
        resolved = resolveMatchObject(c.interp, &pattern, &match, &buffer);
    }
    ~MatchListing() { Tcl_DStringFree(&buffer); }
    // A short Tcl_DString points to the space inside itself, so a copy would refer to the
    // original's buffer.
    MatchListing(const MatchListing &) = delete;
    MatchListing &operator=(const MatchListing &) = delete;
};

// A new Tcl object has a reference count of zero. This one is returned with a count of one, which
// the caller releases, directly or through finishMatch.
Tcl_Obj *newHeldList() {
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    Tcl_IncrRefCount(list);
    return list;
}

int infoInstances(const InfoCall &c) {
    bool closure = c.has("-closure");
    // A modifier was given and it is not the only one this option knows. The same test, with other
    // names, opens each handler that takes modifiers.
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
    // The first node is skipped because it is the class asked about: an order D, B, A yields B, A.
    // A null list adds nothing.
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
    // The classes are gathered only once the pattern has been resolved, so an early return above
    // costs no hierarchy walk and leaves no list to free.
    collect(closure, &classes);
    Tcl_Obj *list = newHeldList();
    bool met = listClassList(classes, m.pattern, m.match, list);
    finishMatch(c.interp, m.match, met, list);
    return TCL_OK;
}

int infoSuperclass(const InfoCall &c) {
    return relatedClassesInfo(c, "info superclass", [&c](bool closure, auto *classes) {
        if (closure) {
            // The order is the class's cached one, so it is read here and not freed, unlike the
            // list from subclassClosure in infoSubclass.
            appendAfterFirst(computeOrder(c.cl()), classes);
            return;
        }
        // The list holds the last declared superclass first.
        for (SefraClassList *l = c.cl()->super; l != nullptr; l = l->next) {
            // Inserting at the front restores the declared order. For superclasses declared as B C
            // the list holds C, B: C goes in first, then B before it, giving B, C.
            classes->insert(classes->begin(), l->cl);
        }
    });
}

int infoSubclass(const InfoCall &c) {
    return relatedClassesInfo(c, "info subclass", [&c](bool closure, auto *classes) {
        if (closure) {
            // This closure list belongs to the caller. The vector copies the class pointers out of
            // it, so the nodes can be freed before the names are listed.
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
    // Takes the same classes as "superclass -closure", but the pattern goes straight to matches,
    // with no match object, and the result is replaced instead of appended to.
    SefraClassList *order = computeOrder(c.cl());
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    for (SefraClassList *l = order != nullptr ? order->next : nullptr; l != nullptr; l = l->next) {
        if (matches(c.pattern, nameOf(&l->cl->object))) {
            listAppend(list, l->cl->object.cmdName);
        }
    }
    // The list still has a count of zero, and Tcl_SetObjResult takes the first reference, so
    // nothing is left to release here.
    Tcl_SetObjResult(c.interp, list);
    return TCL_OK;
}

int infoInstargs(const InfoCall &c) {
    // The methods for instances are looked up through the class's own nsPtr, a different field
    // from the nsPtr of its embedded object. The option's single argument, the method name,
    // arrives in c.pattern.
    return argsInfo(c.interp, c.cl()->nsPtr, c.cl()->nonposArgsTable, c.pattern);
}

int infoInstbody(const InfoCall &c) { return bodyInfo(c.interp, c.cl()->nsPtr, c.pattern); }

int infoInstdefault(const InfoCall &c) {
    // This option takes three arguments (method, argument and variable), so the whole objv is
    // passed instead of c.pattern.
    return defaultInfo(c.interp, c.cl()->nsPtr, c.cl()->nonposArgsTable, c.objv);
}

int infoInstnonposargs(const InfoCall &c) {
    return nonposargsInfo(c.interp, c.cl()->nonposArgsTable, c.pattern);
}

int infoInstcommands(const InfoCall &c) {
    Tcl_Namespace *ns = c.cl()->nsPtr;
    // A class without a namespace has no command table; null is passed on in its place. No
    // MethodFilter applies here, in contrast to infoInstprocs and infoInstparametercmd, which
    // narrow the same namespace.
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
    // The options record is made on demand, so a class may have none. It then has no filters, and
    // the result is left untouched.
    if (c.cl()->opt == nullptr) {
        return TCL_OK;
    }
    return listFilters(c.interp, c.cl()->opt->instfilters, c.pattern, guards, false);
}

int infoInstfilterguard(const InfoCall &c) {
    SefraClassOptions *opt = c.cl()->opt;
    // With no options record a null list is passed on instead of returning early, so guardInfo
    // decides the answer for a filter that is not there. infoInstmixinguard does the same.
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
    // The null method name asks for the invariants of the class as a whole; infoInstPrePost passes
    // a method name in that place.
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
    // The walk is depth first: each instmixin is followed by those reached through it, and the
    // superclasses come last.
    if (cl->opt != nullptr) {
        for (SefraCommandList *m = cl->opt->instmixins; m != nullptr; m = m->next) {
            SefraClass *mixin = liveClassOfCommand(m->cmdPtr);
            // A mixin is marked before the walk descends into it, which ends cycles. If A and B
            // are instmixins of each other, a walk from A takes B, then A, and stops when it meets
            // B again. The starting class is not marked beforehand, so it can appear in its own
            // answer.
            if (mixin == nullptr || !seen->add(mixin)) {
                continue;
            }
            // A guarded entry is appended before the match test, because infoInstmixin answers a
            // match query with -guards from the list, where name and guard stand together. Without
            // a guard the match test comes first, and the caller supplies the name.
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
    // Superclasses are not marked. One reached by two paths is walked again, but its instmixins
    // are already in the set and are skipped.
    for (SefraClassList *l = cl->super; l != nullptr; l = l->next) {
        if (collectInstMixinClosure(interp, seen, l->cl, withGuards, pattern, match, list)) {
            return true;
        }
    }
    return false;
}

// "instmixin": the instmixins of the class, with -closure those of its
// subclasses too, with -guards each with its guard.
int infoInstmixin(const InfoCall &c) {
    bool closure = c.has("-closure");
    bool guards = c.has("-guards");
    if (c.modifiers > 0 && !closure && !guards) {
        // This option reports modifiers it does not know as instfilter does.
        return unknownModifier(c, "info instfilter");
    }
    SefraClass *cl = c.cl();
    // Only the direct listing may stop here. With -closure a class without options of its own can
    // still get instmixins from its superclasses.
    if (cl->opt == nullptr && !closure) {
        return TCL_OK;
    }
    MatchListing m(c);
    if (m.resolved == -1) {
        return TCL_OK;
    }
    if (!closure) {
        // The options record exists at this point: the check above has returned for a class that
        // has none when -closure is absent.
        return listMixinClasses(c.interp, cl->opt->instmixins, m.pattern, guards, m.match);
    }
    Tcl_Obj *list = newHeldList();
    bool met;
    {
        SeenSet seen;
        met = collectInstMixinClosure(c.interp, &seen, cl, guards, m.pattern, m.match, list);
    }
    // finishMatch does not fit here, since it would drop the list and with it the guard. Only a
    // match met without -guards is answered by bare name; in the other cases the collected list is
    // the answer.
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
    // False only for the class the query is about, so that neither it nor its subclasses are
    // reported merely for being the starting point.
    if (includeSelf) {
        // A user found in the loop below is marked and listed before the recursive call. Adding it
        // again fails here, so it is not listed twice, yet its subclasses are still walked.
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
        // These are the reverse links of instmixins: each entry names a class that uses cl.
        for (SefraCommandList *u = cl->opt->isClassMixinOf; u != nullptr; u = u->next) {
            SefraClass *user = liveClassOfCommand(u->cmdPtr);
            // Marking before descending ends cycles. If A and B use each other as instmixin, a
            // query on B takes A, then B through A's links, and stops at A, which is already
            // marked.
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
        // An entry whose command no longer leads to a live object is passed over, so the lists may
        // hold such entries.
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
    // This return holds for -closure too: the walk starts without the class itself, so the reverse
    // links in its options are the only way to a first user.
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
        // The direct listing treats the using classes as plain objects, and so can share its
        // helper with infoMixinof.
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
    // Both the subclass links and the instmixin links lead back here, so this one test covers
    // cycles through either or through a mix of them.
    if (!classes->add(cl)) {
        return;
    }
    // Subclasses go first, ahead of the options check below: a class without options can have
    // subclasses that are used as mixins. Their objects are thus listed before those of cl.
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
        // Objects need a set of their own because one object can be reached from several classes.
        // If o has mixins B and C, both subclasses of A, a query on A meets o twice and lists it
        // once.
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
    // With -closure the argument is used only as a pattern and no match object is resolved, so
    // MatchListing is set up only for the direct listing below.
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
    // A class that has not set a parameter class reports the global default, the same fallback
    // parameterClassOf uses. The stored value is returned as it is, without checking that it names
    // a class.
    Tcl_SetObjResult(c.interp, opt != nullptr && opt->parameterClass != nullptr
                                   ? opt->parameterClass
                                   : globalName(runtimeState(c.interp), kGnParameterClass));
    return TCL_OK;
}

// The object that holds the slots of cl, or NULL.
SefraObject *slotContainer(Tcl_Interp *interp, SefraClass *cl) {
    Tcl_DString name;
    Tcl_DStringInit(&name);
    // The container is found by name alone: for a class ::Point it is the object ::Point::slot.
    Tcl_DStringAppend(&name, nameOf(&cl->object), -1);
    Tcl_DStringAppend(&name, "::slot", -1);
    SefraObject *slot = SefraGetObject(interp, Tcl_DStringValue(&name));
    Tcl_DStringFree(&name);
    // A record whose id is null counts as no container, so callers can use the returned slot
    // without testing it again.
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
    // The name is a fresh object with a count of zero, so it is held across the read and released
    // right after it.
    Tcl_Obj *varName = Tcl_NewStringObj("__parameter", -1);
    Tcl_IncrRefCount(varName);
    Tcl_Obj *value = SefraOGetInstVar2(slot, interp, varName, nullptr, TCL_LEAVE_ERR_MSG);
    Tcl_DecrRefCount(varName);
    if (value != nullptr) {
        Tcl_SetObjResult(interp, value);
    } else {
        // The name comes from the hold, not from slot, because the read just made may have
        // destroyed the container.
        writeDiagnosticf(interp, "info parameters: No value for %s\n", Tcl_GetString(hold.name()));
        // A missing value is not an error to the script. The failed read left its message in the
        // result, so it is cleared before TCL_OK is returned.
        setEmptyResult(interp);
    }
    return TCL_OK;
}

int infoSlots(const InfoCall &c) {
    SefraObject *slot = slotContainer(c.interp, c.cl());
    // Without a container the result is left as it stands, whereas infoParameter sets it to empty.
    // The final false asks for all children, where infoClasschildren passes true to get classes.
    return slot != nullptr ? listChildren(c.interp, slot, nullptr, false) : TCL_OK;
}

// "info info" of a class: the options of an object, then its own.
int infoClassInfo(const InfoCall &c) {
    // This array serves the listing only and ends with nullptr. An option is made callable by its
    // row in classOptions, not by its name here.
    static const char *const classOrder[] = {"superclass",      "subclass",     "heritage",
                                             "instances",       "instcommands", "instprocs",
                                             "instdefault",     "instbody",     "instmixin",
                                             "instforward",     "instmixinof",  "mixinof",
                                             "classchildren",   "classparent",  "instfilter",
                                             "instfilterguard", "instinvar",    "instpre",
                                             "instpost",        "parameter",    nullptr};
    Tcl_Obj *list = objectInfoOptionNames();
    appendOptionNames(list, classOrder, classOptions, "info");
    Tcl_SetObjResult(c.interp, list);
    return TCL_OK;
}

}  // namespace

namespace info {

// Each row gives the option's name, the arguments it accepts, its usage text and its handler; the
// row of null pointers ends the table. Rows that accept anything have no usage text. The extern
// declaration near the top gives this const array external linkage and lets infoClassInfo name it
// before its definition.
const InfoOption classOptions[] = {
    {"classchildren", Accepts::kOptionalArg, "info classchildren ?pattern?", infoClasschildren},
    {"classparent", Accepts::kNoArgs, "info classparent", infoClassparent},
    {"info", Accepts::kNoArgs, "info info", infoClassInfo},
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

}  // namespace info

int classInfoMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    int result;
    // The record test comes first because the handlers treat the object as a class. runOption
    // fills result only when it returns true; otherwise the call goes on to the object method. A
    // name known to both is therefore answered by the class table.
    if (isClassRecord(obj) && runOption(classOptions, obj, interp, objc, objv, &result)) {
        return result;
    }
    return objectInfoMethod(obj, interp, objc, objv);
}
