; HELLO: prints HELLO on the teletype and halts.
;
; Load the tape (LOAD, START), then RN/STP, START: the program starts at
; 0200, where the load leaves P. The printing is the library's PRSTR.

        *0200
START:  LDA =HELLO          ; the text's address
        JMS PRSTR           ; printed up to its 0
        HLT

HELLO:  TEXT "HELLO"
        13                  ; carriage return
        0

        INCLUDE "prstr.inc"
