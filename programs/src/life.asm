; LIFE: Conway's game of life on the video display, 64 x 20 cells, a
; live cell an O. It asks on the teletype
;
;   LIFE. G: A GLIDER GUN, R: A RANDOM SOUP.
;
; and starts on the key: G puts Gosper's glider gun at the top left, R
; fills the screen at random, about half the cells alive, from a seed
; that counts while the key is awaited (any other key asks again). Then
; it computes generation after generation as fast as the machine goes,
; each drawn as it is computed. The cells beyond the screen's edges are
; dead and stay dead.
;
; GENS, the word at 0020: 0 runs for ever; any other number halts after
; that many generations, the last one on the screen.
;
; The board is kept padded with a dead cell all round, 66 x 22 words of 0
; or 1, in two copies (02000 and 05000): the one computed from and the
; one computed into, exchanged every generation. For each row the sums of
; the three cells above one another in every column come first; a cell's
; nine cells are then three such sums, and twice that count plus the cell
; itself looks up the rule: born with 3 neighbours, kept with 2 or 3.
;
; The display writes the whole screen every generation from its home
; (DHM), cell by cell, so its text (h112-run --dump-text) is the board,
; one row a line. Writing the bottom row's last cell sends the cursor back
; to that row's start and makes the display forget the row's text, so the
; bottom row is written again after it, up to its 63rd cell: the text of
; that row holds 63 cells, the screen all 64.

        *0020
GENS:   0                   ; the number of generations, 0 for ever
PGEN:   GEN
BOARD:  02000               ; the board computed from ...
NEWB:   05000               ; ... and the one computed into
GUNAT:  GUN
GLEFT:  0                   ; counts the generations up to 0
SEED:   0                   ; counts while the key is awaited
ONE:    1
CR:     13
W66:    66                  ; a padded row
M66:    -66
M64:    -64
M20:    -20

        *0200
START:  LDA =PROMPT
        JMS I =PRSTR
WAIT:   ISZ SEED            ; count until a key comes
        CLA                 ; (passed over when the count wraps: no matter)
        KRD
        JMP WAIT
        STA KEY
        LDA CR
        PRT
        JMP .-1
        LDA CLEARAT         ; both boards to 0: 02000 to 07777
        STA PTR
        LDA M3072
        STA COUNT
        CLA
        STA I PTR
        ISZ PTR
        ISZ COUNT
        JMP .-3
        LDA KEY
        ADD LESSG
        SKNZ
        JMP GGUN
        ADD GTOR
        SKNZ
        JMP SOUP
        JMP START

GGUN:   LDA GUNAT           ; the gun: a picture, row by row, to the board
        STA TEXTP           ; with its top left at the screen's row 1,
        LDA BOARD           ; column 1
        ADD GUNOFF
        STA ROWP
GROW:   LDA ROWP
        STA PTR
        LDA I TEXTP         ; an empty row ends the picture
        SKNZ
        JMP GO
GCELL:  LDA I TEXTP         ; the row's next character: O alive, . dead
        ISZ TEXTP
        SKNZ
        JMP GNEXT
        ADD LESSO
        SKZE
        JMP GDEAD
        LDA ONE
        STA I PTR
GDEAD:  ISZ PTR
        JMP GCELL
GNEXT:  LDA ROWP
        ADD W66
        STA ROWP
        JMP GROW

SOUP:   LDA BOARD           ; the soup: X = 5 X + 1 within 12 bits from
        ADD W67             ; the seed, a cell alive when the bit 04000
        STA ROWP            ; of X is set
        LDA SEED
        STA X
        LDA M20
        STA ROWS
SROW:   LDA ROWP
        STA PTR
        LDA M64
        STA COUNT
SCELL:  LDA X
        ADD X
        ADD X
        ADD X
        ADD X
        ADD ONE
        STA X
        SKMI
        JMP SDEAD
        LDA ONE
        STA I PTR
SDEAD:  ISZ PTR
        ISZ COUNT
        JMP SCELL
        LDA ROWP
        ADD W66
        STA ROWP
        ISZ ROWS
        JMP SROW

GO:     DCL                 ; the screen cleared, and the generations
        LDA GENS
        NEG
        STA GLEFT
        JMP I PGEN

KEY:    0
PTR:    0
COUNT:  0
ROWS:   0
ROWP:   0                   ; the start of a row on the board
TEXTP:  0                   ; the picture's next character
X:      0
CLEARAT: 02000
M3072:  -3072
LESSG:  -0307               ; less G (the keyboard adds 0200)
GTOR:   0307-0322           ; then less R
LESSO:  -'O'
GUNOFF: 66+66+2             ; the screen's row 1, column 1
W67:    67                  ; the screen's row 0, column 0

        *0400
