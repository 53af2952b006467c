// Writes core/time/civil/temporal_tables.inc, the expected answers of the civil package's tests,
// from temporal-polyfill. Usage: (cd /tmp/civil-oracle && npm install temporal-polyfill) &&
//   NODE_PATH=/tmp/civil-oracle/node_modules node scripts/tables/civil_tables.mjs
import { createRequire } from 'node:module';
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const require = createRequire(join(process.env.NODE_PATH ?? '.', 'x.js'));
const { Temporal } = require('temporal-polyfill');
const version = JSON.parse(readFileSync(join(dirname(require.resolve('temporal-polyfill')),
  'package.json'))).version;

// A fixed-seed generator (mulberry32), so the tables change only when the script does.
let seed = 0x2024c1;
function random() {
  seed = (seed + 0x6d2b79f5) | 0;
  let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
  t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}
const between = (low, high) => low + Math.floor(random() * (high - low + 1));
const pick = (items) => items[Math.floor(random() * items.length)];

const UNITS = ['year', 'month', 'week', 'day', 'hour', 'minute', 'second', 'millisecond',
  'microsecond', 'nanosecond'];
const UNIT_NAMES = { auto: 'Auto', year: 'Year', month: 'Month', week: 'Week', day: 'Day',
  hour: 'Hour', minute: 'Minute', second: 'Second', millisecond: 'Millisecond',
  microsecond: 'Microsecond', nanosecond: 'Nanosecond' };
const MODES = ['ceil', 'floor', 'expand', 'trunc', 'halfCeil', 'halfFloor', 'halfExpand',
  'halfTrunc', 'halfEven'];
const MODE_NAMES = { ceil: 'Ceil', floor: 'Floor', expand: 'Expand', trunc: 'Trunc',
  halfCeil: 'Half_Ceil', halfFloor: 'Half_Floor', halfExpand: 'Half_Expand',
  halfTrunc: 'Half_Trunc', halfEven: 'Half_Even' };
const FIELDS = ['years', 'months', 'weeks', 'days', 'hours', 'minutes', 'seconds', 'milliseconds',
  'microseconds', 'nanoseconds'];

// Dates that reach month ends and leap days, mostly near today, some near Temporal's limits.
function randomDate() {
  const year = pick([between(1999, 2026), between(1999, 2026), between(-3000, 3000),
    between(-271000, 275000)]);
  const month = between(1, 12);
  const days = Temporal.PlainYearMonth.from({ year, month }).daysInMonth;
  const day = pick([1, 28, 29, 30, 31, between(1, 31)]);
  return Temporal.PlainDate.from({ year, month, day: Math.min(day, days) });
}

function randomTime() {
  if (random() < 0.2) return new Temporal.PlainTime();
  return new Temporal.PlainTime(between(0, 23), pick([0, 30, between(0, 59)]), between(0, 59),
    pick([0, between(0, 999)]), pick([0, between(0, 999)]), pick([0, between(0, 999)]));
}

// A date near `date`, so that differences stay in months and years and cross month ends.
function nearDate(date) {
  const other = date.add({ days: pick([between(-70, 70), between(-800, 800), between(-5, 5)]) });
  return random() < 0.3 ? other.with({ day: pick([28, 29, 30, 31]) }) : other;
}

function randomSpan(withTime) {
  const sign = random() < 0.35 ? -1 : 1;
  const fields = {};
  for (const [field, high] of [['years', 5], ['months', 30], ['weeks', 10], ['days', 70]]) {
    fields[field] = random() < 0.4 ? sign * between(0, high) : 0;
  }
  if (withTime || random() < 0.2) {
    for (const [field, high] of [['hours', 50], ['minutes', 200], ['seconds', 100000],
      ['milliseconds', 3000], ['microseconds', 3000], ['nanoseconds', 3000]]) {
      fields[field] = random() < 0.35 ? sign * between(0, high) : 0;
    }
  }
  return Temporal.Duration.from(fields);
}

function randomOptions(finest) {
  const allowed = UNITS.slice(0, UNITS.indexOf(finest) + 1);
  const options = {};
  if (random() < 0.8) options.largestUnit = pick(['auto', ...allowed]);
  if (random() < 0.8) options.smallestUnit = pick(allowed);
  if (random() < 0.8) options.roundingMode = pick(MODES);
  if (random() < 0.6) {
    const unit = options.smallestUnit ?? finest;
    const increments = { hour: [2, 3, 4, 6, 8, 12], minute: [5, 10, 15, 20, 30],
      second: [5, 10, 15, 30], millisecond: [10, 250, 500], microsecond: [10, 250, 500],
      nanosecond: [10, 250, 500] }[unit] ?? [2, 3, 5, 10];
    options.roundingIncrement = pick([...increments, ...increments, 7, 1]);
  }
  return options;
}

