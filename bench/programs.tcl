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
#   - with -own 1, the share of Sefra's instructions spent in the library's
#     own code, and the instruction ratio the pair would have if that code
#     cost nothing (what is left is Tcl running the program's commands and
#     procedures, Sefra's methods included).
# Usage:
#   tclsh bench/programs.tcl ?-rounds N? ?-size N? ?-icount 0|1? ?-own 0|1? ?-match pattern?
# The build directory comes from SEFRA_BUILD_DIR (default: build).

set here [file dirname [file normalize [info script]]]
if {![info exists ::env(SEFRA_BUILD_DIR)]} {
    set ::env(SEFRA_BUILD_DIR) [file join [file dirname $here] build]
}
array set opt {-rounds 9 -size 1 -icount 1 -own 0 -match *}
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

# The instructions callgrind counts for a run of the program: {total own},
# own being those spent in the library's own code (its functions' self
# cost), 0 without -own.
proc instructions {file size} {
    set log [file join [pwd] programs-callgrind.[pid].log]
    set out [expr {$::opt(-own) ? [file join [pwd] programs-callgrind.[pid].out] : "/dev/null"}]
    catch {exec valgrind --tool=callgrind --callgrind-out-file=$out \
               --log-file=$log $::tclsh $file $size >/dev/null 2>/dev/null}
    set f [open $log]
    set text [read $f]
    close $f
    file delete $log
    if {![regexp {Collected : (\d+)} $text -> ir]} {
        error "callgrind gave no count for $file"
    }
    set own 0
    if {$::opt(-own)} {
        set lines [exec callgrind_annotate --inclusive=no --threshold=100 $out]
        file delete $out
        foreach line [split $lines \n] {
            if {[string match *libsefra* $line] &&
                [regexp {^\s*([\d,]+)} $line -> n]} {
                incr own [string map {, {}} $n]
            }
        }
    }
    return [list $ir $own]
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
        lassign [instructions $sefra $opt(-size)] s1 own1
        lassign [instructions $sefra 0] s0 own0
        set iS [expr {$s1 - $s0}]
        set iO [expr {[lindex [instructions $tcloo $opt(-size)] 0] -
                      [lindex [instructions $tcloo 0] 0]}]
        set iRatio [format %.2f [expr {double($iS) / $iO}]]
        if {$opt(-own)} {
            set own [expr {$own1 - $own0}]
            lappend ownRows [format "%-12s %9.1f%% %9.2f" $name \
                                 [expr {100.0 * $own / $iS}] \
                                 [expr {double($iS - $own) / $iO}]]
        }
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
if {[info exists ownRows]} {
    puts [format "\n%-12s %10s %9s" program "own share" "bound"]
    puts [join $ownRows \n]
    puts "own share: Sefra's main-part instructions spent in the library's own\
          code; bound: the instruction ratio if that code cost nothing"
}
