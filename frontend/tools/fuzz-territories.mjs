// Fuzzes the territories document as the page reads and shows it: documents
// grown from the seeds by random edits go through readTerritoriesDocument and
// territoriesFor with random realm ids and domains.
//   node tools/fuzz-territories.mjs [FINDINGS_DIR] SEED_DIR...
// ZV_FUZZ_SECONDS (15) and ZV_FUZZ_RUNS (no bound) end the run, ZV_FUZZ_SEED
// picks the edits. An input that breaks a rule is written to FINDINGS_DIR
// (or printed) and the run exits 1.
import { mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { isDeepStrictEqual } from 'node:util';
import { build } from 'rolldown';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const seconds = Number(process.env.ZV_FUZZ_SECONDS ?? 15);
const maxRuns = Number(process.env.ZV_FUZZ_RUNS ?? Infinity);
let state = Number(process.env.ZV_FUZZ_SEED ?? 1) >>> 0 || 1;

// The page's own module, bundled to plain JavaScript so Node can load it.
const scratch = await mkdtemp(join(tmpdir(), 'zv-fuzz-territories-'));
await build({
  input: join(root, 'src/map/territories.ts'),
  output: { file: join(scratch, 'territories.mjs'), format: 'esm' },
  logLevel: 'silent',
});
const { readTerritoriesDocument, territoriesFor } = await import(pathToFileURL(join(scratch, 'territories.mjs')).href);
await rm(scratch, { recursive: true });

const dirs = process.argv.slice(2);
const findings = dirs.length > 1 ? dirs.shift() : null;
const seeds = dirs.flatMap((dir) =>
  readdirSync(dir)
    .map((name) => join(dir, name))
    .filter((path) => statSync(path).isFile())
    .map((path) => readFileSync(path, 'utf8')),
);
if (seeds.length === 0) seeds.push('{}');
console.warn = () => {}; // unresolvable addresses are expected here

// xorshift32: the same seed gives the same run.
const random = () => {
  state ^= state << 13;
  state ^= state >>> 17;
  state ^= state << 5;
  return (state >>> 0) / 2 ** 32;
};
const below = (n) => Math.floor(random() * n);
const pick = (list) => list[below(list.length)];

// Names an object's own code may treat specially.
const NAMES = ['id', 'name', 'clan', 'color', 'logo', 'top_pct', 'left_pct', 'size', 'map_image', 'realms',
  'default_territories', '__proto__', 'constructor', 'toString', 'hasOwnProperty', 'length', 'valueOf', ''];
const TEXTS = ['', ' ', 'docks', 'mill', '/logos/x.png', 'http://127.0.0.1:1/x', 'data:,', '//h/x', 'http://[bad',
  '%', '\u0000', '\ud800', 'javascript:alert(1)', 'a'.repeat(300)];
const NUMBERS = [0, -0, 1, -1, 0.5, 1e308, -1e308, 2 ** 53, 1e-320];
const DOMAINS = ['', ' ', 'http://127.0.0.1:8391', '127.0.0.1:8391', 'http://[bad', 'https://127.0.0.1/a/b/', '%%', '\u0000'];

function randomValue(depth) {
  switch (below(depth > 3 ? 5 : 7)) {
    case 0: return null;
    case 1: return random() < 0.5;
    case 2: return pick(NUMBERS);
    case 3: return pick(TEXTS);
    case 4: return pick(NAMES);
    case 5: return Array.from({ length: below(4) }, () => randomValue(depth + 1));
    default: return Object.fromEntries(Array.from({ length: below(4) }, () => [pick(NAMES), randomValue(depth + 1)]));
  }
}

// One random edit somewhere in the value; returns the edited value.
function edit(value, depth = 0) {
  if (Array.isArray(value) && value.length > 0 && random() < 0.7) {
    const i = below(value.length);
    if (random() < 0.2) value.splice(i, 0, structuredClone(value[i]));
    else if (random() < 0.1) value.splice(i, 1);
    else value[i] = edit(value[i], depth + 1);
    return value;
  }
  if (value && typeof value === 'object' && !Array.isArray(value) && random() < 0.8) {
    const keys = Object.keys(value);
    if (keys.length > 0 && random() < 0.7) {
      const key = pick(keys);
      if (random() < 0.1) delete value[key];
      else value[key] = edit(value[key], depth + 1);
    } else {
      // Set as an own member, as JSON.parse makes them, whatever the name.
      Object.defineProperty(value, pick(NAMES), { value: randomValue(depth), enumerable: true, writable: true, configurable: true });
    }
    return value;
  }
  return randomValue(depth);
}

// The document text: mostly edited JSON values, some byte-level edits of the text.
function nextInput() {
  const text = pick(seeds);
  if (random() < 0.1) {
    const chars = [...text];
    for (let n = 1 + below(4); n > 0; n--) chars.splice(below(chars.length + 1), below(2), String.fromCharCode(below(128)));
    return chars.join('');
  }
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    value = {};
  }
  for (let n = 1 + below(6); n > 0; n--) value = edit(value);
  return JSON.stringify(value) ?? 'null';
}

