; PRIMES: the primes below 4096, ten a line, a blank between two on a
; line, and a carriage return at the end of every line (564 primes: 56
; full lines and 4073 4079 4091 4093 on the last):
;
;   2 3 5 7 11 13 17 19 23 29
;   31 37 41 43 47 53 59 61 67 71
;   ...
;
; A sieve of the odd numbers: the word SIEVE + I stands for 2 I + 1 and
; is made 1 once that number is found to be a multiple. Each odd N from 3
; to 63 that is still 0 marks 3 N, 5 N, ... (the word I + N, then every N
; further on) up to the sieve's end; the numbers left are the primes. The
; sieve fills 04000 to 07777; the decimal printing is the library's PRDEC.

        *0020
SIEVEAT: SIEVE
M2048:  -2048
M31:    -31                 ; the odd numbers 3 to 63: I from 1 to 31
MTEN:   -10
TEN:    10
ONE:    1
TWO:    2
CR:     13
BLANK:  ' '

        *0200
START:  LDA SIEVEAT         ; the sieve to 0
        STA PTR
        LDA M2048
        STA COUNT
        CLA
        STA I PTR
        ISZ PTR
        ISZ COUNT
        JMP .-3
        LDA SIEVEAT         ; I = 1, N = 3
        STA PTR
        ISZ PTR
        LDA TWO
        STA N
        ISZ N
        LDA M31
        STA COUNT
ODD:    LDA I PTR           ; N still 0: its multiples marked
        SKZE
        JMP NEXTN
        LDA PTR
MARK:   ADD N               ; the word of the next odd multiple: past
        SKCC                ; 07777 the sum carries, the sieve's end
        JMP NEXTN
        STA MPTR
        LDA ONE
        STA I MPTR
        LDA MPTR
        JMP MARK
NEXTN:  ISZ PTR
        LDA N
        ADD TWO
        STA N
        ISZ COUNT
        JMP ODD

        LDA MTEN            ; the printing: 2, then every odd number left
        STA COL
        LDA TWO
        JMS SHOW
        LDA SIEVEAT
        STA PTR
        ISZ PTR
        LDA TWO
        STA N
        ISZ N
        LDA M2048           ; the 2047 odd numbers from 3 to 4095
        STA COUNT
        ISZ COUNT
EACH:   LDA I PTR
        SKZE
        JMP SKIPN
        LDA N
        JMS SHOW
SKIPN:  ISZ PTR
        LDA N
        ADD TWO
        STA N
        ISZ COUNT
        JMP EACH
        LDA COL             ; a line begun: its carriage return
        ADD TEN
        SKZE
        JMS NEWLN
        HLT

; SHOW: prints the number in A, after a blank unless it begins a line, and
; ends the line after its tenth.
SHOW:   0
        STA NUM
        LDA COL
        ADD TEN
        SKNZ
        JMP SHOWN
        LDA BLANK
        PRT
        JMP .-1
SHOWN:  LDA NUMAT
        JMS I =PRDEC
        ISZ COL
        JMP I SHOW
        JMS NEWLN
        JMP I SHOW
NEWLN:  0                   ; a carriage return, and a new line's count
        LDA CR
        PRT
        JMP .-1
        LDA MTEN
        STA COL
        JMP I NEWLN

PTR:    0                   ; the word of N in the sieve
MPTR:   0                   ; the word of a multiple
N:      0
COUNT:  0
COL:    0                   ; counts the numbers of a line, from -10
NUMAT:  NUM
NUM:    0                   ; the number printed, as a long
        0
        0

        INCLUDE "prdec.inc"  ; on a page of its own, the next

        *04000
SIEVE:  0                   ; 2048 words: 3 is the word SIEVE + 1
