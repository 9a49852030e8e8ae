// Creating and deleting objects and classes through the C interface.

#include "fixture.h"

#include "sefraInt.h"

namespace {

class LifecycleTest : public SefraTest {
  protected:
    // Fetches the package's per-interpreter record by its key, so that tests can set its fields
    // directly. It is null when nothing is stored under that key.
    SefraRuntimeState *state() {
        return static_cast<SefraRuntimeState *>(Tcl_GetAssocData(interp, kStateKey, nullptr));
    }
};

// Returns the object with one reference, which the caller owns and has to give back with
// Tcl_DecrRefCount.
Tcl_Obj *name(const char *text) {
    Tcl_Obj *obj = Tcl_NewStringObj(text, -1);
    Tcl_IncrRefCount(obj);
    return obj;
}

}  // namespace

// The relative name "K" ends up as "::K", and each successful creation leaves the full name of the
// new object in the result.
TEST_F(LifecycleTest, CreatesObjectsAndClassesThroughCreate) {
    SefraClass *theClass = SefraGetClass(interp, "::sefra::Class");
    SefraClass *theObject = SefraGetClass(interp, "::sefra::Object");
    Tcl_Obj *k = name("K");
    Tcl_Obj *o = name("::o");
    ASSERT_EQ(SefraCreateClass(interp, k, theClass), TCL_OK) << result();
    EXPECT_EQ(result(), "::K");
    ASSERT_NE(SefraGetClass(interp, "::K"), nullptr);
    ASSERT_EQ(SefraCreateObject(interp, o, SefraGetClass(interp, "::K")), TCL_OK) << result();
    EXPECT_EQ(result(), "::o");
    EXPECT_EQ(eval("::o istype ::K"), "1");
    // Both send create; the kind of object depends on the class alone.
    Tcl_Obj *p = name("::p");
    ASSERT_EQ(SefraCreateClass(interp, p, theObject), TCL_OK) << result();
    EXPECT_EQ(SefraGetClass(interp, "::p"), nullptr);
    ASSERT_NE(SefraGetObject(interp, "::p"), nullptr);
    Tcl_Obj *bad = name(":bad");
    EXPECT_EQ(SefraCreateObject(interp, bad, theObject), TCL_ERROR);
    EXPECT_EQ(result(), "Cannot create object -- illegal name ':bad'");
    // A null class is reported as an error.
    EXPECT_EQ(SefraCreateObject(interp, o, nullptr), TCL_ERROR);
    for (Tcl_Obj *n : {k, o, p, bad}) {
        Tcl_DecrRefCount(n);
    }
}

TEST_F(LifecycleTest, DeletesThroughDestroy) {
    eval("::sefra::Class create K; K create o; K create o::child; K create keep");
    // Deleting ::o also removes its namespace, in which the nested object o::child lived.
    ASSERT_EQ(SefraDeleteObject(interp, SefraGetObject(interp, "::o")), TCL_OK) << result();
    EXPECT_EQ(eval("info commands ::o"), "");
    EXPECT_EQ(eval("namespace exists ::o"), "0");
    // A class-level destroy that does not go on keeps the object.
    eval("K instproc destroy args {return kept}");
    // TCL_OK only says that the destroy method ran without error. Here the override returned
    // "kept" and the object is still there, so a caller cannot take the code as proof of deletion.
    EXPECT_EQ(SefraDeleteObject(interp, SefraGetObject(interp, "::keep")), TCL_OK);
    EXPECT_EQ(result(), "kept");
    EXPECT_EQ(eval("info commands ::keep"), "::keep");
    // Renaming the command to the empty name deletes it, which takes the override away again
    // before the class itself is deleted.
    eval("rename ::sefra::classes::K::destroy {}");
    ASSERT_EQ(SefraDeleteClass(interp, SefraGetClass(interp, "::K")), TCL_OK) << result();
    EXPECT_EQ(SefraGetClass(interp, "::K"), nullptr);
    // The instance outlives its class and still counts as a ::sefra::Object.
    EXPECT_EQ(eval("::keep istype ::sefra::Object"), "1");
    EXPECT_EQ(SefraDeleteObject(interp, nullptr), TCL_ERROR);
}

TEST_F(LifecycleTest, RefusesCreationDuringShutdown) {
    eval("::sefra::Class create K");
    SefraRuntimeState *rst = state();
    ASSERT_NE(rst, nullptr);
    // Setting the round by hand imitates shutdown without running the exit handler.
    rst->exitHandlerDestroyRound = kExitDestroyRound;
    Tcl_SetResult(interp, const_cast<char *>("untouched"), TCL_STATIC);
    Tcl_Obj *x = name("::x");
    testing::internal::CaptureStderr();
    int code = SefraCreateObject(interp, x, SefraGetClass(interp, "::K"));
    std::string err = testing::internal::GetCapturedStderr();
    // The normal value goes back before any expectation is checked and before TearDown deletes the
    // interpreter, so the cleanup does not run in the imitated state.
    rst->exitHandlerDestroyRound = kExitRunning;
    EXPECT_EQ(code, TCL_ERROR);
    EXPECT_EQ(err, "### Can't create object ::x during shutdown\n");
    // The refusal goes to stderr and the return code alone; a caller that reads the result finds
    // whatever was there before.
    EXPECT_EQ(result(), "untouched");
    EXPECT_EQ(SefraGetObject(interp, "::x"), nullptr);
    Tcl_DecrRefCount(x);
}

// Creating K again while it exists recreates it. With the flag at 1, i remains an instance of the
// new K; with 0, i still answers calls but istype K gives 0.
TEST_F(LifecycleTest, SoftRecreationKeepsInstances) {
    eval("::sefra::Class create K; K create i");
    state()->doSoftrecreate = 1;
    eval("::sefra::Class create K");
    EXPECT_EQ(eval("i istype K"), "1");
    state()->doSoftrecreate = 0;
    eval("::sefra::Class create K");
    EXPECT_EQ(eval("i istype K"), "0");
}
