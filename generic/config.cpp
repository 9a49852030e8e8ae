// config.cpp --
//
// Creation arguments become option calls: each "-name args..." group
// calls the method name. Before that, the classes of a new object give it
// the defaults of their arrays __defaults and __initcmds.

#include "config.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "callstack.h"
#include "dispatch.h"
#include "evaluate.h"
#include "hierarchy.h"
#include "callchain.h"
#include "memory.h"
#include "objects.h"
#include "records.h"
#include "steps.h"
#include "tclAdapter.h"
#include "vars.h"

namespace {

const Tcl_ObjType *listType() {
    static std::atomic<const Tcl_ObjType *> type{nullptr};
    return cachedTclType("list", &type);
}

// How an argument starts an option, if it does.
enum class OptionForm { kNone, kWord, kList };

OptionForm optionForm(Tcl_Obj *arg) {
    if (arg->typePtr == listType()) {
        int count;
        Tcl_Obj **elements;
        if (Tcl_ListObjGetElements(nullptr, arg, &count, &elements) == TCL_OK) {
            if (count > 1 && Tcl_GetString(elements[0])[0] == '-') {
                return OptionForm::kList;
            }
            // A list without a string starts with a dash only when its
            // first element does (quoting adds braces or backslashes):
            // a list value passed to an option is not made a string.
            if (arg->bytes == nullptr && (count == 0 || Tcl_GetString(elements[0])[0] != '-')) {
                return OptionForm::kNone;
            }
        }
    }
    const char *text = Tcl_GetString(arg);
    if (text[0] == '-' && std::isalpha(static_cast<unsigned char>(text[1]))) {
        return OptionForm::kWord;
    }
    return OptionForm::kNone;
}

// The method name of an option, shared by all calls of the option: a
// program uses few, and each call would otherwise make one. The cache
// stops growing at a size no program's options reach.
Tcl_Obj *optionMethodName(Tcl_Interp *interp, const char *name) {
    constexpr int kMaxCachedNames = 1024;
    SefraRuntimeState *rst = runtimeState(interp);
    if (rst->optionNames == nullptr) {
        rst->optionNames = sefraNew<Tcl_HashTable>();
        Tcl_InitHashTable(rst->optionNames, TCL_STRING_KEYS);
    }
    Tcl_HashEntry *h = tcla::findStringEntryHashed(rst->optionNames, name, tcla::nameHash(name));
    Tcl_Obj *method;
    if (h != nullptr) {
        method = static_cast<Tcl_Obj *>(Tcl_GetHashValue(h));
    } else {
        method = Tcl_NewStringObj(name, -1);
        if (rst->optionNames->numEntries < kMaxCachedNames) {
            int isNew;
            Tcl_IncrRefCount(method);
            Tcl_SetHashValue(Tcl_CreateHashEntry(rst->optionNames, name, &isNew), method);
        }
    }
    Tcl_IncrRefCount(method);
    return method;
}

// What the native setter does with one value for an object without a
// namespace and a plain variable name, where no trace or link is in the
// way (else false, and nothing is done): the variable is set. Nothing can
// run meanwhile, so no call is made. The setter's answer is not made the
// result: configure answers for all its options, or an error does.
bool setPlainOption(Tcl_Interp *interp, SefraObject *obj, Tcl_Obj *name, Tcl_Obj *value) {
    if (obj->varTable == nullptr) {
        if (obj->teardown == nullptr) {
            return false;
        }
        obj->varTable = tcla::newVarTable();
    }
    Var *var = tcla::createVarInTable(obj->varTable, name, nullptr);
    if (tcla::varIsTraced(var) || tcla::varIsLink(var) || tcla::varIsArray(var)) {
        return false;
    }
    runtimeState(interp)->callIsDestroy = 0;
    tcla::varSetValue(var, value);
    return true;
}

// Calls method name (without its dash) on obj with args.
int configureMethodCall(Tcl_Interp *interp, SefraObject *obj, const char *name, int argc,
                        Tcl_Obj *const argv[]) {
    Tcl_Obj *method = optionMethodName(interp, name);
    if (name[0] == 'i' && std::strcmp(name, "init") == 0) {
        obj->flags |= SEFRA_INIT_CALLED;
    }
    if (argc == 1 && obj->nsPtr == nullptr && stepGoesDirect(interp, obj, method) &&
        isPlainDefaultSetter(obj, method) && setPlainOption(interp, obj, method, argv[0])) {
        Tcl_DecrRefCount(method);
        return TCL_OK;
    }
    Tcl_Obj *objName = obj->cmdName;
    Tcl_IncrRefCount(objName);
    ArgVector call(argc + 2);
    call[0] = objName;
    call[1] = method;
    for (int i = 0; i < argc; i++) {
        call[i + 2] = argv[i];
    }
    int result = sendStep(interp, obj, argc + 2, call.data(), SEFRA_CM_NO_UNKNOWN);
    if (result != TCL_OK) {
        Tcl_Obj *message = Tcl_DuplicateObj(Tcl_GetObjResult(interp));
        Tcl_IncrRefCount(message);
        SefraVarErrMsg(interp, Tcl_GetString(message), " during '", Tcl_GetString(objName), " ",
                       name, "'", nullptr);
        Tcl_DecrRefCount(message);
    }
    Tcl_DecrRefCount(objName);
    Tcl_DecrRefCount(method);
    return result;
}

// The variable name among the instance variables of obj, or NULL.
// Most classes declare no defaults, and every creation asks each class of
// the order, so an empty table is answered without a lookup.
// The name is one of the system's own values, which keeps its hash.
Var *findInstanceVar(SefraObject *obj, Tcl_Obj *name) {
    TclVarHashTable *table = obj->nsPtr != nullptr ? tcla::nsVarTable(obj->nsPtr) : obj->varTable;
    if (table == nullptr || tcla::varTableIsEmpty(table)) {
        return nullptr;
    }
    bool plain;
    return tcla::findVarHashed(table, name, tcla::varNameFacts(name, &plain, true));
}

bool needsSubstitution(const char *text) {
    const char *open = nullptr;
    for (const char *p = text; *p != '\0'; p++) {
        if (*p == '$') {
            return true;
        }
        if (*p == '[' && open == nullptr) {
            open = p;
        } else if (*p == ']' && open != nullptr) {
            return true;
        }
    }
    return false;
}

void releaseAll(std::vector<Tcl_Obj *> &objs) {
    for (Tcl_Obj *o : objs) {
        Tcl_DecrRefCount(o);
    }
    objs.clear();
}

// A list of a few items on the stack, more on the heap: the defaults of
// one class, and the classes a search visits, are nearly always few.
template <typename T, int N>
class ShortList {
  public:
    ShortList() = default;
    ~ShortList() {
        if (items_ != small_) {
            sefraFree(items_);
        }
    }
    ShortList(const ShortList &) = delete;
    ShortList &operator=(const ShortList &) = delete;
    void push(T item) {
        if (size_ == capacity_) {
            T *grown = sefraNewArray<T>(static_cast<size_t>(capacity_) * 2);
            std::memcpy(grown, items_, sizeof(T) * static_cast<size_t>(size_));
            if (items_ != small_) {
                sefraFree(items_);
            }
            items_ = grown;
            capacity_ *= 2;
        }
        items_[size_++] = item;
    }
    int size() const { return size_; }
    T operator[](int i) const { return items_[i]; }

