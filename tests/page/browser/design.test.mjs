import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { buildDir, launchBrowser, openPage, startServer } from '../support/browser.mjs';
import { startFixture } from '../support/fixture.mjs';
import { enforcePolicy } from '../support/policy.mjs';

let server;
let browser;
let url;
let chartFixture;
before(async () => {
  server = await startServer();
  browser = await launchBrowser();
  await enforcePolicy(browser.context);
  url = `${server.origin}/ewc_dashboard.html`;
  // The chart fixture carries the page's stylesheet, less its font files.
  const html = fs.readFileSync(path.join(buildDir, 'web', 'ewc_dashboard.html'), 'utf8');
  const style = /<style>[\s\S]*?<\/style>/.exec(html)[0].replace(/@font-face \{[^}]*\}/g, '');
  chartFixture = await startFixture({
    entry: path.resolve('tests/page/browser/fixtures/chart_fixture.js'),
    head: style,
    body: '<canvas id="chart" width="400" height="200"></canvas><button id="themeLightBtn" data-act="setTheme:[&quot;light&quot;]"></button><button id="themeDarkBtn" data-act="setTheme:[&quot;qiro&quot;]"></button>',
  });
});
after(async () => {
  await browser?.close();
  await server?.close();
  await chartFixture?.close();
});

// The colour tokens: name, dark (qiro), light.
const COLOURS = `
  --bg #0C0D0F #F1F5FA | --panel #15171A #FFFFFF | --panel2 #1B1E22 #E4EBF5 | --line #2A2E34 #C4D0E3
  --ink #EDEEF0 #0F1A2E | --dim #9BA1A8 #3A4D6A | --faint #656B73 #6B7C96 | --sub #B9C1CC #51617A
  --go #36D399 #16A34A | --warn #F2B23E #D97706 | --danger #FF5252 #DC2626 | --sel #F97316 #F97316
  --sel-strong #EA580C #C2560F | --sel-glow rgba(249,115,22,0.15) rgba(249,115,22,0.15)
  --deco #C56CFF #8B3FD0 | --deco-glow rgba(197,108,255,0.14) rgba(139,63,208,0.14)
  --best #C56CFF #7C3AED | --best-ink #B9C6FF #3730A3 | --theo-best #F97316 #D97706 | --info #60A5FA #2563EB
  --shade #000000 #000000 | --shadow-c #000000 rgba(15,26,46,.15) | --paper #FFFFFF #FFFFFF
  --on-sel #0C0D0F #0C0D0F | --on-status #FFFFFF #FFFFFF | --zebra rgba(255,255,255,.022) rgba(15,26,46,.04)
  --chart-grid #1e2126 #C4D0E3 | --tw-head #141619 #DDE5F2 | --tw-hover #1b1e22 #E8EFF8 | --gauge-bg #121417 #C4D0E3
  --opts-bg #121418 #E4EBF5 | --ftbtn-on-bg #7C3A0D #C2560F
  --topbar-bg linear-gradient(180deg,#141619,#0C0D0F) linear-gradient(180deg,#0F1A2E,#1A2B45)
  --topbar-ink #EDEEF0 #E8EDF4 | --topbar-dim #9BA1A8 #9FB0C8 | --topbar-faint #656B73 #7487A3
  --topbar-line #2A2E34 #2E4060 | --topbar-btn #1B1E22 #22334F
  --cat-ewc #F2B23E #C7850D | --cat-prd #38BDF8 #089BDC | --cat-sst #36D399 #25A777 | --cat-other #64748B #64748B
  --data-1 #36D399 #25A777 | --data-2 #F2B23E #C7850D | --data-3 #60A5FA #4294F9 | --data-4 #F87171 #F76262
  --data-5 #A78BFA #9C7CF9 | --data-6 #FB923C #EB6C05 | --data-7 #A3E635 #5E9A0B | --data-8 #FBBF24 #BB8803
  --data-9 #E879F9 #E152F7 | --data-10 #22D3EE #0E9FB6 | --data-11 #38BDF8 #089BDC | --data-12 #2563EB #2563EB
  --data-13 #F472B6 #DB2777`.split(/[|\n]/).map((row) => row.trim().split(/\s+/)).filter((row) => row.length === 3);

