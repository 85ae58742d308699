import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, startServer } from '../support/browser.mjs';
import { collectWarnings } from '../support/fixture.mjs';
import { enforcePolicy } from '../support/policy.mjs';

let server;
let browser;
let url;
before(async () => {
  server = await startServer();
  browser = await launchBrowser();
  await enforcePolicy(browser.context);
  url = `${server.origin}/ewc_dashboard.html`;
});
after(async () => {
  await browser?.close();
  await server?.close();
});

// The body's top-level children, in document order.
const BODY_CHILDREN = [
  'header.topbar', 'div#raceProgress', 'div.shell', 'div#glanceOverlay', 'div#toastStack', 'div#mirrorBadge',
  'div#moreMenu', 'div#myTeamModal', 'div#errModal', 'div#alertCenter', 'div#spaceDash', 'div#spaceStock',
  'div#spaceScouting', 'div#spaceQualif', 'div#spaceCompare', 'div#dwPickerMenu', 'div#dwOrderPanel', 'div#intFloat',
  'div#mapFloat', 'div#paceFloat', 'div#fuelFloat', 'div#journalFloat', 'div#wxStation', 'div#replayModal', 'div#openFileModal',
  'div#cmdPalette', 'div#alertModal', 'div#undercutModal', 'div#settingsModal', 'script[src="app.js"]',
  'div#colTooltip', 'div#tutoBubble', 'div#eulaGate',
];

// Every element id the script and the other features rely on.
const IDS = `
  aboutBtn alBest alFlag alPace alPaceThr alPaceThrVal alPit alPos alRival alSound alVoice alVoiceRow alVolVal 
  alVolume alertBtn alertBtnWrap alertCenter alertCenterList alertHist alertModal apiStatus archivesWrap 
  bestSectorsTable bestSectorsWrap bestSpeedTable bestSpeedWrap bikeJump captureBtn chart clearSelBtn cmdPalette 
  cmdPaletteBox cmdPaletteBtn cmdPaletteHint cmdPaletteInput cmdPaletteList colTooltip colvizBtn colvizPanel 
  compareWrap configImportFile dashPageTabs dotGlowFx driverAvgTable driverAvgWrap driverTimeHost 
  driversTableWrap dwOrderPanel dwPickerBtn dwPickerMenu elapsed empty errDot errModal errReportBtn errReportText 
  eulaGate ewcSourceBlock exportBtn fileInput filterBrandGrp filterCat filterDriver filterNumDD filterNumLabel 
  filterNumMenu filterNumToggle filterTeam filterTyreGrp flagchip flagdot flagtxt fsBtn fsbkSourceBlock fuelBody 
  fuelFloat fuelFloatBar fuelNote fuelTable fuelTarget fuelTitle fuelWrap gl-elapsed gl-flag-chip gl-leader-lap 
  gl-race-name gl-remaining glanceBtn glanceGrid glanceOverlay healthDot healthTxt histCatBtns histDriverBtns 
  histFilters histTeamBtns historyTable historyWrap homeBtn intAheadSub intAheadVal intBehindSub intBehindVal 
  intBikeBadge intFloat intFloatBar intFloatBody intLeaderSub intLeaderVal journalBody journalFloat 
  journalFloatBar journalList langEnBtn langFrBtn leaderLap legendrow liveBtn liveHealth liveSrcBadge loadBtn 
  manualBtn mapBikeNum mapCircuitSel mapDotsGroup mapFlagChip mapFlagDot mapFlagTxt mapFloat mapFloatBar 
  mapGlowFx mapInfoBar mapLast mapMarks mapPos mapRider mapSecs mapStatusBar mapSvg mapSvgWrap mapTrackAnim 
  mapTrackGlow mapTrackLine mirrorBadge moreBtn moreMenu mtList mtSearch myTeamBtn myTeamModal ntfBadge 
  openFileModal opts paceBikeBadge paceBody paceDriverLbl paceFloat paceFloatBar piCreateLbl piHint piInviteLabel 
  piInviteList piInviteMax piInviteTtl piPanel piPublishLbl pitTable pitTableWrap profilesSection qualifWrap 
  raceName raceProgress raceProgressFill regularityWrap remaining replayBtn replayMenuBtn replayModal reportBtn 
  rmFile rmFrom rmSpeed rmSpeedBtns rmStatus scDur scSlow scoutClearTop scoutingWrap secondWindowBtn 
  settingsApiKey settingsBtn settingsCollab settingsCollabHint settingsCollabLbl settingsEvent settingsFuel 
  settingsLogoFile settingsLogoPreview settingsModal settingsSaveBtn settingsSession settingsSource settingsTank 
  settingsVersion simProjContent simScContent simUcHost simWrap spaceBtnCourse spaceBtnDash spaceBtnStock 
  spaceCompare spaceDash spaceNav spaceQualif spaceScouting spaceStock stockLowBadge stratOverviewWrap 
  teamLogoDisplay themeDarkBtn themeLightBtn threshLabel threshSlider toastStack topChronoWrap towerBody 
  towerHead towerHeadRow tutoArr tutoBubble tutoNextBtn tutoPrevBtn tutoTag tutoTtl tutoTxt tvDetachBtn ucMyBike 
  ucMyLaps ucPitTime ucResult ucRival undercutModal updateBtn viewtabs vstackBtn welCompareCard welDemoBtn 
  welEvent welGoBtn welLangEn welLangFr welLive welLiveStatus welResumeBtn welResumeMeta welSession 
  welcomeOverlay `.trim().split(/\s+/);

