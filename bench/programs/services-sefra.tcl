# Audited services: accounts behind a filter that audits every call, a
# forwarder to a shared ledger and one to a fee calculator, transfers
# between accounts; the report gives the balances, the ledger and the
# audited counts of the operations.

source [file join [file dirname [info script]] common.tcl]
loadSefra

Class create Audit -parameter {{calls 0}}
Audit instproc count {method} {
    my instvar counts
    if {[info exists counts($method)]} {
        incr counts($method)
    } else {
        set counts($method) 1
    }
}
Audit instproc countOf {method} {
    my instvar counts
    expr {[info exists counts($method)] ? $counts($method) : 0}
}

Class create Ledger -parameter {{entries 0} {total 0}}
Ledger instproc record {account amount} {
    my instvar entries total
    incr entries
    incr total $amount
}

Class create Fees -parameter {{rate 2}}
Fees instproc fee {amount} {
    my instvar rate
    expr {$amount * $rate / 100}
}

Audit create ::audit
Ledger create ::ledger
Fees create ::fees

Class create Account -parameter {{number 0} {balance 0} {refused 0}}
Account instforward record ::ledger record %self
Account instforward fee ::fees fee
Account instproc audit args {
    ::audit count [self calledproc]
    next
}
Account instfilter audit
Account instproc deposit {amount} {
    my instvar balance
    incr balance $amount
    my record $amount
    return $balance
}
Account instproc withdraw {amount} {
    my instvar balance refused
    set cost [expr {$amount + [my fee $amount]}]
    if {$cost > $balance} {
        incr refused
        return -code error "insufficient funds"
    }
    incr balance -$cost
    my record -$cost
    return $balance
}
Account instproc transfer {to amount} {
    if {[catch {my withdraw $amount}]} {
        return 0
    }
    $to deposit $amount
    return 1
}

proc run {operations} {
    set accounts {}
    for {set i 0} {$i < 50} {incr i} {
        lappend accounts [Account new -number $i -balance [expr {100 * [rnd 20]}]]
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
