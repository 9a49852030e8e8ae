# tour.tcl -- a short tour of Sefra.
# Run it with: tools/sefra-tclsh examples/tour.tcl

namespace import ::sefra::*
puts "Sefra [package present Sefra]"

# Classes are objects made by the metaclass Class; every class has the
# root class Object as its superclass unless it names others.
# A parameter is an attribute with a default and an accessor method
# (a balance ?value?).
Class create Account -parameter {{balance 0}}
Account instproc deposit {amount} {
    my instvar balance               ;# link the instance variable
    incr balance $amount
}
Account instproc withdraw {amount} {
    my instvar balance
    if {$amount > $balance} {
        error "[self]: insufficient funds"
    }
    incr balance -$amount
}

# A subclass refines a method and reaches the original through next.
Class create LoggedAccount -superclass Account
LoggedAccount instproc withdraw {amount} {
    puts "  log: [self] withdraws $amount"
    next
}

# Objects are commands. Each "-name value" creation argument calls the
# method name; here the setter overrides the class default.
LoggedAccount create savings -balance 100
savings deposit 50
savings withdraw 30
puts "savings holds [savings balance]"
if {[catch {savings withdraw 1000} message]} {
    puts "refused: $message"
}

# A per-object method belongs to one object only.
savings proc interest {rate} {
    my deposit [expr {[my balance] * $rate / 100}]
}
savings interest 10
puts "after interest: [savings balance]"

Account create checking
puts "checking holds [checking balance], is an Account: [checking istype Account]"

# A method nobody defines goes to the unknown protocol.
catch {checking close} message
puts "unknown method: $message"

# Destroying an object removes its command.
checking destroy
puts "checking exists: [Object isobject checking]"
