# icount.tcl --
#
# Instructions per operation of the workloads of workloads.tcl, Sefra and
# TclOO side by side: callgrind counts a process that runs the operation
# n1 and one that runs it n2 times; the difference over n2 - n1 is the
# cost of one operation, loop included (an empty loop is reported too).
# Usage: tclsh bench/icount.tcl ?-n1 N? ?-n2 N? ?-match pattern?
# The build directory comes from SEFRA_BUILD_DIR (default: build).

set here [file dirname [file normalize [info script]]]
if {![info exists ::env(SEFRA_BUILD_DIR)]} {
    set ::env(SEFRA_BUILD_DIR) [file join [file dirname $here] build]
}
array set opt {-n1 200 -n2 2200 -match *}
array set opt $argv
set tclsh [info nameofexecutable]
source [file join $here workloads.tcl]

# The instructions of a process that runs setup and then op n times in a
# compiled loop.
proc instructions {setup op n} {
    set script [file join [pwd] icount-[pid].tcl]
    set log [file join [pwd] icount-[pid].log]
    set f [open $script w]
    puts $f [list lappend auto_path $::env(SEFRA_BUILD_DIR)]
    puts $f {package require Sefra}
    puts $f $setup
    puts $f [list proc run n "for {set i 0} {\$i < \$n} {incr i} {$op}"]
    puts $f "run 20; run $n"
    close $f
    catch {exec valgrind --tool=callgrind --callgrind-out-file=/dev/null --log-file=$log \
               $::tclsh $script >/dev/null 2>/dev/null}
    set f [open $log]
    set text [read $f]
    close $f
    file delete $script $log
    if {![regexp {Collected : (\d+)} $text -> ir]} {
        error "no count for: $op"
    }
    return $ir
}

proc perOp {setup op} {
    set a [instructions $setup $op $::opt(-n1)]
    set b [instructions $setup $op $::opt(-n2)]
    expr {double($b - $a) / ($::opt(-n2) - $::opt(-n1))}
}

if {[catch {exec valgrind --version}]} {
    puts "valgrind is not installed"
    exit 1
}
puts [format "%-58s %10s %10s %8s" workload "Sefra" "TclOO" ratio]
puts [format "%-58s %10.0f" "(empty loop)" [perOp {} {}]]
foreach {name sefraSetup sefraOp toolSetup toolOp} $workloads {
    if {![string match $opt(-match) $name]} continue
    set s [perOp $sefraSetup $sefraOp]
    set o [perOp $toolSetup $toolOp]
    puts [format "%-58s %10.0f %10.0f %8.2f" $name $s $o [expr {$s / $o}]]
}
puts "instructions per operation (callgrind), loop included"