// [selector, what is read, value at load]
const INITIAL_VALUES = [
  ['html', 'lang', 'fr'],
  ['html', 'class', 'qiro'],
  ['title', 'text', 'Qiro Vantor — Master your race decisions'],
  ['#flagtxt', 'text', '—'],
  ['#raceName', 'text', '—'],
  ['#elapsed', 'text', '--:--:--'],
  ['#remaining', 'text', '--:--:--'],
  ['#leaderLap', 'text', '—'],
  ['#spaceBtnCourse', 'class', 'space-btn on'],
  ['#spaceNav .on', 'count', 1],
  ['.brandmark img', 'src-scheme', 'data:image/png'],
  ['#fileInput', 'accept', '.json,.csv'],
  ['#fileInput', 'multiple', true],
  ['#welGoBtn', 'disabled', true],
  ['#filterCat', 'options', ':Toutes|EWC:EWC|PRD:PRD|SST:SST'],
  ['#filterCat', 'value', ''],
  ['#filterDriver', 'placeholder', 'Nom…'],
  ['#filterTeam', 'placeholder', 'Équipe…'],
  ['#filterNumLabel', 'text', 'Tous'],
  ['#bikeJump', 'placeholder', '#N'],
  ['#filterTyreGrp', 'text-of-buttons', 'BRG DUN PIR'],
  ['#filterBrandGrp', 'text-of-buttons', 'APR BMW DUC HON KAW SUZ YAM'],
  ['#threshSlider', 'range', '3..40 = 10'],
  ['#threshLabel', 'text', '10%'],
  ['#towerHeadRow', 'children', 0],
  ['#towerBody', 'children', 0],
  ['#viewtabs', 'tabs', 'stratoverview driveravg pace gap positions drivers bestsectors bestspeed regularity pitstops fuel topchrono warmup simulation history'],
  ['#viewtabs .vtab.on', 'data-v', 'stratoverview'],
  ['#empty b', 'text', 'Sélectionne au moins une moto'],
  ['#empty span', 'text', 'Clique sur une ligne du classement à gauche.'],
  ['#scDur', 'range', '2..90 = 15'],
  ['#scSlow', 'range', '10..80 = 40'],
  ['#fuelTarget', 'range', '1..60 = 28'],
  ['#gl-flag-chip', 'text', '● GREEN'],
  ['#mapCircuitSel', 'options', 'spa:Spa-Francorchamps|lemans:Le Mans|suzuka:Suzuka|paulricard:Paul Ricard'],
  ['#rmSpeed', 'value', '60'],
  ['#rmFrom', 'value', '0:00:00'],
  ['#cmdPaletteInput', 'placeholder', 'Rechercher une action, un espace, une moto…'],
  ['#alPit, #alRival, #alPace, #alPos, #alBest, #alFlag', 'checked-all', true],
  ['#alSound, #alVoice', 'checked-all', false],
  ['#alPaceThr', 'range', '3..20 = 8'],
  ['#alPaceThrVal', 'text', '8%'],
  ['#alVolume', 'range', '0..100 = 60'],
  ['#alertHist', 'text', 'Aucune alerte'],
  ['#ucMyBike', 'options', ':— sélectionner —'],
  ['#ucRival', 'options', ':— sélectionner —'],
  ['#ucMyLaps', 'options', '0:Maintenant|1:1 tour|2:2 tours|3:3 tours|5:5 tours|8:8 tours'],
  ['#ucPitTime', 'range', '20..300 = 65'],
  ['#ucPitTime', 'step', '5'],
  ['#settingsApiKey', 'type', 'password'],
  ['#settingsApiKey', 'placeholder', 'Colle ta clé API ici…'],
  ['#settingsSource', 'options', 'ewc:EWC — API One Timing|fsbk:FSBK — live timing|promosport:Promosport — live timing'],
  ['#settingsEvent', 'options', ':— entrer une clé API puis rouvrir —'],
  ['#settingsSession', 'options', ':— sélectionner un évènement —'],
  ['#settingsTank', 'range', '5..30 = 24'],
  ['#settingsTank', 'step', '0.5'],
  ['#configImportFile', 'accept', '.json'],
  ['#tutoTag', 'text', 'Étape 1 / 8'],
  ['#tutoArr', 'class', 'tuto-arr up'],
  ['#eulaAcceptBtn', 'disabled', true],
  ['#eulaChk', 'checked-all', false],
];

