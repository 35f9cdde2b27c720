// On a phone: held sideways the game draws every pixel of the screen with its controls inside it,
// clear of each other and of the page's own button, and takes fingers on the stick and its buttons;
// held upright it waits under a hint until the phone is turned.
import assert from 'node:assert/strict';
import {after, before, test} from 'node:test';

import {answerFirstStart, controlCentre, launchBrowser, reportNow, runUrl, screenshot, startPageServer, tap,
  waitForReport} from './harness.mjs';

let browser, site;
before(async () => {
  site = await startPageServer();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await site?.close();
});

// A phone of 844 x 390 CSS pixels at three pixels to the point, held sideways.
const phone = {viewport: {width: 844, height: 390}, deviceScaleFactor: 3, hasTouch: true, isMobile: true};

const inside = ([x, y, w, h], [ax, ay, aw, ah]) => x >= ax - 1 && y >= ay - 1 && x + w <= ax + aw + 1 && y + h <= ay + ah + 1;
const cross = ([x, y, w, h], [bx, by, bw, bh]) => Math.min(x + w, bx + bw) - Math.max(x, bx) > 1 && Math.min(y + h, by + bh) - Math.max(y, by) > 1;

// A finger put on `at`, moved by (dx, dy) CSS pixels and held there for `holdMs`, then lifted.
async function drag(page, cdp, at, dx, dy, holdMs) {
  const point = (x, y) => ({touchPoints: [{x, y, id: 1, radiusX: 4, radiusY: 4, force: 1}]});
  await cdp.send('Input.dispatchTouchEvent', {type: 'touchStart', ...point(at.x, at.y)});
  for (let i = 1; i <= 5; ++i) {
    await cdp.send('Input.dispatchTouchEvent', {type: 'touchMove', ...point(at.x + dx * i / 5, at.y + dy * i / 5)});
    await page.waitForTimeout(30);
  }
  await page.waitForTimeout(holdMs);
  await cdp.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
}

test('held sideways, the yard fills the phone\'s pixels with its controls clear of each other and taking touches', async () => {
  const context = await browser.newContext(phone);
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  // A notch on the left and a gesture bar along the bottom, as the browser reports them.
  await cdp.send('Emulation.setSafeAreaInsetsOverride', {insets: {left: 44, top: 0, right: 0, bottom: 21}});
  await page.goto(runUrl(site.base, ['--scene', '1', '--spawn', 'hovercar']));
  await answerFirstStart(page);
  let r = await waitForReport(page, (x) => x.scene === 1 && x.ui.controls.Stick && x.ui.controls.GetInButton,
    'the yard\'s controls beside the hovering car');
  assert.deepEqual(r.render.size, [2532, 1170]);
  assert.deepEqual(r.ui.area, [132, 0, 2400, 1107]);
  for (const [name, rect] of Object.entries(r.ui.controls)) assert.ok(inside(rect, r.ui.area), `${name} at ${rect}`);
  await screenshot(page, 'phone');
  assert.deepEqual(r.ui.overlaps, []);
  assert.deepEqual(r.ui.covered, {});
  // The page's full-screen button lies over no control.
  const b = await page.locator('#fullscreen').boundingBox();
  const button = [b.x * 3, b.y * 3, b.width * 3, b.height * 3];
  for (const [name, rect] of Object.entries(r.ui.controls))
    if (name !== 'LookArea') assert.ok(!cross(button, rect), `the full-screen button covers ${name}`);
  // The page's touch defaults are off over the game.
  assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('canvas')).touchAction), 'none');

  // GET IN, then GET OUT of the hovering car, by touch.
  await tap(page, 'GetInButton');
  r = await waitForReport(page, (x) => x.car.driven && x.buttons.getOut, 'driving, with GET OUT shown');
  await tap(page, 'GetOutButton');
  r = await waitForReport(page, (x) => !x.car.driven, 'out of the car');

  // A finger on the stick, pushed up, walks the character; pushed on past the ring, it runs.
  const stick = await controlCentre(page, r, 'Stick');
  const stroll = async (reach) => {
    const from = (await reportNow(page)).player.position;
    await drag(page, cdp, stick, 0, -reach, 1500);
    const to = (await reportNow(page)).player.position;
    return Math.hypot(to[0] - from[0], to[2] - from[2]);
  };
  const walked = await stroll(30);
  assert.ok(walked > 1, `the stick walked the character ${walked.toFixed(2)} m`);
  const ran = await stroll(90);
  assert.ok(ran > walked * 1.3, `pushed past its ring the stick ran ${ran.toFixed(2)} m against a walk of ${walked.toFixed(2)} m`);
  await context.close();
});

test('held upright, the game waits under a "Turn your phone" hint and goes on once the phone is turned', async () => {
  const context = await browser.newContext({...phone, viewport: {width: 390, height: 844}});
  const page = await context.newPage();
  await page.goto(runUrl(site.base, ['--scene', '1']));
  await waitForReport(page, (x) => x.scene === 1, 'the yard started');
  assert.ok(await page.locator('#turn').isVisible());
  assert.match(await page.locator('#turn').innerText(), /Turn your phone/);
  const held = (await reportNow(page)).frames;
  await page.waitForTimeout(1000);
  assert.equal((await reportNow(page)).frames, held, 'frames went on while upright');
  await page.setViewportSize({width: 844, height: 390});
  await waitForReport(page, (x) => x.frames > held + 10, 'frames once turned');
  assert.ok(!(await page.locator('#turn').isVisible()));
  await context.close();
});
