// Renders the page's pictures from their SVG drawings in pictures/ to the
// PNGs in public/ with Debian's Chromium. Run after changing a drawing:
//   node tools/render-pictures.mjs
import { readFile } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const pictures = [{ drawing: 'pictures/map3.svg', output: 'public/map3.png', width: 390, height: 480 }];

const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });
try {
  for (const { drawing, output, width, height } of pictures) {
    const page = await browser.newPage({ viewport: { width, height } });
    const svg = await readFile(join(root, drawing), 'utf8');
    await page.setContent(`<style>html,body{margin:0;background:transparent}</style>${svg}`);
    await page.locator('svg').screenshot({ path: join(root, output), omitBackground: true });
    await page.close();
    console.log(`${output} (${width}x${height}) from ${drawing}`);
  }
} finally {
  await browser.close();
}
