# serialize.tcl --
#
# Serializing and restoring N objects of a class with five attributes,
# for growing N, to show that both cost time linear in the count: the
# microseconds per object should stay flat as N grows. The baseline is
# creating the same objects directly; restore/create is the ratio. Last,
# the time to draw the diagram of a tree of classes. Usage:
#   tclsh bench/serialize.tcl ?-counts {1000 2000 5000 10000}?
# The build directory comes from SEFRA_BUILD_DIR (default: build).

set here [file dirname [file normalize [info script]]]
if {[info exists ::env(SEFRA_BUILD_DIR)]} {
    set buildDir $::env(SEFRA_BUILD_DIR)
} else {
    set buildDir [file join [file dirname $here] build]
}
array set opt {-counts {1000 2000 5000 10000}}
array set opt $argv

# A fresh interpreter with n objects of a class with five attributes.
proc populated {n} {
    set i [interp create]
    $i eval [list lappend ::auto_path $::buildDir]
    $i eval {package require Sefra}
    $i eval [list set n $n]
    $i eval {
        ::sefra::Class create ::Point -parameter {{x 0} {y 0} {z 0} {label none} {tags {}}}
        for {set k 0} {$k < $n} {incr k} {
            ::Point create ::p$k -x $k -y [expr {$k * 2}] -label "point $k" -tags [list a $k]
        }
    }
    return $i
}

# Microseconds of one run of script in interp i, the best of three runs,
# each on a fresh copy made by the setup command prefix.
proc best {setup script} {
    set best {}
    for {set r 0} {$r < 3} {incr r} {
        set i [{*}$setup]
        set t [lindex [time {$i eval $script}] 0]
        interp delete $i
        if {$best eq {} || $t < $best} {
            set best $t
        }
    }
    return $best
}

# The baseline: making the same objects directly, with their values as
# creation options.
proc createTime {n} {
    best {apply {{} {
        set i [interp create]
        $i eval [list lappend ::auto_path $::buildDir]
        $i eval {package require Sefra}
        $i eval {::sefra::Class create ::Point -parameter {{x 0} {y 0} {z 0} {label none} {tags {}}}}
        return $i
    }}} [list apply {{n} {
        for {set k 0} {$k < $n} {incr k} {
            ::Point create ::p$k -x $k -y [expr {$k * 2}] -label "point $k" -tags [list a $k]
        }
    }} $n]
}

puts [format "%8s %10s %10s %10s %12s %12s %14s %9s" objects create/ms serial/ms restore/ms serial/us/obj restore/us/obj restore/create bytes/obj]
foreach n $opt(-counts) {
    set i [populated $n]
    $i eval {::sefra::serialize -classes ::Point}    ;# loads the library
    set script [$i eval {::sefra::serialize -all}]
    interp delete $i
    set ser [best [list populated $n] {::sefra::serialize -all}]
    set ::script $script
    set res [best {apply {{} {
        set i [interp create]
        $i eval [list lappend ::auto_path $::buildDir]
        $i eval {package require Sefra}
        $i eval [list set ::script $::script]
        $i eval {::sefra::state ::sefra::Object ;# loads the library}
        return $i
    }}} {::sefra::restore $::script}]
    set make [createTime $n]
    puts [format "%8d %10.1f %10.1f %10.1f %12.2f %12.2f %14.2f %9.1f" $n \
        [expr {$make / 1000.0}] [expr {$ser / 1000.0}] [expr {$res / 1000.0}] \
        [expr {double($ser) / $n}] [expr {double($res) / $n}] [expr {double($res) / $make}] \
        [expr {double([string length $script]) / $n}]]
}

# The diagram of a class tree with one instproc per class.
puts ""
puts [format "%8s %12s %14s" classes diagram/ms diagram/us/class]
foreach n {250 500 1000 2000} {
    set t [best [list apply {{n} {
        set i [interp create]
        $i eval [list lappend ::auto_path $::buildDir]
        $i eval {package require Sefra}
        $i eval [list set n $n]
        $i eval {
            ::sefra::Class create ::C0
            for {set k 1} {$k < $n} {incr k} {
                ::sefra::Class create ::C$k -superclass ::C[expr {$k / 2}]
                ::C$k instproc m$k {a {b 1}} {return}
            }
            ::sefra::diagram -classes ::C0
        }
        return $i
    }} $n] {::sefra::diagram -methods}]
    puts [format "%8d %12.1f %14.2f" $n [expr {$t / 1000.0}] [expr {double($t) / $n}]]
}
