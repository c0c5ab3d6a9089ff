import { existsSync, readFileSync } from 'node:fs';
import { mkdir } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { NewsItem, PatchProgress, Realm } from '../src/bridge/types';
import {
  installShellInPage,
  launcherAnswers,
  pageShellAnswers,
  progressEvent as progress,
  realm,
  remoteConfig,
  storedSettings,
  type ShellProbe,
} from '../src/test/fixtures';
import { serveDirectory, type StaticServer } from './staticServer';

const here = dirname(fileURLToPath(import.meta.url));
const dist = join(here, '..', 'dist');
const shotDir = process.env.ZV_SCREENSHOT_DIR || join(here, '..', 'screenshots');
const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

// Without the background-networking switches Chromium keeps dialling out,
// which on a closed network only fills the logs with refused connections.
const chromiumArgs = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

const SIZES = [
  { width: 1024, height: 720 },
  { width: 960, height: 640 },
];

let server: StaticServer;
let community: StaticServer;
let browser: Browser;
let contexts: BrowserContext[] = [];

function launcherShell() {
  const realms = [
    realm('alpha', { name: 'Kind Server', host: 'play.example.net', description: 'The main realm' }),
    realm('custom-10-0-0-5-7777', { name: 'Home', host: '10.0.0.5', port: 7777, region: '--', is_custom: true }),
  ];
  const news: NewsItem[] = [
    { id: '1', title: 'Double XP weekend', category: 'Weekend PROMO', date: 'May 2', summary: 'All weekend long on every realm.', action_url: 'https://example.net/xp' },
    { id: '2', title: 'Patch 7 notes', category: 'Update', date: 'May 1', summary: 'Fixes for the rail yard and the docks.' },
  ];
  return pageShellAnswers({
    ...launcherAnswers,
    GetSettings: storedSettings({ config_domain: community.url.replace(/\/$/, ''), custom_realms: [realms[1]] }),
    FetchConfig: remoteConfig(realms, { news }),
    CheckGameVersion: { installed_version: '6', expected_version: '7', match: false, message: 'Installed client build 6 does not match 7.' },
    GetRealmsPings: { alpha: 45, 'custom-10-0-0-5-7777': -1 },
  });
}

beforeAll(async () => {
  if (!existsSync(join(dist, 'index.html'))) {
    throw new Error(`no built page in ${dist}: run "npm run build" first`);
  }
  server = await serveDirectory(dist);
  // The community's server also holds the default map picture, as the page's own files do.
  community = await serveDirectory(join(here, 'fixtures', 'community'), dist);
  // Playwright gives every launch a fresh temporary profile and removes it on close.
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: chromiumArgs });
  await mkdir(shotDir, { recursive: true });
});

afterEach(async () => {
  await Promise.all(contexts.map((context) => context.close()));
  contexts = [];
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
  await community?.close();
});

// Answers a browser reports as failures although nothing is wrong: the page's
// files hold no local territories document, and one fixture logo is missing
// on purpose; a browser also asks for /favicon.ico on its own.
const expectedMisses = ['/favicon.ico', '/territories.json', '/logos/missing.svg'];
const expected = (url: string) => expectedMisses.some((miss) => url.endsWith(miss));

interface OpenOptions {
  shell?: [string, unknown][];
  byScript?: boolean;
  size?: { width: number; height: number };
  reducedMotion?: boolean;
}

/**
 * Opens the built page in a fresh context, optionally behind the stand-in shell,
 * and collects every console error, uncaught error and failed request. With
 * `byScript` the page is opened by another page's `window.open`, the one kind
 * of window a browser lets a script close.
 */
async function openPage({ shell, byScript = false, size = SIZES[0], reducedMotion = false }: OpenOptions = {}) {
  const context = await browser.newContext({ viewport: size, reducedMotion: reducedMotion ? 'reduce' : 'no-preference' });
  contexts.push(context);
  const problems: string[] = [];
  const requests: string[] = [];
  context.on('request', (request) => requests.push(request.url()));
  context.on('console', (message) => {
    const where = message.location().url;
    if (message.type() === 'error' && !expected(where)) problems.push(`console: ${message.text()} (${where})`);
  });
  context.on('weberror', (error) => problems.push(`page error: ${error.error().message}`));
  context.on('requestfailed', (request) => {
    if (!expected(request.url())) problems.push(`request failed: ${request.url()}`);
  });
  // A plain browser reads the map from the default domain, which nobody serves here.
  await context.route('http://127.0.0.1:8088/**', (route) => route.fulfill({ status: 404 }));
  if (shell) await context.addInitScript(installShellInPage, shell);

  let page: Page;
  if (byScript) {
    const opener = await context.newPage();
    [page] = await Promise.all([
      context.waitForEvent('page'),
      opener.evaluate((url) => void window.open(url), server.url),
    ]);
    await page.waitForLoadState();
  } else {
    page = await context.newPage();
    await page.goto(server.url);
  }
  return { page, problems, requests };
}