// Shown or hidden before the page's script has run.
const SHOWN_WITHOUT_SCRIPT = ['.topbar', '.race-state', '#homeBtn', '.shell', '.col-tower', '.col-analysis', '#empty', '.filterbar'];
const HIDDEN_AT_LOAD = [
  '#raceProgress', '#welcomeOverlay', '#glanceOverlay', '#mirrorBadge', '#moreMenu', '#alertCenter', '#colvizPanel',
  '#filterNumMenu', '#dwPickerMenu', '#dwOrderPanel', '#intFloat', '#mapFloat', '#paceFloat', '#fuelFloat', '#journalFloat',
  '#myTeamModal', '#errModal', '#replayModal', '#openFileModal', '#cmdPalette', '#alertModal', '#undercutModal',
  '#settingsModal', '#spaceDash', '#spaceStock', '#spaceScouting', '#spaceQualif', '#spaceCompare', '#tutoBubble',
  '#eulaGate', '#teamLogoDisplay', '#stockLowBadge', '#liveSrcBadge', '#replayBtn', '#liveHealth', '#errDot',
  '#welResumeBtn', '#welLive', '#welCompareCard', '#welDemoBtn', '#scoutClearTop', '#tvDetachBtn', '#secondWindowBtn',
  '#captureBtn', '#updateBtn', '#piPanel', '#fsbkSourceBlock', '#ucResult', '#clearSelBtn', '#stratOverviewWrap',
  '#historyWrap', '#simWrap', '.det-btn',
];

