; UPPER: a program in the upper bank. It prints UPPER BANK from 010200
; and halts.
;
; Running there, the processor keeps upper_bank at 1, and an indirect
; address is taken in the upper bank: the pointer holds only the address
; within the bank (STA keeps the low twelve bits of A). Loading the tape
; sets P to 010200 and upper_bank to 1.

        *010200
START:  LDA TEXTAT
        STA NEXT            ; the text's address within the bank
LOOP:   LDA I NEXT
        SKNZ
        HLT
        PRT
        JMP .-1
        ISZ NEXT
        JMP LOOP

NEXT:   0
TEXTAT: MSG
MSG:    TEXT "UPPER BANK"
        13
        0
