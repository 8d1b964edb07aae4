// The extension's manifest and language configuration against the files
// and the syntax they name, and tools/build-vsix.sh's refusal to package
// without the debug adapter.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import test from 'node:test';
import { extension, grammarJson, source } from './lib.mjs';

const manifest = JSON.parse(readFileSync(join(extension, 'package.json'), 'utf8'));
const contributes = manifest.contributes;
const language = JSON.parse(readFileSync(join(extension, 'language-configuration.json'), 'utf8'));

test('the manifest names files that exist and one language throughout', () => {
    const ids = contributes.languages.map((l) => l.id);
    for (const l of contributes.languages)
        assert.ok(existsSync(join(extension, l.configuration)), l.configuration);
    for (const g of contributes.grammars) {
        assert.ok(existsSync(join(extension, g.path)), g.path);
        assert.equal(g.scopeName, grammarJson.scopeName);
        assert.ok(ids.includes(g.language), g.language);
    }
    for (const b of contributes.breakpoints) assert.ok(ids.includes(b.language), b.language);
    for (const d of contributes.debuggers)
        for (const l of d.languages) assert.ok(ids.includes(l), l);
    // .asm is every assembler's: a user maps it (docs/vscode.md), the
    // extension does not take it from the others.
    assert.ok(!contributes.languages.some((l) => l.extensions.includes('.asm')));
});

test('every launch configuration offered uses the attributes the debugger declares', () => {
    const [debug] = contributes.debuggers;
    const schema = debug.configurationAttributes.launch;
    const configurations = [
        ...debug.initialConfigurations,
        ...debug.configurationSnippets.map((s) => s.body),
    ];
    for (const c of configurations) {
        assert.equal(c.type, debug.type);
        assert.equal(c.request, 'launch');
        for (const key of schema.required) assert.ok(key in c, `${c.name}: no ${key}`);
        for (const [key, value] of Object.entries(c)) {
            if (['type', 'request', 'name'].includes(key)) continue;
            const attribute = schema.properties[key];
            assert.ok(attribute, `${c.name}: ${key} is no attribute of the debugger`);
            // A snippet's placeholder (${1:...}) stands for a value of any type.
            if (typeof value === 'string' && value.includes('${')) continue;
            const type = Number.isInteger(value) ? 'integer' : typeof value;
            assert.equal(type, attribute.type, `${c.name}: ${key}`);
        }
    }
});

test("the language's words and folding regions are the assembler's", () => {
    const word = new RegExp(language.wordPattern, 'g');
    assert.deepEqual('PRSTR.LOOP: LDA I .P+1 ; ?WAIT'.match(word),
        ['PRSTR.LOOP', 'LDA', 'I', '.P', '1', '?WAIT']);
    const start = new RegExp(language.folding.markers.start);
    const end = new RegExp(language.folding.markers.end);
    const cases = [
        // [line, starts a region, ends one]
        ['PUTC    MACRO CH', true, false],
        ['        ifndef BAUD', true, false],
        ['        IF X - 1', true, false],
        ['IF:     0', false, false],
        ['        ENDM', false, true],
        ['        endif ; done', false, true],
        ['        ELSE', false, false],
        ['        LDA MACROS', false, false],
    ];
    for (const [line, starts, ends] of cases) {
        assert.equal(start.test(line), starts, line);
        assert.equal(end.test(line), ends, line);
    }
});

test('build-vsix.sh refuses a build without the debug adapter, naming it', () => {
    const scratch = mkdtempSync(join(process.env.H112_TEST_TMP ?? '/tmp', 'no-adapter-'));
    const run = spawnSync('bash', [join(source, 'tools', 'build-vsix.sh'), scratch],
        { encoding: 'utf8' });
    assert.equal(run.status, 1);
    assert.match(run.stderr, new RegExp(`${join(scratch, 'h112-dap')} is missing`));
    assert.deepEqual(readdirSync(scratch), []);
});