// The garage's tokens, each an alias of a theme token.
const ALIASES = {
  '--sel': ['--grg-accent'], '--ink': ['--grg-ink'], '--sub': ['--grg-icon'], '--dim': ['--grg-muted'],
  '--bg': ['--grg-deep', '--grg-field'],
  '--line': ['--grg-field-line', '--grg-line', '--grg-line-2', '--grg-line-3', '--grg-line-4'],
  '--panel2': ['--grg-surface', '--grg-surface-2', '--grg-surface-3'],
  '--panel': ['--grg-bay-a', '--grg-bay-b', '--grg-inv-a', '--grg-inv-b', '--grg-maint', '--grg-modal-a'],
};

// Shape, spacing, motion, fonts and stacking: the same in both themes.
const FIXED = {
  '--radius-sm': '6px', '--radius': '9px', '--radius-lg': '12px', '--radius-pill': '999px',
  '--gap-sm': '8px', '--gap': '12px', '--gap-lg': '16px',
  '--s-1': '4px', '--s-2': '8px', '--s-3': '12px', '--s-4': '16px', '--s-5': '24px', '--s-6': '32px', '--s-7': '48px',
  '--ease-entree': 'cubic-bezier(.16,1,.3,1)', '--ease-move': 'cubic-bezier(.65,0,.35,1)', '--t-in': '.18s', '--t-out': '.13s',
  '--sans': `'Archivo', 'Qiro Symbols', system-ui, "Segoe UI", Roboto, sans-serif`,
  '--mono': `'IBM Plex Mono', 'Qiro Symbols', ui-monospace, "Cascadia Code", "JetBrains Mono", Menlo, Consolas, monospace`,
  '--z-space': '5', '--z-colviz': '60', '--z-so-tooltip': '100', '--z-float': '500', '--z-welcome': '600',
  '--z-glance': '800', '--z-popover': '950', '--z-dw-order': '1390', '--z-dw-picker': '1400', '--z-num-dd': '1500',
  '--z-modal': '2000', '--z-mirror': '2000', '--z-stk-modal': '3000', '--z-tuto-hl': '9050', '--z-tuto': '9100',
  '--z-demo-watermark': '9500', '--z-demo-banner': '9600', '--z-toast': '9990', '--z-col-tooltip': '9999',
  '--z-eula': '10050', '--z-drag': '99999',
};

// Resolves tokens and literal colours the same way, through a probe element, so that
// "#1e2126" and "#1E2126" or ".15" and "0.15" compare equal.
function readTokens({ colours, aliases, fixed }) {
  const probe = document.createElement('div');
  document.body.append(probe);
  const resolve = (value, gradient) => {
    probe.style.cssText = gradient ? `background-image: ${value}` : `color: ${value}`;
    const style = getComputedStyle(probe);
    return gradient ? style.backgroundImage : style.color;
  };
  const root = getComputedStyle(document.documentElement);
  const own = (name) => root.getPropertyValue(name).trim();
  const result = {
    colours: colours.map(([name, dark]) => resolve(`var(${name})`, dark.includes('gradient'))),
    expected: colours.map(([, dark, light]) => [resolve(dark, dark.includes('gradient')), resolve(light, light.includes('gradient'))]),
    aliases: Object.entries(aliases).flatMap(([target, names]) => names.filter((name) => resolve(`var(${name})`) !== resolve(`var(${target})`))),
    fixed: Object.keys(fixed).map(own),
    topbanner: own('--topbanner-h'),
  };
  probe.remove();
  return result;
}

const clickTheme = (page, id) => page.evaluate((button) => document.getElementById(button).click(), id);

