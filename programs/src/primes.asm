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
PPRDEC: PRDEC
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
        JMS I PPRDEC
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

        *0400
; --- lib/prdec.inc ---
; PRDEC: prints a long in decimal on the teletype: a minus sign when it is
; negative, then its digits without leading zeros (0 prints as 0).
;
;       LDA NUMAT           ; the address of the long
;       JMS PRDEC           ; (JMS I PPRDEC from another page)
;
; A long is a signed 32-bit number in three words, the lowest first: its
; bits 0 to 11, its bits 12 to 23, and its bits 24 to 31 with the sign
; copied into the four bits above them (the top word is a 12-bit number
; from -128 to 127). So 1 is 1 0 0, -1 is 07777 07777 07777, 4096 is
; 0 1 0 and -2147483648 is 0 0 07600. The long is left as it was; A is 0
; on return.
;
; The number's 36 bits go from the top into ten decimal digits, each digit
; doubled with the bit (or the overflow of the digit below) added in. The
; digits are 0 between calls: printing a digit clears it.
PRDEC:  0                   ; the return address
        STA PRDEC_P
        LDA I PRDEC_P       ; a copy of the long, top word first: the
        STA PRDEC_V+2       ; bits leave it from the top
        ISZ PRDEC_P
        LDA I PRDEC_P
        STA PRDEC_V+1
        ISZ PRDEC_P
        LDA I PRDEC_P
        STA PRDEC_V
        SKMI                ; negative: a minus sign, and the magnitude
        JMP PRDEC_POS
        LDA PRDEC_MINUS
        PRT
        JMP .-1
        LDA PRDEC_V         ; complement each word (STA keeps 12 bits) ...
        CMA
        STA PRDEC_V
        LDA PRDEC_V+1
        CMA
        STA PRDEC_V+1
        LDA PRDEC_V+2
        CMA
        STA PRDEC_V+2
        ISZ PRDEC_V+2       ; ... and add 1, carried while a word wraps to 0
        JMP PRDEC_POS
        ISZ PRDEC_V+1
        JMP PRDEC_POS
        ISZ PRDEC_V         ; (cannot wrap: the top word was at most 0177)
PRDEC_POS: LDA PRDEC_VAT    ; the words from the top one down
        STA PRDEC_WP
        LDA PRDEC_M3
        STA PRDEC_WN
PRDEC_W: LDA PRDEC_M12      ; twelve bits a word
        STA PRDEC_BN
PRDEC_B: LDA I PRDEC_WP     ; the word doubled: its top bit goes to carry
        ADD I PRDEC_WP
        STA I PRDEC_WP
        RCY
        STA PRDEC_C         ; carried into the units digit
        LDA PRDEC_DAT
        STA PRDEC_DP
        LDA PRDEC_M10
        STA PRDEC_N
PRDEC_D: LDA I PRDEC_DP     ; digit = 2 digit + what comes from below
        ADD I PRDEC_DP
        ADD PRDEC_C
        STA I PRDEC_DP
        ADD PRDEC_L10       ; 10 or more: carry, and the digit less 10
        SKCS
        JMP PRDEC_NC
        STA I PRDEC_DP
        LDA PRDEC_ONE
        SKIP
PRDEC_NC: CLA
        STA PRDEC_C
        ISZ PRDEC_DP
        ISZ PRDEC_N
        JMP PRDEC_D
        ISZ PRDEC_BN
        JMP PRDEC_B
        ISZ PRDEC_WP        ; the next word down
        ISZ PRDEC_WN
        JMP PRDEC_W
        CLA                 ; print from the top digit, leading zeros left
        STA PRDEC_C         ; out (C: 1 once a digit is printed)
        LDA PRDEC_LASTAT
        STA PRDEC_DP
        LDA PRDEC_M9
        STA PRDEC_N
PRDEC_PL: LDA I PRDEC_DP
        ADD PRDEC_C
        SKNZ
        JMP PRDEC_SK
        LDA I PRDEC_DP
        JMS PRDEC_DIG
        LDA PRDEC_ONE
        STA PRDEC_C
PRDEC_SK: LDA PRDEC_DP
        ADD PRDEC_M1
        STA PRDEC_DP
        ISZ PRDEC_N
        JMP PRDEC_PL
        LDA I PRDEC_DP      ; the units digit, always
        JMS PRDEC_DIG
        JMP I PRDEC
PRDEC_DIG: 0                ; prints the digit in A and clears it
        ADD PRDEC_ZERO
        PRT
        JMP .-1
        CLA
        STA I PRDEC_DP
        JMP I PRDEC_DIG
PRDEC_P: 0                  ; the word of the long read next
PRDEC_V: 0                  ; the copy, top word first
        0
        0
PRDEC_D0: 0                 ; the ten digits, units first
        0
        0
        0
        0
        0
        0
        0
        0
PRDEC_D9: 0
PRDEC_DP: 0                 ; the digit at hand
PRDEC_WP: 0                 ; the word at hand
PRDEC_N: 0
PRDEC_BN: 0
PRDEC_WN: 0
PRDEC_C: 0
PRDEC_DAT: PRDEC_D0
PRDEC_LASTAT: PRDEC_D9
PRDEC_VAT: PRDEC_V
PRDEC_ONE: 1
PRDEC_M1: 07777             ; -1 within twelve bits
PRDEC_M3: -3
PRDEC_M9: -9
PRDEC_M10: -10
PRDEC_M12: -12
PRDEC_L10: 07766            ; -10 within twelve bits: the sum carries at 10
PRDEC_ZERO: '0'
PRDEC_MINUS: '-'
; --- end ---

        *04000
SIEVE:  0                   ; 2048 words: 3 is the word SIEVE + 1
