// methodtable.cpp --
//
// The table of the native methods and the one function that applies a
// row: the receiver's kind, then the count of words, then the body.

#include "methodtable.h"

#include <array>
#include <cstddef>
#include <utility>

#include "alias.h"
#include "assertions.h"
#include "classinfo.h"
#include "config.h"
#include "create.h"
#include "destroy.h"
#include "dispatch.h"
#include "forward.h"
#include "interceptors.h"
#include "namespaces.h"
#include "nativemethod.h"
#include "objinfo.h"
#include "procs.h"
#include "selfnext.h"
#include "typetests.h"
#include "varmethods.h"
#include "vars.h"

namespace {

constexpr Receiver kObj = Receiver::kObject;
constexpr Receiver kCls = Receiver::kClass;

// The methods of ::sefra::Object, in registration order.
constexpr NativeMethod objectMethods[] = {
    {"autoname", autonameMethod, kObj, 2, 3, kAutonameUsage},
    {"check", checkMethod, kObj, 2, 2, "check (?all? ?pre? ?post? ?invar? ?instinvar?)"},
    {"cleanup", cleanupMethod, kObj, 1, kAnyArgs, nullptr},
    {"configure", configureMethod, kObj, 1, kAnyArgs, nullptr},
    {"destroy", destroyMethod, kObj, 1, kAnyArgs, nullptr},
    {"exists", existsMethod, kObj, 2, 2, "exists var"},
    {"filterguard", filterguardMethod, kObj, 3, 3, "filterguard filtername filterGuards"},
    {"filtersearch", filtersearchMethod, kObj, 2, kAnyArgs, "filtersearch name"},
    {"info", objectInfoMethod, kObj, 2, kAnyArgs, "info <opt> ?args?"},
    {"instvar", instvarMethod, kObj, 2, kAnyArgs, "instvar ?vars?"},
    {"invar", invarMethod, kObj, 2, 2, "invar <invariantList>"},
    {"isclass", isclassMethod, kObj, 1, 2, "isclass ?className?"},
    {"ismetaclass", ismetaclassMethod, kObj, 1, 2, "ismetaclass ?metaClassName?"},
    {"isobject", isobjectMethod, kObj, 2, 2, "isobject <objName>"},
    {"istype", istypeMethod, kObj, 2, 2, "istype <className>"},
    {"ismixin", ismixinMethod, kObj, 2, 2, "ismixin <className>"},
    {"mixinguard", mixinguardMethod, kObj, 3, 3, "mixinguard mixin guards"},
    {"__next", nextMethod, kObj, 1, kAnyArgs, nullptr},
    {"noinit", noinitMethod, kObj, 1, 1, "noninit"},
    {"parametercmd", parametercmdMethod, kObj, 2, kAnyArgs, "parametercmd name"},
    {"proc", procMethod, kObj, 4, 7,
     "proc name ?non-positional-args? args body ?preAssertion postAssertion?"},
    {"procsearch", procsearchMethod, kObj, 2, kAnyArgs, "procsearch name"},
    {"requireNamespace", requireNamespaceMethod, kObj, 1, 1, "requireNamespace"},
    {"set", setMethod, kObj, 2, 3, "set var ?value?"},
    {"forward", forwardMethod, kObj, 1, kAnyArgs, nullptr},
    {"uplevel", uplevelMethod, kObj, 2, kAnyArgs, "?level? command ?arg ...?"},
    {"upvar", upvarMethod, kObj, 3, kAnyArgs, "?level? otherVar localVar ?otherVar localVar ...?"},
    {"volatile", volatileMethod, kObj, 1, 1, "volatile"},
    {"vwait", vwaitMethod, kObj, 2, 2, "vwait varname"},
};

// The methods of ::sefra::Class, in registration order.
constexpr NativeMethod classMethods[] = {
    {"autoname", autonameMethod, kObj, 2, 3, kAutonameUsage},
    {"alloc", allocMethod, kCls, 2, kAnyArgs, "alloc <obj/cl> ?args?"},
    {"create", createMethod, kCls, 2, kAnyArgs, "create <obj> ?args?"},
    {"new", newMethod, kCls, 1, kAnyArgs, nullptr},
    {"info", classInfoMethod, Receiver::kObjectAsClass, 2, kAnyArgs, "info <opt> ?args?"},
    {"instdestroy", instdestroyMethod, kCls, 2, kAnyArgs, "instdestroy <obj/cl>"},
    {"instfilterguard", instfilterguardMethod, kCls, 3, 3,
     "instfilterguard filtername filterGuard"},
    {"instinvar", instinvarMethod, kCls, 2, 2, "instinvar <invariantList>"},
    {"instmixinguard", instmixinguardMethod, kCls, 3, 3, "instmixinguard mixin guard"},
    {"instparametercmd", instparametercmdMethod, kCls, 2, kAnyArgs, "instparametercmd name"},
    {"instproc", instprocMethod, kCls, 4, 7,
     "instproc name ?non-positional-args? args body ?preAssertion postAssertion?"},
    {"instforward", instforwardMethod, kCls, 1, kAnyArgs, nullptr},
    {"parameter", parameterMethod, kCls, 2, 2, "parameter ?params?"},
    {"parameterclass", parameterclassMethod, kCls, 2, 2, "parameterclass cl"},
    {"recreate", recreateMethod, kCls, 2, kAnyArgs, "recreate <obj> ?args?"},
    {"unknown", classUnknownMethod, kCls, 2, kAnyArgs, "message ?args .. args?"},
};

// The per-object methods of ::sefra::Class::Parameter.
constexpr NativeMethod parameterClassMethods[] = {
    {"searchDefaults", searchDefaultsMethod, kCls, 2, 2, "searchDefaults obj"},
};

// Applies a row. The row is a constant of the entry point it is inlined
// into, so the checks fold to a few compares of objc and one flag test.
__attribute__((always_inline)) inline int runNativeMethod(const NativeMethod &m, ClientData cd,
                                                          Tcl_Interp *interp, int objc,
                                                          Tcl_Obj *const objv[]) {
    SefraObject *obj = static_cast<SefraObject *>(cd);
    if (obj == nullptr || (m.receiver == Receiver::kClass && !isClassRecord(obj))) {
        return SefraObjErrType(interp, objv[0],
                               m.receiver == Receiver::kObject ? "Object" : "Class");
    }
    if ((m.minArgs > 1 && objc < m.minArgs) || (m.maxArgs != kAnyArgs && objc > m.maxArgs)) {
        return SefraObjErrArgCnt(interp, obj->cmdName, m.usage);
    }
    return m.body(obj, interp, objc, objv);
}

// The entry point registered for row i of table.
template <const auto &table, std::size_t i>
int nativeEntry(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    return runNativeMethod(table[i], cd, interp, objc, objv);
}

// The entry points of a table, row by row.
template <const auto &table, std::size_t... i>
constexpr std::array<Tcl_ObjCmdProc *, sizeof...(i)> entriesOf(std::index_sequence<i...>) {
    return {{&nativeEntry<table, i>...}};
}
template <const auto &table>
constexpr auto entries = entriesOf<table>(std::make_index_sequence<std::size(table)>());

// The native methods that the creation steps may call directly, those
// that run to completion before they return: the steps scan their entry
// points in this order, so the most frequent come first.
constexpr const char *kDirectSteps[][2] = {
    {"::sefra::Class::instcmd::", "alloc"},
    {"::sefra::Object::instcmd::", "configure"},
    {"::sefra::Class::Parameter::", "searchDefaults"},
    {"::sefra::Class::instcmd::", "instdestroy"},
    {"::sefra::Class::instcmd::", "create"},
    {"::sefra::Class::instcmd::", "recreate"},
    {"::sefra::Object::instcmd::", "cleanup"},
};
constexpr std::size_t kDirectCount = std::size(kDirectSteps);

constexpr bool sameText(const char *a, const char *b) {
    while (*a != '\0' && *a == *b) {
        a++;
        b++;
    }
    return *a == *b;
}

// The index of the row named name in table; the table's size when none.
template <const auto &table>
constexpr std::size_t rowNamed(const char *name) {
    std::size_t i = 0;
    while (i < std::size(table) && !sameText(table[i].name, name)) {
        i++;
    }
    return i;
}

// Whether a direct step's row exists; its entry, if so.
template <const auto &table>
constexpr bool hasRow(const char *name) {
    return rowNamed<table>(name) < std::size(table);
}
template <const auto &table>
constexpr Tcl_ObjCmdProc *entryNamed(const char *name) {
    return hasRow<table>(name) ? entries<table>[rowNamed<table>(name)] : nullptr;
}

constexpr bool isObjectSet(const char *prefix) {
    return sameText(prefix, "::sefra::Object::instcmd::");
}
constexpr bool isClassSet(const char *prefix) {
    return sameText(prefix, "::sefra::Class::instcmd::");
}

constexpr bool directStepsHaveRows() {
    for (const auto &step : kDirectSteps) {
        bool found = isObjectSet(step[0])  ? hasRow<objectMethods>(step[1])
                     : isClassSet(step[0]) ? hasRow<classMethods>(step[1])
                                           : hasRow<parameterClassMethods>(step[1]);
        if (!found) {
            return false;
        }
    }
    return true;
}
static_assert(directStepsHaveRows(), "a direct step without a row");

// The entries of kDirectSteps, with a NULL at the end.
using DirectEntries = std::array<Tcl_ObjCmdProc *, kDirectCount + 1>;
constexpr DirectEntries directEntries() {
    DirectEntries out{};
    for (std::size_t i = 0; i < kDirectCount; i++) {
        const char *prefix = kDirectSteps[i][0];
        const char *name = kDirectSteps[i][1];
        out[i] = isObjectSet(prefix)  ? entryNamed<objectMethods>(name)
                 : isClassSet(prefix) ? entryNamed<classMethods>(name)
                                      : entryNamed<parameterClassMethods>(name);
    }
    return out;
}

constexpr DirectEntries kDirectEntries = directEntries();

struct MethodSetRows {
    const char *prefix;            // static: the namespace of the commands, with "::"
    const NativeMethod *rows;      // static
    Tcl_ObjCmdProc *const *procs;  // static: the entry of each row
    std::size_t count;
};

template <const auto &table>
constexpr MethodSetRows setRows(const char *prefix) {
    return {prefix, table, entries<table>.data(), std::size(table)};
}

const MethodSetRows methodSets[] = {
    setRows<objectMethods>("::sefra::Object::instcmd::"),
    setRows<classMethods>("::sefra::Class::instcmd::"),
    setRows<parameterClassMethods>("::sefra::Class::Parameter::"),
};

}  // namespace

Tcl_ObjCmdProc *const *const nativeDirectSteps = kDirectEntries.data();

void registerNativeMethods(Tcl_Interp *interp, MethodSet set) {
    const MethodSetRows &s = methodSets[static_cast<int>(set)];
    Tcl_DString ds;
    Tcl_DStringInit(&ds);
    for (std::size_t i = 0; i < s.count; i++) {
        Tcl_DStringSetLength(&ds, 0);
        Tcl_DStringAppend(&ds, s.prefix, -1);
        Tcl_DStringAppend(&ds, s.rows[i].name, -1);
        Tcl_CreateObjCommand(interp, Tcl_DStringValue(&ds), s.procs[i], nullptr, nullptr);
    }
    Tcl_DStringFree(&ds);
}