function check(text, realmId, base) {
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    return;
  }
  let document;
  try {
    document = readTerritoriesDocument(value);
  } catch (error) {
    if (error instanceof TypeError) return; // the wrong shape, named
    throw error;
  }

  // Every realm the document names with a list is kept as its own member.
  const named = value.realms ? Object.keys(value.realms).filter((id) => value.realms[id] != null) : [];
  const kept = document.realms ? Object.keys(document.realms) : [];
  if (!isDeepStrictEqual(kept, named)) throw new Error(`realms ${JSON.stringify(named)} read as ${JSON.stringify(kept)}`);
  // What was read reads the same again.
  const again = readTerritoriesDocument(JSON.parse(JSON.stringify(document)));
  if (JSON.stringify(again) !== JSON.stringify(document)) throw new Error('the document reads differently a second time');

  const shown = territoriesFor(document, realmId, base);
  if (typeof shown.mapImage !== 'string') throw new Error('the map picture is not an address');
  const defaults = document.default_territories ?? [];
  const overrides = Object.hasOwn(document.realms ?? {}, realmId) ? document.realms[realmId] : [];
  if (shown.territories.length !== defaults.length) throw new Error('territories added or dropped');
  shown.territories.forEach((territory, i) => {
    const expected = { ...defaults[i], ...overrides.find((o) => o.id === defaults[i].id) };
    if (territory.id !== defaults[i].id || typeof territory.logo !== 'string') throw new Error(`territory ${i} changed`);
    for (const key of ['name', 'clan', 'color', 'top_pct', 'left_pct', 'size']) {
      if (!Object.is(territory[key], expected[key])) throw new Error(`territory ${i}'s ${key} is not its own`);
    }
  });
}

const realmIds = (text) => {
  try {
    return Object.keys(JSON.parse(text)?.realms ?? {});
  } catch {
    return [];
  }
};

const start = Date.now();
let runs = 0;
for (; runs < maxRuns && Date.now() - start < seconds * 1000; runs++) {
  const text = nextInput();
  const realmId = random() < 0.5 ? pick([...realmIds(text), 'alpha']) : pick([...NAMES, ...TEXTS]);
  const base = pick(DOMAINS);
  try {
    check(text, realmId, base);
  } catch (error) {
    const report = JSON.stringify({ document: text, realm: realmId, domain: base });
    console.error(`fuzz-territories: ${error?.stack ?? error}\ninput: ${report}`);
    if (findings) {
      mkdirSync(findings, { recursive: true });
      writeFileSync(join(findings, `territories-crash-${runs}.json`), report);
    }
    process.exit(1);
  }
}
const elapsed = (Date.now() - start) / 1000;
console.log(`fuzz-territories: ${runs} inputs in ${elapsed.toFixed(0)} s, ${Math.round(runs / elapsed)}/s, 0 faults`);
