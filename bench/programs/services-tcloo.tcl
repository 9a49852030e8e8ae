# Audited services: accounts behind a filter that audits every call, a
# forwarder to a shared ledger and one to a fee calculator, transfers
# between accounts; the report gives the balances, the ledger and the
# audited counts of the operations.

source [file join [file dirname [info script]] common.tcl]

oo::class create Audit {
    variable counts
    method count {method} {
        if {[info exists counts($method)]} {
            incr counts($method)
        } else {
            set counts($method) 1
        }
    }
    method countOf {method} {
        expr {[info exists counts($method)] ? $counts($method) : 0}
    }
}

oo::class create Ledger {
    variable entries total
    constructor {} {
        set entries 0
        set total 0
    }
    method record {account amount} {
        incr entries
        incr total $amount
    }
    method entries {} {
        return $entries
    }
    method total {} {
        return $total
    }
}

oo::class create Fees {
    variable rate
    constructor {{r 2}} {
        set rate $r
    }
    method fee {amount} {
        expr {$amount * $rate / 100}
    }
}

Audit create ::audit
Ledger create ::ledger
Fees create ::fees

oo::class create Account {
    variable number balance refused
    constructor {n b} {
        set number $n
        set balance $b
        set refused 0
    }
    method balance {} {
        return $balance
    }
    method refused {} {
        return $refused
    }
    method record {amount} {
        ::ledger record [self] $amount
    }
    forward fee ::fees fee
    method audit args {
        ::audit count [lindex [self target] 1]
        next {*}$args
    }
    filter audit
    method deposit {amount} {
        incr balance $amount
        my record $amount
        return $balance
    }
    method withdraw {amount} {
        set cost [expr {$amount + [my fee $amount]}]
        if {$cost > $balance} {
            incr refused
            return -code error "insufficient funds"
        }
        incr balance -$cost
        my record -$cost
        return $balance
    }
    method transfer {to amount} {
        if {[catch {my withdraw $amount}]} {
            return 0
        }
        $to deposit $amount
        return 1
    }
}

proc run {operations} {
    set accounts {}
    for {set i 0} {$i < 50} {incr i} {
        lappend accounts [Account new $i [expr {100 * [rnd 20]}]]
    }
    set moved 0
    for {set k 0} {$k < $operations} {incr k} {
        set a [lindex $accounts [rnd 50]]
        switch [rnd 3] {
            0 {$a deposit [expr {1 + [rnd 200]}]}
            1 {catch {$a withdraw [expr {1 + [rnd 300]}]}}
            2 {incr moved [$a transfer [lindex $accounts [rnd 50]] [expr {1 + [rnd 150]}]]}
        }
    }
    set sum 0
    set refused 0
    foreach a $accounts {
        incr sum [$a balance]
        incr refused [$a refused]
    }
    puts "balances: $sum, refused: $refused, transfers: $moved"
    puts "ledger: [::ledger entries] entries, total [::ledger total]"
    foreach op {deposit withdraw transfer} {
        puts "audited $op: [::audit countOf $op]"
    }
    foreach a $accounts {
        $a destroy
    }
}

timed {run [expr {20000 * $::size}]}