test('every token has its value in both themes, and light changes all colours but the fixed eight', async () => {
  const opened = await openPage(browser, url, { freshStorage: true });
  const { page } = opened;
  const tables = { colours: COLOURS, aliases: ALIASES, fixed: FIXED };
  const dark = await page.evaluate(readTokens, tables);
  await clickTheme(page, 'themeLightBtn');
  assert.equal(await page.evaluate(() => document.documentElement.className), 'qiro light');
  const light = await page.evaluate(readTokens, tables);
  for (const [index, [name]] of COLOURS.entries()) {
    assert.equal(dark.colours[index], dark.expected[index][0], `${name} dark`);
    assert.equal(light.colours[index], light.expected[index][1], `${name} light`);
  }
  for (const theme of [dark, light]) {
    assert.deepEqual(theme.aliases, []);
    assert.deepEqual(theme.fixed, Object.values(FIXED));
    assert.equal(theme.topbanner, '');
  }
  const unchanged = COLOURS.filter((row, index) => dark.colours[index] === light.colours[index]).map(([name]) => name);
  assert.deepEqual(unchanged, ['--sel', '--sel-glow', '--shade', '--paper', '--on-sel', '--on-status', '--cat-other', '--data-12']);
  assert.deepEqual(await opened.finish(), []);
});

// The top bar's own colours, and whether they are those of its tokens.
function readTopBar() {
  const bar = document.querySelector('.topbar');
  const button = document.getElementById('moreBtn');
  const label = document.querySelector('.clock-lbl');
  const root = getComputedStyle(document.documentElement);
  const probe = document.createElement('div');
  document.body.append(probe);
  const colour = (name) => {
    probe.style.color = root.getPropertyValue(name);
    return getComputedStyle(probe).color;
  };
  const gradient = (name) => {
    probe.style.backgroundImage = root.getPropertyValue(name);
    return getComputedStyle(probe).backgroundImage;
  };
  const luminance = (rgb) => {
    const [r, g, b] = rgb.match(/\d+/g).slice(0, 3).map((c) => {
      const v = Number(c) / 255;
      return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const style = getComputedStyle(bar);
  const stops = style.backgroundImage.match(/rgba?\([^)]*\)/g);
  const result = {
    tokens: {
      ink: getComputedStyle(bar).color === colour('--topbar-ink'),
      button: getComputedStyle(button).backgroundColor === colour('--topbar-btn'),
      line: getComputedStyle(button).borderTopColor === colour('--topbar-line'),
      faint: getComputedStyle(label).color === colour('--topbar-faint'),
      background: style.backgroundImage === gradient('--topbar-bg'),
    },
    darkBackground: stops.every((stop) => luminance(stop) < 0.05),
    lightText: luminance(style.color) > 0.7,
  };
  probe.remove();
  return result;
}

test('the top bar stays dark in both themes, its buttons drawn in the top bar tokens', async () => {
  const opened = await openPage(browser, url, { freshStorage: true });
  const { page } = opened;
  await page.evaluate(() => document.body.classList.remove('wel-home'));
  const expected = { tokens: { ink: true, button: true, line: true, faint: true, background: true }, darkBackground: true, lightText: true };
  assert.deepEqual(await page.evaluate(readTopBar), expected);
  await clickTheme(page, 'themeLightBtn');
  assert.deepEqual(await page.evaluate(readTopBar), expected);
  // The panels under it did turn light.
  assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('.colhead')).backgroundColor), 'rgb(255, 255, 255)');
  assert.deepEqual(await opened.finish(), []);
});

test('the theme is dark at first, and a chosen theme survives a reload', async () => {
  const opened = await openPage(browser, url, { freshStorage: true });
  const { page } = opened;
  const state = () => page.evaluate(() => ({
    root: document.documentElement.className,
    on: [...document.querySelectorAll('#themeDarkBtn.on, #themeLightBtn.on')].map((b) => b.id),
  }));
  assert.deepEqual(await state(), { root: 'qiro', on: ['themeDarkBtn'] });
  await clickTheme(page, 'themeLightBtn');
  await page.reload();
  assert.deepEqual(await state(), { root: 'qiro light', on: ['themeLightBtn'] });
  await clickTheme(page, 'themeDarkBtn');
  await page.reload();
  assert.deepEqual(await state(), { root: 'qiro', on: ['themeDarkBtn'] });
  assert.deepEqual(await opened.finish(), []);
});

