# Prints the first directory on tclsh's auto_path that is meant for
# architecture-dependent packages, falling back to the first entry.
foreach dir $auto_path {
    if {[string match */lib/tcltk* $dir] && ![string match */share/* $dir]} {
        puts $dir
        exit 0
    }
}
puts [lindex $auto_path 0]
