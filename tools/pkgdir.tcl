# Prints where, relative to the install prefix given as the argument, the
# package goes so that this tclsh finds it: the first directory on
# auto_path below the prefix, else lib.
set prefix [file normalize [lindex $argv 0]]
foreach dir $auto_path {
    set dir [file normalize $dir]
    if {[string first $prefix/ $dir] == 0 && ![string match */share/* $dir]} {
        puts [string range $dir [string length $prefix/] end]
        exit 0
    }
}
puts lib