  private:
    T small_[N];
    T *items_ = small_;
    int size_ = 0;
    int capacity_ = N;
};

// Names and values of an array's scalar elements, each held.
using ElementList = ShortList<Tcl_Obj *, 16>;

void holdElement(void *data, Tcl_Obj *name, Tcl_Obj *value) {
    ElementList *list = static_cast<ElementList *>(data);
    Tcl_IncrRefCount(name);
    Tcl_IncrRefCount(value);
    list->push(name);
    list->push(value);
}

void collectElements(Var *array, ElementList *list) {
    tcla::forEachScalarElement(array, holdElement, list);
}

void releaseElements(const ElementList &list) {
    for (int i = 0; i < list.size(); i++) {
        Tcl_DecrRefCount(list[i]);
    }
}

// Whether obj has a value for the variable name, read as Tcl reads it
// (traces included) where that matters.
bool hasInstVar(Tcl_Interp *interp, SefraObject *obj, Tcl_Obj *name) {
    int known = instVarHasValue(obj, name);
    if (known >= 0) {
        return known == 1;
    }
    return SefraOGetInstVar2(obj, interp, name, nullptr, TCL_PARSE_PART1) != nullptr;
}

// For an object without a namespace (whose variables are in its own
// table) and a plain variable name: what the native setter does with a
// default, unless the variable exists. 1 when set, 0 when it has a value,
// -1 when only the setter can tell (traces, links, arrays).
int setPlainDefault(SefraObject *obj, Tcl_Obj *name, Tcl_Obj *value) {
    if (obj->varTable == nullptr) {
        if (obj->teardown == nullptr) {
            return -1;
        }
        obj->varTable = tcla::newVarTable();
    }
    int isNew;
    Var *var = tcla::createVarInTable(obj->varTable, name, &isNew);
    if (!isNew) {
        if (tcla::varIsTraced(var) || tcla::varIsLink(var) || tcla::varIsArray(var)) {
            return -1;
        }
        if (tcla::varValue(var) != nullptr) {
            return 0;
        }
    }
    tcla::varSetValue(var, value);
    return 1;
}

// The defaults and init commands that defClass declares, applied to obj
// (of class cl) where obj does not have the variable yet.
int applyClassDefaults(Tcl_Interp *interp, SefraObject *obj, SefraClass *cl, SefraClass *defClass) {
    SefraRuntimeState *rst = runtimeState(interp);
    SefraObject *def = &defClass->object;
    ElementList pairs;
    Var *defaults = findInstanceVar(def, privateName(rst, kPnDefaults));
    if (defaults != nullptr && tcla::varIsArray(defaults)) {
        // The common case first: literal values for the built-in setters,
        // set straight from the array, as nothing runs that could change
        // it. From the first other element on, the rest is held and
        // applied one by one. Mixins that lack a setter do not intercept
        // it.
        bool direct = callsGoDirect(interp, obj);
        tcla::ElementWalk walk;
        Tcl_Obj *name;
        Tcl_Obj *value;
        for (bool more = tcla::firstScalarElement(defaults, &walk, &name, &value); more;
             more = tcla::nextScalarElement(&walk, &name, &value)) {
            if ((direct || stepGoesDirect(interp, obj, name)) &&
                !needsSubstitution(Tcl_GetString(value))) {
                if (obj->nsPtr == nullptr) {
                    if (isPlainDefaultSetter(obj, name) && setPlainDefault(obj, name, value) >= 0) {
                        continue;
                    }
                } else if (isNativeSetter(obj, name) && setInstVarUnlessSet(obj, name, value) >= 0) {
                    continue;
                }
            }
            do {
                holdElement(&pairs, name, value);
            } while (tcla::nextScalarElement(&walk, &name, &value));
            break;
        }
    }
    int result = TCL_OK;
    for (int i = 0; i + 1 < pairs.size() && result == TCL_OK; i += 2) {
        Tcl_Obj *name = pairs[i];
        Tcl_Obj *value = pairs[i + 1];
        // The common case: a literal value for the built-in setter.
        if (!needsSubstitution(Tcl_GetString(value)) &&
            isNativeSetterCall(interp, obj, name) &&
            setInstVarUnlessSet(obj, name, value) >= 0) {
            continue;
        }
        if (hasInstVar(interp, obj, name)) {
            continue;
        }
        Tcl_Obj *substituted = nullptr;
        if (needsSubstitution(Tcl_GetString(value))) {
            // The entry is pushed before the frame: an object destroyed by
            // the substitution goes when the entry is popped, after the
            // frame that shows its variables.
            CallStackGuard entry(interp, rst, obj, cl, nullptr, SEFRA_CSC_TYPE_PLAIN);
            if (!entry.pushed()) {
                result = TCL_ERROR;
                break;
            }
            ObjectFrame frame(interp, obj);
            Tcl_ResetResult(interp);
            Tcl_Obj *words[2] = {globalName(rst, kGnSubst), value};
            result = SefraCallTclCommand(interp, kGnSubst, 2, words);
            if (result != TCL_OK) {
                break;
            }
            substituted = Tcl_GetObjResult(interp);
            Tcl_IncrRefCount(substituted);
        }
        if (obj->teardown != nullptr) {
            Tcl_Obj *call[3] = {obj->cmdName, name, substituted != nullptr ? substituted : value};
            // As for configure's options: a class without the setter fails
            // instead of creating an object named after the variable.
            result = sendStep(interp, obj, 3, call, SEFRA_CM_NO_UNKNOWN);
        }
        if (substituted != nullptr) {
            Tcl_DecrRefCount(substituted);
        }
        if (obj->teardown == nullptr) {
            break;  // destroyed on the way: no more defaults
        }
    }
    releaseElements(pairs);
    if (result != TCL_OK) {
        return result;
    }

    Var *initcmds = findInstanceVar(def, privateName(rst, kPnInitcmds));
    if (initcmds == nullptr || !tcla::varIsArray(initcmds)) {
        return TCL_OK;
    }
    ElementList commands;
    collectElements(initcmds, &commands);
    for (int i = 0; i + 1 < commands.size() && result == TCL_OK && obj->teardown != nullptr;
         i += 2) {
        const char *name = Tcl_GetString(commands[i]);
        Tcl_Obj *script = commands[i + 1];
        bool exists;
        {
            ObjectFrame frame(interp, obj);
            exists = tcla::lookupVar(interp, name, nullptr, 0, nullptr, false, false, nullptr) !=
                     nullptr;
        }
        if (exists) {
            // The object has the variable: run the command only if this
            // class also gives it a default.
            Var *classDefaults = findInstanceVar(def, privateName(rst, kPnDefaults));
            if (classDefaults == nullptr || tcla::arrayElement(classDefaults, name) == nullptr) {
                continue;
            }
        }
        if (Tcl_GetString(script)[0] == '\0') {
            continue;
        }
        CallStackGuard entry(interp, rst, obj, cl, nullptr, SEFRA_CSC_TYPE_PLAIN);
        if (!entry.pushed()) {
            result = TCL_ERROR;
            break;
        }
        ObjectFrame frame(interp, obj);
        result = Tcl_EvalObjEx(interp, script, TCL_EVAL_DIRECT);
    }
    releaseElements(commands);
    return result;
}

}  // namespace

