# icount-cases.tcl --
#
# Counts the instructions per call of the bench cases with callgrind:
# each variant runs in its own tclsh, once with n1 and once with n2
# iterations of its body, and the difference is divided by n2 - n1, so
# start-up and setup cancel out. Usage:
#   tclsh bench/icount-cases.tcl ?-match pattern? ?-n1 200? ?-n2 2200?
# The build directory comes from SEFRA_BUILD_DIR (default: build). Needs
# valgrind.

set here [file dirname [file normalize [info script]]]
if {[info exists ::env(SEFRA_BUILD_DIR)]} {
    set buildDir [file normalize $::env(SEFRA_BUILD_DIR)]
} else {
    set buildDir [file join [file dirname $here] build]
}

array set opt {-match * -n1 200 -n2 2200}
array set opt $argv

set cases {}
proc case {name setup variants} {
    lappend ::cases $name $setup $variants
}
foreach file [lsort [glob -nocomplain -directory $here cases-*.tcl]] {
    source $file
}

# The instructions of one run of body n times after setup.
proc instructions {file setup body n} {
    set script [string map [list @DIR@ $::buildDir @HERE@ $::here @N@ $n] {
        lappend auto_path @DIR@
        package require Sefra
        proc case args {}
        foreach file [lsort [glob -nocomplain -directory @HERE@ cases-*.tcl]] {
            source $file
        }
    }]
    append script \n $setup \n
    append script [list proc ::benchLoop {n} "for {set i 0} {\$i < \$n} {incr i} {$body}"] \n
    append script "::benchLoop 50\n::benchLoop @N@\n"
    set f [open $file w]
    puts $f [string map [list @N@ $n] $script]
    close $f
    set out [exec valgrind --tool=callgrind --callgrind-out-file=/dev/null \
                 [info nameofexecutable] $file 2>@1]
    if {![regexp {Collected : (\d+)} $out -> count]} {
        error "no count from callgrind: $out"
    }
    return $count
}

set file [file join [expr {[info exists ::env(TMPDIR)] ? $::env(TMPDIR) : "/tmp"}] \
              sefra-icount-[pid].tcl]
puts [format "%-44s %12s %10s" case instr/call sefra/this]
foreach {name setup variants} $cases {
    if {![string match $opt(-match) $name]} continue
    puts $name
    set base {}
    foreach {label body} $variants {
        # A case that fails in its own process is reported, not counted.
        if {[catch {
            set a [instructions $file $setup $body $opt(-n1)]
            set b [instructions $file $setup $body $opt(-n2)]
        } msg]} {
            puts [format "  %-42s %12s" $label failed]
            continue
        }
        set per [expr {double($b - $a) / ($opt(-n2) - $opt(-n1))}]
        if {$base eq {}} {
            set base $per
        }
        puts [format "  %-42s %12.0f %10.2f" $label $per [expr {$base / $per}]]
    }
}
file delete $file
