# A recursive-descent parser and evaluator: random arithmetic expressions
# are split into token objects, parsed into a tree of node objects,
# evaluated recursively and freed again with their trees.

source [file join [file dirname [info script]] common.tcl]

oo::class create Token {
    variable kind text
    constructor {k {t ""}} {
        set kind $k
        set text $t
    }
    method kind {} {
        return $kind
    }
    method text {} {
        return $text
    }
}

oo::class create Lexer {
    variable source
    constructor {s} {
        set source $s
    }
    method tokens {} {
        set result {}
        foreach word [regexp -all -inline {\d+|[-+*/()]} $source] {
            if {[string is digit $word]} {
                lappend result [Token new number $word]
            } else {
                lappend result [Token new op $word]
            }
        }
        lappend result [Token new end]
        return $result
    }
}

oo::class create Node {
    method depth {} {return 1}
}

oo::class create Number {
    superclass Node
    variable value
    constructor {v} {
        set value $v
    }
    method evaluate {} {
        return $value
    }
}

oo::class create BinOp {
    superclass Node
    variable op left right
    constructor {o l r} {
        set op $o
        set left $l
        set right $r
    }
    method evaluate {} {
        set a [$left evaluate]
        set b [$right evaluate]
        switch -- $op {
            + {expr {$a + $b}}
            - {expr {$a - $b}}
            * {expr {($a * $b) % 1000003}}
            / {expr {$b == 0 ? $a : $a / $b}}
        }
    }
    method depth {} {
        expr {1 + max([$left depth], [$right depth])}
    }
    destructor {
        $left destroy
        $right destroy
    }
}

oo::class create Parser {
    variable tokens position
    constructor {t} {
        set tokens $t
        set position 0
    }
    method peek {} {
        lindex $tokens $position
    }
    method advance {} {
        set token [lindex $tokens $position]
        incr position
        return $token
    }
    method expression {} {
        set node [my term]
        while {[[my peek] text] in {+ -}} {
            set op [[my advance] text]
            set node [BinOp new $op $node [my term]]
        }
        return $node
    }
    method term {} {
        set node [my factor]
        while {[[my peek] text] in {* /}} {
            set op [[my advance] text]
            set node [BinOp new $op $node [my factor]]
        }
        return $node
    }
    method factor {} {
        set token [my advance]
        if {[$token text] eq "("} {
            set node [my expression]
            my advance
            return $node
        }
        Number new [$token text]
    }
}

proc randomExpression {depth} {
    if {$depth == 0 || [rnd 3] == 0} {
        return [expr {1 + [rnd 99]}]
    }
    set op [lindex {+ - * /} [rnd 4]]
    set text "[randomExpression [expr {$depth - 1}]] $op [randomExpression [expr {$depth - 1}]]"
    if {[rnd 2]} {
        set text "($text)"
    }
    return $text
}

proc run {count} {
    set sum 0
    set deepest 0
    set tokenCount 0
    for {set i 0} {$i < $count} {incr i} {
        set lexer [Lexer new [randomExpression 6]]
        set tokens [$lexer tokens]
        set parser [Parser new $tokens]
        set tree [$parser expression]
        set sum [expr {($sum + [$tree evaluate]) % 1000003}]
        set deepest [expr {max($deepest, [$tree depth])}]
        incr tokenCount [llength $tokens]
        $tree destroy
        foreach t $tokens {
            $t destroy
        }
        $parser destroy
        $lexer destroy
    }
    puts "expressions: $count, tokens: $tokenCount, deepest tree: $deepest, checksum: $sum"
}

timed {run [expr {400 * $::size}]}
