// Time to render the data pages, each opened from the dashboard in a fresh page of Chromium, with a
// page bridge that answers at once: the database page with a 25-row value list, the modules page once
// its server is chosen, and the automation page's schedule tab with 50 schedules.

const GUILD = { id: '300000000000000001', name: 'Serveur de test', memberCount: 42 };
const VALUES = Array.from({ length: 25 }, (_, i) => ({
  owner: i % 2 ? '400000000000000001' : 'server',
  key: `cle_${i}`,
  value: String(i * 10),
}));
const SCHEDULES = Array.from({ length: 50 }, (_, i) => ({
  id: `00000000-0000-4000-8000-${String(i + 1).padStart(12, '0')}`,
  kind: 'message',
  name: `Rappel ${i + 1}`,
  channelId: '300000000000000010',
  text: 'Bonjour à tous',
  nextAt: new Date(Date.UTC(2027, 0, 1, 8, i)).toISOString(),
  intervalMinutes: 60,
  enabled: i % 3 !== 0,
  ...(i % 2 ? { lastStatus: 'Envoyé' } : {}),
}));

/** Runs in the page before its scripts: a desktop bridge with a connected bot and a quick engine. */
function installBridge({ guild, values, schedules }) {
  const status = {
    status: 'connected',
    logs: [],
    guilds: [guild],
    publishedGuilds: [],
    customCommandCount: 0,
    latency: 40,
    pingCount: 0,
  };
  const results = {
    guildData: { channels: [{ id: '300000000000000010', name: 'general' }], roles: [], memberEvents: true },
    databaseStatus: { connected: true, path: '/data/bot.sqlite', guildRows: values.length },
    listDatabaseValues: { entries: values, total: values.length },
    listSchedules: schedules,
    listTickets: [],
    listWorkflows: [],
  };
  const answers = {
    runtime_action: () => ({ ok: true, data: status }),
    engine_request: (args) => ({ ok: true, result: results[args.payload.action] ?? null }),
    list_bots: () => [{ id: 'legacy', label: 'Mon premier bot' }],
    load_preferences: () => ({ language: 'fr', minimizeToTray: true, startWithWindows: false, autoStartBot: false }),
    load_config: () => ({ config: null, tokenSaved: false }),
  };
  window.__VORLANE__ = {
    desktop: true,
    invoke: async (name, args) => (answers[name] ? answers[name](args) : null),
    listen: () => () => {},
  };
  localStorage.setItem('vorlane:lastCommandGuild', guild.id);
}

/**
 * In the page: clicks each step's element (found by selector, and by its text when given) as soon as it
 * exists, then waits for `count` elements matching `ready` and the frame that shows them; answers the
 * milliseconds from the first click.
 */
function timeSteps({ steps, ready, count }) {
  const nextFrame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
  const find = ({ selector, text }) =>
    [...document.querySelectorAll(selector)].find(
      (element) => text === undefined || element.textContent.trim() === text,
    );
  return (async () => {
    const start = performance.now();
    for (const step of steps) {
      let element;
      while (!(element = find(step))) await nextFrame();
      element.click();
    }
    while (document.querySelectorAll(ready).length < count) await nextFrame();
    await nextFrame();
    return performance.now() - start;
  })();
}

const PAGES = [
  {
    name: 'database page, 25 values',
    steps: [{ selector: "nav a[href='/database']" }],
    ready: '.database-table tbody tr',
    count: VALUES.length,
  },
  {
    name: 'modules page, server chosen',
    steps: [
      { selector: "nav a[href='/modules']" },
      { selector: '.module-toolbar [role=combobox]' },
      { selector: '[role=option]', text: GUILD.name },
    ],
    ready: '.module-grid .module-panel',
    count: 5,
  },
  {
    name: 'automation page, 50 schedules',
    steps: [{ selector: "nav a[href='/automation']" }, { selector: '[role=tab]', text: 'Planification' }],
    ready: '.automation-row',
    count: SCHEDULES.length,
  },
];

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/** Median time to render each data page over `runs` fresh pages; prints one line per page. */
export async function measurePages(browser, url, runs) {
  for (const target of PAGES) {
    const times = [];
    for (let i = 0; i <= runs; i++) {
      const context = await browser.newContext({ viewport: { width: 1200, height: 850 } });
      const page = await context.newPage();
      await page.addInitScript(installBridge, { guild: GUILD, values: VALUES, schedules: SCHEDULES });
      await page.goto(url);
      await page.locator('.stats-grid:not(.loading)').waitFor();
      const time = await page.evaluate(timeSteps, { steps: target.steps, ready: target.ready, count: target.count });
      if (i > 0) times.push(time);
      await context.close();
    }
    console.log(
      `${target.name}: median ${median(times).toFixed(0)} ms of ${runs} (from the click in the dashboard to the list drawn)`,
    );
  }
}