function readValues(rows) {
  const options = (select) => [...select.options].map((o) => `${o.value}:${o.textContent}`).join('|');
  return rows.map(([selector, what]) => {
    const nodes = [...document.querySelectorAll(selector)];
    const node = nodes[0];
    if (!node) return `missing ${selector}`;
    switch (what) {
      case 'text': return node.textContent.trim().replace(/\s+/g, ' ');
      case 'class': return node.getAttribute('class');
      case 'count': return nodes.length;
      case 'children': return node.children.length;
      case 'options': return options(node);
      case 'value': return node.value;
      case 'disabled': return node.disabled;
      case 'multiple': return node.multiple;
      case 'checked-all': return nodes.length > 1 && nodes.every((n) => n.checked === nodes[0].checked) ? nodes[0].checked : nodes.length === 1 ? node.checked : 'mixed';
      case 'range': return `${node.min}..${node.max} = ${node.value}`;
      case 'tabs': return [...node.querySelectorAll('.vtab')].map((tab) => tab.dataset.v).join(' ');
      case 'text-of-buttons': return [...node.querySelectorAll('button')].map((b) => b.textContent).join(' ');
      case 'src-scheme': return node.getAttribute('src').slice(0, 14);
      default: return node.getAttribute(what);
    }
  });
}

function visibleOnes(selectors) {
  return selectors.filter((selector) => [...document.querySelectorAll(selector)].some((node) => node.checkVisibility()));
}

test('the body holds its regions in order, and every id once', async () => {
  const opened = await openPage(browser, url);
  const { page } = opened;
  const children = await page.evaluate((expected) => [...document.body.children].map((node, index) => (node.matches(expected[index] ?? '-') ? expected[index] : node.outerHTML.slice(0, 60))), BODY_CHILDREN);
  assert.deepEqual(children, BODY_CHILDREN);
  const counts = await page.evaluate((ids) => ids.map((id) => document.querySelectorAll(`[id="${id}"]`).length), IDS);
  assert.deepEqual(IDS.filter((id, index) => counts[index] !== 1), []);
  const duplicated = await page.evaluate(() => {
    const seen = new Map();
    for (const node of document.querySelectorAll('[id]')) seen.set(node.id, (seen.get(node.id) ?? 0) + 1);
    return [...seen].filter(([, count]) => count > 1).map(([id]) => id);
  });
  assert.deepEqual(duplicated, []);
  assert.deepEqual(await opened.finish(), []);
});

test('the page starts with its documented values', async () => {
  const opened = await openPage(browser, url);
  const values = await opened.page.evaluate(readValues, INITIAL_VALUES);
  for (const [index, [selector, what, expected]] of INITIAL_VALUES.entries()) {
    assert.deepEqual(values[index], expected, `${selector} ${what}`);
  }
  assert.deepEqual(await opened.finish(), []);
});

test('before its script runs the page shows only the bar and the empty race workspace', async () => {
  await browser.context.route('**/app.js', (route) => route.fulfill({ status: 200, contentType: 'text/javascript', body: '' }));
  try {
    const opened = await openPage(browser, url);
    const { page } = opened;
    assert.deepEqual(await page.evaluate(visibleOnes, SHOWN_WITHOUT_SCRIPT), SHOWN_WITHOUT_SCRIPT);
    assert.deepEqual(await page.evaluate(visibleOnes, HIDDEN_AT_LOAD), []);
    assert.equal(await page.evaluate(() => document.body.className), '');
    await opened.screenshot('page-before-script');
    assert.deepEqual(await opened.finish(), []);
  } finally {
    await browser.context.unroute('**/app.js');
  }
});

test('the script starts on the welcome screen, with the session controls of the bar hidden', async () => {
  const opened = await openPage(browser, url);
  const { page } = opened;
  assert.equal(await page.evaluate(() => document.body.className), 'wel-home');
  const session = ['.race-state', '#homeBtn', '#liveBtn', '#exportBtn', '#alertBtnWrap', '#settingsBtn'];
  const kept = ['.brandmark', '#spaceNav', '#fsBtn', '#moreBtn', '#welcomeOverlay', '.wel-plate', '#welLangFr', '#welLangEn'];
  assert.deepEqual(await page.evaluate(visibleOnes, session), []);
  assert.deepEqual(await page.evaluate(visibleOnes, kept), kept);
  // The welcome screen covers the race workspace.
  assert.equal(await page.evaluate(() => document.elementFromPoint(800, 600).closest('#welcomeOverlay') !== null), true);
  await opened.screenshot('page-welcome');
  assert.deepEqual(await opened.finish(), []);
});

