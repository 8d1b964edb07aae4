/*
 * Translates a Qt key event in two independent ways: virtual_key names the key that went down, and
 * typed_char gives the character it produces. virtual_key tries the tables for the keypad,
 * letters, digits, control keys and symbols in turn, and a table answers 0 to pass the key on.
 * typed_char looks at a few keys by name first and at the event's text only after that.
 */
#include "platform/qt/qt_keys.h"

#include <QKeyEvent>

#include "platform/key_codes.h"

namespace h112 {

namespace {

// Keys of the numeric keypad have codes of their own.
int32_t keypad_key(int key) {
    // Qt numbers the digit keys consecutively, so the distance from Key_0 is the digit itself.
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return kKeypad0 + (key - Qt::Key_0);
    switch (key) {
        case Qt::Key_Asterisk: return kKeypadMultiply;
        case Qt::Key_Plus: return kKeypadAdd;
        case Qt::Key_Minus: return kKeypadSubtract;
        case Qt::Key_Period:
        case Qt::Key_Comma: return kKeypadDecimal;
        case Qt::Key_Slash: return kKeypadDivide;
        case Qt::Key_Enter:
        case Qt::Key_Return: return kKeyEnter;
        // Not only unknown keys end here: with Num Lock off the keypad sends keys such as
        // Key_Home, which control_key then translates like their namesakes elsewhere.
        default: return 0;
    }
}

// A shifted symbol is reported as the key that carries it on a US keyboard.
int32_t symbol_key(int key) {
    // Qt reports the symbol and not the key, so both symbols of a key share a case: ';' and ':'
    // give the same code. The digits themselves need no case, since virtual_key has answered them
    // before it asks here.
    switch (key) {
        case Qt::Key_Exclam: return '1';
        case Qt::Key_At: return '2';
        case Qt::Key_NumberSign: return '3';
        case Qt::Key_Dollar: return '4';
        case Qt::Key_Percent: return '5';
        case Qt::Key_AsciiCircum: return '6';
        case Qt::Key_Ampersand: return '7';
        case Qt::Key_Asterisk: return '8';
        case Qt::Key_ParenLeft: return '9';
        case Qt::Key_ParenRight: return '0';
        case Qt::Key_Semicolon:
        case Qt::Key_Colon: return kKeySemicolon;
        case Qt::Key_Equal:
        case Qt::Key_Plus: return kKeyEquals;
        case Qt::Key_Comma:
        case Qt::Key_Less: return kKeyComma;
        case Qt::Key_Minus:
        case Qt::Key_Underscore: return kKeyMinus;
        case Qt::Key_Period:
        case Qt::Key_Greater: return kKeyPeriod;
        case Qt::Key_Slash:
        case Qt::Key_Question: return kKeySlash;
        case Qt::Key_QuoteLeft:
        case Qt::Key_AsciiTilde: return kKeyBackquote;
        case Qt::Key_BracketLeft:
        case Qt::Key_BraceLeft: return kKeyBracketLeft;
        case Qt::Key_Backslash:
        case Qt::Key_Bar: return kKeyBackslash;
        case Qt::Key_BracketRight:
        case Qt::Key_BraceRight: return kKeyBracketRight;
        case Qt::Key_Apostrophe:
        case Qt::Key_QuoteDbl: return kKeyQuote;
        default: return 0;
    }
}

int32_t control_key(int key) {
    // The upper bound is exclusive: the last key taken is F1 + kFunctionKeys - 1. F3 lies 2 past
    // F1 and gives function_key(3).
    if (key >= Qt::Key_F1 && key < Qt::Key_F1 + kFunctionKeys)
        return function_key(1 + (key - Qt::Key_F1));
    switch (key) {
        case Qt::Key_Backspace: return kKeyBackspace;
        // Qt reports Shift+Tab as Key_Backtab, though it is the same key.
        case Qt::Key_Tab:
        case Qt::Key_Backtab: return kKeyTab;
        case Qt::Key_Clear: return kKeyClear;
        case Qt::Key_Return:
        case Qt::Key_Enter: return kKeyEnter;
        case Qt::Key_Shift: return kKeyShift;
        case Qt::Key_Control: return kKeyControl;
        case Qt::Key_Alt: return kKeyAlt;
        case Qt::Key_Pause: return kKeyPause;
        case Qt::Key_CapsLock: return kKeyCapsLock;
        case Qt::Key_Escape: return kKeyEscape;
        case Qt::Key_Space: return kKeySpace;
        case Qt::Key_PageUp: return kKeyPageUp;
        case Qt::Key_PageDown: return kKeyPageDown;
        case Qt::Key_End: return kKeyEnd;
        case Qt::Key_Home: return kKeyHome;
        case Qt::Key_Left: return kKeyLeft;
        case Qt::Key_Up: return kKeyUp;
        case Qt::Key_Right: return kKeyRight;
        case Qt::Key_Down: return kKeyDown;
        case Qt::Key_Print: return kKeyPrint;
        case Qt::Key_Insert: return kKeyInsert;
        case Qt::Key_Delete: return kKeyDelete;
        case Qt::Key_Meta: return kKeyMeta;
        case Qt::Key_Menu: return kKeyMenu;
        case Qt::Key_NumLock: return kKeyNumLock;
        case Qt::Key_ScrollLock: return kKeyScrollLock;
        default: return 0;
    }
}

}  // namespace

int32_t virtual_key(const QKeyEvent& e) {
    const int key = e.key();
    // The keypad must be asked first: its 5 is also Key_5, and the digit test below would report
    // it as the '5' of the main row. Likewise its asterisk would come out of symbol_key as '8'.
    if (e.modifiers() & Qt::KeypadModifier) {
        if (const int32_t k = keypad_key(key)) return k;
    }
    // Letters give the capital's code whether or not Shift is held; only typed_char tells the
    // case.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
    if (const int32_t k = control_key(key)) return k;
    return symbol_key(key);
}

int32_t typed_char(const QKeyEvent& e) {
    // These keys are answered without regard to the event's text, so Shift+Tab types 9 just as Tab
    // does, and both Enter keys type 13.
    switch (e.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: return 13;
        case Qt::Key_Backspace: return 8;
        case Qt::Key_Tab:
        case Qt::Key_Backtab: return 9;
        case Qt::Key_Escape: return 27;
        case Qt::Key_Delete: return -1;  // the delete key types nothing
        default: break;
    }
    const QString text = e.text();
    // Keys that produce no text, such as Shift alone, end here, and so does a text of several
    // UTF-16 units.
    if (text.size() != 1) return -1;
    const char16_t c = text.front().unicode();
    // The first 256 Unicode values are those of Latin-1: é (233) is returned as it is, while €
    // (8364) gives -1.
    return c < 256 ? static_cast<int32_t>(c) : -1;
}

}  // namespace h112
