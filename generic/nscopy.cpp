// nscopy.cpp --
//
// Procedures are recreated by calling the destination's own proc or
// instproc method, so the copy gets its body prefixes, non-positional
// definitions and assertions the way any definition does. The source's
// names and values are taken as a snapshot first: the scripts run while
// copying (definitions, "set" methods, traces) may change or delete the
// source, and every record is looked up again by name when it is needed.

#include "nscopy.h"

#include <cstring>
#include <string>
#include <vector>

#include "assertions.h"
#include "memory.h"
#include "nonpos.h"
#include "objects.h"
#include "procs.h"
#include "tclAdapter.h"

namespace {

constexpr const char kClassesPrefix[] = "::sefra::classes";
constexpr size_t kClassesPrefixLength = sizeof kClassesPrefix - 1;

std::string childName(const char *nsName, const char *tail) {
    std::string name(nsName);
    if (name != "::") {
        name += "::";
    }
    return name + tail;
}

// The object or class that owns the namespace named nsName: the class of
// a class namespace, the object of the same name otherwise.
SefraObject *namespaceOwner(Tcl_Interp *interp, const char *nsName, bool *isClassNs) {
    *isClassNs = std::strncmp(nsName, kClassesPrefix, kClassesPrefixLength) == 0 &&
                 nsName[kClassesPrefixLength] == ':';
    const char *ownerName = *isClassNs ? nsName + kClassesPrefixLength : nsName;
    Tcl_Command cmd = Tcl_FindCommand(interp, ownerName, nullptr, TCL_GLOBAL_ONLY);
    SefraObject *owner = objectOfCommand(cmd);
    if (*isClassNs && owner != nullptr && !isClassRecord(owner)) {
        return nullptr;
    }
    return owner;
}

Tcl_HashTable *ownerNonposTable(SefraObject *owner) {
    if (owner == nullptr) {
        return nullptr;
    }
    return isClassRecord(owner) ? asClass(owner)->nonposArgsTable : owner->nonposArgsTable;
}

SefraAssertionStore *ownerAssertions(SefraObject *owner, bool isClassNs) {
    if (owner == nullptr) {
        return nullptr;
    }
    if (isClassNs) {
        SefraClassOptions *opt = asClass(owner)->opt;
        return opt != nullptr ? opt->assertions : nullptr;
    }
    return owner->opt != nullptr ? owner->opt->assertions : nullptr;
}

// The formal arguments of procedure n as they were declared.
Tcl_Obj *copyArgumentList(Tcl_Interp *interp, Tcl_HashTable *nonposTable, Proc *proc,
                          const char *n) {
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    SefraNonposArgs *def = lookupNonposArgs(nonposTable, n);
    if (def != nullptr) {
        ObjHold rendered(renderNonposArgs(interp, def->nonposArgs));
        Tcl_ListObjAppendList(nullptr, list, rendered.get());
        Tcl_ListObjAppendList(nullptr, list, def->ordinaryArgs);
        return list;
    }
    std::vector<tcla::ProcArgument> args;
    tcla::procArguments(proc, &args);
    for (const tcla::ProcArgument &a : args) {
        Tcl_Obj *name = Tcl_NewStringObj(a.name, -1);
        if (a.defaultValue == nullptr) {
            Tcl_ListObjAppendElement(nullptr, list, name);
        } else {
            Tcl_Obj *pair[2] = {name, a.defaultValue};
            Tcl_ListObjAppendElement(nullptr, list, Tcl_NewListObj(2, pair));
        }
    }
    return list;
}

// The conditions, each in braces, separated by blanks.
Tcl_Obj *conditionText(const SefraTclObjList *chain) {
    Tcl_Obj *text = Tcl_NewObj();
    for (const SefraTclObjList *c = chain; c != nullptr; c = c->next) {
        Tcl_AppendStringsToObj(text, c == chain ? "{" : " {", Tcl_GetString(c->content), "}",
                               nullptr);
    }
    return text;
}

// Evaluates the command built in words; failures are not reported.
void evalIgnoringResult(Tcl_Interp *interp, Tcl_Obj *words) {
    Tcl_IncrRefCount(words);
    (void)Tcl_EvalObjEx(interp, words, 0);
    Tcl_DecrRefCount(words);
    Tcl_ResetResult(interp);
}

// Recreates the procedure oldCmd (simple name n) under the destination.
void copyProcedure(Tcl_Interp *interp, Tcl_Command oldCmd, Proc *proc, const char *n,
                   const char *srcName, const char *destName, const std::string &newName) {
    bool isClassNs;
    SefraObject *owner = namespaceOwner(interp, srcName, &isClassNs);
    Tcl_Obj *args = copyArgumentList(interp, ownerNonposTable(owner), proc, n);
    const char *body = Tcl_GetString(tcla::procBody(proc));
    Tcl_Obj *words = Tcl_NewListObj(0, nullptr);
    bool isMethod = tcla::cmdObjProc(oldCmd) == runtimeState(interp)->objInterpProc;
    if (!isMethod || owner == nullptr) {
        // An imported procedure, or one of a namespace no object owns: a
        // plain Tcl procedure. A method's body keeps its prefixes, which
        // run as well outside a method.
        Tcl_ListObjAppendElement(nullptr, words, Tcl_NewStringObj("proc", -1));
        Tcl_ListObjAppendElement(nullptr, words,
                                 Tcl_NewStringObj(newName.data(), static_cast<int>(newName.size())));
        Tcl_ListObjAppendElement(nullptr, words, args);
        Tcl_ListObjAppendElement(nullptr, words, Tcl_NewStringObj(body, -1));
        evalIgnoringResult(interp, words);
        return;
    }
    body = stripBodyPrefixes(body);
    const char *target = isClassNs ? destName + kClassesPrefixLength : destName;
    Tcl_ListObjAppendElement(nullptr, words, Tcl_NewStringObj(target, -1));
    Tcl_ListObjAppendElement(nullptr, words, Tcl_NewStringObj(isClassNs ? "instproc" : "proc", -1));
    Tcl_ListObjAppendElement(nullptr, words, Tcl_NewStringObj(n, -1));
    Tcl_ListObjAppendElement(nullptr, words, args);
    Tcl_ListObjAppendElement(nullptr, words, Tcl_NewStringObj(body, -1));
    SefraProcAssertion *assertion = findProcAssertions(ownerAssertions(owner, isClassNs), n);
    if (assertion != nullptr) {
        Tcl_ListObjAppendElement(nullptr, words, conditionText(assertion->pre));
        Tcl_ListObjAppendElement(nullptr, words, conditionText(assertion->post));
    }
    evalIgnoringResult(interp, words);
}

// Recreates a native command whose client data says nothing about its
// owner; others (forwarders, aliases with records) are left to the caller.
void copyNativeCommand(Tcl_Interp *interp, Tcl_Command oldCmd, const std::string &newName) {
    Tcl_CmdInfo info;
    if (!Tcl_GetCommandInfoFromToken(oldCmd, &info)) {
        return;
    }
    if (info.isNativeObjectProc && info.objProc != nullptr) {
        if (info.objClientData == nullptr || info.objClientData == kReceiverClientData) {
            Tcl_CreateObjCommand(interp, newName.c_str(), info.objProc, info.objClientData,
                                 info.deleteProc);
        }
    } else if (info.proc != nullptr) {
        if (info.clientData == nullptr || info.clientData == kReceiverClientData) {
            Tcl_CreateCommand(interp, newName.c_str(), info.proc, info.clientData, info.deleteProc);
        }
    }
}

}  // namespace

