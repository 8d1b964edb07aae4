; UPPER: a program in the upper bank. It prints UPPER BANK from 010200
; and halts.
;
; Running there, the processor keeps upper_bank at 1, and an indirect
; address is taken in the upper bank: the pointer holds only the address
; within the bank. So the library's PRSTR serves here as it is: it stores
; the text's address (STA keeps the low twelve bits of A) and reads the
; text through it. Loading the tape sets P to 010200 and upper_bank to 1.

        *010200
START:  LDA =MSG            ; 010xxx: PRSTR keeps the address within the bank
        JMS PRSTR
        HLT

MSG:    TEXT "UPPER BANK"
        13
        0

        INCLUDE "prstr.inc"
