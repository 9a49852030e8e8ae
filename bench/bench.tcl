# bench.tcl --
#
# Times Sefra against plain Tcl and TclOO in one run and prints each case
# as nanoseconds per call and as a ratio against its peers. Usage:
#   tclsh bench/bench.tcl ?-iterations N? ?-match pattern?
# The build directory comes from SEFRA_BUILD_DIR (default: build).

set here [file dirname [file normalize [info script]]]
if {[info exists ::env(SEFRA_BUILD_DIR)]} {
    set buildDir $::env(SEFRA_BUILD_DIR)
} else {
    set buildDir [file join [file dirname $here] build]
}
lappend auto_path $buildDir
package require Sefra

array set opt {-iterations 200000 -match *}
array set opt $argv

# The cases: name -> {setup script, list of {label body}}. Each body is
# run -iterations times inside a proc, so it is byte-compiled as user code
# would be; the first label is the Sefra case, the others its peers.
set cases {}

proc case {name setup variants} {
    lappend ::cases $name $setup $variants
}

# Runs body n times in a compiled loop and returns ns per iteration,
# the best of three runs.
proc measure {body n} {
    proc ::benchLoop {n} "for {set i 0} {\$i < \$n} {incr i} {$body}"
    ::benchLoop 1000
    set best {}
    for {set r 0} {$r < 3} {incr r} {
        set t [lindex [time {::benchLoop $n}] 0]
        set ns [expr {$t * 1000.0 / $n}]
        if {$best eq {} || $ns < $best} {
            set best $ns
        }
    }
    # Subtract the cost of the empty loop.
    proc ::benchLoop {n} "for {set i 0} {\$i < \$n} {incr i} {}"
    set empty [expr {[lindex [time {::benchLoop $n}] 0] * 1000.0 / $n}]
    return [expr {max($best - $empty, 0.001)}]
}

foreach file [lsort [glob -nocomplain -directory $here cases-*.tcl]] {
    source $file
}

# The ratio column is the Sefra case's time divided by the row's: 1.30
# against a plain proc means the Sefra call costs 1.3 times the proc call.
puts "ns/call: nanoseconds per call, the loop's own cost taken off."
puts "sefra/this: the Sefra case's time divided by this row's time; 2.00 means\
      Sefra takes twice as long as this peer, 0.50 half as long."
puts [format "%-44s %10s %10s" case ns/call sefra/this]
foreach {name setup variants} $cases {
    if {![string match $opt(-match) $name]} continue
    uplevel #0 $setup
    set results {}
    foreach {label body} $variants {
        lappend results $label [measure $body $opt(-iterations)]
    }
    set base [lindex $results 1]
    puts "$name"
    foreach {label ns} $results {
        puts [format "  %-42s %10.1f %10.2f" $label $ns [expr {$base / $ns}]]
    }
}
