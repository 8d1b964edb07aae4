; MONITOR: examine and deposit memory from the teletype.
;
;   ADDR/        opens the word at the octal address ADDR (in the lower
;                bank) and prints it as four octal digits
;   VALUE Enter  with a word open: deposits the octal VALUE there
;   Enter        with nothing typed: leaves the word as it is
;   Q            halts
;
; Anything else prints ? and starts a new line. Each line begins with the
; prompt *. For example, typing 100/1234, Enter, 100/, Enter shows
;
;   *100/0000 1234
;   *100/1234
;
; Constants and variables stand on page zero, where every page can reach
; them; the subroutines are the library's PRCHR, PRSTR and PROCT, on page
; 2, called through literals.

        *0020
N:      0                   ; the number being typed
HAVE:   0                   ; 1 once a digit of it was typed
OPEN:   0                   ; 1 while a word is open
ADDR:   0                   ; the open word's address
KEY:    0
DIG:    0
ONE:    1
NOTDIGIT: 07770             ; bits that a digit 0 to 7 has not
LESS0:  -0260               ; less the code of 0 (the keyboard adds 0200)
LESSSL: -0257               ; less /
LESSCR: -0215               ; less Enter
LESSQ:  -0321               ; less Q
STAR:   '*'
SPACE:  ' '
QMARK:  '?'
CR:     13

        *0200
ENTRY:  LDA =BANNER
        JMS I =PRSTR
START:  CLA                 ; a new line: nothing typed, nothing open
        STA N
        STA HAVE
        STA OPEN
        LDA STAR
        JMS I =PRCHR
KEYS:   CLA                 ; a new number
        STA N
        STA HAVE
GETKEY: KRD                 ; the next key, echoed; skips when one came
        JMP GETKEY
        STA KEY
        ADD LESS0
        STA DIG             ; 0 to 7 for the digits
        AND NOTDIGIT
        SKZE
        JMP NOTDIG
        LDA N               ; N = 8 N + the digit
        ADD N
        STA N
        ADD N
        STA N
        ADD N
        ADD DIG
        STA N
        LDA ONE
        STA HAVE
        JMP GETKEY

NOTDIG: LDA KEY
        ADD LESSSL
        SKZE
        JMP NOTSL
        LDA N               ; /: open the word at N and show it
        STA ADDR
        LDA I ADDR
        JMS I =PROCT
        LDA SPACE
        JMS I =PRCHR
        LDA ONE
        STA OPEN
        JMP KEYS

NOTSL:  LDA KEY
        ADD LESSCR
        SKZE
        JMP NOTCR
        LDA OPEN            ; Enter: deposit what was typed, if anything
        SKNZ
        JMP START
        LDA HAVE
        SKNZ
        JMP START
        LDA N
        STA I ADDR
        JMP START

NOTCR:  LDA KEY
        ADD LESSQ
        SKZE
        JMP BAD
        LDA CR              ; Q: halt on a new line
        JMS I =PRCHR
        HLT
BAD:    LDA QMARK
        JMS I =PRCHR
        LDA CR
        JMS I =PRCHR
        JMP START

        *0400
BANNER: TEXT "H-112 MONITOR"
        13
        0

        INCLUDE "prchr.inc"
        INCLUDE "prstr.inc"
        INCLUDE "proct.inc"
