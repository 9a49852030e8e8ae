# workloads-chains.tcl --
#
# The method-combination workloads (sourced by workloads.tcl): a next
# chain through three classes, a per-object and a per-class mixin whose
# method calls next, and a filter that calls next. Each bare next passes
# the method's own arguments, as in TclOO's "next {*}$args" form.

workload "w3 three-level next" {
    ::sefra::Class create ::W3a
    ::W3a instproc m {} {return 1}
    ::sefra::Class create ::W3b -superclass ::W3a
    ::W3b instproc m {} {::sefra::next}
    ::sefra::Class create ::W3c -superclass ::W3b
    ::W3c instproc m {} {::sefra::next}
    ::W3c create ::w3
} {::w3 m} {
    oo::class create ::W3aoo {method m {} {return 1}}
    oo::class create ::W3boo {superclass ::W3aoo; method m {} {next}}
    oo::class create ::W3coo {superclass ::W3boo; method m {} {next}}
    ::W3coo create ::w3oo
} {::w3oo m}

workload "w4a per-object mixin, next" {
    ::sefra::Class create ::W4deco
    ::W4deco instproc m {} {::sefra::next}
    ::sefra::Class create ::W4
    ::W4 instproc m {} {return 1}
    ::W4 create ::w4a
    ::sefra::setrelation ::w4a mixin ::W4deco
} {::w4a m} {
    oo::class create ::W4decooo {method m {} {next}}
    oo::class create ::W4oo {method m {} {return 1}}
    ::W4oo create ::w4aoo
    oo::objdefine ::w4aoo mixin ::W4decooo
} {::w4aoo m}

workload "w4b per-class mixin, next" {
    ::sefra::Class create ::W4bdeco
    ::W4bdeco instproc m {} {::sefra::next}
    ::sefra::Class create ::W4b
    ::W4b instproc m {} {return 1}
    ::sefra::setrelation ::W4b instmixin ::W4bdeco
    ::W4b create ::w4b
} {::w4b m} {
    oo::class create ::W4bdecooo {method m {} {next}}
    oo::class create ::W4boo {method m {} {return 1}; mixin ::W4bdecooo}
    ::W4boo create ::w4boo
} {::w4boo m}

workload "w5 filter, next" {
    ::sefra::Class create ::W5
    ::W5 instproc m {} {return 1}
    ::W5 instproc flt args {::sefra::next}
    ::sefra::setrelation ::W5 instfilter flt
    ::W5 create ::w5
} {::w5 m} {
    oo::class create ::W5oo {
        method m {} {return 1}
        method flt args {next {*}$args}
        filter flt
    }
    ::W5oo create ::w5oo
} {::w5oo m}