test('the fonts come from our own origin, every weight loads, and é, œ, ↔ and ＋ render', async () => {
  const requested = [];
  const listener = (request) => requested.push(request.url());
  browser.context.on('request', listener);
  const opened = await openPage(browser, url, { freshStorage: true });
  const { page } = opened;
  const faces = await page.evaluate(async () => {
    await Promise.all([400, 500, 600, 700, 800].map((w) => document.fonts.load(`${w} 16px Archivo`, 'éœ')));
    await Promise.all([400, 500, 600].map((w) => document.fonts.load(`${w} 16px "IBM Plex Mono"`, 'éœ')));
    return [...document.fonts].map((face) => `${face.family} ${face.weight} ${face.style} ${face.display} ${face.status}`);
  });
  assert.deepEqual(faces, [
    ...[400, 500, 600, 700, 800].map((w) => `Archivo ${w} normal swap loaded`),
    ...[400, 500, 600].map((w) => `"IBM Plex Mono" ${w} normal swap loaded`),
    // Our own glyphs, fetched because the page shows a "＋".
    'Qiro Symbols 400 normal swap loaded',
  ].map((line) => line.replace('"IBM Plex Mono"', 'IBM Plex Mono').replace('"Qiro Symbols"', 'Qiro Symbols')));

  // Which font draws each character, in each family and weight.
  await page.evaluate(() => {
    const host = document.createElement('div');
    host.id = 'glyphs';
    for (const [family, weights] of [['sans', [400, 500, 600, 700, 800]], ['mono', [400, 500, 600]]]) {
      for (const weight of weights) {
        for (const character of ['é', 'œ', '↔', '＋']) {
          host.append(Object.assign(document.createElement('span'), { textContent: character, title: `${family} ${weight} ${character}` }));
          host.lastChild.style.font = `${weight} 20px var(--${family})`;
        }
      }
    }
    document.body.append(host);
  });
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('DOM.enable');
  await cdp.send('CSS.enable');
  const { root } = await cdp.send('DOM.getDocument', { depth: -1 });
  const { nodeIds } = await cdp.send('DOM.querySelectorAll', { nodeId: root.nodeId, selector: '#glyphs span' });
  const drawn = {};
  for (const nodeId of nodeIds) {
    const { attributes } = await cdp.send('DOM.getAttributes', { nodeId });
    const { fonts } = await cdp.send('CSS.getPlatformFontsForNode', { nodeId });
    drawn[attributes[attributes.indexOf('title') + 1]] = fonts;
  }
  for (const [what, fonts] of Object.entries(drawn)) {
    const [family, , character] = what.split(' ');
    assert.equal(fonts.length, 1, what);
    assert.equal(fonts[0].glyphCount, 1, what);
    if (character === '↔') continue;
    // é and œ are drawn by our own files; "↔" lies outside their Latin set and is
    // drawn by the next font of the stack; "＋", which no font here may hold, by our
    // own symbol font.
    assert.equal(fonts[0].isCustomFont, true, what);
    const expected = character === '＋' ? /^Qiro Symbols/ : family === 'sans' ? /^Archivo/ : /^IBM Plex Mono/;
    assert.match(fonts[0].familyName, expected, what);
  }
  browser.context.off('request', listener);
  const foreign = requested.filter((address) => !address.startsWith(`${server.origin}/`) && !address.startsWith('data:'));
  assert.deepEqual(foreign, []);
  for (const file of ['archivo-400.woff2', 'archivo-800.woff2', 'plexmono-600.woff2', 'qiro-symbols.ttf']) {
    assert.ok(requested.includes(`${server.origin}/fonts/${file}`), file);
  }
  assert.deepEqual(await opened.finish(), []);
});

test('the licence texts of both families ship beside the fonts', async () => {
  for (const file of ['Archivo-OFL.txt', 'IBMPlexMono-OFL.txt']) {
    const response = await fetch(`${server.origin}/fonts/${file}`);
    assert.equal(response.status, 200, file);
    assert.match(await response.text(), /SIL Open Font License, Version 1\.1/, file);
  }
});