int parameterClassOf(Tcl_Interp *interp, SefraObject *obj, SefraClass **out) {
    SefraRuntimeState *rst = runtimeState(interp);
    Tcl_Obj *name = globalName(rst, kGnParameterClass);
    if (obj->cl != nullptr && obj->cl->opt != nullptr && obj->cl->opt->parameterClass != nullptr) {
        name = obj->cl->opt->parameterClass;
    }
    Tcl_IncrRefCount(name);
    int result = classFromValue(interp, name, out, true);
    Tcl_DecrRefCount(name);
    if (result != TCL_OK) {
        return SefraErrMsg(interp, "create: can't find parameter class",
                           TCL_STATIC);
    }
    return TCL_OK;
}

// Gives obj the parameter defaults of its mixins, then of cl's precedence
// order, from a held snapshot of the classes (a setter may change them).
int applyDefaults(Tcl_Interp *interp, SefraObject *obj, SefraClass *cl) {
    ensureMixinOrder(interp, obj);
    // No object frame spans the search: a setter may destroy the object,
    // and its variables must not be shown by a frame when they go. Each
    // step that reads or evaluates in the object's scope pushes its own.
    // A setter may also change the mixins or the hierarchy, or destroy a
    // class, which frees the cached orders: the search walks a held copy,
    // mixin classes first, then cl's precedence order.
    ShortList<SefraClass *, 16> sources;
    for (SefraCommandList *m = obj->mixinOrder; m != nullptr; m = m->next) {
        SefraObject *mixin = objectOfCommand(m->cmdPtr);
        if (mixin != nullptr && isClassRecord(mixin) && !tcla::cmdIsDeleted(m->cmdPtr)) {
            sources.push(asClass(mixin));
        }
    }
    for (SefraClassList *l = cl != nullptr ? computeOrder(cl) : nullptr; l != nullptr;
         l = l->next) {
        sources.push(l->cl);
    }
    // cl too: the call-stack entries of the steps name it.
    if (cl != nullptr) {
        sources.push(cl);
    }
    for (int i = 0; i < sources.size(); i++) {
        sources[i]->object.refCount++;
    }
    int result = TCL_OK;
    for (int i = 0; i + (cl != nullptr ? 1 : 0) < sources.size(); i++) {
        SefraClass *defClass = sources[i];
        if (result == TCL_OK && obj->teardown != nullptr &&
            !(defClass->object.flags & SEFRA_RELEASED)) {
            result = applyClassDefaults(interp, obj, cl, defClass);
        }
    }
    for (int i = 0; i < sources.size(); i++) {
        releaseObjectRecord(&sources[i]->object);
    }
    return result;
}

