; TAPEREAD: reads every number of the tape named in the Cassette window and
; prints how many there were and their sum, in octal: for the tape that
; TAPEWRITE wrote, "COUNT 0012 SUM 0601" (10 numbers, 385). Without a tape
; it prints NO TAPE.

        *0200
START:  SKTP                ; skips when the tape can be opened for reading
        JMP NOTAPE
        TOR                 ; open it: reading starts at its first number
        CLA
        STA COUNT
        STA SUM
READ:   TRD                 ; the next number into A; skips when there was one
        JMP END             ; the end of the tape
        ADD SUM
        STA SUM
        ISZ COUNT
        JMP READ
        JMP READ            ; (after 4096 numbers the count wraps to 0)
END:    TCL
        LDA COUNTAT
        JMS PTEXT
        LDA COUNT
        JMS POCTAL
        LDA SUMAT
        JMS PTEXT
        LDA SUM
        JMS POCTAL
        LDA CRAT
        JMS PTEXT
        HLT
NOTAPE: LDA NOTAPEAT
        JMS PTEXT
        HLT

; PTEXT: prints the text whose address is in A, up to its 0.
PTEXT:  0
        STA NEXT
PNEXT:  LDA I NEXT
        SKNZ
        JMP I PTEXT
        PRT
        JMP .-1
        ISZ NEXT
        JMP PNEXT

; POCTAL: prints A as four octal digits.
POCTAL: 0
        STA VALUE
        LDA VALUE
        SHR 9
        JMS DIGIT
        LDA VALUE
        SHR 6
        JMS DIGIT
        LDA VALUE
        SHR 3
        JMS DIGIT
        LDA VALUE
        JMS DIGIT
        JMP I POCTAL

; DIGIT: prints the low three bits of A as an octal digit.
DIGIT:  0
        AND SEVEN
        ADD ZERO
        PRT
        JMP .-1
        JMP I DIGIT

COUNT:  0
SUM:    0
VALUE:  0
NEXT:   0
SEVEN:  7
ZERO:   '0'
COUNTAT: COUNTT
SUMAT:  SUMT
CRAT:   CRT
NOTAPEAT: NOTAPET
COUNTT: TEXT "COUNT "
        0
SUMT:   TEXT " SUM "
        0
CRT:    13
        0
NOTAPET: TEXT "NO TAPE"
        13
        0
