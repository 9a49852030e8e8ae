# The workloads of workloads.tcl, timed against TclOO: instance variables
# through my instvar, creation with defaults, parameter accessors and the
# parameter series. icount.tcl counts their instructions.

source [file join [file dirname [info script]] workloads.tcl]
foreach {name sefraSetup sefraOp toolSetup toolOp} $workloads {
    case $name "$sefraSetup\n$toolSetup" [list "Sefra" $sefraOp "TclOO" $toolOp]
}
unset name sefraSetup sefraOp toolSetup toolOp
