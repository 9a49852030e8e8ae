# workloads.tcl --
#
# Workloads measured side by side with TclOO, by time (cases-workloads.tcl,
# through bench.tcl) and by callgrind instructions per operation
# (icount.tcl). Each is: name, Sefra setup, Sefra operation, TclOO setup,
# TclOO operation. The setups run at global level with Sefra loaded.

set workloads {}
proc workload {name sefraSetup sefraOp toolSetup toolOp} {
    lappend ::workloads $name $sefraSetup $sefraOp $toolSetup $toolOp
}

workload "w2 call, 2 args, my instvar read+write" {
    ::sefra::Class create ::W2
    ::W2 instproc m2 {a b} {::sefra::my instvar v; set v [expr {$v + $a - $b}]}
    ::W2 create ::w2
    ::w2 set v 0
} {::w2 m2 1 1} {
    oo::class create ::W2oo {
        variable v
        constructor {} {set v 0}
        method m2 {a b} {set v [expr {$v + $a - $b}]}
    }
    ::W2oo create ::w2oo
} {::w2oo m2 1 1}

workload "w2m call, 2 args, my instvar of three long names" {
    ::sefra::Class create ::W2m
    ::W2m instproc m2 {a b} {
        ::sefra::my instvar balance refused entries
        set balance [expr {$balance + $a - $b}]
        set refused $entries
    }
    ::W2m create ::w2m
    ::w2m set balance 0; ::w2m set refused 0; ::w2m set entries 0
} {::w2m m2 1 1} {
    oo::class create ::W2moo {
        variable balance refused entries
        constructor {} {set balance 0; set refused 0; set entries 0}
        method m2 {a b} {
            set balance [expr {$balance + $a - $b}]
            set refused $entries
        }
    }
    ::W2moo create ::w2moo
} {::w2moo m2 1 1}

workload "w2f call, 2 args, my instvar, an auditing filter on both" {
    ::sefra::Class create ::W2f
    ::W2f instproc audit args {incr ::w2fCalls; ::sefra::next}
    ::W2f instfilter audit
    ::W2f instproc m2 {a b} {::sefra::my instvar v; set v [expr {$v + $a - $b}]}
    ::W2f create ::w2f
    ::w2f set v 0
} {::w2f m2 1 1} {
    oo::class create ::W2foo {
        variable v
        constructor {} {set v 0}
        method audit args {incr ::w2fCalls; next {*}$args}
        filter audit
        method m2 {a b} {set v [expr {$v + $a - $b}]}
    }
    ::W2foo create ::w2foo
} {::w2foo m2 1 1}

workload "wmy call through my, no args" {
    ::sefra::Class create ::Wmy
    ::Wmy instproc one {} {return 1}
    ::Wmy instproc m {} {::sefra::my one}
    ::Wmy create ::wmy
} {::wmy m} {
    oo::class create ::Wmyoo {
        method one {} {return 1}
        method m {} {my one}
    }
    ::Wmyoo create ::wmyoo
} {::wmyoo m}

workload "w7 create + destroy, one attribute with a default" {
    ::sefra::Class create ::W7 -parameter {{x 0}}
} {::W7 create ::w7; ::w7 destroy} {
    oo::class create ::W7oo {
        variable x
        constructor {} {set x 0}
    }
} {::W7oo create ::w7oo; ::w7oo destroy}

workload "w8 parameter accessor, read" {
    ::sefra::Class create ::W8 -parameter {{x 0}}
    ::W8 create ::w8
} {::w8 x} {
    oo::class create ::W8oo {
        variable x
        constructor {} {set x 0}
        method x {} {return $x}
    }
    ::W8oo create ::w8oo
} {::w8oo x}

workload "w8w parameter accessor, write" {
    ::sefra::Class create ::W8w -parameter {{x 0}}
    ::W8w create ::w8w
} {::w8w x 1} {
    oo::class create ::W8woo {
        variable x
        constructor {} {set x 0}
        method x {args} {
            if {[llength $args]} {set x [lindex $args 0]}
            return $x
        }
    }
    ::W8woo create ::w8woo
} {::w8woo x 1}

workload "wnew new with two options + destroy" {
    ::sefra::Class create ::Wnew -parameter {{kind ""} {text ""}}
} {[::Wnew new -kind number -text 5] destroy} {
    oo::class create ::Wnewoo {
        variable kind text
        constructor {k {t ""}} {set kind $k; set text $t}
    }
} {[::Wnewoo new number 5] destroy}

workload "wsub new with three options, defaults in two classes + destroy" {
    ::sefra::Class create ::Wperson -parameter {{name anonymous}}
    ::sefra::Class create ::Wcustomer -superclass ::Wperson \
        -parameter {{arrival 0} {work 1} {patience 5}}
} {[::Wcustomer new -arrival 1 -work 2 -patience 3] destroy} {
    oo::class create ::Wpersonoo {
        variable name
        constructor {} {set name anonymous}
    }
    oo::class create ::Wcustomeroo {
        superclass ::Wpersonoo
        variable arrival work patience
        constructor {a w p} {next; set arrival $a; set work $w; set patience $p}
    }
} {[::Wcustomeroo new 1 2 3] destroy}

# The parameter series: create + destroy of an object whose class declares
# n attributes with defaults (TclOO: n variables set by the constructor).
foreach n {0 5 50} {
    set params {}
    set vars {}
    set sets {}
    for {set i 0} {$i < $n} {incr i} {
        lappend params [list p$i $i]
        lappend vars p$i
        append sets "set p$i $i\n"
    }
    workload "params $n create + destroy, $n attributes with defaults" \
        [list ::sefra::Class create ::Wp$n -parameter $params] \
        "::Wp$n create ::wp$n; ::wp$n destroy" \
        [list oo::class create ::Wp${n}oo \
             "[list variable {*}$vars]\n[list constructor {} $sets]"] \
        "::Wp${n}oo create ::wp${n}oo; ::wp${n}oo destroy"
}
unset n params vars sets i

source [file join [file dirname [info script]] workloads-chains.tcl]
