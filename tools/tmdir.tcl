# Prints where, relative to the install prefix given as the argument, the
# module form goes so that this tclsh finds it on its module path: the
# first site directory of the module path below the prefix, else the
# first directory below it; nothing when the prefix holds none.
set prefix [file normalize [lindex $argv 0]]
set found {}
foreach dir [::tcl::tm::path list] {
    set dir [file normalize $dir]
    if {[string first $prefix/ $dir] == 0} {
        lappend found [string range $dir [string length $prefix/] end]
    }
}
set site [lsearch -inline -glob $found */site-tcl]
puts [expr {$site ne "" ? $site : [lindex $found 0]}]
