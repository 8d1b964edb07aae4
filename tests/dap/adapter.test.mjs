// h112-dap through the protocol's own test client, as an editor drives it:
// breakpoints on source lines, the call stack, stepping over a JMS and
// back, conditions, watched words, a pause, the keyboard, bad launches.
// Run by tests/dap/run.sh (H112_BUILD, H112_SOURCE, H112_TEST_TMP).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import testsupport from '@vscode/debugadapter-testsupport';

const { DebugClient } = testsupport;
const build = process.env.H112_BUILD;
const source = process.env.H112_SOURCE;
const scratch = process.env.H112_TEST_TMP;
const adapter = path.join(build, 'h112-dap');
const hello = path.join(source, 'programs/src/hello.asm');
const echo = path.join(source, 'programs/src/echo.asm');
const prstr = path.join(source, 'programs/lib/prstr.inc');

// The client starts the adapter as RUNTIME EXECUTABLE: the adapter is the
// runtime, and takes the second path as an argument it ignores.
async function client() {
  const dc = new DebugClient(adapter, adapter, 'h112');
  dc.defaultTimeout = 10000;
  dc.printed = '';
  dc.errors = '';
  dc.on('output', (e) => {
    if (e.body.category === 'stdout') dc.printed += e.body.output;
    if (e.body.category === 'stderr') dc.errors += e.body.output;
  });
  await dc.start();
  return dc;
}

// Launches `args` with `breakpoints` set on `file` before the run starts.
async function launchWith(dc, args, file, breakpoints) {
  const configured = dc.waitForEvent('initialized').then(async () => {
    const set = await dc.setBreakpointsRequest({ source: { path: file }, breakpoints });
    await dc.configurationDoneRequest();
    return set;
  });
  await dc.launch(args);
  return configured;
}

async function frames(dc) {
  const r = await dc.stackTraceRequest({ threadId: 1 });
  return r.body.stackFrames.map((f) => [f.name, f.source?.path, f.line]);
}

async function evaluate(dc, expression) {
  const r = await dc.evaluateRequest({ expression, context: 'watch' });
  return r.body.result;
}

test('hello: a breakpoint, the call stack, a step over the JMS, back, and on to the end', async () => {
  const dc = await client();
  try {
    const stopped = dc.assertStoppedLocation('breakpoint', { path: hello, line: 8 });
    const set = await launchWith(dc, { program: hello }, hello, [{ line: 8 }]);
    assert.equal(set.body.breakpoints[0].verified, true);
    await stopped;
    assert.deepEqual(await frames(dc), [['main program', hello, 8]]);

    const scopes = await dc.scopesRequest({ frameId: 0 });
    assert.deepEqual(scopes.body.scopes.map((s) => s.name), ['Registers', 'Labels', 'Display']);
    const registers = await dc.variablesRequest({ variablesReference: scopes.body.scopes[0].variablesReference });
    const byName = Object.fromEntries(registers.body.variables.map((v) => [v.name, v.value]));
    assert.equal(byName.P, '0201');
    assert.equal(byName.A, '0203 (131)', 'the address of the text, HELLO');

    // Over the JMS: the subroutine prints the whole text before the step ends.
    const overStop = dc.waitForEvent('stopped');
    await dc.nextRequest({ threadId: 1 });
    assert.equal((await overStop).body.reason, 'step');
    assert.equal(dc.printed, 'HELLO\n');
    assert.deepEqual(await frames(dc), [['main program', hello, 9]]);

    // One instruction back: the subroutine's return, its caller's frame below.
    const backStop = dc.waitForEvent('stopped');
    await dc.stepBackRequest({ threadId: 1 });
    assert.equal((await backStop).body.reason, 'step');
    assert.deepEqual(await frames(dc), [
      ['PRSTR', prstr, 14],
      ['main program', hello, 8],
    ]);

    // Back to the last time the loop read a character: the text's closing 0.
    await dc.setBreakpointsRequest({ source: { path: prstr }, breakpoints: [{ line: 12 }] });
    const reverseStop = dc.assertStoppedLocation('breakpoint', { path: prstr, line: 12 });
    await dc.reverseContinueRequest({ threadId: 1 });
    await reverseStop;
    assert.equal(await evaluate(dc, '[PRSTR.P] - HELLO'), '0006 (6)');

    await dc.setBreakpointsRequest({ source: { path: prstr }, breakpoints: [] });
    await dc.setBreakpointsRequest({ source: { path: hello }, breakpoints: [] });
    const exited = dc.waitForEvent('exited');
    const terminated = dc.waitForEvent('terminated');
    await dc.continueRequest({ threadId: 1 });
    assert.equal((await exited).body.exitCode, 0);
    await terminated;
    assert.equal(dc.printed, 'HELLO\n', 'printed once: the replays print nothing');
  } finally {
    await dc.stop();
  }
});

