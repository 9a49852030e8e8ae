# all.tcl --
#
# Runs the test files of this directory against the build tree; exits
# non-zero when any test fails. Arguments are tcltest options, for example
# "-file objects.test" or "-match objects-1.*".

package require Tcl 8.6
package require tcltest 2.5
namespace import ::tcltest::*

set testsDir [file dirname [file normalize [info script]]]
if {[info exists ::env(SEFRA_BUILD_DIR)]} {
    set buildDir [file normalize $::env(SEFRA_BUILD_DIR)]
} else {
    set buildDir [file join [file dirname $testsDir] build]
}
# The test files find the package (and its build) through the environment.
set ::env(SEFRA_BUILD_DIR) $buildDir

configure -testdir $testsDir -singleproc 0 {*}$argv
# Each file runs in its own tclsh, so a crash fails that file only; the
# result tells whether any file failed or exited with an error.
if {[runAllTests]} {
    exit 1
}
exit 0