const text = (page: Page, testId: string) => page.getByTestId(testId).textContent();
const probe = (page: Page) => page.evaluate(() => (window as unknown as { __shell: ShellProbe }).__shell.calls);
const callNames = async (page: Page) => (await probe(page)).map((call) => call.name);
const emit = (page: Page, event: string, payload: unknown) =>
  page.evaluate(
    ([name, body]) => (window as unknown as { __shell: ShellProbe }).__shell.emit(name as string, body),
    [event, payload] as const,
  );

async function openLauncher(options: Omit<OpenOptions, 'shell'> = {}) {
  const opened = await openPage({ ...options, shell: launcherShell() });
  // The map waits for the settings before it asks; a busy machine can take a while.
  await expect.poll(() => opened.page.getByTestId('map-marker').count(), { timeout: 15_000 }).toBe(3);
  await expect.poll(() => text(opened.page, 'ping-badge'), { timeout: 15_000 }).toBe('45 ms');
  return opened;
}

/** Runs axe-core on the page as it is and gives the serious and critical findings. */
async function seriousFindings(page: Page) {
  await page.evaluate(axeSource);
  return page.evaluate(async () => {
    const axe = (window as unknown as { axe: { run: (c?: unknown) => Promise<{ violations: { id: string; impact: string; nodes: { target: string[] }[] }[] }> } }).axe;
    const { violations } = await axe.run();
    return violations
      .filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  });
}

/** Texts that do not fit their box and boxes that overlap in the header and footer. */
async function layoutFaults(page: Page) {
  return page.evaluate(async () => {
    // Measured in a fallback font, a heading still waiting for its own face can overflow.
    await document.fonts.ready;
    const faults: string[] = [];
    const clipped = document.querySelectorAll(
      'button, h1, h2, label, .version-tag, .tactical-map-realm-label, .realm-strip-meta div, .field-hint, .notice p, .progress-message',
    );
    for (const element of clipped) {
      const box = element as HTMLElement;
      if (box.offsetParent === null) continue;
      // Tall fonts reach past their line box without losing ink; only a box that clips counts then.
      const clipsHeight = getComputedStyle(box).overflowY !== 'visible';
      if (box.scrollWidth > box.clientWidth + 1 || (clipsHeight && box.scrollHeight > box.clientHeight + 1)) {
        faults.push(`cut off: ${box.className || box.tagName} "${box.textContent}"`);
      }
    }
    const pairs: [string, string][] = [
      ['.brand-title', '.header-right'],
      ['.footer-nav', '.btn-play'],
      ['.tactical-map-title-group', '.tactical-map-actions'],
      ['.realm-strip-main', '.realm-strip-meta'],
    ];
    for (const [a, b] of pairs) {
      const first = document.querySelector(a)?.getBoundingClientRect();
      const second = document.querySelector(b)?.getBoundingClientRect();
      if (first && second && first.right > second.left && first.bottom > second.top && second.bottom > first.top) {
        faults.push(`overlap: ${a} and ${b}`);
      }
    }
    return faults;
  });
}

describe('the built page in a plain browser', () => {
  // A browser lets a script close only a window that a script opened, and
  // refuses the rest with a warning; either way nothing goes wrong.
  it.each([
    { openedBy: 'a script', byScript: true, closes: true },
    { openedBy: 'the user', byScript: false, closes: false },
  ])('opened by $openedBy: sample data, demo launch, window buttons fall back', async ({ byScript, closes }) => {
    const { page, problems } = await openPage({ byScript });

    await expect.poll(() => page.getByText('[Mock Info] This is hardcoded news').count()).toBe(1);
    expect(await text(page, 'launcher-version')).toBe('not provided');
    expect(await page.locator('.version-tag').textContent()).toBe('not provided');
    await expect.poll(() => text(page, 'ping-badge')).toBe('24 ms');
    expect(await page.locator('.realm-strip-name').textContent()).toBe('Mock [EU]');
    expect(await page.evaluate(() => 'zv' in window)).toBe(false);

    const alerts: string[] = [];
    page.once('dialog', (dialog) => {
      alerts.push(dialog.message());
      void dialog.dismiss();
    });
    await page.getByRole('button', { name: 'PLAY' }).click();
    await expect.poll(() => alerts).toEqual(['[Demo] Launching Zentrovane client connecting to realm: realm-mock']);

    // Minimise has nowhere to go without a shell; close falls back to closing the browser window.
    await page.getByTestId('window-minimize').click();
    const settled = closes
      ? page.waitForEvent('close')
      : page.waitForEvent('console', (message) => message.text().startsWith('Scripts may close only'));
    await page.getByTestId('window-close').click();
    await settled;
    expect(page.isClosed()).toBe(closes);

    expect(problems).toEqual([]);
  });
});

