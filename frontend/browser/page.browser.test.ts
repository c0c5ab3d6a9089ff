import { existsSync } from 'node:fs';
import { mkdir } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { PatchProgress, UserSettings } from '../src/bridge/types';
import { installShell, type ShellAnswers, type ShellProbe } from './shell';
import { serveDirectory, type StaticServer } from './staticServer';

const dist = join(dirname(fileURLToPath(import.meta.url)), '..', 'dist');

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

const settings: UserSettings = {
  config_domain: 'http://127.0.0.1:8080',
  game_directory: 'C:\\Games\\Zentrovane',
  selected_realm: '',
  windowed: true,
  resolution_x: 1280,
  resolution_y: 720,
  language: 'EN',
};

const progress = (status: string, message: string, percent: number): PatchProgress => ({
  status,
  message,
  current_file: '',
  files_completed: 0,
  total_files: 0,
  bytes_downloaded: 0,
  total_bytes: 0,
  progress: percent,
  speed_mbs: 0,
});

let server: StaticServer;
let browser: Browser;
let contexts: BrowserContext[] = [];

beforeAll(async () => {
  if (!existsSync(join(dist, 'index.html'))) {
    throw new Error(`no built page in ${dist}: run "npm run build" first`);
  }
  server = await serveDirectory(dist);
  // Playwright gives every launch a fresh temporary profile and removes it on close.
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: chromiumArgs });
});

afterEach(async () => {
  await Promise.all(contexts.map((context) => context.close()));
  contexts = [];
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

/**
 * Opens the built page in a fresh context, optionally behind the stand-in shell,
 * and collects every console error, uncaught error and failed request. With
 * `byScript` the page is opened by another page's `window.open`, the one kind
 * of window a browser lets a script close.
 */
async function openPage({ shell, byScript = false }: { shell?: ShellAnswers; byScript?: boolean } = {}) {
  const context = await browser.newContext({ viewport: { width: 1000, height: 640 } });
  contexts.push(context);
  const problems: string[] = [];
  context.on('console', (message) => {
    // The page names no icon, so a browser asks for /favicon.ico on its own
    // and logs the 404; the launcher's shell never asks.
    const where = message.location().url;
    if (message.type() === 'error' && !where.endsWith('/favicon.ico')) {
      problems.push(`console: ${message.text()} (${where})`);
    }
  });
  context.on('weberror', (error) => problems.push(`page error: ${error.error().message}`));
  context.on('requestfailed', (request) => problems.push(`request failed: ${request.url()}`));
  if (shell) await context.addInitScript(installShell, shell);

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
  return { page, problems };
}

const text = (page: Page, testId: string) => page.getByTestId(testId).textContent();
const shellCalls = (page: Page) => page.evaluate(() => (window as unknown as { __shell: ShellProbe }).__shell.calls);

describe('the built page in Chromium', () => {
  // A browser lets a script close only a window that a script opened, and
  // refuses the rest with a warning; either way nothing goes wrong.
  it.each([
    { openedBy: 'a script', byScript: true, closes: true },
    { openedBy: 'the user', byScript: false, closes: false },
  ])('runs in a plain browser opened by $openedBy: no version, no settings, window buttons fall back', async ({ byScript, closes }) => {
    const { page, problems } = await openPage({ byScript });

    await expect.poll(() => page.getByText('[Mock Info] This is hardcoded news').count()).toBe(1);
    expect(await text(page, 'launcher-version')).toBe('not provided');
    expect(await page.locator('.version-tag').textContent()).toBe('not provided');
    expect(await text(page, 'settings-config-domain')).toBe('http://127.0.0.1:8088');
    expect(await page.evaluate(() => 'zv' in window)).toBe(false);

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

  it('behind the shell: shows its version and settings, follows patch events, and drives the window', async () => {
    const { page, problems } = await openPage({ shell: { version: '0.1.11', settings } });

    await expect.poll(() => text(page, 'launcher-version')).toBe('0.1.11');
    expect(await page.locator('.version-tag').textContent()).toBe('Version 0.1.11');
    await expect.poll(() => text(page, 'settings-config-domain')).toBe('http://127.0.0.1:8080');

    // Each event replaces the last one whole, the error included.
    const events: [PatchProgress, string][] = [
      [progress('checking', 'Verifying files...', 10), '10'],
      [progress('patching', 'Downloading data/realm.pak', 55.5), '55.5'],
      [progress('error', 'Failed to fetch manifest', 0), '100'],
    ];
    for (const [event, shownProgress] of events) {
      const listeners = await page.evaluate(
        (payload) => (window as unknown as { __shell: ShellProbe }).__shell.emit('patch_progress', payload),
        event,
      );
      expect(listeners).toBe(1);
      await expect.poll(() => text(page, 'patch-message')).toBe(event.message);
      expect(await text(page, 'patch-status')).toBe(event.status);
      expect(await page.getByTestId('patch-progress').getAttribute('data-progress')).toBe(shownProgress);
    }
    expect(await page.getByTestId('patch-progress').getAttribute('class')).toContain('error');

    const shotDir = process.env.ZV_SCREENSHOT_DIR;
    if (shotDir) {
      await mkdir(shotDir, { recursive: true });
      await page.screenshot({ path: join(shotDir, 'page-behind-shell.png') });
    }

    // The bound methods win over the runtime's own window calls.
    await page.getByTestId('window-minimize').click();
    await page.getByTestId('window-close').click();
    await expect
      .poll(async () => (await shellCalls(page)).map((call) => call.name).filter((name) => !name.startsWith('Get')))
      .toEqual(['MinimizeWindow', 'CloseWindow']);
    expect(page.isClosed()).toBe(false);

    expect(problems).toEqual([]);
  });
});
