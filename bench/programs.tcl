# programs.tcl --
#
# Runs the program pairs of bench/programs (NAME-sefra.tcl and
# NAME-tcloo.tcl: the same algorithm and output, each written as its
# system's users write it) and reports, per pair:
#   - that both print the same output;
#   - the time ratio Sefra/TclOO: the median over interleaved rounds of
#     the time of each program's main part (each program times itself, so
#     starting Tcl, loading the package and defining the classes are not
#     counted), every round in fresh processes, the order alternating;
#   - the callgrind instruction ratio: instructions of a run of the given
#     size minus those of a run of size 0 (start-up and definitions only).
# Usage:
#   tclsh bench/programs.tcl ?-rounds N? ?-size N? ?-icount 0|1? ?-match pattern?
# The build directory comes from SEFRA_BUILD_DIR (default: build).

set here [file dirname [file normalize [info script]]]
if {![info exists ::env(SEFRA_BUILD_DIR)]} {
    set ::env(SEFRA_BUILD_DIR) [file join [file dirname $here] build]
}
array set opt {-rounds 9 -size 1 -icount 1 -match *}
array set opt $argv
set tclsh [info nameofexecutable]

# Runs a program and returns {stdout time-in-microseconds}.
proc runProgram {file size} {
    set out [exec $::tclsh $file $size 2>@1]
    if {![regexp {TIME (\d+)} $out -> us]} {
        error "$file printed no time:\n$out"
    }
    regsub {\n?TIME \d+\n?} $out "\n" out
    return [list [string trim $out] $us]
}

# The instructions callgrind counts for a run of the program.
proc instructions {file size} {
    set log [file join [pwd] programs-callgrind.[pid].log]
    catch {exec valgrind --tool=callgrind --callgrind-out-file=/dev/null \
               --log-file=$log $::tclsh $file $size >/dev/null 2>/dev/null}
    set f [open $log]
    set text [read $f]
    close $f
    file delete $log
    if {![regexp {Collected : (\d+)} $text -> ir]} {
        error "callgrind gave no count for $file"
    }
    return $ir
}

proc median {values} {
    set sorted [lsort -real $values]
    set n [llength $sorted]
    if {$n % 2} {
        return [lindex $sorted [expr {$n / 2}]]
    }
    expr {([lindex $sorted [expr {$n / 2 - 1}]] + [lindex $sorted [expr {$n / 2}]]) / 2.0}
}

set hasValgrind [expr {$opt(-icount) && ![catch {exec valgrind --version}]}]
puts [format "%-12s %8s %14s %14s %9s %12s %12s %9s" program output \
          "Sefra ms" "TclOO ms" time \
          "Sefra Minstr" "TclOO Minstr" instr]
foreach sefra [lsort [glob -directory [file join $here programs] *-sefra.tcl]] {
    set name [string range [file tail $sefra] 0 end-10]
    if {![string match $opt(-match) $name]} continue
    set tcloo [file join [file dirname $sefra] $name-tcloo.tcl]
    set same [expr {[lindex [runProgram $sefra $opt(-size)] 0] eq
                    [lindex [runProgram $tcloo $opt(-size)] 0]}]
    set ratios {}
    set ts {}
    set to {}
    for {set r 0} {$r < $opt(-rounds)} {incr r} {
        if {$r % 2} {
            set o [lindex [runProgram $tcloo $opt(-size)] 1]
            set s [lindex [runProgram $sefra $opt(-size)] 1]
        } else {
            set s [lindex [runProgram $sefra $opt(-size)] 1]
            set o [lindex [runProgram $tcloo $opt(-size)] 1]
        }
        lappend ratios [expr {double($s) / $o}]
        lappend ts $s
        lappend to $o
    }
    set iS -
    set iO -
    set iRatio -
    if {$hasValgrind} {
        set iS [expr {[instructions $sefra $opt(-size)] - [instructions $sefra 0]}]
        set iO [expr {[instructions $tcloo $opt(-size)] - [instructions $tcloo 0]}]
        set iRatio [format %.2f [expr {double($iS) / $iO}]]
        set iS [format %.1f [expr {$iS / 1e6}]]
        set iO [format %.1f [expr {$iO / 1e6}]]
    }
    puts [format "%-12s %8s %14.1f %14.1f %9.2f %12s %12s %9s" $name \
              [expr {$same ? "same" : "DIFFERS"}] \
              [expr {[median $ts] / 1000.0}] [expr {[median $to] / 1000.0}] \
              [median $ratios] $iS $iO $iRatio]
}
puts "time: median of Sefra/TclOO over $opt(-rounds) interleaved rounds;\
      instr: callgrind instructions of the main part, Sefra/TclOO"
