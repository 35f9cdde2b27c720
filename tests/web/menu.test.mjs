// The browser build's title screen: drawn with its title and the coin balance, and a touch on a
// mode button loads the yard.
import assert from 'node:assert/strict';
import {after, before, test} from 'node:test';

import {answerFirstStart, launchBrowser, reportNow, runUrl, screenshot, startPageServer, tap, waitForReport}
  from './harness.mjs';
import {colourCount, gold, share} from './picture.mjs';

let browser, site;
before(async () => {
  site = await startPageServer();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await site?.close();
});

test('the menu is drawn with the title and the coin balance, and a touch on a mode button loads the yard', async () => {
  const context = await browser.newContext({viewport: {width: 960, height: 540}, hasTouch: true});
  const page = await context.newPage();
  await page.goto(runUrl(site.base));
  await answerFirstStart(page);
  await tap(page, 'StartupSettingsCloseButton');
  const menu = await waitForReport(page, (r) => r.shown.length === 0 && r.ui.controls.SandboxButton, 'the menu');
  assert.equal(menu.scene, 0);
  assert.equal(menu.coins, 0);
  assert.deepEqual(menu.render.size, [960, 540]);
  await page.waitForTimeout(500);  // the panels' slide out has ended
  const picture = await screenshot(page, 'menu');
  assert.ok(colourCount(picture) > 12, 'the frame looks blank');
  assert.ok(share(picture, 0, 0, 0.2, 0.15, gold) > 0.02, 'the coin balance');
  assert.ok(share(picture, 0.2, 0.05, 0.8, 0.25, gold) > 0.05, 'the title');

  await tap(page, 'SandboxButton');
  const yard = await waitForReport(page, (r) => r.scene === 1 && r.frames > 0, 'the yard');
  assert.equal(yard.mode, 'Sandbox');
  await context.close();
});

test('QUIT ends the game in the page, its saves kept, and a tap starts it again', async () => {
  const context = await browser.newContext({viewport: {width: 960, height: 540}, hasTouch: true});
  const page = await context.newPage();
  await page.goto(runUrl(site.base));
  await answerFirstStart(page);
  await tap(page, 'StartupSettingsCloseButton');
  await tap(page, 'QuitButton');
  await page.waitForFunction(() => window.tumbleyard.done, null, {timeout: 60000});
  assert.ok(await page.locator('#ended').isVisible());
  await page.locator('#ended').tap();
  // The saves were kept: the second start asks no consent question.
  await waitForReport(page, (r) => r.frames > 5 && r.ui.controls.SandboxButton, 'the menu again');
  assert.ok(!(await reportNow(page)).ui.controls.AdConsentNo);
  await context.close();
});
