# shell.tcl -- loads Sefra from the build tree, then runs the script given
# as the first argument, or reads commands interactively with the
# commands of ::sefra imported.

lappend auto_path $::env(SEFRA_BUILD_DIR)
package require Sefra

if {[llength $argv] > 0} {
    set argv [lassign $argv argv0]
    set argc [llength $argv]
    if {[catch {uplevel #0 [list source $argv0]} message options]} {
        # As tclsh reports it: the script's own frames, without the
        # lines this wrapper added around the source command.
        set trace [dict get $options -errorinfo]
        set cut [string last "\n    invoked from within\n\"source " $trace]
        if {$cut >= 0} {
            set trace [string range $trace 0 [expr {$cut - 1}]]
        }
        puts stderr $trace
        exit 1
    }
    return
}

namespace import ::sefra::*
set tcl_interactive 1
puts "Sefra [package present Sefra] on Tcl [info patchlevel], with ::sefra::* imported;\
      type exit to leave."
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