test('after a theme switch a chart draws with the new theme\'s tokens', async () => {
  const opened = await openPage(browser, chartFixture.url, { bridge: false, freshStorage: true });
  const { page } = opened;
  const state = () => page.evaluate(() => ({ colours: window.__fixture.colours(), tokens: window.__fixture.tokens() }));
  const dark = await state();
  assert.deepEqual(dark.colours, dark.tokens);
  assert.deepEqual(dark.tokens, { grid: '#1e2126', ticks: '#9BA1A8', series: '#60A5FA' });
  await page.click('#themeLightBtn');
  await page.waitForFunction(() => window.__fixture.colours().grid !== '#1e2126');
  const light = await state();
  assert.deepEqual(light.colours, light.tokens);
  assert.deepEqual(light.tokens, { grid: '#C4D0E3', ticks: '#3A4D6A', series: '#4294F9' });
  assert.deepEqual(await opened.finish(), []);
});

// [markup the script would build, property of its first element, expected value]; values
// in var(...) or color-mix(...) are resolved by the browser before comparing.
const COMPONENTS = [
  ['<div class="toast toast-pit"></div>', 'borderTopColor', 'color-mix(in srgb, var(--warn) 40%, transparent)'],
  ['<div class="toast toast-rival"></div>', 'borderTopColor', 'color-mix(in srgb, var(--sel) 40%, transparent)'],
  ['<div class="toast toast-pace"></div>', 'backgroundColor', 'color-mix(in srgb, var(--danger) 5%, var(--panel))'],
  ['<div class="toast toast-best"><div class="toast-bar"></div></div>', 'animationDuration', '0.25s'],
  ['<span class="box-chip blink20"></span>', 'animationIterationCount', '29'],
  ['<span class="box-chip"></span>', 'color', 'var(--danger)'],
  ['<span class="bs-best"></span>', 'fontWeight', '700'],
  ['<span class="bs-ref"></span>', 'fontStyle', 'italic'],
  ['<span class="fuel-excl"></span>', 'textDecorationLine', 'line-through'],
  ['<span class="clap-p"></span>', 'color', 'var(--best)'],
  ['<span class="theobest"></span>', 'color', 'var(--theo-best)'],
  ['<span class="bbar cat-prd"></span>', 'backgroundColor', 'var(--cat-prd)'],
  ['<span class="cat-sst"></span>', 'color', 'var(--cat-sst)'],
  ['<div class="gl-card gl-pinned"></div>', 'borderLeftWidth', '3px'],
  ['<div class="gl-card gl-box"></div>', 'animationDuration', '0.8s'],
  ['<div class="gauge"></div>', 'height', '18px'],
  ['<button class="ftbtn on"></button>', 'backgroundColor', 'var(--ftbtn-on-bg)'],
  ['<button class="mbtn save-hot"></button>', 'animationDuration', '1.2s'],
  ['<div class="modal-overlay open"></div>', 'backgroundColor', 'color-mix(in srgb, var(--shade) 60%, transparent)'],
  ['<div class="so-tooltip"></div>', 'zIndex', '100'],
  ['<div class="stk-modal-ov"></div>', 'zIndex', '3000'],
  ['<div id="demoWatermark"></div>', 'zIndex', '9500'],
  ['<div id="demoBanner"></div>', 'zIndex', '9600'],
  ['<div class="grg-drag-ghost"></div>', 'zIndex', '99999'],
];

