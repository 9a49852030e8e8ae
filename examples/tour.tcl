# tour.tcl -- a short tour of Sefra. Run it with: tools/sefra-tclsh examples/tour.tcl

puts "Sefra [package present Sefra] (version $::sefra::version, patchlevel $::sefra::patchlevel)"

# Every object is a command; classes are objects too. The two roots:
# ::sefra::Object, the root class, and ::sefra::Class, the root metaclass,
# which is an instance of itself.
puts "root classes: [info commands ::sefra::Object] [info commands ::sefra::Class]"

# Methods are found along the precedence order of the receiver's class.
# Until the method-defining methods are wired, a method is a procedure in
# a class namespace.
proc ::sefra::classes::sefra::Object::greet {whom} {return "hello, $whom"}
puts [::sefra::Class greet world]

# A method nobody defines ends in the unknown protocol.
catch {::sefra::Class nosuchmethod} message
puts "unknown method: $message"
rename ::sefra::classes::sefra::Object::greet {}
