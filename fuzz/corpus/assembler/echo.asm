; ECHO: types back what is typed on the teletype, and halts at Enter.
;
; The keyboard read (KRD) delivers capitals with the bit 0200 set and
; echoes each key on the printer itself; the program only waits for the
; keys and looks for Enter (0215).

        *0200
START:  KRD                 ; skips when a key came
        JMP START           ; nothing typed yet: wait
        NEG                 ; the key less 0215 ...
        ADD ENTER
        SKZE                ; ... is 0 for Enter
        JMP START
        HLT

ENTER:  0215