function readComponents(rows) {
  const host = document.createElement('div');
  document.body.append(host);
  const probe = document.createElement('div');
  document.body.append(probe);
  const resolve = (property, value) => {
    probe.style.cssText = '';
    probe.style[property] = value;
    return getComputedStyle(probe)[property];
  };
  const result = rows.map(([markup, property, expected]) => {
    host.innerHTML = markup;
    const actual = getComputedStyle(host.firstElementChild)[property];
    return actual === (/var\(|color-mix/.test(expected) ? resolve(property, expected) : expected) ? 'ok' : `${markup} ${property}: ${actual}`;
  });
  host.remove();
  probe.remove();
  return result;
}

test('components and status classes take their tokens, in both themes', async () => {
  const opened = await openPage(browser, url, { freshStorage: true });
  const { page } = opened;
  const ok = COMPONENTS.map(() => 'ok');
  assert.deepEqual(await page.evaluate(readComponents, COMPONENTS), ok);
  await clickTheme(page, 'themeLightBtn');
  assert.deepEqual(await page.evaluate(readComponents, COMPONENTS), ok);
  assert.deepEqual(await opened.finish(), []);
});

test('a drop-down is drawn in its theme\'s own scheme, its text the theme\'s ink on the theme\'s surface', async () => {
  const opened = await openPage(browser, url, { freshStorage: true });
  const { page } = opened;
  // The engine draws a drop-down in its colour scheme whatever its background says:
  // a dark one in the light theme showed the light theme's dark text on dark.
  const look = () => page.evaluate(() => {
    const rgb = (value) => {
      const probe = document.body.appendChild(document.createElement('i'));
      probe.style.color = value;
      const colour = getComputedStyle(probe).color;
      probe.remove();
      return colour;
    };
    return ['filterCat', 'settingsSource'].map((id) => {
      const style = getComputedStyle(document.getElementById(id));
      return [id, style.colorScheme, style.color === rgb('var(--ink)'), style.backgroundColor === rgb('var(--panel2)')];
    });
  });
  assert.deepEqual(await look(), [['filterCat', 'dark', true, true], ['settingsSource', 'dark', true, true]]);
  await clickTheme(page, 'themeLightBtn');
  assert.deepEqual(await look(), [['filterCat', 'light', true, true], ['settingsSource', 'light', true, true]]);
  assert.deepEqual(await opened.finish(), []);
});

test('toasts sit 68 px below the top edge, lower by a top banner, above the dialogs', async () => {
  const opened = await openPage(browser, url, { freshStorage: true });
  const { page } = opened;
  const place = () => page.evaluate(() => {
    const stack = document.getElementById('toastStack');
    stack.replaceChildren(Object.assign(document.createElement('div'), { className: 'toast toast-pos', textContent: 'P3 → P2' }));
    const box = stack.getBoundingClientRect();
    const toast = stack.firstElementChild.getBoundingClientRect();
    return {
      top: box.top, right: innerWidth - box.right, width: toast.width,
      space: getComputedStyle(document.getElementById('spaceDash')).top,
      overDialogs: Number(getComputedStyle(stack).zIndex) > Number(getComputedStyle(document.getElementById('settingsModal')).zIndex),
    };
  });
  assert.deepEqual(await place(), { top: 68, right: 14, width: 280, space: '72px', overDialogs: true });
  // A short window has a lower top bar; the toasts stay where they are.
  await page.setViewportSize({ width: 1600, height: 800 });
  assert.deepEqual(await place(), { top: 68, right: 14, width: 280, space: '60px', overDialogs: true });
  await page.evaluate(() => document.documentElement.style.setProperty('--topbanner-h', '26px'));
  assert.deepEqual(await place(), { top: 94, right: 14, width: 280, space: '86px', overDialogs: true });
  await page.setViewportSize({ width: 1600, height: 960 });
  assert.deepEqual(await opened.finish(), []);
});

test('when the system asks for less motion, transitions go and looping animations stop', async () => {
  const opened = await openPage(browser, url, { freshStorage: true });
  const { page } = opened;
  const motion = () => page.evaluate(() => {
    const root = getComputedStyle(document.documentElement);
    const dot = document.querySelector('.wel-live-dot');
    document.getElementById('welLive').hidden = false;
    document.getElementById('welGoBtn').disabled = false;
    const chip = Object.assign(document.createElement('span'), { className: 'box-chip blink' });
    document.body.append(chip);
    const result = {
      tIn: root.getPropertyValue('--t-in').trim(),
      tOut: root.getPropertyValue('--t-out').trim(),
      button: getComputedStyle(document.getElementById('moreBtn')).transitionDuration,
      dot: getComputedStyle(dot).animationName,
      chip: `${getComputedStyle(chip).animationDuration} x${getComputedStyle(chip).animationIterationCount}`,
    };
    chip.remove();
    return result;
  });
  assert.deepEqual(await motion(), { tIn: '.18s', tOut: '.13s', button: '0.15s, 0.15s, 0.15s, 0.15s', dot: 'live-ring', chip: '0.7s xinfinite' });
  await page.emulateMedia({ reducedMotion: 'reduce' });
  assert.deepEqual(await motion(), { tIn: '.001s', tOut: '.001s', button: '0s', dot: 'none', chip: '1e-06s x1' });
  await page.emulateMedia({ reducedMotion: null });
  assert.deepEqual(await opened.finish(), []);
});
