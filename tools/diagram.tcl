# diagram.tcl -- run by tools/sefra-diagram: loads Sefra from the build
# tree, sources the script given as the first argument (with no arguments
# of its own), then writes ::sefra::diagram with the remaining arguments.

lappend auto_path $::env(SEFRA_BUILD_DIR)
package require Sefra

set options [lassign $argv script]
set argv {}
set argc 0
set argv0 $script
uplevel #0 [list source $script]
if {[catch {::sefra::diagram {*}$options} result]} {
    puts stderr $result
    exit 1
}
if {$result ne ""} {
    if {"-format" in $options && [lindex $options [lsearch -exact $options -format]+1] eq "png"} {
        fconfigure stdout -translation binary
    } else {
        fconfigure stdout -encoding utf-8
    }
    puts -nonewline $result
}
exit 0
