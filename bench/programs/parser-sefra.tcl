# A recursive-descent parser and evaluator: random arithmetic expressions
# are split into token objects, parsed into a tree of node objects,
# evaluated recursively and freed again with their trees.

source [file join [file dirname [info script]] common.tcl]
loadSefra

Class create Token -parameter {{kind ""} {text ""}}

Class create Lexer -parameter {{source ""}}
Lexer instproc tokens {} {
    my instvar source
    set result {}
    foreach word [regexp -all -inline {\d+|[-+*/()]} $source] {
        if {[string is digit $word]} {
            lappend result [Token new -kind number -text $word]
        } else {
            lappend result [Token new -kind op -text $word]
        }
    }
    lappend result [Token new -kind end]
    return $result
}

Class create Node
Node instproc depth {} {return 1}

Class create Number -superclass Node -parameter {{value 0}}
Number instproc evaluate {} {
    my instvar value
    return $value
}

Class create BinOp -superclass Node -parameter {op left right}
BinOp instproc evaluate {} {
    my instvar op left right
    set a [$left evaluate]
    set b [$right evaluate]
    switch -- $op {
        + {expr {$a + $b}}
        - {expr {$a - $b}}
        * {expr {($a * $b) % 1000003}}
        / {expr {$b == 0 ? $a : $a / $b}}
    }
}
BinOp instproc depth {} {
    my instvar left right
    expr {1 + max([$left depth], [$right depth])}
}
BinOp instproc destroy {} {
    my instvar left right
    $left destroy
    $right destroy
    next
}

Class create Parser -parameter {{tokens {}} {position 0}}
Parser instproc peek {} {
    my instvar tokens position
    lindex $tokens $position
}
Parser instproc advance {} {
    my instvar tokens position
    set token [lindex $tokens $position]
    incr position
    return $token
}
Parser instproc expression {} {
    set node [my term]
    while {[[my peek] text] in {+ -}} {
        set op [[my advance] text]
        set node [BinOp new -op $op -left $node -right [my term]]
    }
    return $node
}
Parser instproc term {} {
    set node [my factor]
    while {[[my peek] text] in {* /}} {
        set op [[my advance] text]
        set node [BinOp new -op $op -left $node -right [my factor]]
    }
    return $node
}
Parser instproc factor {} {
    set token [my advance]
    if {[$token text] eq "("} {
        set node [my expression]
        my advance
        return $node
    }
    Number new -value [$token text]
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
        set lexer [Lexer new -source [randomExpression 6]]
        set tokens [$lexer tokens]
        set parser [Parser new -tokens $tokens]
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
