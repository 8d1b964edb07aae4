; TAPEWRITE: writes the squares of 1 to 10 onto the tape named in the
; Cassette window, one number each, then closes it and prints DONE.
;
; The tape holds just the ten numbers (1 4 9 ... 100): a tape a program
; writes has no header. TAPEREAD reads such a tape back. The printing is
; the library's PRSTR.

        *0200
START:  TOW                 ; open the tape for writing (created or emptied)
        CLA
        STA N
        STA SQUARE
        LDA MINUS10
        STA COUNT
NEXTSQ: LDA N               ; (n + 1)^2 = n^2 + 2n + 1
        ADD N
        ADD ONE
        ADD SQUARE
        STA SQUARE
        LDA N
        ADD ONE
        STA N
        LDA SQUARE
        TWR                 ; write A onto the tape (skips the next word)
        JMP .-1
        ISZ COUNT
        JMP NEXTSQ
        TCL                 ; close the tape
        LDA =DONE
        JMS PRSTR
        HLT

N:      0
SQUARE: 0
COUNT:  0
ONE:    1
MINUS10: -10
DONE:   TEXT "DONE"
        13
        0

        INCLUDE "prstr.inc"
