# threads.tcl --
#
# Thread scaling: 1, 2, 4 and 8 threads, one interpreter each, all running
# the mixed workload of tests/fixtures/thread-workload.tcl (create,
# destroy, mixins, filters, next) for the same time. Prints the rounds per
# second of all threads together and the speed-up against one thread, for
# Sefra and, as the peer, for the same workload written with TclOO, so
# that what does not scale in Tcl itself shows in both. Usage:
#   tclsh bench/threads.tcl ?-ms milliseconds? ?-threads {1 2 4 8}? ?-repeat n?
# Each figure is the best of -repeat runs, since other load on the machine
# only ever lowers it.
# The build directory comes from SEFRA_BUILD_DIR (default: build).

package require Thread

set here [file dirname [file normalize [info script]]]
if {[info exists ::env(SEFRA_BUILD_DIR)]} {
    set buildDir [file normalize $::env(SEFRA_BUILD_DIR)]
} else {
    set buildDir [file join [file dirname $here] build]
}
set workloadFile [file join [file dirname $here] tests fixtures thread-workload.tcl]

array set opt {-ms 2000 -threads {1 2 4 8} -repeat 3}
array set opt $argv

# The TclOO peer: the same rounds (a class with a superclass, next, a
# mixin that is added and removed, a filter that is added and removed, a
# named object created and destroyed).
set ooWorkload {
    namespace eval ::workload {
        oo::class create Base {
            variable n
            constructor {} {set n 0}
            method step {x} {incr n; expr {$x + 1}}
        }
        oo::class create Derived {
            superclass ::workload::Base
            method step {x} {expr {[next $x] * 2}}
            destructor {set ::workload::destroyed([self]) 1}
        }
        oo::class create Trace {
            method step {x} {expr {[next $x] + 100}}
        }
        proc round {i} {
            set o [Derived new]
            set a [$o step $i]
            oo::objdefine $o mixin ::workload::Trace
            set b [$o step $i]
            oo::objdefine $o mixin
            oo::objdefine $o {
                variable calls
                method count args {incr calls; next {*}$args}
                filter count
            }
            set c [$o step $i]
            oo::objdefine $o filter
            Derived create ::workload::named$i
            ::workload::named$i step 0
            ::workload::named$i destroy
            $o destroy
            if {$a != ($i + 1) * 2 || $b != $a + 100 || $c != $a} {
                error "round $i: got $a $b $c"
            }
        }
        proc run {ms} {
            set end [expr {[clock milliseconds] + $ms}]
            set rounds 0
            while {[clock milliseconds] < $end} {
                round $rounds
                incr rounds
            }
            array unset ::workload::destroyed
            return $rounds
        }
    }
}

set sefraSetup [string map [list @DIR@ $buildDir @WORKLOAD@ $workloadFile] {
    lappend ::auto_path @DIR@
    package require Sefra
    source @WORKLOAD@
}]

# The CPU time of the whole process so far, in seconds, or {} where
# /proc is not there. Rounds per CPU second do not depend on what else
# runs on the machine, as rounds per second of wall time do.
set clockTicks [expr {[catch {exec getconf CLK_TCK} t] ? 100 : $t}]
proc cpuTime {} {
    if {[catch {open /proc/self/stat} f]} {
        return {}
    }
    set stat [read $f]
    close $f
    set fields [string range $stat [expr {[string last ) $stat] + 2}] end]
    return [expr {([lindex $fields 11] + [lindex $fields 12]) / double($::clockTicks)}]
}

# Starts n threads with setup, lets them all run the workload for ms
# milliseconds at once, and returns {rounds per second, rounds per CPU
# second}.
proc measure {setup n ms} {
    set threads [lmap i [lrepeat $n x] {thread::create -joinable "$setup; thread::wait"}]
    # Warm up each thread (byte-compilation, first allocations).
    foreach t $threads {
        thread::send $t {::workload::run 50}
    }
    array unset ::done
    set cpu0 [cpuTime]
    foreach t $threads {
        thread::send -async $t [list ::workload::run $ms] ::done($t)
    }
    foreach t $threads {
        while {![info exists ::done($t)]} {
            vwait ::done($t)
        }
    }
    set cpu1 [cpuTime]
    set total 0
    foreach t $threads {
        if {![string is integer -strict $::done($t)]} {
            error "thread $t: $::done($t)"
        }
        incr total $::done($t)
        thread::release $t
    }
    foreach t $threads {
        thread::join $t
    }
    set perCpu [expr {$cpu0 eq {} || $cpu1 <= $cpu0 ? 0 : $total / ($cpu1 - $cpu0)}]
    return [list [expr {$total * 1000.0 / $ms}] $perCpu]
}

proc best {setup n ms repeat} {
    set best {0 0}
    for {set r 0} {$r < $repeat} {incr r} {
        lassign [measure $setup $n $ms] wall cpu
        set best [list [expr {max([lindex $best 0], $wall)}] [expr {max([lindex $best 1], $cpu)}]]
    }
    return $best
}

puts [format "Thread scaling of the mixed workload, best of %d runs of %d ms, %s cores" \
    $opt(-repeat) $opt(-ms) [expr {[catch {exec nproc} cores] ? "?" : $cores}]]
puts "rounds/s: all threads together, per wall second; x1: against one thread"
puts "per CPU-s: rounds per second of CPU time; x1 stays near 1 when nothing is shared"
puts [format "%-7s | %9s %5s %9s %5s | %9s %5s %9s %5s | %s" threads \
    "Sefra r/s" x1 "per CPU-s" x1 "TclOO r/s" x1 "per CPU-s" x1 "Sefra/TclOO"]
set base {}
foreach n $opt(-threads) {
    lassign [best $sefraSetup $n $opt(-ms) $opt(-repeat)] s sc
    lassign [best $ooWorkload $n $opt(-ms) $opt(-repeat)] o oc
    if {$base eq {}} {
        set base [list $s $sc $o $oc]
    }
    lassign $base s1 sc1 o1 oc1
    proc ratio {a b} {expr {$b > 0 ? double($a) / $b : 0}}
    puts [format "%-7d | %9.0f %5.2f %9.0f %5.2f | %9.0f %5.2f %9.0f %5.2f | %5.2f" $n \
        $s [ratio $s $s1] $sc [ratio $sc $sc1] $o [ratio $o $o1] $oc [ratio $oc $oc1] [ratio $s $o]]
}
