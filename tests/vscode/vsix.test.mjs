// The .vsix that tools/build-vsix.sh makes from this build's debug adapter:
// a package for Linux x64 holding the adapter as an executable, the
// manifest and every file it names, and nothing of the packager's own.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import test from 'node:test';
import { extension, readZip, source } from './lib.mjs';

test('the .vsix holds the adapter, the manifest and what it names, for linux-x64', () => {
    const adapter = join(process.env.H112_BUILD, 'h112-dap');
    const build = join(process.env.H112_TEST_TMP, 'build');
    mkdirSync(build, { recursive: true });
    copyFileSync(adapter, join(build, 'h112-dap'));
    const printed = execFileSync('bash', [join(source, 'tools', 'build-vsix.sh'), build],
        { encoding: 'utf8' }).trim().split('\n').pop();
    const manifest = JSON.parse(readFileSync(join(extension, 'package.json'), 'utf8'));
    const vsix = join(build, `h112-${manifest.version}.vsix`);
    assert.equal(printed, vsix);
    // The staging directory is gone: only the adapter and the package stay.
    assert.deepEqual(readdirSync(build).sort(), [`h112-${manifest.version}.vsix`, 'h112-dap']);

    const zip = readZip(readFileSync(vsix));
    const names = [...zip.keys()];
    assert.deepEqual(zip.get('extension/package.json').data(),
        readFileSync(join(extension, 'package.json')));
    const bin = zip.get('extension/bin/h112-dap');
    assert.ok(bin, `no adapter among ${names.join(' ')}`);
    assert.ok(bin.data().equals(readFileSync(adapter)), 'the packaged adapter is not the build\'s');
    assert.equal(bin.mode & 0o111, 0o111, `the adapter's mode is ${bin.mode.toString(8)}`);

    const c = manifest.contributes;
    const named = [
        ...c.languages.map((l) => l.configuration),
        ...c.grammars.map((g) => g.path),
        ...c.debuggers.map((d) => d.program),
    ];
    for (const path of named) {
        const entry = `extension/${path.replace(/^\.\//, '')}`;
        assert.ok(zip.has(entry), `${path} is not packaged: ${names.join(' ')}`);
    }
    const identity = zip.get('extension.vsixmanifest').data().toString('utf8');
    assert.match(identity, /TargetPlatform="linux-x64"/);
    assert.match(identity, new RegExp(`Version="${manifest.version}"`));
    assert.deepEqual(names.filter((n) => /node_modules|package-lock|\.vscodeignore/.test(n)), []);
});
