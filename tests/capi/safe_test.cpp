// The entry points and safe interpreters: whichever one the host calls, a
// safe interpreter gets the safe start-up, and the stubs table comes with
// the package.

#include <cstring>

#include "fixture.h"

using EntryTest = SefraTest;

namespace {

// Tcl_GetCommandInfo returns 0 when the name has no command; the details it fills in are not
// needed here.
bool hasCommand(Tcl_Interp *interp, const char *name) {
    Tcl_CmdInfo info;
    return Tcl_GetCommandInfo(interp, name, &info) != 0;
}

}  // namespace

TEST_F(EntryTest, InitOnASafeInterpreterIsTheSafeStartUp) {
    for (bool viaSafeInit : {false, true}) {
        // The last argument, 1, makes the new interpreter a safe one.
        Tcl_Interp *safe = Tcl_CreateSlave(interp, viaSafeInit ? "s2" : "s1", 1);
        ASSERT_NE(safe, nullptr);
        // Calling the entry points directly tests both with the same expectations: Sefra_Init has
        // to notice by itself that the interpreter is safe.
        int code = viaSafeInit ? Sefra_SafeInit(safe) : Sefra_Init(safe);
        ASSERT_EQ(code, TCL_OK) << Tcl_GetStringResult(safe);
        EXPECT_TRUE(hasCommand(safe, "::sefra::Object"));
        EXPECT_FALSE(hasCommand(safe, "::sefra::interp"));
        EXPECT_FALSE(hasCommand(safe, "::sefra::trace"));
        EXPECT_NE(Tcl_Eval(safe, "::sefra::config mkindex {} . *.tcl"), TCL_OK);
        EXPECT_STREQ(Tcl_GetStringResult(safe),
                     "mkindex: index files cannot be written from a safe interpreter");
        Tcl_DeleteInterp(safe);
    }
}

// The counterpart of the test above: these two commands are missing from a safe interpreter only,
// so their absence there is not just a wrong name.
TEST_F(EntryTest, TrustedInterpreterKeepsEverything) {
    EXPECT_TRUE(hasCommand(interp, "::sefra::interp"));
    EXPECT_TRUE(hasCommand(interp, "::sefra::trace"));
}

TEST_F(EntryTest, PackageCarriesTheStubsTable) {
    ClientData data = nullptr;
    // The 0 asks for a compatible version rather than an exact one, so 1.6.6 satisfies "1.6". The
    // call also stores the package's client data, the stubs table, in data.
    const char *version = Tcl_PkgRequireEx(interp, "Sefra", "1.6", 0, &data);
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version, "1.6.6");
    ASSERT_NE(data, nullptr);
    const SefraStubs *stubs = static_cast<const SefraStubs *>(data);
    EXPECT_EQ(stubs->magic, SEFRA_STUBS_MAGIC);
    EXPECT_EQ(stubs->sefraGetClass, &SefraGetClass);
    EXPECT_EQ(stubs->sefraObjErrType, &SefraObjErrType);
    // Calling through the table has to give the same class record as the direct call, which shows
    // that the entry is usable as well as equal.
    EXPECT_EQ(stubs->sefraGetClass(interp, "::sefra::Class"),
              SefraGetClass(interp, "::sefra::Class"));
}