describe('the built page behind the shell', () => {
  it('shows the launcher, the map from the community server and follows patch events', async () => {
    const { page, problems, requests } = await openLauncher();

    expect(await page.locator('.version-tag').textContent()).toBe('Version 0.1.11');
    expect(await page.getByLabel('SERVER', { exact: true }).inputValue()).toBe('alpha');
    expect(await page.locator('#realm-select option').allTextContents()).toEqual([
      'Kind Server (EU) 45ms',
      '[--] Home (--) | Off',
    ]);
    // The realm's own owners: the override for "alpha" gives the mill to another clan.
    await page.getByRole('img', { name: 'Old Mill, property of Night Owls' }).hover();
    expect(await page.locator('.map-tooltip').textContent()).toBe('Old Millproperty of Night Owls');
    const logo = page.getByRole('img', { name: 'Rail Yard, property of Nobody' }).locator('img');
    await expect.poll(() => logo.evaluate((img) => (img as HTMLImageElement).style.visibility)).toBe('hidden');

    const events: [PatchProgress, string, string][] = [
      [progress('checking', 'Verifying local game files...', 10), '', '10'],
      [progress('patching', 'Downloading data/realm.pak', 41.6, 2.345), '2.3 MB/s - 42%', '41.6'],
      [progress('error', 'Failed to fetch manifest', 0), '', '100'],
    ];
    for (const [event, detail, width] of events) {
      expect(await emit(page, 'patch_progress', event)).toBe(1);
      await expect.poll(() => text(page, 'patch-message')).toBe(event.message);
      expect(await text(page, 'patch-status')).toBe(event.status);
      expect(await text(page, 'patch-detail')).toBe(detail);
      expect(await page.getByTestId('patch-progress').getAttribute('data-progress')).toBe(width);
      expect(await page.getByRole('button', { name: /PLAY|PATCHING/ }).isDisabled()).toBe(event.status === 'patching');
    }

    // A forwarded link opens the realm dialog over everything, already filled; at the
    // address of a custom realm, the submit updates that one.
    const link: Realm = { id: '', name: 'Friends', host: '10.0.0.5', port: 7777, status: 'online', region: 'Custom' };
    expect(await emit(page, 'deeplink:received', link)).toBe(1);
    const dialog = page.getByRole('dialog', { name: 'Confirm Custom Realm' });
    await expect.poll(() => dialog.count()).toBe(1);
    expect(await dialog.getByTestId('duplicate-notice').textContent()).toBe(
      'Matches existing server "Home". Submitting will update its settings.',
    );
    await dialog.getByRole('button', { name: 'Update & Select Server' }).click();
    await expect.poll(() => dialog.count()).toBe(0);
    const added = (await probe(page)).find((call) => call.name === 'AddCustomRealm');
    expect(added?.args[0]).toMatchObject({ id: 'custom-10-0-0-5-7777', name: 'Friends', region: 'Custom', is_custom: true });

    // Nothing leaves for places other than the page and the stored configuration domain;
    // the map waits for the settings rather than read the built-in domain.
    const origins = new Set(requests.map((url) => new URL(url).origin));
    expect([...origins].sort()).toEqual([new URL(server.url).origin, new URL(community.url).origin].sort());
    expect(problems).toEqual([]);
  });

  it('is walked through with the keyboard alone', async () => {
    const { page, problems } = await openLauncher();
    const focused = () =>
      page.evaluate(() => {
        const element = document.activeElement as HTMLElement;
        return element.getAttribute('aria-label') || element.id || element.textContent?.trim() || element.tagName;
      });

    const order: string[] = [];
    for (let i = 0; i < 11; i++) {
      await page.keyboard.press('Tab');
      order.push(await focused());
    }
    expect(order).toEqual([
      expect.stringMatching(/^Refresh Config & Realms/),
      'Minimize',
      'Close',
      expect.stringMatching(/^Double XP weekend/),
      'realm-select',
      'Add Custom Realm Server',
      'Docks, property of Harbor Rats',
      'Old Mill, property of Night Owls',
      'Rail Yard, property of Nobody',
      'DISCORD',
      'OPTIONS',
    ]);
    // The focus ring is drawn.
    expect(await page.evaluate(() => getComputedStyle(document.activeElement!).outlineStyle)).toBe('solid');

    await page.keyboard.press('Enter');
    const settings = page.getByRole('dialog', { name: 'Launcher & Game Settings' });
    await expect.poll(() => settings.count()).toBe(1);
    expect(await focused()).toBe('config-domain');
    await page.keyboard.press('Escape');
    await expect.poll(() => settings.count()).toBe(0);
    expect(await focused()).toBe('OPTIONS');

    // The news card with a link opens it with Enter.
    await page.getByRole('button', { name: /^Double XP weekend/ }).focus();
    await page.keyboard.press('Enter');

    await page.getByRole('button', { name: 'Add Custom Realm Server' }).focus();
    await page.keyboard.press('Enter');
    expect(await focused()).toBe('realm-name');
    await page.keyboard.type('Lan Party');
    await page.keyboard.press('Tab');
    await page.keyboard.type('192.168.1.20');
    await page.keyboard.press('Enter');
    await expect.poll(() => page.getByRole('dialog').count()).toBe(0);

    expect(await callNames(page)).toEqual(expect.arrayContaining(['OpenExternalURL', 'AddCustomRealm']));
    const added = (await probe(page)).find((call) => call.name === 'AddCustomRealm');
    expect(added?.args[0]).toMatchObject({ id: 'custom-192-168-1-20-28000', name: 'Lan Party' });
    expect(problems).toEqual([]);
  });

  it('has no serious accessibility findings on the main window and both dialogs', async () => {
    const { page } = await openLauncher();
    expect(await seriousFindings(page)).toEqual([]);
    await page.getByRole('button', { name: 'OPTIONS' }).click();
    await expect.poll(() => page.getByTestId('version-box').count()).toBe(1);
    expect(await seriousFindings(page)).toEqual([]);
    await page.keyboard.press('Escape');
    await page.getByRole('button', { name: 'Add Custom Realm Server' }).click();
    expect(await seriousFindings(page)).toEqual([]);
  });

  it('stops its animations for players who ask for reduced motion', async () => {
    const { page } = await openLauncher({ reducedMotion: true });
    await page.getByRole('button', { name: /Refresh Config & Realms/ }).click();
    const duration = await page.locator('.spin-anim').first().evaluate((icon) => getComputedStyle(icon).animationDuration);
    expect(parseFloat(duration)).toBeLessThan(0.001);
  });

  it.each(SIZES)('fits its layout at $width×$height (screenshots)', async (size) => {
    const { page, problems } = await openLauncher({ size });
    const name = `${size.width}x${size.height}`;
    expect(await layoutFaults(page)).toEqual([]);
    await page.screenshot({ path: join(shotDir, `main-${name}.png`) });

    await emit(page, 'patch_progress', progress('error', 'Failed to fetch game manifest: HTTP 503', 0));
    await expect.poll(() => text(page, 'patch-message')).toContain('503');
    await page.screenshot({ path: join(shotDir, `main-error-${name}.png`) });
    // A long failure is read whole, not cut at the panel's edge.
    const failure =
      'Failed to download binaries/zvrender.dll: transfer closed with 421337 bytes remaining to read ' +
      'from http://127.0.0.1:8088/files/client/binaries/zvrender.dll (after 3 attempts)';
    await emit(page, 'patch_progress', progress('error', failure, 0));
    await expect.poll(() => text(page, 'patch-message')).toBe(failure);
    expect(await layoutFaults(page)).toEqual([]);
    await page.screenshot({ path: join(shotDir, `main-long-error-${name}.png`) });

    await page.getByRole('button', { name: 'OPTIONS' }).click();
    await expect.poll(() => page.getByTestId('version-box').count()).toBe(1);
    expect(await layoutFaults(page)).toEqual([]);
    await page.screenshot({ path: join(shotDir, `settings-${name}.png`) });
    await page.keyboard.press('Escape');

    await emit(page, 'deeplink:received', { id: '', name: 'Friends', host: '10.0.0.5', port: 7777, status: 'online', region: 'Custom' });
    await expect.poll(() => page.getByTestId('duplicate-notice').count()).toBe(1);
    expect(await layoutFaults(page)).toEqual([]);
    await page.screenshot({ path: join(shotDir, `realm-${name}.png`) });
    expect(problems).toEqual([]);
  });
});