// Copies the commands of fromNs into toNs, replacing what is there: procs
// as declared, native commands whose client data says nothing of their
// owner. Child objects are left to the script, and never overwritten.
int namespaceCopyCmdsCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc != 3) {
        return SefraObjErrArgCnt(interp, nullptr, "namespace_copycmds fromNs toNs");
    }
    Tcl_Namespace *fromNs = Tcl_FindNamespace(interp, Tcl_GetString(objv[1]), nullptr, 0);
    if (fromNs == nullptr) {
        return TCL_OK;
    }
    Tcl_Namespace *toNs = Tcl_FindNamespace(interp, Tcl_GetString(objv[2]), nullptr, 0);
    if (toNs == nullptr) {
        return SefraVarErrMsg(interp, "CopyCmds: Destination namespace ", Tcl_GetString(objv[2]),
                              " does not exist", nullptr);
    }
    if (fromNs == toNs) {
        return TCL_OK;  // replacing each command by itself would delete it
    }
    const std::string srcName(fromNs->fullName);
    const std::string destName(toNs->fullName);
    std::vector<std::string> names;
    Tcl_HashTable *table = tcla::nsCommandTable(fromNs);
    Tcl_HashSearch search;
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(table, &search); h != nullptr;
         h = Tcl_NextHashEntry(&search)) {
        names.emplace_back(static_cast<const char *>(Tcl_GetHashKey(table, h)));
    }

    Tcl_ResetResult(interp);
    for (const std::string &n : names) {
        const std::string newName = childName(destName.c_str(), n.c_str());
        const std::string oldName = childName(srcName.c_str(), n.c_str());
        Tcl_Command existing = Tcl_FindCommand(interp, newName.c_str(), nullptr, TCL_GLOBAL_ONLY);
        if (existing != nullptr) {
            if (objectOfCommand(existing) != nullptr) {
                continue;  // child objects are never overwritten
            }
            Tcl_Namespace *destNs = Tcl_FindNamespace(interp, destName.c_str(), nullptr, 0);
            if (destNs == nullptr || deleteMethodCommand(interp, destNs, n.c_str()) == -1) {
                Tcl_DeleteCommandFromToken(interp, existing);
            }
        }
        Tcl_Command oldCmd = Tcl_FindCommand(interp, oldName.c_str(), nullptr, TCL_GLOBAL_ONLY);
        if (oldCmd == nullptr) {
            Tcl_AppendResult(interp, "can't copy ", "\"", oldName.c_str(),
                             "\": command doesn't exist", nullptr);
            return TCL_ERROR;
        }
        if (objectOfCommand(oldCmd) != nullptr) {
            continue;  // the script copies child objects
        }
        Proc *proc = tcla::procOfCommand(oldCmd);
        if (proc != nullptr) {
            copyProcedure(interp, oldCmd, proc, n.c_str(), srcName.c_str(), destName.c_str(),
                          newName);
        } else {
            copyNativeCommand(interp, oldCmd, newName);
        }
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

namespace {

// Copies vars into target through its "set" method when there is one
// (so its traces and setters run), else straight into the current
// namespace. Every variable is tried; the first failure is reported.
int assignCopiedVars(Tcl_Interp *interp, Tcl_Obj *target, const std::vector<tcla::CopiedVar> &vars) {
    Tcl_Obj *setWord = Tcl_NewStringObj("set", 3);
    Tcl_IncrRefCount(setWord);
    Tcl_Obj *firstError = nullptr;
    auto assign = [&](Tcl_Obj *name, Tcl_Obj *element, Tcl_Obj *value) {
        if (target == nullptr) {
            (void)Tcl_ObjSetVar2(interp, name, element, value, TCL_NAMESPACE_ONLY);
            return;
        }
        Tcl_Obj *fullName = name;
        if (element != nullptr) {
            fullName = Tcl_DuplicateObj(name);
            Tcl_AppendStringsToObj(fullName, "(", Tcl_GetString(element), ")", nullptr);
        }
        Tcl_Obj *words[4] = {target, setWord, fullName, value};
        for (Tcl_Obj *w : words) {
            Tcl_IncrRefCount(w);
        }
        int code = Tcl_EvalObjv(interp, 4, words, 0);
        if (code != TCL_OK && firstError == nullptr) {
            firstError = Tcl_GetObjResult(interp);
            Tcl_IncrRefCount(firstError);
        }
        for (Tcl_Obj *w : words) {
            Tcl_DecrRefCount(w);
        }
    };
    for (const tcla::CopiedVar &v : vars) {
        if (v.value != nullptr) {
            assign(v.name, nullptr, v.value);
        }
        for (size_t i = 0; i + 1 < v.elements.size(); i += 2) {
            assign(v.name, v.elements[i], v.elements[i + 1]);
        }
    }
    Tcl_DecrRefCount(setWord);
    if (firstError != nullptr) {
        Tcl_SetObjResult(interp, firstError);
        Tcl_DecrRefCount(firstError);
        return TCL_ERROR;
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

}  // namespace

// Copies the variables of one namespace or object into another: through
// the destination object's "set" method when there is one, else into its
// namespace; an object without namespace gives its own variable table.
int namespaceCopyVarsCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc != 3) {
        return SefraObjErrArgCnt(interp, nullptr, "namespace_copyvars fromNs toNs");
    }
    std::vector<tcla::CopiedVar> vars;
    int result;
    Tcl_Namespace *fromNs = Tcl_FindNamespace(interp, Tcl_GetString(objv[1]), nullptr, 0);
    if (fromNs != nullptr) {
        Tcl_Command srcCmd = Tcl_FindCommand(interp, fromNs->fullName, nullptr, TCL_GLOBAL_ONLY);
        bool fromObject = objectOfCommand(srcCmd) != nullptr;
        Tcl_Namespace *toNs = Tcl_FindNamespace(interp, Tcl_GetString(objv[2]), nullptr, 0);
        SefraObject *to = nullptr;
        if (toNs == nullptr && fromObject && objectFromValue(interp, objv[2], &to) == TCL_OK) {
            // An object without namespace takes the values through its set method.
            ObjHold target(to->cmdName);
            tcla::collectCopiedVars(tcla::nsVarTable(fromNs), &vars);
            result = assignCopiedVars(interp, target.get(), vars);
            tcla::releaseCopiedVars(&vars);
            return result;
        }
        Tcl_CallFrame frame;
        if (toNs == nullptr || !tcla::pushNamespaceFrame(interp, &frame, toNs)) {
            return SefraVarErrMsg(interp, "CopyVars: Destination namespace ",
                                  Tcl_GetString(objv[2]), " does not exist", nullptr);
        }
        Tcl_Obj *target = fromObject ? Tcl_NewStringObj(toNs->fullName, -1) : nullptr;
        if (target != nullptr) {
            Tcl_IncrRefCount(target);
        }
        tcla::collectCopiedVars(tcla::nsVarTable(fromNs), &vars);
        result = assignCopiedVars(interp, target, vars);
        tcla::popFrame(interp);
        if (target != nullptr) {
            Tcl_DecrRefCount(target);
        }
    } else {
        SefraObject *from, *to;
        if (objectFromValue(interp, objv[1], &from) != TCL_OK) {
            return SefraVarErrMsg(interp, "CopyVars: Origin object/namespace ",
                                  Tcl_GetString(objv[1]), " does not exist", nullptr);
        }
        if (objectFromValue(interp, objv[2], &to) != TCL_OK) {
            return SefraVarErrMsg(interp, "CopyVars: Destination object/namespace ",
                                  Tcl_GetString(objv[2]), " does not exist", nullptr);
        }
        ObjHold target(to->cmdName);  // the destination may not survive its traces
        tcla::collectCopiedVars(from->varTable, &vars);
        result = assignCopiedVars(interp, target.get(), vars);
    }
    tcla::releaseCopiedVars(&vars);
    return result;
}