const cDate = (d) => `{${d.year}, ${d.month}, ${d.day}}`;
const cTime = (t) => `{${t.hour}, ${t.minute}, ${t.second}, ${t.millisecond * 1000000 +
  t.microsecond * 1000 + t.nanosecond}}`;
const cDateTime = (dt) => `{${cDate(dt)}, ${cTime(dt)}}`;
const cSpan = (d) => `{${FIELDS.map((f) => d[f]).join(', ')}}`;
const cOptions = (o) => `{Unit::${UNIT_NAMES[o.largestUnit ?? 'auto']}, ` +
  `Unit::${UNIT_NAMES[o.smallestUnit ?? 'auto']}, ` +
  `Rounding_Mode::${MODE_NAMES[o.roundingMode ?? 'trunc']}, ${o.roundingIncrement ?? 1}}`;
const ZERO_SPAN = cSpan(new Temporal.Duration());

function attempt(compute) {
  try {
    return compute();
  } catch (error) {
    if (error instanceof RangeError) return null;
    throw error;
  }
}

function addRows(count, make, write) {
  const rows = [];
  for (let i = 0; i < count; ++i) {
    const start = make();
    const span = randomSpan(start instanceof Temporal.PlainDateTime);
    const overflow = random() < 0.6 ? 'constrain' : 'reject';
    const subtract = random() < 0.3;
    const result = attempt(() => subtract ? start.subtract(span, { overflow })
      : start.add(span, { overflow }));
    rows.push(`    {${write(start)}, ${cSpan(span)}, Overflow::${overflow === 'constrain' ?
      'Constrain' : 'Reject'}, ${subtract}, ${result !== null}, ` +
      `${result !== null ? write(result) : '{}'}},`);
  }
  return rows;
}

// Differences whose rounding window must move on by one increment: the end of the first window
// is clamped to a month's end that the destination has passed.
const WINDOW_SHIFTS = [
  ['2020-02-29T12:00', '2021-02-28T13:00', 'trunc'],
  ['2020-02-29T12:00', '2021-02-28T13:00', 'ceil'],
  ['2020-02-29T12:00', '2021-02-28T13:00', 'halfExpand'],
].map(([one, two, roundingMode]) => [Temporal.PlainDateTime.from(one),
  Temporal.PlainDateTime.from(two), { largestUnit: 'year', smallestUnit: 'year', roundingMode }]);

function differenceRows(count, make, near, write, finest, fixed = []) {
  const rows = [];
  for (let i = 0; i < count + fixed.length; ++i) {
    const one = i < fixed.length ? fixed[i][0] : make();
    const two = i < fixed.length ? fixed[i][1] : near(one);
    const options = i < fixed.length ? fixed[i][2] : randomOptions(finest);
    const since = i < fixed.length ? false : random() < 0.3;
    const result = attempt(() => since ? one.since(two, options) : one.until(two, options));
    // A field beyond 2^53 is a float's rounding of the answer, not the answer.
    if (result !== null && FIELDS.some((f) => !Number.isSafeInteger(result[f]))) {
      --i;
      continue;
    }
    rows.push(`    {${write(one)}, ${write(two)}, ${cOptions(options)}, ${since}, ` +
      `${result !== null}, ${result !== null ? cSpan(result) : ZERO_SPAN}},`);
  }
  return rows;
}

const randomDateTime = () => randomDate().toPlainDateTime(randomTime());
const nearDateTime = (dt) => {
  const date = nearDate(dt.toPlainDate());
  const time = random() < 0.3 ? dt.toPlainTime().add({ minutes: between(-90, 90) }) : randomTime();
  return date.toPlainDateTime(time);
};

// Spans rounded, relative to a date or to nothing (days of 24 hours), as Duration.round does.
function roundRows(count) {
  const rows = [];
  for (let i = 0; i < count; ++i) {
    const relative = random() < 0.6;
    const span = randomSpan(!relative || random() < 0.5);
    const options = randomOptions('nanosecond');
    if (options.roundingMode === undefined) options.roundingMode = 'halfExpand';
    // An explicit 'auto' counts as a unit given in Temporal; Unit::Auto is none given.
    if ((options.largestUnit ?? 'auto') === 'auto' && options.smallestUnit === undefined) {
      options.smallestUnit = pick(UNITS);
    }
    const date = randomDate();
    const result = attempt(() => span.round(relative ? { ...options, relativeTo: date } : options));
    if (result !== null && FIELDS.some((f) => !Number.isSafeInteger(result[f]))) {
      --i;
      continue;
    }
    rows.push(`    {${cSpan(span)}, ${cOptions(options)}, ${relative}, ${cDate(date)}, ` +
      `${result !== null}, ${result !== null ? cSpan(result) : ZERO_SPAN}},`);
  }
  return rows;
}