// "configure": calls the method each -option (or {-option args} list)
// names with the words up to the next option; the result is the number
// of words before the first option.
int configureMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    // Creation, calling it straight, takes the count without a result.
    SefraStepHint *hint = takeStepHint(runtimeState(interp));
    int *leadingOut = hint != nullptr ? hint->leading : nullptr;
    int argc = objc - 1;
    Tcl_Obj *const *argv = objv + 1;
    int j = 0;
    while (j < argc && optionForm(argv[j]) == OptionForm::kNone) {
        j++;
    }
    int leading = j;
    RecordHold hold(obj);
    while (j < argc) {
        Tcl_ResetResult(interp);
        OptionForm form = optionForm(argv[j]);
        if (form == OptionForm::kList) {
            int count;
            Tcl_Obj **elements;
            Tcl_ListObjGetElements(nullptr, argv[j], &count, &elements);
            // The elements must survive the call, which may shimmer the list.
            Tcl_Obj *list = argv[j];
            Tcl_IncrRefCount(list);
            std::vector<Tcl_Obj *> args(elements + 1, elements + count);
            for (Tcl_Obj *a : args) {
                Tcl_IncrRefCount(a);
            }
            Tcl_Obj *nameObj = elements[0];
            Tcl_IncrRefCount(nameObj);
            int result = configureMethodCall(interp, obj, Tcl_GetString(nameObj) + 1,
                                             static_cast<int>(args.size()), args.data());
            Tcl_DecrRefCount(nameObj);
            releaseAll(args);
            Tcl_DecrRefCount(list);
            if (result != TCL_OK) {
                return result;
            }
            j++;
            if (j < argc && optionForm(argv[j]) == OptionForm::kNone) {
                return SefraVarErrMsg(interp, Tcl_GetString(hold.name()),
                                      " configure: unexpected argument '", Tcl_GetString(argv[j]),
                                      "' between parameters", nullptr);
            }
            continue;
        }
        int next = j + 1;
        while (next < argc && optionForm(argv[next]) == OptionForm::kNone) {
            next++;
        }
        int result = configureMethodCall(interp, obj, Tcl_GetString(argv[j]) + 1, next - j - 1,
                                         argv + j + 1);
        if (result != TCL_OK) {
            return result;
        }
        j = next;
    }
    if (leadingOut != nullptr) {
        *leadingOut = leading;
        return TCL_OK;
    }
    Tcl_ResetResult(interp);
    Tcl_SetObjResult(interp, Tcl_NewIntObj(leading));
    return TCL_OK;
}

