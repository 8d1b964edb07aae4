// What the tests of the VS Code extension share: H-112 assembly tokenized
// with the extension's TextMate grammar, the way the editor does it
// (vscode-textmate over the Oniguruma regular expressions), and a reader
// of the zip files that a .vsix is.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { inflateRawSync } from 'node:zlib';
import oniguruma from 'vscode-oniguruma';
import textmate from 'vscode-textmate';

export const source = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const extension = join(source, 'editors', 'vscode');
export const grammarPath = join(extension, 'syntaxes', 'h112asm.tmLanguage.json');
export const grammarJson = JSON.parse(readFileSync(grammarPath, 'utf8'));

const require = createRequire(import.meta.url);
const wasm = readFileSync(join(dirname(require.resolve('vscode-oniguruma')), 'onig.wasm'));
await oniguruma.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength));

const registry = new textmate.Registry({
    onigLib: Promise.resolve({
        createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
        createOnigString: (text) => new oniguruma.OnigString(text),
    }),
    loadGrammar: async (scopeName) =>
        scopeName === grammarJson.scopeName
            ? textmate.parseRawGrammar(readFileSync(grammarPath, 'utf8'), grammarPath)
            : null,
});
const grammar = await registry.loadGrammar(grammarJson.scopeName);

// Each line of `text` as its tokens, { text, scopes } (the grammar's own
// scope first), and the rule stack after the line: a line that leaves a
// rule open carries it into the next one.
export function tokenize(text) {
    let stack = textmate.INITIAL;
    return text.split(/\r?\n/).map((line) => {
        const r = grammar.tokenizeLine(line, stack);
        stack = r.ruleStack;
        const tokens = r.tokens.map((t) => ({
            text: line.slice(t.startIndex, t.endIndex),
            scopes: t.scopes,
        }));
        return { line, tokens, depth: depthOf(stack) };
    });
}

function depthOf(stack) {
    let n = 0;
    for (let s = stack; s && s.parent; s = s.parent) ++n;
    return n;
}

// One token as a line, for messages: its text and innermost scopes.
export function show(token) {
    return `'${token.text}' [${token.scopes.slice(1).join(' ')}]`;
}

// The entries of a zip file (a .vsix is one): name, Unix mode and the
// bytes, read from its central directory.
export function readZip(bytes) {
    const eocd = bytes.lastIndexOf(Buffer.from([0x50, 0x4b, 0x05, 0x06]));
    if (eocd < 0) throw new Error('not a zip file: no end of central directory');
    const count = bytes.readUInt16LE(eocd + 10);
    let at = bytes.readUInt32LE(eocd + 16);
    const entries = new Map();
    for (let i = 0; i < count; ++i) {
        if (bytes.readUInt32LE(at) !== 0x02014b50) throw new Error(`bad central entry ${i}`);
        const method = bytes.readUInt16LE(at + 10);
        const compressed = bytes.readUInt32LE(at + 20);
        const size = bytes.readUInt32LE(at + 24);
        const nameLength = bytes.readUInt16LE(at + 28);
        const extraLength = bytes.readUInt16LE(at + 30);
        const commentLength = bytes.readUInt16LE(at + 32);
        const mode = bytes.readUInt32LE(at + 38) >>> 16;
        const local = bytes.readUInt32LE(at + 42);
        const name = bytes.toString('utf8', at + 46, at + 46 + nameLength);
        const start = local + 30 + bytes.readUInt16LE(local + 26) + bytes.readUInt16LE(local + 28);
        const stored = bytes.subarray(start, start + compressed);
        entries.set(name, {
            mode,
            size,
            data: () => (method === 8 ? inflateRawSync(stored) : Buffer.from(stored)),
        });
        at += 46 + nameLength + extraLength + commentLength;
    }
    return entries;
}