// Duration texts: well-formed ones in many shapes, and near misses.
function durationTexts() {
  const texts = ['P1Y2M3W4DT5H6M7.123456789S', 'P1Y2M3W4DT5H6M7.008009010S', 'PT1.5H',
    'PT1,25H', 'PT0.5M', 'PT0.1M',
    'PT1H0.5M', 'PT1.000000001H', '+P1D', 'p1dt2h', '-PT0S', 'P0D', 'PT46H66M71.50040904S',
    'P1M1W', 'P1W1D', 'PT0.5H30M', 'P1Y0.5M', 'P0.5D', 'P', 'PT', 'P1DT', 'PT1M1H',
    'PT0.0000000001S', '-P1Y1M1W1DT1H1M1.000000001S', 'P1Y1Y', 'PT1.S', 'PT.5S', 'P-1D',
    '1D', 'PT1S ', ' PT1S', 'P1DT1H1M1S', 'PT0.999999999H', 'PT59.999999999M',
    'P0Y0M0W0DT0H0M0S', 'PT1,5S', 'P00001D', 'pt1m', 'P1D1Y', 'PT1H1S1M', 'PT36H',
    'PT1.123456789S', 'PT0.000001S', 'P4294967295Y', 'PT9007199254740991S', 'P1W0D',
    '+-P1D', 'P1dT', 'PTS', 'P1Y2', 'PT1HM', 'P1YT0.5H'];
  for (let i = 0; i < 60; ++i) {
    let text = random() < 0.3 ? '-' : '';
    text += 'P';
    for (const d of ['Y', 'M', 'W', 'D']) if (random() < 0.35) text += between(0, 999) + d;
    if (random() < 0.7) {
      text += 'T';
      const parts = ['H', 'M', 'S'].filter(() => random() < 0.5);
      parts.forEach((d, index) => {
        text += between(0, 500);
        if (index === parts.length - 1 && random() < 0.5) {
          text += '.' + String(between(0, 999999999)).padStart(9, '0').slice(0, between(1, 9));
        }
        text += d;
      });
    }
    if (random() < 0.3) text = text.toLowerCase();
    texts.push(text);
  }
  return texts;
}

function parseRows() {
  return durationTexts().map((text) => {
    const result = attempt(() => Temporal.Duration.from(text));
    return `    {${JSON.stringify(text)}, ${result !== null}, ` +
      `${result !== null ? cSpan(result) : ZERO_SPAN}, ` +
      `${JSON.stringify(result !== null ? result.toString() : '')}},`;
  });
}

// Spans as Temporal writes them, sub-second fields beyond 1000 included.
function writeRows() {
  const rows = [];
  for (let i = 0; i < 80; ++i) {
    const span = randomSpan(true);
    rows.push(`    {${cSpan(span)}, ${JSON.stringify(span.toString())}},`);
  }
  return rows;
}

const sections = [
  ['Add_Date_Row', 'ADD_DATE_ROWS', addRows(150, randomDate, cDate)],
  ['Add_Date_Time_Row', 'ADD_DATE_TIME_ROWS', addRows(150, randomDateTime, cDateTime)],
  ['Date_Difference_Row', 'DATE_DIFFERENCE_ROWS',
    differenceRows(250, randomDate, nearDate, cDate, 'day')],
  ['Date_Time_Difference_Row', 'DATE_TIME_DIFFERENCE_ROWS',
    differenceRows(250, randomDateTime, nearDateTime, cDateTime, 'nanosecond', WINDOW_SHIFTS)],
  ['Parse_Row', 'PARSE_ROWS', parseRows()],
  ['Round_Row', 'ROUND_ROWS', roundRows(250)],
  ['Write_Row', 'WRITE_ROWS', writeRows()],
];

const text = [
  `// Generated by scripts/tables/civil_tables.mjs from temporal-polyfill ${version}; do not edit.`,
  '// Each row: the inputs, whether Temporal accepts them, and its answer (zero when it refuses).',
  ...sections.flatMap(([type, name, rows]) => ['', `inline const ${type} ${name}[] = {`, ...rows,
    '};'])].join('\n') + '\n';
const here = dirname(fileURLToPath(import.meta.url));
writeFileSync(join(here, '../../core/time/civil/temporal_tables.inc'), text);
