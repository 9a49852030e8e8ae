// shadow.cpp --
//
// Replacements are installed by exchanging a command's objProc through its
// token. Commands that have a non-recursive or a compiled path of their
// own ignore such a swap, which is why "info body" is caught at
// ::tcl::info::body (every path ends there) and "info" itself stays
// Tcl's ensemble.

#include "shadow.h"

#include <cstring>

#include "dispatch.h"
#include "memory.h"
#include "objects.h"
#include "procs.h"
#include "tclAdapter.h"

namespace {

SefraShadowTable *shadowTable(Tcl_Interp *interp) {
    SefraRuntimeState *rst = runtimeState(interp);
    return rst != nullptr ? rst->shadowedCmds : nullptr;
}

// Saves the procedure of the command named by the global name.
bool saveCommand(Tcl_Interp *interp, const char *name, SefraShadowedCommand *entry,
                 bool alreadyLoaded) {
    Tcl_Command cmd = Tcl_FindCommand(interp, name, nullptr, TCL_GLOBAL_ONLY);
    Tcl_CmdInfo info;
    if (cmd == nullptr || !Tcl_GetCommandInfoFromToken(cmd, &info) || info.objProc == nullptr) {
        return false;
    }
    if (!alreadyLoaded || entry->proc != info.objProc) {
        entry->proc = info.objProc;
        entry->clientData = info.objClientData;
    }
    return true;
}

// Installs proc as the objProc of the command named, keeping its client
// data; returns the held token, or NULL.
Tcl_Command replaceCommand(Tcl_Interp *interp, const char *name, Tcl_ObjCmdProc *proc,
                           SefraShadowedCommand *saved, bool alreadyLoaded) {
    Tcl_Command cmd = Tcl_FindCommand(interp, name, nullptr, TCL_GLOBAL_ONLY);
    Tcl_CmdInfo info;
    if (cmd == nullptr || !Tcl_GetCommandInfoFromToken(cmd, &info) || info.objProc == nullptr) {
        return nullptr;
    }
    if (info.objProc != proc) {
        if (!alreadyLoaded || saved->proc != info.objProc) {
            saved->proc = info.objProc;
            saved->clientData = info.objClientData;
        }
        info.objProc = proc;
        Tcl_SetCommandInfoFromToken(cmd, &info);
    }
    tcla::cmdHold(cmd);
    return cmd;
}

void restoreCommand(Tcl_Command cmd, Tcl_ObjCmdProc *replacement, const SefraShadowedCommand &saved) {
    if (cmd == nullptr) {
        return;
    }
    Tcl_CmdInfo info;
    if (!tcla::cmdIsDeleted(cmd) && Tcl_GetCommandInfoFromToken(cmd, &info) &&
        info.objProc == replacement && saved.proc != nullptr) {
        info.objProc = saved.proc;
        Tcl_SetCommandInfoFromToken(cmd, &info);
    }
    tcla::cmdRelease(cmd);
}

}  // namespace

// Mode 1 saves the built-in expr, subst and info and installs the
// replacements of "info body" and "rename" (once); mode 0 puts Tcl's
// procedures back and frees the table.
int SefraShadowTclCommands(Tcl_Interp *interp, int mode) {
    SefraRuntimeState *rst = runtimeState(interp);
    if (mode == 0) {
        SefraShadowTable *table = rst->shadowedCmds;
        if (table == nullptr) {
            return TCL_OK;
        }
        restoreCommand(table->infoBodyToken, Sefra_InfoObjCmd, table->infoBody);
        restoreCommand(table->renameToken, Sefra_RenameObjCmd, table->cmds[kGnRename - kGnExpr]);
        sefraFree(table);
        rst->shadowedCmds = nullptr;
        return TCL_OK;
    }
    bool alreadyLoaded = rst->shadowedCmds != nullptr;
    SefraShadowTable *table = alreadyLoaded ? rst->shadowedCmds : sefraNew<SefraShadowTable>();
    rst->shadowedCmds = table;
    bool ok = saveCommand(interp, "::expr", &table->cmds[kGnExpr - kGnExpr], alreadyLoaded);
    ok = saveCommand(interp, "::subst", &table->cmds[kGnSubst - kGnExpr], alreadyLoaded) && ok;
    ok = saveCommand(interp, "::info", &table->cmds[kGnInfo - kGnExpr], alreadyLoaded) && ok;
    if (table->infoBodyToken == nullptr) {
        table->infoBodyToken =
            replaceCommand(interp, "::tcl::info::body", Sefra_InfoObjCmd, &table->infoBody, false);
        ok = ok && table->infoBodyToken != nullptr;
    }
    if (table->renameToken == nullptr) {
        table->renameToken = replaceCommand(interp, "::rename", Sefra_RenameObjCmd,
                                            &table->cmds[kGnRename - kGnExpr], false);
        ok = ok && table->renameToken != nullptr;
    }
    return ok ? TCL_OK : TCL_ERROR;
}

// Replaces ::tcl::info::body: Tcl's answer without the prefix line that
// procs with non-positional arguments carry. Tcl's "info body" sees the
// caller's words unchanged, so its messages stay its own.
int Sefra_InfoObjCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    SefraShadowTable *table = shadowTable(interp);
    if (table == nullptr || table->infoBody.proc == nullptr) {
        return TCL_ERROR;  // cannot happen: the hook lives as long as the table
    }
    int result = table->infoBody.proc(cd, interp, objc, objv);
    if (result == TCL_OK && objc == 2) {
        const char *body = Tcl_GetString(Tcl_GetObjResult(interp));
        size_t length = initProcNSPrefixLength(body);
        if (length > 0) {
            Tcl_SetObjResult(interp, Tcl_NewStringObj(body + length, -1));
        }
    }
    return result;
}

// Renaming an object is moving it.
int Sefra_RenameObjCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    SefraShadowTable *table = shadowTable(interp);
    if (table == nullptr) {
        return TCL_ERROR;
    }
    const SefraShadowedCommand &saved = table->cmds[kGnRename - kGnExpr];
    if (objc == 3) {
        Tcl_Command cmd = Tcl_FindCommand(interp, Tcl_GetString(objv[1]), nullptr, 0);
        SefraObject *obj = liveObjectOfCommand(cmd);
        if (obj != nullptr) {
            // A class without move fails; unknown would create "move".
            return SefraCallMethodWithArgs(obj, interp, globalName(runtimeState(interp), kGnMove),
                                           objv[2], 1, nullptr, SEFRA_CM_NO_UNKNOWN);
        }
    }
    return saved.proc(cd, interp, objc, objv);
}
