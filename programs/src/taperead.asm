; TAPEREAD: reads every number of the tape named in the Cassette window and
; prints how many there were and their sum, in octal: for the tape that
; TAPEWRITE wrote, "COUNT 0012 SUM 0601" (10 numbers, 385). Without a tape
; it prints NO TAPE. The printing is the library's PRSTR and PROCT.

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
        LDA =COUNTT
        JMS PRSTR
        LDA COUNT
        JMS PROCT
        LDA =SUMT
        JMS PRSTR
        LDA SUM
        JMS PROCT
        LDA =CRT
        JMS PRSTR
        HLT
NOTAPE: LDA =NOTAPET
        JMS PRSTR
        HLT

COUNT:  0
SUM:    0
COUNTT: TEXT "COUNT "
        0
SUMT:   TEXT " SUM "
        0
CRT:    13
        0
NOTAPET: TEXT "NO TAPE"
        13
        0

        INCLUDE "prstr.inc"
        INCLUDE "proct.inc"