int searchDefaultsMethod(SefraObject *, Tcl_Interp *interp, int, Tcl_Obj *const objv[]) {
    SefraObject *obj = nullptr;
    if (objectFromValue(interp, objv[1], &obj) != TCL_OK || obj == nullptr) {
        return SefraVarErrMsg(interp, "Can't find default object ", Tcl_GetString(objv[1]),
                              nullptr);
    }
    RecordHold hold(obj);
    int result = applyDefaults(interp, obj, obj->cl);
    if (result == TCL_OK) {
        Tcl_ResetResult(interp);  // not the last setter's answer
    }
    return result;
}

int parameterclassMethod(SefraObject *obj, Tcl_Interp *interp, int, Tcl_Obj *const objv[]) {
    SefraClass *cl = asClass(obj);
    if (cl->opt != nullptr && cl->opt->parameterClass != nullptr) {
        Tcl_DecrRefCount(cl->opt->parameterClass);
        cl->opt->parameterClass = nullptr;
    }
    if (Tcl_GetString(objv[1])[0] != '\0') {
        SefraClassOptions *opt = requireClassOptions(cl);
        opt->parameterClass = objv[1];
        Tcl_IncrRefCount(opt->parameterClass);
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// "parameter": stores the class's parameter list and has its parameter
// class make a getter and setter for each element.
int parameterMethod(SefraObject *obj, Tcl_Interp *interp, int, Tcl_Obj *const objv[]) {
    SefraClass *cl = asClass(obj);
    if (cl->parameters != nullptr) {
        Tcl_DecrRefCount(cl->parameters);
        cl->parameters = nullptr;
    }
    if (Tcl_GetString(objv[1])[0] == '\0') {
        return TCL_OK;
    }
    cl->parameters = objv[1];
    Tcl_IncrRefCount(cl->parameters);
    // The list is split from a private reference: the calls below may
    // change the class's parameters.
    Tcl_Obj *params = cl->parameters;
    Tcl_IncrRefCount(params);
    int count;
    Tcl_Obj **elements;
    int result = Tcl_ListObjGetElements(interp, params, &count, &elements);
    if (result == TCL_OK) {
        std::vector<Tcl_Obj *> items(elements, elements + count);
        for (Tcl_Obj *item : items) {
            Tcl_IncrRefCount(item);
        }
        SefraRuntimeState *rst = runtimeState(interp);
        RecordHold hold(obj);
        for (Tcl_Obj *item : items) {
            SefraClass *paramClass = nullptr;
            result = parameterClassOf(interp, obj, &paramClass);
            if (result != TCL_OK) {
                break;
            }
            Tcl_Obj *call[4] = {paramClass->object.cmdName, globalName(rst, kGnMkGetterSetter),
                                hold.name(), item};
            result = dispatchMethod(&paramClass->object, interp, 4, call, SEFRA_CM_NO_UNKNOWN);
            if (result != TCL_OK) {
                break;
            }
        }
        releaseAll(items);
    }
    Tcl_DecrRefCount(params);
    if (result == TCL_OK) {
        Tcl_ResetResult(interp);  // not the last mkGetterSetter's answer
    }
    return result;
}