// The handler names the markup binds, by attribute. data-close names the
// function an overlay's backdrop click calls.
const CATALOGUE = {
  act: `goHome switchSpace toggleFullscreen openSettings setLang resumeLastSession welStartLive openFileChooser
    startDemoMode toggleColviz clearBikeSelection arrangeDashWidgets toggleVStack togglePanel toggleFilterTyre
    toggleFilterBrand clearFilters clearHistFilters toggleGlance scoutClearLoaded openReplayModal openMyTeam detachFloat
    openSecondWindow captureScreenshot openCmdPalette openManual openAbout openErrReport checkForUpdates clearMyTeam
    closeMyTeam applyMyTeam closeErrReport copyErrReport sendErrReport alertCenterSettings openHelp resetDashLayout
    toggleIntFloat toggleMapFloat togglePaceFloat toggleFuelFloat toggleJournalFloat jr jrNote exportJournal overlayClose
    closeReplayModal startReplay closeFileChooser fileChooserLoad fileChooserReplay closeAlertSettings runUndercut
    closeUndercut publishPilotSpace pilotInviteCreate exportConfig clickEl setTheme launchDemoFromSettings
    startTutorialFromSettings closeSettings resetUI saveSettings tutoGo endTutorial acceptEula declineEula
    openUndercut glanceTvMode toggleWeather`,
  actcap: 'toggleAlertCenter toggleMoreMenu toggleDwPicker toggleDwOrder toggleNumDD',
  change: `welOnEventChange welOnSessionChange filterCatChange runScSim setMapCircuit runUndercut onSettingsSourceChange
    onSettingsEventChange _settingsSyncSaveBtn previewLogo importConfigFile _eulaSync setPilotCredential setPilotAutoPublish`,
  input: 'filterDriverInput filterTeamInput threshInput renderMyTeamList cmdPaletteFilter',
  keydown: 'bikeJumpKey cmdPaletteKey',
  close: 'closeReplayModal closeFileChooser closeCmdPalette',
};
// data-act: the catalogue's 109, the logo's own "Choisir une image…" button, which
// opens its file field through clickEl as the configuration import does, the ⋯ menu's
// entry that opens the undercut simulator, Glance's "📺 Mode TV" and the weather
// station's "🌦 Météo". data-change: the
// catalogue's 18 and the undercut form's stop duration of the rival.
const ELEMENTS_PER_KIND = { act: 113, actcap: 7, change: 19, input: 5, keydown: 2, close: 3 };

// Reads the page's markup as it was served, before any script touched it.
async function servedDocument(page) {
  return page.evaluate(async () => {
    const text = await (await fetch('ewc_dashboard.html')).text();
    const doc = new DOMParser().parseFromString(text, 'text/html');
    const kinds = ['act', 'actcap', 'change', 'input', 'keydown', 'close'];
    const bindings = Object.fromEntries(kinds.map((kind) => {
      const values = [...doc.querySelectorAll(`[data-${kind}]`)].map((node) => node.getAttribute(`data-${kind}`));
      return [kind, values.map((value) => value.split(':')[0])];
    }));
    const handlerAttributes = [...doc.querySelectorAll('*')].flatMap((node) => [...node.attributes].map((a) => a.name)).filter((name) => /^on/i.test(name));
    const i18n = [...doc.querySelectorAll('[data-i18n]')];
    return {
      bindings,
      arguments: [...doc.querySelectorAll('[data-act*=":"], [data-actcap*=":"], [data-change*=":"]')]
        .map((node) => (node.dataset.act ?? node.dataset.actcap ?? node.dataset.change).replace(/^[^:]*:/, '')),
      inlineScripts: [...doc.querySelectorAll('script')].filter((s) => !s.src).length,
      scripts: [...doc.querySelectorAll('script')].map((s) => s.getAttribute('src')),
      styleElements: doc.querySelectorAll('head > style').length,
      linkedStyles: doc.querySelectorAll('link[rel~="stylesheet"], body style').length,
      handlerAttributes,
      scriptAddresses: [...doc.querySelectorAll('[href], [src]')].filter((n) => /^\s*javascript:/i.test(n.getAttribute('href') ?? n.getAttribute('src'))).length,
      i18n: { elements: i18n.length, keys: new Set(i18n.map((n) => n.dataset.i18n)).size, withChildren: i18n.filter((n) => n.children.length).map((n) => n.dataset.i18n) },
      i18nTitle: [...doc.querySelectorAll('[data-i18n-title]')].map((n) => n.dataset.i18nTitle),
      placeholders: [...doc.querySelectorAll('[data-ph]')].map((n) => n.id),
    };
  });
}

