; DISPLAY: the video display's 64 x 20 grid. Clears it, writes a title on
; the first row, fills the second row with 64 stars (the cursor moves on
; to the third row by itself), writes READY below and halts.

        *0200
START:  DCL                 ; clear the display, cursor home
        LDA TITLEAT
        JMS WRITE
        LDA MINUS64         ; 64 stars
        STA COUNT
STAR:   LDA STARCH
        DWR                 ; write at the cursor (skips the next word)
        JMP .-1
        ISZ COUNT
        JMP STAR
        LDA READYAT
        JMS WRITE
        HLT

; WRITE: writes the text whose address is in A, up to its 0.
WRITE:  0                   ; the return address
        STA NEXT
WNEXT:  LDA I NEXT
        SKNZ
        JMP I WRITE
        DWR
        JMP .-1
        ISZ NEXT
        JMP WNEXT

NEXT:   0
COUNT:  0
MINUS64: -64
STARCH: '*'
TITLEAT: TITLE
READYAT: READY
TITLE:  TEXT "H-112 VIDEO DISPLAY"
        13                  ; to the next row
        0
READY:  TEXT "READY"
        0
