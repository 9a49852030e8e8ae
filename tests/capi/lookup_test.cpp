// Lookup and method calls through the C interface.

#include "fixture.h"

using LookupTest = SefraTest;

TEST_F(LookupTest, FindsTheRootClasses) {
    SefraObject *object = SefraGetObject(interp, "::sefra::Object");
    SefraClass *cls = SefraGetClass(interp, "::sefra::Class");
    ASSERT_NE(object, nullptr);
    ASSERT_NE(cls, nullptr);
    // A class and its object part share one address, so the lookup for classes gives the same
    // pointer as the lookup for objects, only with another type. The casts in these tests rely on
    // that.
    EXPECT_EQ(SefraIsClass(interp, object), reinterpret_cast<SefraClass *>(object));
    EXPECT_EQ(SefraGetClass(interp, "::sefra::Object"), reinterpret_cast<SefraClass *>(object));
    // Relative names resolve from the current (global) namespace.
    EXPECT_EQ(SefraGetObject(interp, "sefra::Class"), reinterpret_cast<SefraObject *>(cls));
}

// An existing command such as ::set is not enough: a name that is no Sefra object gives null, just
// like a name that does not exist. Callers must test for null before using the pointer.
TEST_F(LookupTest, RejectsWhatIsNotAnObject) {
    EXPECT_EQ(SefraGetObject(interp, "::set"), nullptr);
    EXPECT_EQ(SefraGetObject(interp, "::nosuch"), nullptr);
    EXPECT_EQ(SefraGetClass(interp, "::puts"), nullptr);
    EXPECT_EQ(SefraIsClass(interp, nullptr), nullptr);
}

// An import creates a second command that forwards to the first. The lookup has to follow it to
// the original to arrive at the same class record.
TEST_F(LookupTest, FollowsImports) {
    eval("namespace eval ::app {namespace import ::sefra::Class}");
    EXPECT_EQ(SefraGetClass(interp, "::app::Class"), SefraGetClass(interp, "::sefra::Class"));
}

TEST_F(LookupTest, CallMethodWithArgsBuildsTheCall) {
    // A procedure placed in the class's namespace below ::sefra::classes acts as an instance
    // method. On the root class it reaches ::sefra::Class too, the receiver used below.
    eval("proc ::sefra::classes::sefra::Object::echo {args} {return $args}");
    SefraObject *cls = SefraGetObject(interp, "::sefra::Class");
    Tcl_Obj *method = Tcl_NewStringObj("echo", -1);
    Tcl_Obj *a = Tcl_NewStringObj("a", -1);
    Tcl_Obj *rest[2] = {Tcl_NewStringObj("b", -1), Tcl_NewStringObj("c", -1)};
    Tcl_IncrRefCount(method);
    Tcl_IncrRefCount(a);
    for (Tcl_Obj *o : rest) {
        Tcl_IncrRefCount(o);
    }
    EXPECT_EQ(SefraCallMethodWithArgs(cls, interp, method, nullptr, 0, nullptr, 0), TCL_OK);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(SefraCallMethodWithArgs(cls, interp, method, a, 1, nullptr, 0), TCL_OK);
    EXPECT_EQ(result(), "a");
    // The count includes the first argument, which is passed apart from the array: 3 stands for a
    // plus the two entries of rest. With 0 or 1, as above, the array may be null.
    EXPECT_EQ(SefraCallMethodWithArgs(cls, interp, method, a, 3, rest, 0), TCL_OK);
    EXPECT_EQ(result(), "a b c");
    Tcl_DecrRefCount(method);
    Tcl_DecrRefCount(a);
    for (Tcl_Obj *o : rest) {
        Tcl_DecrRefCount(o);
    }
}

TEST_F(LookupTest, CallMethodWithArgsReportsUnknownMethods) {
    SefraObject *cls = SefraGetObject(interp, "::sefra::Class");
    Tcl_Obj *method = Tcl_NewStringObj("nosuch", -1);
    Tcl_IncrRefCount(method);
    // Without this flag the name would reach the class's unknown method, which creates an object
    // called nosuch instead of reporting an error.
    EXPECT_EQ(SefraCallMethodWithArgs(cls, interp, method, nullptr, 0, nullptr,
                                      SEFRA_CM_NO_UNKNOWN),
              TCL_ERROR);
    EXPECT_EQ(result(), "::sefra::Class: unable to dispatch method 'nosuch'");
    Tcl_DecrRefCount(method);
}
