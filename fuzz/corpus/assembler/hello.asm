; HELLO: prints HELLO on the teletype and halts.
;
; Load the tape (LOAD, START), then RN/STP, START: the program starts at
; 0200, where the load leaves P.

        *0200
START:  LDA TEXTAT          ; the pointer starts at the text, every run
        STA NEXT
LOOP:   LDA I NEXT          ; the next character
        SKNZ                ; a 0 ends the text
        HLT
        PRT                 ; print it (the printer skips the next word)
        JMP .-1
        ISZ NEXT
        JMP LOOP

NEXT:   0                   ; the character to print next
TEXTAT: HELLO
HELLO:  TEXT "HELLO"
        13                  ; carriage return
        0
