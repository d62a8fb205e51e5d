// Starts the real Orvane executable for one test file: its own app-data, temporary and home
// folders, no display (so it serves headless), on its fixed port.
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

export const HOST = '127.0.0.1';
export const PORT = 8010;
export const ORIGIN = `http://${HOST}:${PORT}`;
const START_TIMEOUT_MS = 30_000;
const PORT_WAIT_MS = 240_000;

// The test's own connections: idle ones close after two seconds, before the server drops them,
// and all close before the server stops, so that closed connections linger on the test's
// side and not on the port the next run needs.
const agent = new http.Agent({ keepAlive: true, timeout: 2000 });

// A kept-alive connection can be dropped by the server as idle while this process was busy
// with synchronous work (making a shoot) and so could not close it first; the request then
// fails before any answer. Browsers send such a request again; Node leaves that to its
// caller, so it is done here, once.
function request(method, path, body, again = true) {
  return new Promise((resolve, reject) => {
    const text = body === undefined ? undefined : JSON.stringify(body);
    const headers = text === undefined ? {} : { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(text) };
    const req = http.request({ host: HOST, port: PORT, method, path, agent, headers }, (res) => {
      let data = '';
      res.setEncoding('utf8');
      res.on('data', (chunk) => (data += chunk));
      res.on('end', () => resolve({ status: res.statusCode, body: data ? JSON.parse(data) : undefined }));
    });
    req.on('error', (error) => {
      if (again && req.reusedSocket && error.code === 'ECONNRESET') resolve(request(method, path, body, false));
      else reject(error);
    });
    req.end(text);
  });
}

function portFree() {
  return new Promise((resolve) => {
    const probe = net.createServer();
    probe.once('error', () => resolve(false));
    probe.listen(PORT, HOST, () => probe.close(() => resolve(true)));
  });
}

// A server that stopped a moment ago can hold the port for a while.
async function waitForPort() {
  const deadline = Date.now() + PORT_WAIT_MS;
  while (!(await portFree())) {
    if (Date.now() > deadline) throw new Error(`port ${PORT} stayed busy for ${PORT_WAIT_MS} ms`);
    await new Promise((resolve) => setTimeout(resolve, 500));
  }
}

function buildDir() {
  const dir = process.env.ORVANE_BUILD_DIR;
  if (!dir) throw new Error('ORVANE_BUILD_DIR must name the build folder that holds the orvane executable');
  return resolve(dir);  // the server runs in a folder of its own
}

async function answering() {
  try {
    return (await request('GET', '/api/settings')).status === 200;
  } catch {
    return false;
  }
}

const START_ATTEMPTS = 3;

// A server killed by a signal leaves a core file in its folder (core dumps are switched on
// for it alone); the stack of the thread that faulted is printed from it where gdb is at
// hand, as the one trace of a fault that happens once in many runs.
function faultStack(dir, signal) {
  if (!['SIGSEGV', 'SIGABRT', 'SIGBUS', 'SIGILL', 'SIGFPE'].includes(signal)) return '';
  const core = readdirSync(dir).find((name) => name.startsWith('core'));
  if (!core) return '(no core file was written)';
  try {
    const report = execFileSync('gdb', ['-batch', '-nx', '-ex', 'bt 60', join(buildDir(), 'orvane'), join(dir, core)], {
      encoding: 'utf8',
      timeout: 120_000,
      stdio: ['ignore', 'pipe', 'ignore'],
    });
    return report
      .split('\n')
      .filter((line) => /^(#\d|Program terminated)/.test(line))
      .join('\n');
  } catch (error) {
    return `(no stack: ${error.message})`;
  }
}

function spawnOrvane(env, dir) {
  const program = join(buildDir(), 'orvane');
  const child = spawn('/bin/sh', ['-c', 'ulimit -c unlimited 2>/dev/null; exec "$0"', program], {
    env,
    cwd: dir,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const run = { child, output: '' };
  child.stdout.on('data', (chunk) => (run.output += chunk));
  child.stderr.on('data', (chunk) => (run.output += chunk));
  run.exited = new Promise((resolve) => child.once('exit', resolve));
  // Whatever ends this test process ends its server too.
  process.once('exit', () => child.kill('SIGKILL'));
  // A server that ends by itself makes every later step fail; its own words say why.
  child.once('exit', (code, signal) => {
    if (run.stopping) return;
    console.error(`orvane ended by itself (${code ?? signal}):\n${run.output}\n${faultStack(dir, signal)}`);
  });
  return run;
}

async function stopRun(run) {
  if (run.child.exitCode !== null || run.child.signalCode !== null) return;
  run.stopping = true;
  run.child.kill('SIGTERM');
  const timer = setTimeout(() => run.child.kill('SIGKILL'), 5000);
  await run.exited;
  clearTimeout(timer);
}

// Waits until this run answers; false when another process took the port first.
async function started(run) {
  const deadline = Date.now() + START_TIMEOUT_MS;
  for (;;) {
    if (/could not bind/i.test(run.output)) return false;
    if (await answering()) return true;
    if (run.child.exitCode !== null) throw new Error(`orvane exited at start (${run.child.exitCode}):\n${run.output}`);
    if (Date.now() > deadline) throw new Error(`orvane did not answer within ${START_TIMEOUT_MS} ms:\n${run.output}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

async function startedRun(env, dir) {
  for (let attempt = 1; ; attempt++) {
    await waitForPort();
    const run = spawnOrvane(env, dir);
    if (await started(run)) return run;
    await stopRun(run);
    if (attempt === START_ATTEMPTS) throw new Error(`port ${PORT} was taken by another process at every start`);
  }
}

export async function startOrvane() {
  const root = mkdtempSync(join(tmpdir(), 'orvane-e2e-'));
  const dirs = { root, appdata: join(root, 'appdata'), tmp: join(root, 'tmp'), home: join(root, 'home') };
  for (const dir of [dirs.appdata, dirs.tmp, dirs.home]) mkdirSync(dir, { recursive: true });
  const env = { ...process.env, LOCALAPPDATA: dirs.appdata, TMPDIR: dirs.tmp, HOME: dirs.home };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;

  let run = await startedRun(env, dirs.tmp);

  return {
    ...dirs,
    output: () => run.output,
    // Kills the server at once, as a crash or a pulled plug would, and starts it again on
    // the same folders.
    async killAndRestart() {
      run.stopping = true;
      run.child.kill('SIGKILL');
      await run.exited;
      run = await startedRun(env, dirs.tmp);
    },
    async stop() {
      agent.destroy();
      await stopRun(run);
      rmSync(root, { recursive: true, force: true });
    },
  };
}

// Plain calls to the API, for arranging a test and for checking what reached the disk.
export const api = {
  get: (path, query = {}) => request('GET', `${path}?${new URLSearchParams(query)}`),
  send: (method, path, body) => request(method, path, body ?? {}),
};
