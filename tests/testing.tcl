# testing.tcl --
#
# Sourced by every test file: loads tcltest and the package from the
# build tree, and offers helpers for child interpreters.

package require tcltest 2.5
namespace import -force ::tcltest::*

if {![info exists ::env(SEFRA_BUILD_DIR)]} {
    set ::env(SEFRA_BUILD_DIR) [file join [file dirname [file dirname \
        [file normalize [info script]]]] build]
}
set ::sefraBuildDir $::env(SEFRA_BUILD_DIR)
if {$::sefraBuildDir ni $::auto_path} {
    lappend ::auto_path $::sefraBuildDir
}
package require Sefra

# Tests that need the Thread package or Graphviz's dot are skipped where
# they are missing (tools/setup installs both where it can).
testConstraint thread [expr {![catch {
    set probe [interp create]
    try {$probe eval {package require Thread}} finally {interp delete $probe}
}]}]
testConstraint dot [expr {[auto_execok dot] ne ""}]

# A fresh child interpreter with the package loaded.
proc sefraChild {{name {}}} {
    if {$name eq {}} {
        set child [interp create]
    } else {
        set child [interp create $name]
    }
    $child eval [list lappend ::auto_path $::sefraBuildDir]
    $child eval {package require Sefra}
    return $child
}

# Runs script in a separate tclsh; returns {exit-code stdout stderr}.
# The files are named after this process and call, so that test files
# running side by side (ctest -j) never share one.
proc sefraRun {script} {
    set stem sefraRun-[pid]-[incr ::sefraRunCount]
    set file [makeFile $script $stem.tcl]
    set env(SEFRA_BUILD_DIR) $::sefraBuildDir
    set code 0
    set out {}
    set err {}
    set errFile [makeFile {} $stem.err]
    try {
        set out [exec [info nameofexecutable] $file 2> $errFile]
    } trap CHILDSTATUS {msg opts} {
        set code [lindex [dict get $opts -errorcode] 2]
        set out $msg
    } on error {msg} {
        set out $msg
        set code -1
    }
    set f [open $errFile]
    set err [read $f]
    close $f
    removeFile $stem.tcl
    removeFile $stem.err
    return [list $code [string trim $out] [string trim $err]]
}