; GEN: one generation from BOARD into NEWB, drawn as it goes; then the
; two exchanged, and the next, until GLEFT counts up to 0 (when GENS is
; not 0).
GEN:    DHM
        LDA BOARD
        STA UPR
        LDA NEWB
        ADD W67P
        STA OUTR
        LDA M20
        STA ROWN
ROW:    LDA UPR             ; the rows above, at and below the row
        STA UP
        ADD W66
        STA CUR
        ADD ONE
        STA SELF
        LDA CUR
        ADD W66
        STA DN
        LDA COLSAT          ; the sums of the 66 columns
        STA CP
        LDA M66
        STA CNT
CSUM:   LDA I UP
        ADD I CUR
        ADD I DN
        STA I CP
        ISZ UP
        ISZ CUR
        ISZ DN
        ISZ CP
        ISZ CNT
        JMP CSUM
        LDA COLSAT          ; the 64 cells: three sums each
        STA C0
        ADD ONE
        STA C1
        ADD ONE
        STA C2
        LDA OUTR
        STA OUT
        LDA M64
        STA CNT
CELL:   LDA I C0            ; T, the live cells among the nine
        ADD I C1
        ADD I C2
        STA T
        ADD T               ; the rule at 2 T + the cell
        ADD I SELF
        ADD RULEAT
        STA TP
        LDA I TP
        STA I OUT
        ADD CHARSAT         ; and on the screen
        STA TP
        LDA I TP
        DWR
        JMP .-1
        ISZ C0
        ISZ C1
        ISZ C2
        ISZ SELF
        ISZ OUT
        ISZ CNT
        JMP CELL
        LDA UPR             ; the next row
        ADD W66
        STA UPR
        LDA OUTR
        ADD W66
        STA OUTR
        ISZ ROWN
        JMP ROW
        LDA OUTR            ; the bottom row's text again, 63 cells
        ADD M66
        STA OUT
        LDA M63
        STA CNT
RTEXT:  LDA I OUT
        ADD CHARSAT
        STA TP
        LDA I TP
        DWR
        JMP .-1
        ISZ OUT
        ISZ CNT
        JMP RTEXT
        LDA BOARD           ; the new board is the one to compute from
        STA T
        LDA NEWB
        STA BOARD
        LDA T
        STA NEWB
        LDA GENS            ; GENS 0: for ever
        SKNZ
        JMP GEN
        ISZ GLEFT
        JMP GEN
        HLT
        JMP GEN             ; (continued: on with the generations)

UPR:    0                   ; the row above the row at hand, on the board
OUTR:   0                   ; the row at hand's first cell, on the new board
UP:     0
CUR:    0
DN:     0
SELF:   0                   ; the cell at hand
OUT:    0                   ; and where it goes
CP:     0
C0:     0                   ; the three column sums of the cell at hand
C1:     0
C2:     0
CNT:    0
ROWN:   0                   ; counts the rows
T:      0
TP:     0
W67P:   67                  ; the first cell of the first row, padded
M63:    -63
COLSAT: COLS
RULEAT: RULE
CHARSAT: CHARS

        *0600
        INCLUDE "prstr.inc"

RULE:   0                   ; at 2 T + the cell: 1 for a live cell next
        0
        0                   ; T 1
        0
        0                   ; T 2
        0
        1                   ; T 3 and dead: born
        1                   ; T 3 and alive: 2 neighbours, kept
        0                   ; T 4 and dead
        1                   ; T 4 and alive: 3 neighbours, kept
        0                   ; T 5 to 9: none
        0
        0
        0
        0
        0
        0
        0
        0
        0
CHARS:  ' '                 ; a dead cell on the screen, and a live one
        'O'
PROMPT: TEXT "LIFE. G: A GLIDER GUN, R: A RANDOM SOUP."
        13
        0
GUN:    TEXT "........................O..........."
        0
        TEXT "......................O.O..........."
        0
        TEXT "............OO......OO............OO"
        0
        TEXT "...........O...O....OO............OO"
        0
        TEXT "OO........O.....O...OO.............."
        0
        TEXT "OO........O...O.OO....O.O..........."
        0
        TEXT "..........O.....O.......O..........."
        0
        TEXT "...........O...O...................."
        0
        TEXT "............OO......................"
        0
        0                   ; the end of the picture

        *01600
COLS:   0                   ; the 66 column sums of a row
