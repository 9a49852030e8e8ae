# A bank queue: customers arrive at random, wait in a queue, give up
# when their patience runs out, and are served by tellers; every customer
# is a short-lived object. A senior teller works faster and keeps a tally.

source [file join [file dirname [info script]] common.tcl]

oo::class create Person {
    variable name
    constructor {{n anonymous}} {
        set name $n
    }
    method name {} {
        return $name
    }
}

oo::class create Customer {
    superclass Person
    variable arrival work patience
    constructor {a w p} {
        next
        set arrival $a
        set work $w
        set patience $p
    }
    method work {} {
        return $work
    }
    method waited {now} {
        expr {$now - $arrival}
    }
    method impatient {now} {
        expr {$now - $arrival > $patience}
    }
    destructor {
        incr ::departed
    }
}

oo::class create Teller {
    superclass Person
    variable speed served busyUntil current
    constructor {n {s 1}} {
        next $n
        set speed $s
        set served 0
        set busyUntil 0
        set current ""
    }
    method served {} {
        return $served
    }
    method take {customer now} {
        set current $customer
        set busyUntil [expr {$now + ([$customer work] + $speed - 1) / $speed}]
        incr served
    }
    method free {now} {
        if {$current ne "" && $now >= $busyUntil} {
            $current destroy
            set current ""
        }
        expr {$current eq ""}
    }
}

oo::class create SeniorTeller {
    superclass Teller
    variable difficult
    constructor {n} {
        next $n 2
        set difficult 0
    }
    method difficult {} {
        return $difficult
    }
    method take {customer now} {
        if {[$customer work] > 4} {
            incr difficult
        }
        next $customer $now
    }
}

proc simulate {ticks} {
    set tellers [list [Teller new ann] [Teller new bob] [SeniorTeller new cy]]
    set queue {}
    set waited 0
    set gaveUp 0
    for {set now 0} {$now < $ticks} {incr now} {
        for {set k [rnd 4]} {$k > 0} {incr k -1} {
            lappend queue [Customer new $now [expr {1 + [rnd 6]}] [expr {3 + [rnd 8]}]]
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