test('the markup has no inline script or handler, one style element, and binds exactly the catalogue', async () => {
  const opened = await openPage(browser, url);
  const served = await servedDocument(opened.page);
  assert.deepEqual(served.scripts, ['vendor/chart.umd.min.js', 'vendor/papaparse.min.js', 'app.js']);
  assert.equal(served.inlineScripts, 0);
  assert.deepEqual(served.handlerAttributes, []);
  assert.equal(served.scriptAddresses, 0);
  assert.equal(served.styleElements, 1);
  assert.equal(served.linkedStyles, 0);

  const expected = Object.fromEntries(Object.entries(CATALOGUE).map(([kind, names]) => [kind, names.trim().split(/\s+/).sort()]));
  const all = new Set(Object.values(expected).flat());
  assert.equal(all.size, 99);
  for (const [kind, names] of Object.entries(served.bindings)) {
    assert.deepEqual([...new Set(names)].sort(), expected[kind], `names of data-${kind}`);
    assert.equal(names.length, ELEMENTS_PER_KIND[kind], `elements with data-${kind}`);
  }
  for (const text of served.arguments) assert.ok(Array.isArray(JSON.parse(text)), text);

  // The page's keyed texts, and the logo button's label the page added to them.
  assert.deepEqual(served.i18n, { elements: 127, keys: 126, withChildren: [] });
  assert.deepEqual(served.i18nTitle.sort(), ['tip_sc', 'tip_undercut']);
  assert.deepEqual(served.placeholders, ['filterDriver', 'filterTeam', 'mtSearch', 'cmdPaletteInput', 'settingsApiKey']);
  assert.deepEqual(await opened.finish(), []);
});

// Every region that a later feature opens, with the state that shows it.
// [name, element, how: a class on it, a body class, its inline display, or both
// (the replay dialog is hidden inline in the markup and shown like the others)]
const OVERLAYS = [
  ['more-menu', '#moreMenu', 'open'], ['alert-centre', '#alertCenter', 'open'], ['column-chooser', '#colvizPanel', 'open'],
  ['number-filter', '#filterNumMenu', 'open'], ['widget-menu', '#dwPickerMenu', 'open'], ['widget-order', '#dwOrderPanel', 'open'],
  ['my-team', '#myTeamModal', 'open'], ['problem-report', '#errModal', 'open'], ['replay', '#replayModal', 'display+open'],
  ['open-file', '#openFileModal', 'open'], ['command-palette', '#cmdPalette', 'open'], ['alert-settings', '#alertModal', 'open'],
  ['undercut', '#undercutModal', 'open'], ['settings', '#settingsModal', 'open'],
  ['intervals', '#intFloat', 'open'], ['map', '#mapFloat', 'open'], ['pace', '#paceFloat', 'open'], ['fuel', '#fuelFloat', 'open'],
  ['race-log', '#journalFloat', 'open'], ['glance', '#glanceOverlay', 'open'], ['tutorial', '#tutoBubble', 'tuto-on'],
  ['race-progress', '#raceProgress', 'on'], ['terms-gate', '#eulaGate', 'display'],
  ['space-dash', '#spaceDash', 'body:space-dash'], ['space-stock', '#spaceStock', 'body:space-stock'],
  ['space-scouting', '#spaceScouting', 'body:space-scouting'], ['space-qualif', '#spaceQualif', 'body:space-qualif'],
  ['space-compare', '#spaceCompare', 'body:space-compare'], ['mirror-badge', '#mirrorBadge', 'body:mirror-mode'],
];

