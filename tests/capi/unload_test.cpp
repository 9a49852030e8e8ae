// The exit handler gives Tcl its own "rename" and "info body" back. The
// thread's exit handlers run in a child process, which then reports what
// it finds in the interpreter.

#include <gtest/gtest.h>
#include <tcl.h>

#include <cstdlib>
#include <string>

namespace {

Tcl_ObjCmdProc *objProcOf(Tcl_Interp *interp, const char *name) {
    Tcl_CmdInfo info;
    return Tcl_GetCommandInfo(interp, name, &info) ? info.objProc : nullptr;
}

void loadFinalizeAndCheck() {
    Tcl_FindExecutable(nullptr);
    Tcl_Interp *interp = Tcl_CreateInterp();
    if (Tcl_Init(interp) != TCL_OK) {
        std::_Exit(10);
    }
    Tcl_ObjCmdProc *rename = objProcOf(interp, "::rename");
    Tcl_ObjCmdProc *body = objProcOf(interp, "::tcl::info::body");
    std::string script = "lappend ::auto_path {" SEFRA_BUILD_DIR "}; package require Sefra";
    if (Tcl_Eval(interp, script.c_str()) != TCL_OK) {
        std::_Exit(11);
    }
    if (objProcOf(interp, "::rename") == rename || objProcOf(interp, "::tcl::info::body") == body) {
        std::_Exit(12);  // not shadowed at all
    }
    // A script renames the shadowed command; the restore follows the command.
    if (Tcl_Eval(interp, "rename ::rename ::myRename") != TCL_OK) {
        std::_Exit(13);
    }
    Tcl_FinalizeThread();
    bool restored = objProcOf(interp, "::myRename") == rename &&
                    objProcOf(interp, "::tcl::info::body") == body;
    std::_Exit(restored ? 0 : 1);
}

}  // namespace

TEST(UnloadTest, ExitCleanupRestoresTclsCommands) {
    EXPECT_EXIT(loadFinalizeAndCheck(), testing::ExitedWithCode(0), "");
}
