# A bank queue: customers arrive at random, wait in a queue, give up
# when their patience runs out, and are served by tellers; every customer
# is a short-lived object. A senior teller works faster and keeps a tally.

source [file join [file dirname [info script]] common.tcl]
loadSefra

Class create Person -parameter {{name anonymous}}

Class create Customer -superclass Person -parameter {{arrival 0} {work 1} {patience 5}}
Customer instproc waited {now} {
    my instvar arrival
    expr {$now - $arrival}
}
Customer instproc impatient {now} {
    my instvar arrival patience
    expr {$now - $arrival > $patience}
}
Customer instproc destroy {} {
    incr ::departed
    next
}

Class create Teller -superclass Person -parameter {{speed 1} {served 0} {busyUntil 0} {current ""}}
Teller instproc take {customer now} {
    my instvar speed served busyUntil current
    set current $customer
    set busyUntil [expr {$now + ([$customer work] + $speed - 1) / $speed}]
    incr served
}
Teller instproc free {now} {
    my instvar busyUntil current
    if {$current ne "" && $now >= $busyUntil} {
        $current destroy
        set current ""
    }
    expr {$current eq ""}
}

Class create SeniorTeller -superclass Teller -parameter {{speed 2} {difficult 0}}
SeniorTeller instproc take {customer now} {
    if {[$customer work] > 4} {
        my instvar difficult
        incr difficult
    }
    next
}

proc simulate {ticks} {
    set tellers [list [Teller new -name ann] [Teller new -name bob] [SeniorTeller new -name cy]]
    set queue {}
    set waited 0
    set gaveUp 0
    for {set now 0} {$now < $ticks} {incr now} {
        for {set k [rnd 4]} {$k > 0} {incr k -1} {
            lappend queue [Customer new -arrival $now -work [expr {1 + [rnd 6]}] \
                               -patience [expr {3 + [rnd 8]}]]
        }
        set staying {}
        foreach c $queue {
            if {[$c impatient $now]} {
                incr gaveUp
                $c destroy
            } else {
                lappend staying $c
            }
        }
        set queue $staying
        foreach t $tellers {
            if {[$t free $now] && [llength $queue]} {
                set queue [lassign $queue c]
                incr waited [$c waited $now]
                $t take $c $now
            }
        }
    }
    foreach t $tellers {
        puts "[$t name]: served [$t served]"
    }
    puts "difficult for cy: [[lindex $tellers 2] difficult]"
    puts "gave up: $gaveUp, still waiting: [llength $queue], total wait: $waited"
    foreach c $queue {$c destroy}
    foreach t $tellers {$t free $ticks; $t destroy}
    puts "departed: $::departed"
}

set ::departed 0
timed {simulate [expr {2000 * $::size}]}