// The regions worth a picture in the test output.
const SCREENSHOTS = new Set(['more-menu', 'alert-centre', 'my-team', 'problem-report', 'replay', 'open-file', 'command-palette',
  'alert-settings', 'undercut', 'settings', 'map', 'race-log', 'glance', 'terms-gate', 'space-dash']);

function setShown([[, selector, how], shown]) {
  const node = document.querySelector(selector);
  if (how.startsWith('display')) node.style.display = shown ? '' : 'none';
  if (how === 'display+open') node.classList.toggle('open', shown);
  else if (how.startsWith('body:')) document.body.classList.toggle(how.slice(5), shown);
  else if (how !== 'display') node.classList.toggle(how, shown);
  const box = node.getBoundingClientRect();
  const top = document.elementFromPoint(box.left + Math.min(box.width / 2, 40), box.top + Math.min(box.height / 2, 20));
  return { visible: node.checkVisibility() && box.width > 0 && box.height > 0, onTop: Boolean(top && node.contains(top)) };
}

test('every dialog, menu, panel and workspace opens on top and closes without a policy violation', async () => {
  const opened = await openPage(browser, url);
  const { page } = opened;
  // As once a session is loaded: the welcome screen no longer covers the workspace.
  await page.evaluate(() => document.body.classList.remove('wel-home'));
  await opened.screenshot('page-race-workspace');
  for (const overlay of OVERLAYS) {
    const [name] = overlay;
    assert.deepEqual(await page.evaluate(setShown, [overlay, true]), { visible: true, onTop: true }, `${name} opened`);
    if (SCREENSHOTS.has(name)) await opened.screenshot(`page-open-${name}`);
    assert.equal((await page.evaluate(setShown, [overlay, false])).visible, false, `${name} closed`);
  }
  assert.deepEqual(await opened.finish(), []);
});

// [lower region, upper region]: with both shown, the upper one takes the click.
const STACKING = [
  ['space-dash', 'settings'], ['intervals', 'more-menu'], ['glance', 'alert-centre'], ['settings', 'tutorial'],
  ['widget-order', 'widget-menu'], ['settings', 'terms-gate'], ['tutorial', 'terms-gate'],
];

test('regions stack as documented: dialogs over workspaces, the terms gate over everything', async () => {
  const opened = await openPage(browser, url);
  const { page } = opened;
  await page.evaluate(() => document.body.classList.remove('wel-home'));
  const byName = Object.fromEntries(OVERLAYS.map((overlay) => [overlay[0], overlay]));
  for (const [lower, upper] of STACKING) {
    await page.evaluate(setShown, [byName[lower], true]);
    assert.equal((await page.evaluate(setShown, [byName[upper], true])).onTop, true, `${upper} over ${lower}`);
    await page.evaluate(setShown, [byName[upper], false]);
    await page.evaluate(setShown, [byName[lower], false]);
  }
  // While no session is loaded, the welcome screen lies over the floating panels.
  await page.evaluate(() => document.body.classList.add('wel-home'));
  assert.equal((await page.evaluate(setShown, [byName.intervals, true])).onTop, false);
  assert.deepEqual(await opened.finish(), []);
});

// [shell class, columns shown, stacked]
const SHELL_LAYOUTS = [
  ['', ['tower', 'analysis'], false],
  ['hide-left', ['analysis'], false],
  ['hide-right', ['tower'], false],
  ['vstack', ['tower', 'analysis'], true],
];