test('a conditional breakpoint and a hit count stop at the third character', async () => {
  for (const bp of [{ condition: '[PRSTR.P] == HELLO+2' }, { hitCondition: '3' }]) {
    const dc = await client();
    try {
      const stopped = dc.assertStoppedLocation('breakpoint', { path: prstr, line: 12 });
      await launchWith(dc, { program: hello }, prstr, [{ line: 12, ...bp }]);
      await stopped;
      assert.equal(await evaluate(dc, '[PRSTR.P] - HELLO'), '0002 (2)', JSON.stringify(bp));
      assert.equal(dc.printed, 'HE');
    } finally {
      await dc.stop();
    }
  }
});

test('a data breakpoint stops after the write to its word', async () => {
  const dc = await client();
  try {
    const entry = dc.waitForEvent('stopped');
    await launchWith(dc, { program: hello, stopOnEntry: true }, hello, []);
    assert.equal((await entry).body.reason, 'entry');
    const info = await dc.dataBreakpointInfoRequest({ name: 'PRSTR.P' });
    assert.ok(info.body.accessTypes.includes('write'));
    const set = await dc.setDataBreakpointsRequest({
      breakpoints: [{ dataId: info.body.dataId, accessType: 'write' }],
    });
    assert.equal(set.body.breakpoints[0].verified, true);
    const watched = dc.assertStoppedLocation('data breakpoint', { path: prstr, line: 12 });
    await dc.continueRequest({ threadId: 1 });
    await watched;
    assert.equal(await evaluate(dc, '[PRSTR.P] - HELLO'), '0000 (0)');
  } finally {
    await dc.stop();
  }
});

test('a pause stops a long run; requests that need the machine standing are refused meanwhile', async () => {
  const dir = fs.mkdtempSync(path.join(scratch, 'dap-'));
  const loop = path.join(dir, 'loop.asm');
  fs.writeFileSync(loop, '        *0200\nLOOP:   ISZ COUNT\n        JMP LOOP\n        JMP LOOP\nCOUNT:  0\n');
  const dc = await client();
  try {
    await launchWith(dc, { program: loop }, loop, []);
    await assert.rejects(dc.stackTraceRequest({ threadId: 1 }), /running/);
    await assert.rejects(dc.customRequest('writeMemory', { memoryReference: '0', data: 'AQAAAA==' }), /running/);
    const threads = await dc.threadsRequest();
    assert.equal(threads.body.threads.length, 1);
    const paused = dc.waitForEvent('stopped');
    await dc.pauseRequest({ threadId: 1 });
    assert.equal((await paused).body.reason, 'pause');
    const [[, file, line]] = await frames(dc);
    assert.equal(file, loop);
    assert.ok(line >= 2 && line <= 4, `in the loop: line ${line}`);
    const memory = await dc.customRequest('readMemory', { memoryReference: '0', count: 4 });
    assert.equal(memory.body.data, 'AAAAAA==', 'nothing was written during the run');
  } finally {
    await dc.stop();
  }
});

test('text typed in the debug console reaches the keyboard; memory reads four bytes a word', async () => {
  const dc = await client();
  try {
    const entry = dc.waitForEvent('stopped');
    await launchWith(dc, { program: echo, stopOnEntry: true }, echo, []);
    await entry;
    const memory = await dc.customRequest('readMemory', { memoryReference: 'ENTER', count: 4 });
    assert.equal(Buffer.from(memory.body.data, 'base64').toString('hex'), '8d000000', '0215, lowest byte first');
    const exited = dc.waitForEvent('exited');
    await dc.continueRequest({ threadId: 1 });
    const typed = await dc.evaluateRequest({ expression: 'type hi', context: 'repl' });
    assert.match(typed.body.result, /typed 2/);
    assert.equal((await exited).body.exitCode, 0, 'Enter ends the program');
    assert.equal(dc.printed, 'HI\n');
  } finally {
    await dc.stop();
  }
});

test('bad launches are refused with their reason, and the adapter goes on', async () => {
  const dir = fs.mkdtempSync(path.join(scratch, 'dap-'));
  const broken = path.join(dir, 'broken.asm');
  fs.writeFileSync(broken, '        *0200\n        LDA NOWHERE\n');
  const missing = path.join(dir, 'missing.asm');
  for (const [program, reason] of [
    [missing, missing],
    [broken, `${broken}:2:`],
  ]) {
    const dc = await client();
    try {
      await dc.initializeRequest();
      await assert.rejects(dc.launchRequest({ program }), (e) => e.message.includes(reason));
      const threads = await dc.threadsRequest();
      assert.equal(threads.body.threads.length, 1);
      if (program === broken) assert.match(dc.errors, new RegExp(`${broken}:2:\\d+: error: `));
    } finally {
      await dc.stop();
    }
  }
});
