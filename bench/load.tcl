# load.tcl --
#
# What loading the package costs a fresh process, against loading
# nothing. Each way of loading runs in its own tclsh, several rounds in
# turn, and reports the median time of the loading command (measured
# inside the process with clock microseconds), the resident memory it
# added (VmRSS), and, with valgrind, its callgrind instructions.
#   nothing            the measuring script alone
#   index scan         package require of a package that does not exist:
#                      the scan of every pkgIndex.tcl on auto_path that
#                      any package require through auto_path makes
#   require (auto_path) lappend auto_path BUILD; package require Sefra
#   module scan        package require of a package that does not exist,
#                      with the module path of "require (module)" and only
#                      the module search: Tcl's own scan of every module
#                      directory, which that way of loading makes first
#   require (module)   package require Sefra, the module path holding BUILD
#                      (tcl::tm::path add, not measured: Tcl loads its
#                      module support for it whatever the package)
#   module (cold)      tcl::tm::path add BUILD; package require Sefra,
#                      both measured: what a fresh process pays for the
#                      module form, as for a module installed on the
#                      default module path (Tcl first loads its module
#                      support, through its auto-load index)
#   load               load the library directly (start-up alone)
#   child interp       load into a child interpreter (made before) of a
#                      process that has loaded the library already: what a
#                      host that makes many interpreters pays for each
# Usage: tclsh bench/load.tcl ?-rounds N? ?-icount 0|1?
# The build directory comes from SEFRA_BUILD_DIR (default: build).

set here [file dirname [file normalize [info script]]]
if {![info exists ::env(SEFRA_BUILD_DIR)]} {
    set ::env(SEFRA_BUILD_DIR) [file join [file dirname $here] build]
}
array set opt {-rounds 11 -icount 1}
array set opt $argv
set build $::env(SEFRA_BUILD_DIR)
set lib [file join $build libsefra1.6.6.so]
set tclsh [info nameofexecutable]

set modes [list \
    nothing {} \
    "index scan" {catch {package require sefraNoSuchPackage}} \
    "require (auto_path)" [list apply {{dir} {lappend ::auto_path $dir; package require Sefra}} $build] \
    "module scan" {catch {package require sefraNoSuchPackage}} \
    "require (module)" {package require Sefra} \
    "module (cold)" [list apply {{dir} {tcl::tm::path add $dir; package require Sefra}} $build] \
    load [list load $lib Sefra] \
    "child interp" [list ::child eval [list load $lib Sefra]]]

# The measuring script: times the command, prints "microseconds KB".
proc script {command prelude} {
    return [string map [list @PRELUDE@ $prelude @COMMAND@ $command] {
        proc rss {} {
            set f [open /proc/self/status]
            set t [read $f]
            close $f
            regexp {VmRSS:\s+(\d+)} $t -> kb
            return $kb
        }
        @PRELUDE@
        set before [rss]
        set t0 [clock microseconds]
        @COMMAND@
        set t1 [clock microseconds]
        puts "[expr {$t1 - $t0}] [expr {[rss] - $before}]"
    }]
}

# What runs before the measured command: the module path is set (Tcl
# loads its module support for that, whatever the package), and the
# child interpreter exists and the library is loaded once in the process.
proc prelude {mode} {
    switch -- $mode {
        "require (module)" {
            return [list tcl::tm::path add $::build]
        }
        "module scan" {
            return "[list tcl::tm::path add $::build]\npackage unknown {::tcl::tm::UnknownHandler {}}"
        }
        "child interp" {
            return "[list load $::lib Sefra]\ninterp create ::child"
        }
    }
    return {}
}

proc median {values} {
    set sorted [lsort -real $values]
    lindex $sorted [expr {[llength $sorted] / 2}]
}

proc instructions {mode command} {
    set file [file join [pwd] load-[pid].tcl]
    set log [file join [pwd] load-[pid].log]
    set f [open $file w]
    puts $f [prelude $mode]
    puts $f "if {\[lindex \$argv 0\]} [list $command]"
    close $f
    set counts {}
    foreach run {0 1} {
        catch {exec valgrind --tool=callgrind --callgrind-out-file=/dev/null --log-file=$log \
                   $::tclsh $file $run >/dev/null 2>/dev/null}
        set f [open $log]
        regexp {Collected : (\d+)} [read $f] -> ir
        close $f
        lappend counts $ir
    }
    file delete $file $log
    return [expr {[lindex $counts 1] - [lindex $counts 0]}]
}

set times {}
set memory {}
for {set r 0} {$r < $opt(-rounds)} {incr r} {
    foreach {mode command} $modes {
        set file [file join [pwd] load-[pid].tcl]
        set f [open $file w]
        puts $f [script $command [prelude $mode]]
        close $f
        if {[catch {exec $tclsh $file} out]} {
            set out {- -}  ;# this way of loading is not available
        }
        lassign $out us kb
        file delete $file
        dict lappend times $mode $us
        dict lappend memory $mode $kb
    }
}
set icount [expr {$opt(-icount) && ![catch {exec valgrind --version}]}]
set base [median [dict get $times nothing]]
set baseKb [median [dict get $memory nothing]]
puts [format "%-22s %10s %10s %14s" "" "ms" "KB added" "Minstr"]
foreach {mode command} $modes {
    if {[lindex [dict get $times $mode] 0] eq "-"} {
        puts [format "%-22s %10s %10s %14s" $mode - - -]
        continue
    }
    set ms [expr {([median [dict get $times $mode]] - $base) / 1000.0}]
    set kb [expr {[median [dict get $memory $mode]] - $baseKb}]
    set ir [expr {$icount && $mode ne "nothing" ? [format %.1f [expr {[instructions $mode $command] / 1e6}]] : "-"}]
    puts [format "%-22s %10.2f %10d %14s" $mode $ms $kb $ir]
}
puts "medians of $opt(-rounds) rounds, each against the script that loads nothing"
