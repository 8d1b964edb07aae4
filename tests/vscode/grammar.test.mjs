// The extension's grammar against the assembler: every mnemonic of the
// assembler's table, every construct of a fixture that the assembler
// accepts, every program of the library, and the edge cases where a
// line's reading turns on one character.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import test from 'node:test';
import { grammarJson, show, source, tokenize } from './lib.mjs';

const fixture = join(source, 'tests', 'vscode', 'fixtures', 'every_construct.h112asm');

function hasScope(token, scope) {
    return token.scopes.some((s) => s === scope || s.startsWith(scope + '.'));
}

// The token of `line` whose text is `text` (the nth such), and its scopes.
function tokenOf(line, text, nth = 0) {
    const found = line.tokens.filter((t) => t.text === text);
    assert.ok(found.length > nth,
        `'${line.line}': no token '${text}' among ${line.tokens.map(show).join(', ')}`);
    return found[nth];
}

function expectScope(line, text, scope, nth = 0) {
    const t = tokenOf(line, text, nth);
    assert.ok(hasScope(t, scope), `'${line.line}': ${show(t)} is not ${scope}`);
}

// The mnemonics of the assembler's table (asm/instruction_table.cpp), each
// with its kind as the grammar colours it: memory references, shifts (a
// count), skips (the skip group, NOP among them), I/O words (the codes of
// cpu/io_words.h) and the operate codes.
function assemblerMnemonics() {
    const table = readFileSync(join(source, 'asm', 'instruction_table.cpp'), 'utf8');
    const ioCodes = new Set(
        [...readFileSync(join(source, 'cpu', 'io_words.h'), 'utf8')
            .matchAll(/constexpr\s+int32_t\s+(k\w+)\s*=/g)].map((m) => m[1]));
    const body = table.slice(table.indexOf('kTable'), table.indexOf('});'));
    const entries = [...body.matchAll(/\{"([A-Z]+)",\s*([^,]+),\s*(None|Address|Count),/g)];
    assert.equal(entries.length, (body.match(/\{"/g) || []).length,
        'an entry of the table that this test cannot read');
    return entries.map(([, name, code, operand]) => {
        let kind = 'operate';
        if (operand === 'Address') kind = 'memory';
        else if (operand === 'Count') kind = 'shift';
        else if (/\bkSkip\b/.test(code)) kind = 'skip';
        else if (ioCodes.has(code.trim())) kind = 'io';
        return { name, kind };
    });
}

test('every mnemonic of the assembler has the scope of its kind, in any case and after labels',
    () => {
        for (const { name, kind } of assemblerMnemonics()) {
            const operand = kind === 'memory' ? ' I X' : kind === 'shift' ? ' 3' : '';
            const lower = name.toLowerCase();
            const lines = tokenize(
                `        ${name}${operand}\nL${name}: .L: ${lower}${operand} ; c\n${name}${operand}`);
            expectScope(lines[0], name, `keyword.mnemonic.${kind}`);
            expectScope(lines[1], lower, `keyword.mnemonic.${kind}`);
            expectScope(lines[1], `L${name}`, 'entity.name.label');
            expectScope(lines[2], name, `keyword.mnemonic.${kind}`);
            if (kind === 'memory') {
                expectScope(lines[0], 'I', 'storage.modifier.indirect');
                const literal = tokenize(`        ${name} =5`)[0];
                expectScope(literal, '=', 'keyword.operator.literal');
            }
        }
    });

test("the grammar's lists of mnemonics are the assembler's, kind by kind", () => {
    const expected = {};
    for (const { name, kind } of assemblerMnemonics()) (expected[kind] ??= []).push(name);
    const found = {};
    for (const [key, rule] of Object.entries(grammarJson.repository)) {
        const kind = key.match(/^mnemonic-(\w+)$/)?.[1];
        if (!kind) continue;
        const list = rule.match.match(/\\G\((?:\?:)?([A-Z|]+)\)/);
        assert.ok(list, `the rule ${key} has no list of mnemonics: ${rule.match}`);
        found[kind] = list[1].split('|');
    }
    for (const kind of new Set([...Object.keys(expected), ...Object.keys(found)]))
        assert.deepEqual((found[kind] ?? []).sort(), (expected[kind] ?? []).sort(), kind);
});

test('the fixture assembles, and each of its constructs has its scope', () => {
    const asm = process.env.H112_ASM;
    if (asm) {
        // Only a fixture the assembler takes says what the syntax is.
        execFileSync(asm, [fixture, '-I', join(source, 'programs', 'lib'),
            '--warnings-as-errors', '--symbols', '-'], { stdio: 'pipe' });
    }
    const lines = tokenize(readFileSync(fixture, 'utf8'));
    const line = (start) => {
        const l = lines.find((x) => x.line.startsWith(start));
        assert.ok(l, `the fixture has no line starting '${start}'`);
        return l;
    };
    const cases = [
        // [line, token, scope, nth]
        ['; Every', ';', 'comment.line.semicolon'],
        ['CR ', 'CR', 'entity.name.constant'],
        ['CR ', '=', 'keyword.operator.assignment'],
        ['CR ', '13', 'constant.numeric.integer.decimal'],
        ['CR ', ' a constant', 'comment.line.semicolon'],
        ['MASK', '07777', 'constant.numeric.integer.octal'],
        ['MASK', '~', 'keyword.operator.bitwise'],
        ['HIGH', '>>', 'keyword.operator.bitwise.shift'],
        ['HIGH', '<<', 'keyword.operator.bitwise.shift'],
        ['HIGH', '%', 'keyword.operator.arithmetic'],
        ['HIGH', '(', 'punctuation.section.parens.begin'],
        ['HIGH', 'MASK', 'variable.other'],
        ['        IFNDEF', 'IFNDEF', 'keyword.control.directive.conditional'],
        ['        IF BAUD', 'IF', 'keyword.control.directive.conditional'],
        ['        ELSE', 'ELSE', 'keyword.control.directive.conditional'],
        ['        ENDIF', 'ENDIF', 'keyword.control.directive.conditional'],
        ['        IFDEF', 'IFDEF', 'keyword.control.directive.conditional'],
        ['PUTC', 'PUTC', 'entity.name.function.macro.definition'],
        ['PUTC', 'MACRO', 'keyword.control.directive.macro'],
        ['PUTC', 'CH', 'variable.parameter'],
        ['PUTC', 'EXTRA', 'variable.parameter'],
        ['PUTC', ' prints CH, then EXTRA unless it is 0', 'comment.line'],
        ['?WAIT', '?WAIT', 'entity.name.label.macro-local'],
        ['?WAIT', 'LDA', 'meta.macro.definition'],
        ['        JMP  ?WAIT', '?WAIT', 'variable.other.macro-local'],
        ['        ENDM', 'ENDM', 'keyword.control.directive.macro'],
        ['        *0200', '*', 'keyword.other.directive.origin'],
        ['START', 'START', 'entity.name.label'],
        ['START', ':', 'punctuation.separator.label'],
        ['START', 'PUTC', 'entity.name.function.macro.call'],
        ['START', "'H'", 'constant.character'],
        ['START', ',', 'punctuation.separator.arguments'],
        ["        PUTC ';'", "';'", 'constant.character'],
        ["        PUTC ';'", ' a semicolon between quotes is no comment', 'comment.line'],
        ['        lda', 'lda', 'keyword.mnemonic.memory'],
        ['        lda', 'i', 'storage.modifier.indirect'],
        ['        LDA I =MSG', '=', 'keyword.operator.literal'],
        ['        LDA I =MSG', 'MSG', 'meta.literal'],
        ['        ADD =-1', '-', 'meta.literal'],
        ['        STA .V', '.V', 'variable.other.local'],
        ['        SHR', 'SHR', 'keyword.mnemonic.shift'],
        ['        asr', 'asr', 'keyword.mnemonic.shift'],
        ['        CMA', 'CMA', 'keyword.mnemonic.operate'],
        ['        SKMI', 'SKMI', 'keyword.mnemonic.skip'],
        ['        NOP', 'NOP', 'keyword.mnemonic.skip'],
        ['        KRD', 'KRD', 'keyword.mnemonic.io'],
        ['.V:', '.V', 'entity.name.label.local'],
        ['V2:', '.', 'variable.language.current-address'],
        ['A1:', 'A1', 'entity.name.label'],
        ['A1:', 'B1', 'entity.name.label'],
        ['ONLY:', 'ONLY', 'entity.name.label'],
        ['        BLOCK', 'BLOCK', 'keyword.other.directive'],
        ['MSG:', 'TEXT', 'keyword.other.directive'],
        ['MSG:', "SEMI;COLON 'Q'", 'string.quoted.double'],
        ['        PAGE', 'PAGE', 'keyword.other.directive'],
        ['        INCLUDE "prchr', 'INCLUDE', 'keyword.control.directive.include'],
        ['        INCLUDE "prchr', 'prchr.inc', 'string.quoted.double'],
    ];
    for (const [start, text, scope, nth] of cases) expectScope(line(start), text, scope, nth);
    // The macro's body is one region, closed by its ENDM.
    const inMacro = lines.map((l) => l.tokens.some((t) => hasScope(t, 'meta.macro.definition')));
    const first = lines.findIndex((l) => l.line.startsWith('PUTC'));
    const endm = lines.findIndex((l) => l.line.startsWith('        ENDM'));
    inMacro.forEach((inside, i) => {
        if (lines[i].tokens.some((t) => t.text.trim()))
            assert.equal(inside, i >= first && i <= endm, `line ${i + 1}: '${lines[i].line}'`);
    });
    const invalid = lines.flatMap((l) => l.tokens.filter((t) => hasScope(t, 'invalid')));
    assert.deepEqual(invalid.map(show), []);
});

// What the assembler reads on a line, found without the grammar: the
// comment (where the ';' outside quotes is), the labels, and the first word.
function readLine(text) {
    let comment = -1;
    for (let i = 0, quote = null; i < text.length; ++i) {
        const c = text[i];
        if (quote) {
            if (c === quote) quote = null;
        } else if (c === "'" && text[i + 2] === "'") {
            i += 2;
        } else if (c === '"') {
            quote = c;
        } else if (c === ';') {
            comment = i;
            break;
        }
    }
    let code = comment < 0 ? text : text.slice(0, comment);
    const labels = [];
    for (let m; (m = code.match(/^\s*([.?]?[A-Za-z]\w*)\s*:/));) {
        labels.push(m[1]);
        code = code.slice(m[0].length);
    }
    return { comment, labels, first: code.match(/^\s*([A-Za-z]\w*)/)?.[1] };
}

test('every program of the library reads as the assembler reads it', () => {
    const kinds = new Map(assemblerMnemonics().map((m) => [m.name, m.kind]));
    const files = ['src', 'lib'].flatMap((dir) =>
        readdirSync(join(source, 'programs', dir))
            .filter((f) => /\.(asm|inc)$/.test(f))
            .map((f) => join(source, 'programs', dir, f)));
    assert.ok(files.some((f) => f.endsWith('hello.asm')), 'the programs are not where they were');
    for (const file of files) {
        let inMacro = false;
        tokenize(readFileSync(file, 'utf8')).forEach((line, i) => {
            const where = `${file}:${i + 1}: '${line.line}'`;
            const bad = line.tokens.filter((t) => hasScope(t, 'invalid'));
            assert.deepEqual(bad.map(show), [], where);
            const { comment, labels, first } = readLine(line.line);
            if (/^\s*[A-Za-z]\w*\s+MACRO\b/i.test(line.line)) inMacro = true;
            if (/^\s*ENDM\b/i.test(line.line)) inMacro = false;
            // Nothing stays open from one line to the next but a macro's body.
            assert.equal(line.depth, inMacro ? 1 : 0, where);
            if (comment >= 0) {
                const after = line.tokens.filter((t, k) =>
                    line.tokens.slice(0, k).reduce((n, u) => n + u.text.length, 0) >= comment);
                assert.ok(after.length && after.every((t) => hasScope(t, 'comment.line')), where);
            }
            for (const label of labels) {
                const scope = label.startsWith('.') ? 'entity.name.label.local'
                    : label.startsWith('?') ? 'entity.name.label.macro-local' : 'entity.name.label';
                expectScope(line, label, scope);
            }
            const kind = first && kinds.get(first.toUpperCase());
            if (kind) expectScope(line, first, `keyword.mnemonic.${kind}`);
        });
    }
});

test('edge cases read as the assembler reads them', () => {
    const cases = [
        // [line, token, scope (or !scope: the token has none of it)]
        ['        LDA =5', '=', 'keyword.operator.literal'],
        ['X       = 5', 'X', 'entity.name.constant'],
        ['X       = 5', '=', 'keyword.operator.assignment'],
        ['X: Y = 5', 'Y', 'entity.name.constant'],
        ['        LDA IX', 'IX', 'variable.other'],
        ['        LDA IX', 'IX', '!storage.modifier.indirect'],
        ['IF:     0', 'IF', 'entity.name.label'],
        ['ELSE:   HLT', 'ELSE', 'entity.name.label'],
        ['        LDA IF', 'IF', 'variable.other'],
        ['HLTX:   0', 'HLTX', 'entity.name.label'],
        ['        HLTX', 'HLTX', '!keyword.mnemonic'],
        ['        LDA.X', 'LDA.X', 'variable.other.local.qualified'],
        ["        LDA =';'", "';'", 'constant.character'],
        ["        LDA =';'", "';'", '!comment'],
        ["        '''", "'''", 'constant.character'],
        ['        TEXT "A;B"', 'A;B', 'string.quoted.double'],
        ['        0', '0', 'constant.numeric.integer.decimal'],
        ['        00', '00', 'constant.numeric.integer.octal'],
        ['        128', '128', 'constant.numeric.integer.decimal'],
        ['        089', '089', 'invalid.illegal.numeric'],
        ['        12AB', '12AB', 'invalid.illegal.numeric'],
        ['        JMP .', '.', 'variable.language.current-address'],
        ['        JMP .LOOP', '.LOOP', 'variable.other.local'],
        ['        JMP PRINT.LOOP', 'PRINT.LOOP', 'variable.other.local.qualified'],
        ['PRINT.LOOP: 0', 'PRINT.LOOP', 'invalid.illegal.label.qualified'],
        ['?X#2:   0', '?X#2', 'entity.name.label.macro-local'],
        ['TEXTAT: HELLO', 'HELLO', 'variable.other'],
        ['TEXTAT: HELLO', 'HELLO', '!entity.name.function'],
        ['        HELLO + 1', 'HELLO', 'variable.other'],
        ['        M , 5', 'M', 'entity.name.function.macro.call'],
        ['        PUTC X + 1', 'PUTC', 'entity.name.function.macro.call'],
        ['        LDA "open', '"open', 'invalid.illegal.unclosed-string'],
        ["        'AB'", "'AB'", 'invalid.illegal'],
        ['        LDA @', '@', 'invalid.illegal'],
        ['        skip', 'skip', 'keyword.mnemonic.skip'],
        ['\tLDA\tI\tPTR', 'I', 'storage.modifier.indirect'],
        ['        include "x.inc"', 'include', 'keyword.control.directive.include'],
        ['lower   macro a, b', 'b', 'variable.parameter'],
    ];
    for (const [text, token, scope] of cases) {
        const line = tokenize(text)[0];
        const t = tokenOf(line, token);
        if (scope.startsWith('!'))
            assert.ok(!hasScope(t, scope.slice(1)), `'${text}': ${show(t)} is ${scope.slice(1)}`);
        else assert.ok(hasScope(t, scope), `'${text}': ${show(t)} is not ${scope}`);
    }
});

test("a macro's body ends at its ENDM, or at the next MACRO when it has none", () => {
    const lines = tokenize('A       MACRO\n        HLT\nB       MACRO X\n\n        LDA =X\n' +
        '        ENDM   ; done\n        HLT');
    expectScope(lines[1], 'HLT', 'meta.macro.definition');
    expectScope(lines[2], 'B', 'entity.name.function.macro.definition');
    expectScope(lines[4], 'LDA', 'meta.macro.definition');
    expectScope(lines[5], ' done', 'comment.line');
    assert.equal(lines[5].depth, 0);
    assert.ok(!hasScope(tokenOf(lines[6], 'HLT'), 'meta.macro.definition'));
});
