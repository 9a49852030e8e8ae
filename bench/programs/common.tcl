# common.tcl --
#
# Sourced by every program of the pairs: a deterministic random stream
# (the same in both systems, so both compute the same thing), the size
# argument, and the timing of the program's main part, which goes to
# standard error as "TIME microseconds" so that package loading and class
# definitions are not counted.

set ::seed 12345
proc rnd {n} {
    set ::seed [expr {($::seed * 1103515245 + 12345) % 2147483648}]
    return [expr {($::seed >> 8) % $n}]
}

set ::size [expr {[llength $argv] ? [lindex $argv 0] : 1}]

proc timed {script} {
    set t0 [clock microseconds]
    uplevel 1 $script
    puts stderr "TIME [expr {[clock microseconds] - $t0}]"
}

proc loadSefra {} {
    if {[info exists ::env(SEFRA_BUILD_DIR)]} {
        lappend ::auto_path $::env(SEFRA_BUILD_DIR)
    }
    package require Sefra
    namespace import ::sefra::*
}
