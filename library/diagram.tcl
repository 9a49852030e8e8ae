proc ::sefra::diagram args {return diagram}
