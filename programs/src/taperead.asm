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
        JMS PRSTR
        LDA COUNT
        JMS POCTAL
        LDA SUMAT
        JMS PRSTR
        LDA SUM
        JMS POCTAL
        LDA CRAT
        JMS PRSTR
        HLT
NOTAPE: LDA NOTAPEAT
        JMS PRSTR
        HLT

; --- lib/prstr.inc ---
; PRSTR: prints a text on the teletype.
;
;       LDA TEXTAT          ; the address of the text
;       JMS PRSTR           ; (JMS I PPRSTR from another page)
;
; The text is a word for each character, its 7-bit code, ended by a word
; 0; a 13 (carriage return) starts a new line. Returns with A = 0.
PRSTR:  0                   ; the return address
        STA PRSTR_P
PRSTR_L: LDA I PRSTR_P      ; the next character
        SKNZ                ; a 0 ends the text
        JMP I PRSTR
        PRT                 ; (the printer skips the next word)
        JMP .-1
        ISZ PRSTR_P
        JMP PRSTR_L
PRSTR_P: 0                  ; the character printed next
; --- end ---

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
