# Growth: the cost of a call as the hierarchy deepens (a method found at
# the root of 1, 5, 20 and 100 classes) and as chains of mixins and
# filters that each call next grow (1, 5 and 20 of them), against TclOO.

# Classes ::BenchDepthN_1 .. _N, each a subclass of the one before; the
# method is defined on the first, the object is of the last.
proc benchDepthSetup {n} {
    for {set i 1} {$i <= $n} {incr i} {
        ::sefra::Class create ::BenchDepth${n}_$i
        oo::class create ::BenchOODepth${n}_$i
        if {$i > 1} {
            ::sefra::setrelation ::BenchDepth${n}_$i superclass ::BenchDepth${n}_[expr {$i - 1}]
            oo::define ::BenchOODepth${n}_$i superclass ::BenchOODepth${n}_[expr {$i - 1}]
        }
    }
    ::BenchDepth${n}_1 instproc m {} {return 1}
    oo::define ::BenchOODepth${n}_1 method m {} {return 1}
    ::BenchDepth${n}_$n create ::benchDepth$n
    ::BenchOODepth${n}_$n create ::benchOODepth$n
}

foreach n {1 5 20 100} {
    case "hierarchy depth $n, method at the root" [list benchDepthSetup $n] [list \
        "Sefra object method" "::benchDepth$n m" \
        "TclOO method"        "::benchOODepth$n m"]
}

# Mixins ::BenchMixN_1 .. _N on one object, each method calling next down
# to the class's method.
proc benchMixinSetup {n} {
    ::sefra::Class create ::BenchMixBase$n
    ::BenchMixBase$n instproc m {} {return 1}
    oo::class create ::BenchOOMixBase$n {method m {} {return 1}}
    set mixins {}
    set ooMixins {}
    for {set i 1} {$i <= $n} {incr i} {
        ::sefra::Class create ::BenchMix${n}_$i
        ::BenchMix${n}_$i instproc m {} {::sefra::next}
        oo::class create ::BenchOOMix${n}_$i {method m {} {next}}
        lappend mixins ::BenchMix${n}_$i
        lappend ooMixins ::BenchOOMix${n}_$i
    }
    ::BenchMixBase$n create ::benchMix$n
    ::sefra::setrelation ::benchMix$n mixin $mixins
    ::BenchOOMixBase$n create ::benchOOMix$n
    oo::objdefine ::benchOOMix$n mixin {*}$ooMixins
}

foreach n {1 5 20} {
    case "mixin chain of $n, each calling next" [list benchMixinSetup $n] [list \
        "Sefra object method" "::benchMix$n m" \
        "TclOO method"        "::benchOOMix$n m"]
}

# Filters f1 .. fN registered on the class, each calling next.
proc benchFilterSetup {n} {
    ::sefra::Class create ::BenchFlt$n
    ::BenchFlt$n instproc m {} {return 1}
    oo::class create ::BenchOOFlt$n {method m {} {return 1}}
    set filters {}
    for {set i 1} {$i <= $n} {incr i} {
        ::BenchFlt$n instproc f$i args {::sefra::next}
        oo::define ::BenchOOFlt$n method f$i args {next}
        lappend filters f$i
    }
    ::sefra::setrelation ::BenchFlt$n instfilter $filters
    oo::define ::BenchOOFlt$n filter {*}$filters
    ::BenchFlt$n create ::benchFlt$n
    ::BenchOOFlt$n create ::benchOOFlt$n
}

foreach n {1 5 20} {
    case "filter chain of $n, each calling next" [list benchFilterSetup $n] [list \
        "Sefra object method" "::benchFlt$n m" \
        "TclOO method"        "::benchOOFlt$n m"]
}
