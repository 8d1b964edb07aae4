; GUESS: a number-guessing game on the teletype.
;
; The machine thinks of a number from 0 to 7 and answers each guess with
; LOWER or HIGHER until it is found, then says in how many tries. The
; number comes from how long the player takes to press the first key: the
; program counts while it waits.
;
;   GUESS MY NUMBER, 0 TO 7. PRESS A KEY.
;   X
;   ? 4 LOWER
;   ? 0 HIGHER
;   ? 1 RIGHT IN 3 TRIES

        *0020
SEED:   0                   ; counts while the first key is awaited
SECRET: 0
GUESSED: 0
TRIES:  0
KEY:    0
SEVEN:  7
NOTDIGIT: 07770
LESS0:  -0260               ; less the code of 0 (the keyboard adds 0200)
LESS10: -10
ZERO:   '0'
CR:     13

        *0200
START:  LDA =BANNER
        JMS I =PRSTR
WAIT:   ISZ SEED            ; count until a key comes
        CLA                 ; (passed over when the count wraps: no matter)
        KRD
        JMP WAIT
        LDA CR
        JMS I =PRCHR
        LDA SEED
        AND SEVEN
        STA SECRET
        CLA
        STA TRIES

ASK:    LDA =ASKT           ; "? "
        JMS I =PRSTR
GETKEY: KRD
        JMP GETKEY
        STA KEY
        ADD LESS0
        STA GUESSED          ; 0 to 7 for the digits
        AND NOTDIGIT
        SKZE
        JMP NOTDIG
        ISZ TRIES
        JMP COMPARE
COMPARE: LDA SECRET         ; the guess less the number
        NEG
        ADD GUESSED
        SKNZ
        JMP RIGHT
        SKMI                ; negative: the guess is below
        JMP ABOVE
        LDA =HIGHERT
        JMS I =PRSTR
        JMP ASK
ABOVE:  LDA =LOWERT
        JMS I =PRSTR
        JMP ASK
NOTDIG: LDA CR              ; not a digit: ask again
        JMS I =PRCHR
        JMP ASK

RIGHT:  LDA =RIGHTT
        JMS I =PRSTR
        LDA TRIES           ; in decimal: tens, then units
        JMS I =DECIMAL
        LDA =TRIEST
        JMS I =PRSTR
        HLT

        *0400
; DECIMAL: prints A (0 to 99) in decimal, without a leading zero.
DECIMAL: 0
        STA UNITS
        CLA
        STA TENS
TENLOOP: LDA UNITS          ; take 10 away while it goes
        ADD LESS10
        SKPL
        JMP DIGITS
        STA UNITS
        ISZ TENS
        JMP TENLOOP
DIGITS: LDA TENS
        SKNZ
        JMP ONES
        ADD ZERO
        JMS PRCHR
ONES:   LDA UNITS
        ADD ZERO
        JMS PRCHR
        JMP I DECIMAL
UNITS:  0
TENS:   0

BANNER: TEXT "GUESS MY NUMBER, 0 TO 7. PRESS A KEY."
        13
        0
ASKT:   TEXT "? "
        0
LOWERT: TEXT " LOWER"
        13
        0
HIGHERT: TEXT " HIGHER"
        13
        0
RIGHTT: TEXT " RIGHT IN "
        0
TRIEST: TEXT " TRIES"
        13
        0

        INCLUDE "prchr.inc"
        INCLUDE "prstr.inc"
