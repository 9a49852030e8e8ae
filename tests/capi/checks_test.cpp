// The invariant checks of the test builds stop the process at a broken
// invariant, naming it, instead of running on into a crash.

#include "fixture.h"

#include "sefraInt.h"

#ifdef SEFRA_CHECKS

TEST_F(SefraTest, ABrokenReferenceCountStopsTheProcessWithTheCondition) {
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    eval("::sefra::Object create ::o");
    EXPECT_DEATH(
        {
            // A record nobody holds any more, called once more.
            SefraGetObject(interp, "::o")->refCount = 0;
            Tcl_Eval(interp, "::o set x 1");
        },
        "broken invariant \"obj->refCount > 0");
}

TEST_F(SefraTest, ABrokenCachedOrderStopsTheProcessWithTheCondition) {
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    eval("::sefra::Class create ::M; ::M instproc m {} {return m}; ::sefra::Object create ::o;"
         "::o mixin ::M; ::o m");
    EXPECT_DEATH(
        {
            // The order is said to be valid and empty, but it is not.
            SefraObject *o = SefraGetObject(interp, "::o");
            o->flags &= static_cast<uint16_t>(~SEFRA_MIXIN_ORDER_DEFINED);
            Tcl_Eval(interp, "::o m");
        },
        "broken invariant \"obj->refCount > 0 && objectOrdersSound\\(obj\\)");
}

#endif