test('the shell shows its columns side by side, one alone, or stacked', async () => {
  const opened = await openPage(browser, url);
  const { page } = opened;
  for (const [name, columns, stacked] of SHELL_LAYOUTS) {
    const layout = await page.evaluate((className) => {
      const shell = document.querySelector('.shell');
      shell.className = `shell ${className}`.trim();
      const width = shell.getBoundingClientRect().width;
      const boxes = { tower: '.col-tower', analysis: '.col-analysis' };
      const shown = Object.entries(boxes).filter(([, s]) => document.querySelector(s).checkVisibility()).map(([key]) => key);
      const rects = shown.map((key) => document.querySelector(boxes[key]).getBoundingClientRect());
      return {
        shown,
        fullWidth: rects.map((r) => Math.abs(r.width - width) < 2),
        stacked: rects.length === 2 && rects[1].top >= rects[0].bottom - 1,
      };
    }, name);
    assert.deepEqual(layout.shown, columns, name || 'side by side');
    assert.deepEqual(layout.fullWidth, columns.map(() => columns.length === 1 || stacked), name || 'side by side');
    assert.equal(layout.stacked, stacked, name || 'side by side');
  }
  assert.deepEqual(await opened.finish(), []);
});

test('the page dispatches its own bindings and reports the names no feature has registered yet', async () => {
  const opened = await openPage(browser, url, { answers: {
    'plugin:window|get_all_windows': { value: ['main'] }, 'plugin:webview|create_webview_window': { value: { label: 'w_doc' } },
  } });
  const { page } = opened;
  const warnings = collectWarnings(page);
  await page.click('.wel-station[data-act="openSettings"]');
  assert.equal(await page.evaluate(() => document.getElementById('settingsModal').classList.contains('open')), true);
  // The settings' tutorial button closes the dialog and starts the tutorial; Escape ends it.
  await page.click('[data-act="startTutorialFromSettings"]');
  assert.equal(await page.evaluate(() => document.getElementById('settingsModal').classList.contains('open')), false);
  assert.equal(await page.isVisible('#tutoBubble'), true);
  await page.keyboard.press('Escape');
  assert.equal(await page.isHidden('#tutoBubble'), true);
  // The stack toggle belongs to the layout and works through the dispatcher.
  await page.evaluate(() => document.body.classList.remove('wel-home'));
  await page.click('#vstackBtn');
  assert.equal(await page.evaluate(() => document.querySelector('.shell').classList.contains('vstack')), true);
  await page.click('#vstackBtn');
  assert.equal(await page.evaluate(() => document.querySelector('.shell').classList.contains('vstack')), false);
  // The native F1 key runs "try{_helpKey()}catch(e){}": the name exists and never throws;
  // it asks the help for the chapter of the view on screen, which opens beside the page.
  assert.equal(await page.evaluate(() => { try { _helpKey(); return typeof _helpKey; } catch (error) { return String(error); } }), 'function');
  await page.waitForFunction(() => window.__qvFake.calls.some((call) => call.name === 'plugin:webview|create_webview_window'));
  const help = (await opened.calls()).find((call) => call.name === 'plugin:webview|create_webview_window');
  assert.match(help.args.options.url, /^\/docs\/fr\/[^/]+\.html$/);
  assert.ok(!warnings.some((text) => text.includes('Action inconnue : openHelp')), warnings.join('\n'));
  assert.deepEqual(await opened.finish(), []);
});

// [window width, height, page zoom]: narrow windows zoom the page out, and the
// race workspace must still reach the window's bottom edge.
const WINDOW_SIZES = [[1600, 960, '1'], [1280, 720, '0.93'], [1200, 700, '0.93'], [1100, 800, '0.87'], [1000, 700, '0.8']];

test('at every window size the race workspace fills the height under the top bar', async () => {
  const opened = await openPage(browser, url);
  const { page } = opened;
  for (const [width, height, zoom] of WINDOW_SIZES) {
    await page.setViewportSize({ width, height });
    const measured = await page.evaluate(() => ({
      zoom: getComputedStyle(document.body).zoom,
      bottom: Math.round(document.querySelector('.shell').getBoundingClientRect().bottom),
      welcome: Math.round(document.querySelector('#welcomeOverlay').getBoundingClientRect().bottom),
    }));
    assert.deepEqual(measured, { zoom, bottom: height, welcome: height }, `${width}×${height}`);
  }
  await page.setViewportSize({ width: 1200, height: 700 });
  await opened.screenshot('page-welcome-1200x700');
  assert.deepEqual(await opened.finish(), []);
});
