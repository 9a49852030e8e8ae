# shell.tcl -- loads Sefra from the build tree, then runs the script given
# as the first argument, or reads commands interactively.

lappend auto_path $::env(SEFRA_BUILD_DIR)
package require Sefra

if {[llength $argv] > 0} {
    set argv [lassign $argv script]
    set argc [llength $argv]
    set argv0 $script
    source $script
    return
}

set tcl_interactive 1
puts "Sefra [package present Sefra] on Tcl [info patchlevel]; type exit to leave."
set command {}
while {1} {
    puts -nonewline [expr {$command eq {} ? "% " : "> "}]
    flush stdout
    if {[gets stdin line] < 0} break
    append command $line \n
    if {![info complete $command]} continue
    set code [catch {uplevel #0 $command} result]
    set command {}
    if {$code == 1} {
        puts stderr $result
    } elseif {$result ne {}} {
        puts $result
    }
}
